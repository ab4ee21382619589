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

constexpr int tableMaxEntries = 255;    // the type number is one byte
constexpr int xtTableLeastEntries = 4;  // an adapter's jumpers select one of four

// The number of the table's first entry in the layout.
constexpr int firstTypeNumber(EntryLayout layout) { return layout == EntryLayout::at ? 1 : 0; }

// Where the F000 runtime keeps its AT table: F000:E401. A runtime is built of 32 KiB blocks, so
// the table's slot lies at 6401h modulo 8000h of every image, two-chip pair and decoded module
// that holds one; in a recovery piece, from the start of its data.
constexpr std::uint32_t biosTableSlot = 0xFE401;
constexpr std::size_t tableSlotOffset = 0x6401;
constexpr std::size_t tableSlotPeriod = 0x8000;

// The usual AT type 1, which nearly every table starts with: 306 cylinders, 4 heads, 17 sectors
// per track, parking at cylinder 305 (in some, 306); the usual type 2 that follows it has 615
// cylinders and 4 heads.
constexpr unsigned usualTypeOneCylinders = 306;
constexpr unsigned usualTypeOneHeads = 4;
constexpr unsigned usualTypeOneSectors = 17;
constexpr unsigned usualTypeOneLandingZones[] = {305, 306};
constexpr unsigned usualTypeTwoCylinders = 615;
constexpr unsigned usualTypeTwoHeads = 4;

// Whether the entry is the usual AT type 1.
bool isUsualTypeOne(DriveEntryView entry);

// A table is found by rules that would rather find nothing than guess, and extended by a loose
// one, since real tables go on with entries (RLL types, landing zone 0, control byte 20h) that
// no strict rule could take without also taking code.
// - Found (AT), by the first of these that holds where the table starts:
//   - at a slot: its 8 entries go on with a table (continuesAtTable), the first not reserved and
//     one at least of period geometry (hasPeriodGeometry), whatever its first types are;
//   - the usual type 1 followed by the usual type 2 or a reserved entry, however short the table;
//   - elsewhere, 8 entries in a row, the first and at least 6 of them drive types
//     (isAtDriveType), the others reserved or going on with the table. The XT-only bytes clear
//     tell an AT table from an XT adapter's whose entries hold a landing zone and sectors too.
// - Extended (AT): as long as entries go on with the table, at most 255, without the reserved
//   ones at the end; the usual types 1 and 2 after its first entry start a table of their own.
// - XT: every XT drive type in a row from the first, 4 at least.
// No false table: zeros, FFh and text never pass, since every rule needs 1 to 4096 cylinders
// (no text byte is below 11h), heads, and a first entry that is not reserved. Code passes the
// loose rule in about 1 entry of 60 (the cylinders' high byte below 11h, the sectors below 40h),
// so 8 in a row about once in 10^14, and a slot comes only every 32 KiB; code that ends in
// zeros at a slot has no entry of period geometry.

// The whole 16-byte entries `bytes` holds, in order.
std::vector<DriveEntryBytes> entriesOf(std::span<const std::uint8_t> bytes);

// The entries from `first` on, extended as above; in the XT layout 4 at least.
std::vector<DriveEntryBytes> walkDriveTable(MemorySource& memory, std::uint32_t first, EntryLayout layout);

// How many entries the AT table whose entry 1 starts `bytes` has, extended as above.
std::size_t atTableLength(std::span<const std::uint8_t> bytes);

// What tells a found table apart when one is chosen: lying at a slot, else starting with the
// usual type 1, else neither.
enum class TableStart { atSlot, withUsualTypeOne, elsewhere };

struct FoundDriveTable {
  std::size_t offset = 0;  // of entry 1 (AT) or entry 0 (XT) in the bytes searched
  std::size_t types = 0;   // its entries, extended as above
  TableStart start = TableStart::elsewhere;
  friend bool operator==(const FoundDriveTable&, const FoundDriveTable&) = default;
};

// Every table in `bytes`, in order; each searched for again only past the end of the one
// before. The AT slots lie at `slotOrigin` + 6401h + n x 8000h.
std::vector<FoundDriveTable> findDriveTables(std::span<const std::uint8_t> bytes, EntryLayout layout,
                                             std::size_t slotOrigin = 0);

// Which of two tables a BIOS's vector more likely points into is told by this rank, lowest
// first: the runtime's slot F000:E401 (a table at linear `linear`, when it has a place in the
// first megabyte), another slot, the usual type 1, any other. Among equals, the first found,
// and tables in a file's own bytes before those in the modules it decodes to.
int choiceRank(const FoundDriveTable& table, std::optional<std::uint32_t> linear);

// The table of `tables` a BIOS's vector would point into, by choiceRank, when the bytes searched
// start at linear `linearOfFirst`; nothing when there is none.
std::optional<std::size_t> preferredDriveTable(const std::vector<FoundDriveTable>& tables,
                                               std::optional<std::uint32_t> linearOfFirst);

// Where in `bytes` (from linear `linearOfFirst`) the preferred table begins; nothing when no
// place looks like one.
std::optional<std::size_t> scanForDriveTable(std::span<const std::uint8_t> bytes, EntryLayout layout,
                                             std::optional<std::uint32_t> linearOfFirst = std::nullopt);

// Where the runtime's slot lies in bytes of `size` from linear `linearOfFirst`, when `length`
// bytes from it lie inside them.
std::optional<std::size_t> runtimeSlotIn(std::size_t size, std::optional<std::uint32_t> linearOfFirst,
                                         std::size_t length = driveEntrySize);

// Where option ROMs and the BIOS lie in a memory image.
constexpr std::uint32_t romAreaStart = 0xC0000;
constexpr std::uint32_t romAreaEnd = firstMegabyteEnd;

// The scan over C0000h..FFFFFh of `memory`: the linear address of the preferred table.
std::optional<std::uint32_t> scanMemoryForDriveTable(MemorySource& memory, EntryLayout layout);

// A linear address below 1 MiB written from the segment of its 64 KiB block (FE401h is
// F000:E401).
FarAddress blockAddress(std::uint32_t linear);
// Written from `segment` where the offset fits in 16 bits (C8256h from C800 is C800:0256),
// otherwise from its 64 KiB block.
FarAddress addressFromSegment(std::uint32_t linear, std::uint16_t segment);

}  // namespace fdpt
