#pragma once
// The drive type table of a BIOS: where a scan finds one, how its address is written, and how
// far its entries go.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bios/drive_entry.h"
#include "bios/memory.h"

namespace fdpt {

enum class TableFound { builtIn, given, scan };

struct TableLocation {
  FarAddress address;  // of entry 1 (AT) or entry 0 (XT)
  TableFound found = TableFound::given;
};

constexpr int atTableMaxEntries = 255;  // the type number is one byte
constexpr int xtTableEntries = 4;       // an adapter's jumpers select one of four

// The number of the table's first entry in the layout.
constexpr int firstTypeNumber(EntryLayout layout) { return layout == EntryLayout::at ? 1 : 0; }

// A table is found by a strict rule and extended by a loose one: the scan would rather find
// nothing than guess, but real tables go on with entries (RLL types, landing zone 0, control byte
// 20h) that no strict rule could take without also taking code.
// - Found (AT): 8 entries in a row, the first and at least 6 of them drive types
//   (isAtDriveType), the others reserved or going on with the table (continuesAtTable).
// - Extended (AT): as long as entries go on with the table (continuesAtTable), at most 255,
//   without the reserved ones at the end.
// - XT: 4 entries in a row that are XT drive types, always 4.

// The entries from `first` on, extended as above; in the XT layout always 4.
std::vector<DriveEntryBytes> walkDriveTable(MemorySource& memory, std::uint32_t first, EntryLayout layout);

// How many entries the AT table whose entry 1 starts `bytes` has, extended as above.
std::size_t atTableLength(std::span<const std::uint8_t> bytes);

struct FoundDriveTable {
  std::size_t offset = 0;  // of entry 1 (AT) or entry 0 (XT) in the bytes searched
  std::size_t types = 0;   // its entries, extended as above
  friend bool operator==(const FoundDriveTable&, const FoundDriveTable&) = default;
};

// Every table in `bytes`, in order; each searched for again only past the end of the one
// before.
std::vector<FoundDriveTable> findDriveTables(std::span<const std::uint8_t> bytes, EntryLayout layout);

// Whether the entry is the usual AT type 1: 306 cylinders, 4 heads, 17 sectors per track.
bool isUsualTypeOne(DriveEntryView entry);

// The table a BIOS's vector would point into, of `tables` found in `bytes`: the one at `slot`
// (where the BIOS keeps it, when that lies in the bytes), else the first whose type 1 is the
// usual one, else the first; nothing when there is none.
std::optional<std::size_t> preferredDriveTable(const std::vector<FoundDriveTable>& tables,
                                               std::span<const std::uint8_t> bytes,
                                               std::optional<std::size_t> slot);

// Where in `bytes` the preferred table begins; nothing when no place looks like one.
std::optional<std::size_t> scanForDriveTable(std::span<const std::uint8_t> bytes, EntryLayout layout,
                                             std::optional<std::size_t> slot = std::nullopt);

// Where the F000 runtime keeps its AT table: F000:E401.
constexpr std::uint32_t biosTableSlot = 0xFE401;

// Where option ROMs and the BIOS lie in a memory image.
constexpr std::uint32_t romAreaStart = 0xC0000;
constexpr std::uint32_t romAreaEnd = 0x100000;

// The scan over C0000h..FFFFFh of `memory`: the linear address of the preferred table.
std::optional<std::uint32_t> scanMemoryForDriveTable(MemorySource& memory, EntryLayout layout);

// A linear address below 1 MiB written from the segment of its 64 KiB block (FE401h is
// F000:E401).
FarAddress blockAddress(std::uint32_t linear);
// Written from `segment` where the offset fits in 16 bits (C8256h from C800 is C800:0256),
// otherwise from its 64 KiB block.
FarAddress addressFromSegment(std::uint32_t linear, std::uint16_t segment);

}  // namespace fdpt
