/*
 * Finds drive type tables in a block of bytes, measures them and picks one. A search jumps between
 * possible starts, applies the strict rule of the layout, measures an accepted table and goes on
 * behind it; the choice among the tables found is a separate step. Offsets stay relative to the
 * bytes searched until the memory scan adds the start of the ROM area. Walking a table from a
 * known address skips the strict rule and uses only the loose one, and that only for AT.
 */
#include "bios/drive_table.h"

#include <algorithm>
#include <cstring>

namespace fdpt {

namespace {

// A table must show this many plausible entries in a row, most of them real drive types, before
// the scan believes it: a wrong guess shown as fact is worse than none.
constexpr int atEntriesInARow = 8;
constexpr int atRealTypesAmongThem = 6;

// The caller must have made sure that 16 bytes remain from `start`; subspan does not check it.
DriveEntryView entryAt(std::span<const std::uint8_t> bytes, std::size_t start) {
  return DriveEntryView(bytes.subspan(start, driveEntrySize));
}

bool looksLikeAtTableAt(std::span<const std::uint8_t> bytes, std::size_t start) {
  // Eight entries take 128 bytes, so a table starting closer than that to the end is not found.
  if (start + atEntriesInARow * driveEntrySize > bytes.size()) return false;
  if (!isAtDriveType(entryAt(bytes, start))) return false;
  int realTypes = 0;
  for (std::size_t index = 0; index < atEntriesInARow; ++index) {
    const DriveEntryView entry = entryAt(bytes, start + index * driveEntrySize);
    if (isAtDriveType(entry))
      ++realTypes;
    else if (!continuesAtTable(entry))
      return false;
  }
  return realTypes >= atRealTypesAmongThem;
}

// The first start from `from` on whose byte `at` is zero, as every first entry of a table has
// there: memchr skips the bytes between candidates far faster than a test at every start.
std::optional<std::size_t> nextStartWithZeroAt(std::span<const std::uint8_t> bytes, std::size_t from,
                                               std::size_t at) {
  // Also keeps the unsigned length given to memchr below from wrapping round.
  if (from + driveEntrySize > bytes.size()) return std::nullopt;
  // The window holds exactly the starts with 16 bytes left, shifted by `at`, which must be below
  // 16. With 32 bytes, `from` 0 and `at` 7 it covers indexes 7 to 23, that is starts 0 to 16.
  const auto* zero = static_cast<const std::uint8_t*>(
      std::memchr(bytes.data() + from + at, 0, bytes.size() - driveEntrySize + 1 - from));
  if (zero == nullptr) return std::nullopt;
  return static_cast<std::size_t>(zero - bytes.data()) - at;
}

constexpr std::size_t atEccByte = 7;      // zero in every AT drive type
constexpr std::size_t xtUnusedByte = 15;  // zero in every XT drive type

bool looksLikeXtTableAt(std::span<const std::uint8_t> bytes, std::size_t start) {
  if (start + xtTableEntries * driveEntrySize > bytes.size()) return false;
  for (std::size_t index = 0; index < xtTableEntries; ++index)
    if (!isXtDriveType(entryAt(bytes, start + index * driveEntrySize))) return false;
  return true;
}

// A tail shorter than 16 bytes is dropped: 40 bytes give two entries.
std::vector<DriveEntryBytes> entriesOf(std::span<const std::uint8_t> bytes) {
  std::vector<DriveEntryBytes> entries(bytes.size() / driveEntrySize);
  for (std::size_t index = 0; index < entries.size(); ++index)
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(index * driveEntrySize), driveEntrySize,
                entries[index].begin());
  return entries;
}

}  // namespace

std::vector<DriveEntryBytes> walkDriveTable(MemorySource& memory, std::uint32_t first, EntryLayout layout) {
  const int most = layout == EntryLayout::xt ? xtTableEntries : atTableMaxEntries;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(most) * driveEntrySize);
  memory.readLinear(first, bytes);
  // The longest possible table is read in one call and cut afterwards. The result is empty when
  // the first entry already breaks the loose rule or when only reserved entries precede the break;
  // bytes of FFh break it, as 65535 cylinders exceed 4096.
  if (layout == EntryLayout::at) bytes.resize(atTableLength(bytes) * driveEntrySize);
  return entriesOf(bytes);
}

