/*
 * Finds drive parameter tables in a block of bytes and picks the one a BIOS most likely uses. The
 * search asks nextEntryStart for promising starts, tests them with exact rules, measures the table
 * from there and resumes past its end, so found tables come in ascending order and never overlap.
 * Ranking then chooses among them, and the memory scan turns the chosen offset back into a linear
 * address. Nothing is kept between calls; offsets count from the start of the bytes searched, and
 * the helpers reading an entry rely on a bounds check made before them.
 */
#include "bios/drive_table.h"

#include <algorithm>

#include "bios/entry_starts.h"

namespace fdpt {

namespace {

// A table must show this many plausible entries in a row, most of them real drive types, before
// the scan believes it: a wrong guess shown as fact is worse than none.
constexpr std::size_t atEntriesInARow = 8;
// Counts the first entry too, so two of the eight may be reserved or merely go on with a table.
constexpr int atRealTypesAmongThem = 6;

// Needs 16 bytes from `start` on, which callers establish with fits.
DriveEntryView entryAt(std::span<const std::uint8_t> bytes, std::size_t start) {
  return DriveEntryView(bytes.subspan(start, driveEntrySize));
}

// The first test keeps the subtraction from wrapping; dividing what remains avoids a product that
// could overflow.
bool fits(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t entries) {
  return start <= bytes.size() && (bytes.size() - start) / driveEntrySize >= entries;
}

// Two entries, 32 bytes, are enough evidence here, which lets a table of fewer than eight types be
// found.
bool startsWithUsualTypes(std::span<const std::uint8_t> bytes, std::size_t start) {
  if (!fits(bytes, start, 2) || !isUsualTypeOne(entryAt(bytes, start))) return false;
  const DriveEntryView second = entryAt(bytes, start + driveEntrySize);
  return isReservedEntry(second) || (fieldOf(second, entryField::cylinders) == usualTypeTwoCylinders &&
                                     fieldOf(second, entryField::heads) == usualTypeTwoHeads);
}

bool startsAtSlot(std::span<const std::uint8_t> bytes, std::size_t start) {
  if (!fits(bytes, start, atEntriesInARow) || isReservedEntry(entryAt(bytes, start))) return false;
  bool periodGeometry = false;
  for (std::size_t index = 0; index < atEntriesInARow; ++index) {
    const DriveEntryView entry = entryAt(bytes, start + index * driveEntrySize);
    if (!continuesAtTable(entry)) return false;
    // One entry of period geometry suffices, and it need not be the first.
    periodGeometry = periodGeometry || hasPeriodGeometry(entry);
  }
  return periodGeometry;
}

bool passesStrictRule(std::span<const std::uint8_t> bytes, std::size_t start) {
  if (!fits(bytes, start, atEntriesInARow) || !isAtDriveType(entryAt(bytes, start))) return false;
  int realTypes = 0;
  for (std::size_t index = 0; index < atEntriesInARow; ++index) {
    const DriveEntryView entry = entryAt(bytes, start + index * driveEntrySize);
    if (isAtDriveType(entry))
      ++realTypes;
    else if (!continuesAtTable(entry))
      return false;
  }
  // Six drive types and two reserved entries pass; five and three do not.
  return realTypes >= atRealTypesAmongThem;
}

bool isSlot(std::size_t offset, std::size_t slotOrigin) {
  return offset >= slotOrigin && (offset - slotOrigin) % tableSlotPeriod == tableSlotOffset;
}

// How an AT table starting at `start` is found, when one is.
std::optional<TableStart> atTableStartAt(std::span<const std::uint8_t> bytes, std::size_t start,
                                         std::size_t slotOrigin) {
  const bool slot = isSlot(start, slotOrigin);
  if (slot && startsAtSlot(bytes, start)) return TableStart::atSlot;
  if (!startsWithUsualTypes(bytes, start) && !passesStrictRule(bytes, start)) return std::nullopt;
  // Reached when the eight-entry rule failed at a slot, as for the usual types 1 and 2 followed by
  // code; the position still decides the kind.
  if (slot) return TableStart::atSlot;
  // A table let in by the strict rule also counts as starting with the usual type 1 when only its
  // first entry matches.
  return isUsualTypeOne(entryAt(bytes, start)) ? TableStart::withUsualTypeOne : TableStart::elsewhere;
}

std::size_t xtTableLength(std::span<const std::uint8_t> bytes, std::size_t start) {
  std::size_t length = 0;
  while (length < tableMaxEntries && fits(bytes, start, length + 1) &&
         isXtDriveType(entryAt(bytes, start + length * driveEntrySize)))
    ++length;
  return length;
}

// The first slot from `from` on.
std::size_t nextSlot(std::size_t from, std::size_t slotOrigin) {
  const std::size_t first = slotOrigin + tableSlotOffset;
  if (from <= first) return first;
  // Rounds up to a whole period: with origin 0, 6402h gives E401h, and E401h gives itself.
  return first + (from - first + tableSlotPeriod - 1) / tableSlotPeriod * tableSlotPeriod;
}

std::vector<FoundDriveTable> findXtTables(std::span<const std::uint8_t> bytes) {
  std::vector<FoundDriveTable> tables;
  for (std::size_t start = nextEntryStart(bytes, 0, bytes.size(), EntryLayout::xt); fits(bytes, start, 1);) {
    const std::size_t length = xtTableLength(bytes, start);
    const bool table = length >= xtTableLeastEntries;
    if (table) tables.push_back(FoundDriveTable{start, length, TableStart::elsewhere});
    // A run shorter than four is dropped and the search moves on by a single byte, since entries
    // have no alignment.
    start = nextEntryStart(bytes, table ? start + length * driveEntrySize : start + 1, bytes.size(),
                           EntryLayout::xt);
  }
  return tables;
}

}  // namespace

// Precompensation, the control byte and the remaining bytes are not compared, so they may differ
// between tables.
bool isUsualTypeOne(DriveEntryView entry) {
  using namespace entryField;
  const unsigned landing = fieldOf(entry, landingZone);
  return fieldOf(entry, cylinders) == usualTypeOneCylinders && fieldOf(entry, heads) == usualTypeOneHeads &&
         fieldOf(entry, sectorsPerTrack) == usualTypeOneSectors &&
         std::find(std::begin(usualTypeOneLandingZones), std::end(usualTypeOneLandingZones), landing) !=
             std::end(usualTypeOneLandingZones);
}

std::vector<DriveEntryBytes> entriesOf(std::span<const std::uint8_t> bytes) {
  // The division drops a partial entry at the end: 40 bytes give two entries.
  std::vector<DriveEntryBytes> entries(bytes.size() / driveEntrySize);
  for (std::size_t index = 0; index < entries.size(); ++index)
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(index * driveEntrySize), driveEntrySize,
                entries[index].begin());
  return entries;
}

