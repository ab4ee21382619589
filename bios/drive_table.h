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

// The entries from `first` on: in the XT layout always 4; in the AT layout as long as they are
// drive types or reserved, at most 255, without the reserved ones at the end.
std::vector<DriveEntryBytes> walkDriveTable(MemorySource& memory, std::uint32_t first, EntryLayout layout);

// Where in `bytes` a table begins (entry 1, or entry 0 in the XT layout); nothing when no place
// looks like one. The scan would rather find nothing than guess:
// - AT: 8 entries in a row each a drive type or reserved, the first and at least 6 of them drive
//   types; where several places qualify, one whose first type is 306 cylinders and 4 heads (the
//   usual type 1) is taken, else the first.
// - XT: the first place where 4 entries in a row are XT drive types.
std::optional<std::size_t> scanForDriveTable(std::span<const std::uint8_t> bytes, EntryLayout layout);

// Where option ROMs and the BIOS lie in a memory image.
constexpr std::uint32_t romAreaStart = 0xC0000;
constexpr std::uint32_t romAreaEnd = 0x100000;

// The scan over C0000h..FFFFFh of `memory`: the linear address of the table found.
std::optional<std::uint32_t> scanMemoryForDriveTable(MemorySource& memory, EntryLayout layout);

// A linear address below 1 MiB written from the segment of its 64 KiB block (FE401h is
// F000:E401).
FarAddress blockAddress(std::uint32_t linear);
// Written from `segment` where the offset fits in 16 bits (C8256h from C800 is C800:0256),
// otherwise from its 64 KiB block.
FarAddress addressFromSegment(std::uint32_t linear, std::uint16_t segment);

}  // namespace fdpt
