#pragma once
// Which drive types of a table a disk fits: the same geometry, or the same heads and sectors
// per track with fewer cylinders (a disk formatted to such a type works, and leaves the rest of
// the drive unused). A BIOS's setup offers type numbers; a disk only boots under the type whose
// geometry it was formatted with.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bios/drive_entry.h"

namespace fdpt {

// Where the disk's geometry came from: the command line, a VHD footer, a partition table's
// CHS addresses, or nowhere (only the image's size is known).
enum class DiskSource { given, vhd, mbr, size };

struct DiskToFit {
  DiskSource source = DiskSource::given;
  std::optional<DiskGeometry> geometry;          // none when only the size is known
  std::optional<std::uint16_t> precompensation;  // the drive's own, when the user knows it
  std::optional<std::uint64_t> bytes;            // of an image: the disk's size
  std::optional<bool> checksumOk;                // of a VHD footer
  std::string note;                              // what a person should know about the source
};

// "CxHxS" or "C/H/S" in decimal (cylinders 1 to 65535, heads and sectors 1 to 255), optionally
// followed by "+P", the write precompensation cylinder (0 to 65535). Nothing for anything else.
std::optional<DiskToFit> parseDiskGeometry(std::string_view text);

// What the text of a bad geometry says is accepted.
constexpr std::string_view acceptedGeometryForms =
    "CxHxS or C/H/S (cylinders 1-65535, heads 1-255, sectors 1-255), optionally +P for the write "
    "precompensation cylinder (e.g. 615x4x17+300)";

enum class EntryFit { exact, usable, none };

struct UsableType {
  int type = 0;
  std::uint64_t unusedBytes = 0;  // the disk's capacity minus the type's
  friend bool operator==(const UsableType&, const UsableType&) = default;
};

struct TableFit {
  std::vector<int> exact;                   // by type number
  std::vector<UsableType> usable;           // largest first, ties by type number
  std::vector<int> precompensationDiffers;  // the exact types whose precompensation is not the given one
  std::vector<int> free;                    // reserved, or no drive type of the layout
  bool sectorsRuleOut = false;              // the XT layout has 17 sectors per track, the disk not
};

struct OneFit {
  EntryFit kind = EntryFit::none;
  std::uint64_t unusedBytes = 0;  // when usable
};

// The geometry of an entry in its layout; the XT layout always has 17 sectors per track.
DiskGeometry entryGeometry(DriveEntryView entry, EntryLayout layout);

// Reserved (16 zero bytes), or no entry of a table in the layout (the loose rule of an AT table
// once found): a type number the table keeps free.
bool isFreeEntry(DriveEntryView entry, EntryLayout layout);

// How one entry fits the disk. A disk known only by its size fits an entry whose capacity is
// the size or, for an image of whole 512-byte sectors, one whose capacity leaves at most one of
// its cylinders over (the image of the whole drive holds the cylinder kept back for
// diagnostics); never "usable".
OneFit fitEntry(const DiskToFit& disk, DriveEntryView entry, EntryLayout layout);

// How every entry of a table fits, `entries` numbered from the layout's first type.
TableFit fitTable(const DiskToFit& disk, std::span<const DriveEntryBytes> entries, EntryLayout layout);

}  // namespace fdpt