std::vector<DriveEntryBytes> walkDriveTable(MemorySource& memory, std::uint32_t first, EntryLayout layout) {
  std::vector<std::uint8_t> bytes(std::size_t{tableMaxEntries} * driveEntrySize);
  memory.readLinear(first, bytes);
  // An AT walk may come out empty when the first entry does not go on with a table; an XT walk
  // takes four entries even if they fail the drive type test.
  const std::size_t length = layout == EntryLayout::at
                                 ? atTableLength(bytes)
                                 : std::max<std::size_t>(xtTableLength(bytes, 0), xtTableLeastEntries);
  bytes.resize(length * driveEntrySize);
  return entriesOf(bytes);
}

std::size_t atTableLength(std::span<const std::uint8_t> bytes) {
  std::size_t length = 0;
  std::size_t withoutReserved = 0;
  while (length < tableMaxEntries && fits(bytes, 0, length + 1)) {
    const DriveEntryView entry = entryAt(bytes, length * driveEntrySize);
    if (!continuesAtTable(entry) || (length > 0 && startsWithUsualTypes(bytes, length * driveEntrySize)))
      break;
    ++length;
    // Moves up only on a real entry, so reserved ones inside the table count and trailing ones do
    // not: 14 real, one reserved, one real and four reserved give 16.
    if (!isReservedEntry(entry)) withoutReserved = length;
  }
  return withoutReserved;
}