std::size_t atTableLength(std::span<const std::uint8_t> bytes) {
  std::size_t length = 0;
  std::size_t withoutReserved = 0;
  while (length < atTableMaxEntries && (length + 1) * driveEntrySize <= bytes.size()) {
    const DriveEntryView entry = entryAt(bytes, length * driveEntrySize);
    if (!continuesAtTable(entry)) break;
    ++length;
    // Moves up only at an entry in use, so reserved entries between types are counted and those at
    // the end are not: 14 types and one reserved entry give 14.
    if (!isReservedEntry(entry)) withoutReserved = length;
  }
  return withoutReserved;
}

std::vector<FoundDriveTable> findDriveTables(std::span<const std::uint8_t> bytes, EntryLayout layout) {
  std::vector<FoundDriveTable> tables;
  const bool at = layout == EntryLayout::at;
  for (auto start = nextStartWithZeroAt(bytes, 0, at ? atEccByte : xtUnusedByte); start;) {
    if (at ? looksLikeAtTableAt(bytes, *start) : looksLikeXtTableAt(bytes, *start)) {
      const std::size_t types = at ? atTableLength(bytes.subspan(*start)) : xtTableEntries;
      tables.push_back(FoundDriveTable{*start, types});
      // An accepted AT table holds at least 6 real types, which also pass the loose rule, so
      // `types` is never 0 here and the search moves on.
      start = nextStartWithZeroAt(bytes, *start + types * driveEntrySize, at ? atEccByte : xtUnusedByte);
    } else {
      // One byte on, not 16, because a table may start at any address; FE401h is odd.
      start = nextStartWithZeroAt(bytes, *start + 1, at ? atEccByte : xtUnusedByte);
    }
  }
  return tables;
}

// Byte 14 is 0 in an XT drive type, so a table found in the XT layout never matches and the choice
// falls to the first one.
bool isUsualTypeOne(DriveEntryView entry) {
  return entry[0] == (306 & 0xFF) && entry[1] == (306 >> 8) && entry[2] == 4 && entry[14] == 17;
}

std::optional<std::size_t> preferredDriveTable(const std::vector<FoundDriveTable>& tables,
                                               std::span<const std::uint8_t> bytes,
                                               std::optional<std::size_t> slot) {
  if (tables.empty()) return std::nullopt;
  for (const FoundDriveTable& table : tables)
    if (slot && table.offset == *slot) return table.offset;
  for (const FoundDriveTable& table : tables)
    if (isUsualTypeOne(entryAt(bytes, table.offset))) return table.offset;
  return tables.front().offset;
}

std::optional<std::size_t> scanForDriveTable(std::span<const std::uint8_t> bytes, EntryLayout layout,
                                             std::optional<std::size_t> slot) {
  return preferredDriveTable(findDriveTables(bytes, layout), bytes, slot);
}

std::optional<std::uint32_t> scanMemoryForDriveTable(MemorySource& memory, EntryLayout layout) {
  std::vector<std::uint8_t> area(romAreaEnd - romAreaStart);
  memory.readLinear(romAreaStart, area);
  // The slot is made relative to the area, FE401h - C0000h = 3E401h, to compare with the offsets
  // found.
  const auto found = scanForDriveTable(
      area, layout,
      layout == EntryLayout::at ? std::optional<std::size_t>(biosTableSlot - romAreaStart) : std::nullopt);
  if (!found) return std::nullopt;
  return static_cast<std::uint32_t>(romAreaStart + *found);
}

// C8256h becomes C000:8256. From 1 MiB up the segment would no longer fit in 16 bits.
FarAddress blockAddress(std::uint32_t linear) {
  return FarAddress{static_cast<std::uint16_t>((linear >> 16) << 12),
                    static_cast<std::uint16_t>(linear & 0xFFFF)};
}

FarAddress addressFromSegment(std::uint32_t linear, std::uint16_t segment) {
  const std::uint32_t start = std::uint32_t{segment} * 16;
  // The first comparison protects the unsigned subtraction. Segment C800h reaches C8000h to
  // D7FFFh, so D8000h is written D000:8000 instead.
  if (linear >= start && linear - start <= 0xFFFF)
    return FarAddress{segment, static_cast<std::uint16_t>(linear - start)};
  return blockAddress(linear);
}

}  // namespace fdpt
