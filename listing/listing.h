#pragma once
// Every drive and every drive type of one memory at once: what the listing reads, before it is
// written as text or JSON.
#include <optional>
#include <string>
#include <vector>

#include "bios/bios_identity.h"
#include "bios/drive_entry.h"
#include "bios/drive_table.h"
#include "bios/memory.h"
#include "bios/rom.h"
#include "bios/rom_scan.h"
#include "bios/source_kind.h"
#include "listing/fit.h"

namespace fdpt {

struct ListingSource {
  SourceKind kind = SourceKind::builtInAt;
  std::vector<std::string> files;  // as given: none, the image, the ROM and its odd chip, or set pieces
  bool recoverySet = false;        // the files are the pieces of one, from the first
};

struct ListedDrive {
  int drive = 0;   // 0 or 1
  int vector = 0;  // 41h or 46h
  FarAddress pointer;
  DriveEntryBytes bytes{};
  std::optional<int> type;  // when the pointer designates an entry of the table
};

// A table found besides the one listed, named briefly.
struct OtherTable {
  std::optional<FarAddress> address;
  FoundTable origin;
  std::size_t types = 0;
};

struct ListedTable {
  TableFound found = TableFound::given;
  std::optional<FarAddress>
      address;  // of its first entry; nothing where it has no place in the first megabyte
  std::optional<FoundTable> origin;      // for a table in a file
  std::vector<DriveEntryBytes> entries;  // from type 1 (AT) or 0 (XT)
  std::vector<OtherTable> others;
};

struct Listing {
  ListingSource source;
  EntryLayout layout = EntryLayout::at;
  BiosIdentity bios;
  std::vector<ListedDrive> drives;
  std::optional<ListedTable> table;
  std::optional<ListedFit> fit;    // when a disk was given to fit
  std::vector<std::string> notes;  // about the file: its size, containers skipped
  std::string reason;              // without a table: what was looked through, when there is more to say
};

// Walks the table at `table` (when there is one) and, when `withDrives` (a ROM dump has no
// vector table), reads the drives' vectors and the entries they point at.
Listing gatherListing(MemorySource& memory, ListingSource source, EntryLayout layout, bool withDrives,
                      std::optional<TableLocation> table);

// Why a listing has no table: "no drive type table found", with what was looked through when
// there is more to say ("no drive type table found: 3 LH5 modules decoded, no table").
std::string noTableReason(const Listing& listing);

// The listing of a ROM file's bytes: the table at `given` (inside the ROM's place in the first
// megabyte), else the tables the scan finds in the file and in what its containers decode to,
// the preferred one listed and the others named; no table, with the reason, when there is none.
Listing listRom(const RomImage& rom, ListingSource source, EntryLayout layout,
                std::optional<FarAddress> given);

}  // namespace fdpt