std::vector<FoundDriveTable> findDriveTables(std::span<const std::uint8_t> bytes, EntryLayout layout,
                                             std::size_t slotOrigin) {
  if (layout == EntryLayout::xt) return findXtTables(bytes);
  std::vector<FoundDriveTable> tables;
  for (std::size_t from = 0;;) {
    const std::size_t slot = nextSlot(from, slotOrigin);
    // The search stops at the next slot and returns it when nothing earlier passes. The slot is
    // thus tested even if its first entry fails the quick filter, which knows only the strict rule
    // and the usual type 1.
    const std::size_t start = nextEntryStart(bytes, from, slot, layout);
    if (!fits(bytes, start, 1)) return tables;
    const auto found = atTableStartAt(bytes, start, slotOrigin);
    if (!found) {
      // Stepping past a refused slot also makes nextSlot move to the following one.
      from = start + 1;
      continue;
    }
    const std::size_t types = atTableLength(bytes.subspan(start));
    tables.push_back(FoundDriveTable{start, types, *found});
    // A slot lying inside this table is skipped with it.
    from = start + types * driveEntrySize;
  }
}

int choiceRank(const FoundDriveTable& table, std::optional<std::uint32_t> linear) {
  // An empty `linear` compares unequal, so without a known address the best rank is 1.
  if (linear == biosTableSlot) return 0;
  switch (table.start) {
    case TableStart::atSlot:
      return 1;
    case TableStart::withUsualTypeOne:
      return 2;
    case TableStart::elsewhere:
      break;
  }
  return 3;
}

std::optional<std::size_t> preferredDriveTable(const std::vector<FoundDriveTable>& tables,
                                               std::optional<std::uint32_t> linearOfFirst) {
  const auto rank = [&](const FoundDriveTable& table) {
    return choiceRank(table, linearOfFirst ? std::optional<std::uint32_t>(
                                                 static_cast<std::uint32_t>(*linearOfFirst + table.offset))
                                           : std::nullopt);
  };
  // min_element keeps the first of equals, so the lowest offset wins within a rank.
  const auto best = std::min_element(tables.begin(), tables.end(),
                                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
  if (best == tables.end()) return std::nullopt;
  return best->offset;
}

std::optional<std::size_t> scanForDriveTable(std::span<const std::uint8_t> bytes, EntryLayout layout,
                                             std::optional<std::uint32_t> linearOfFirst) {
  return preferredDriveTable(findDriveTables(bytes, layout), linearOfFirst);
}

std::optional<std::size_t> runtimeSlotIn(std::size_t size, std::optional<std::uint32_t> linearOfFirst,
                                         std::size_t length) {
  if (!linearOfFirst || *linearOfFirst > biosTableSlot) return std::nullopt;
  const std::size_t at = biosTableSlot - *linearOfFirst;
  // Testing `at` against `size` first keeps the subtraction from wrapping.
  if (at >= size || size - at < length) return std::nullopt;
  return at;
}

std::optional<std::uint32_t> scanMemoryForDriveTable(MemorySource& memory, EntryLayout layout) {
  std::vector<std::uint8_t> area(romAreaEnd - romAreaStart);
  memory.readLinear(romAreaStart, area);
  // The area starts on a multiple of 8000h, so the default slot origin of 0 fits: offset 3E401h is
  // a slot and lies at linear FE401h.
  const auto found = scanForDriveTable(area, layout, romAreaStart);
  if (!found) return std::nullopt;
  return static_cast<std::uint32_t>(romAreaStart + *found);
}

FarAddress blockAddress(std::uint32_t linear) {
  // The block number becomes the segment's top digit, so `linear` must be below 100000h or the
  // cast would cut it off.
  return FarAddress{static_cast<std::uint16_t>((linear >> 16) << 12),
                    static_cast<std::uint16_t>(linear & 0xFFFF)};
}

FarAddress addressFromSegment(std::uint32_t linear, std::uint16_t segment) {
  const std::uint32_t start = std::uint32_t{segment} * 16;
  // An address below the segment fails the first test before the difference can wrap: C8256h with
  // segment F000 becomes C000:8256.
  if (linear >= start && linear - start <= 0xFFFF)
    return FarAddress{segment, static_cast<std::uint16_t>(linear - start)};
  return blockAddress(linear);
}

}  // namespace fdpt
