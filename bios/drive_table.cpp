#include "bios/drive_table.h"

#include <algorithm>
#include <cstring>

namespace fdpt {

namespace {

// A table must show this many plausible entries in a row, most of them real drive types, before
// the scan believes it: a wrong guess shown as fact is worse than none.
constexpr int atEntriesInARow = 8;
constexpr int atRealTypesAmongThem = 6;

DriveEntryView entryAt(std::span<const std::uint8_t> bytes, std::size_t start) {
  return DriveEntryView(bytes.subspan(start, driveEntrySize));
}

bool looksLikeAtTableAt(std::span<const std::uint8_t> bytes, std::size_t start) {
  if (start + atEntriesInARow * driveEntrySize > bytes.size()) return false;
  if (!isAtDriveType(entryAt(bytes, start))) return false;
  int realTypes = 0;
  for (std::size_t index = 0; index < atEntriesInARow; ++index) {
    const DriveEntryView entry = entryAt(bytes, start + index * driveEntrySize);
    if (isAtDriveType(entry))
      ++realTypes;
    else if (!isReservedEntry(entry))
      return false;
  }
  return realTypes >= atRealTypesAmongThem;
}

bool startsWithTheUsualTypeOne(std::span<const std::uint8_t> bytes, std::size_t start) {
  return bytes[start] == (306 & 0xFF) && bytes[start + 1] == (306 >> 8) && bytes[start + 2] == 4;
}

// The first start from `from` on whose byte `at` is zero, as every first entry of a table has
// there: memchr skips the bytes between candidates far faster than a test at every start.
std::optional<std::size_t> nextStartWithZeroAt(std::span<const std::uint8_t> bytes, std::size_t from,
                                               std::size_t at) {
  if (from + driveEntrySize > bytes.size()) return std::nullopt;
  const auto* zero = static_cast<const std::uint8_t*>(
      std::memchr(bytes.data() + from + at, 0, bytes.size() - driveEntrySize + 1 - from));
  if (zero == nullptr) return std::nullopt;
  return static_cast<std::size_t>(zero - bytes.data()) - at;
}

constexpr std::size_t atEccByte = 7;      // zero in every AT drive type
constexpr std::size_t xtUnusedByte = 15;  // zero in every XT drive type

std::optional<std::size_t> scanForAtTable(std::span<const std::uint8_t> bytes) {
  std::optional<std::size_t> first;
  for (auto start = nextStartWithZeroAt(bytes, 0, atEccByte); start;
       start = nextStartWithZeroAt(bytes, *start + 1, atEccByte)) {
    if (!looksLikeAtTableAt(bytes, *start)) continue;
    if (startsWithTheUsualTypeOne(bytes, *start)) return start;
    if (!first) first = start;
  }
  return first;
}

std::optional<std::size_t> scanForXtTable(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t tableSize = xtTableEntries * driveEntrySize;
  for (auto start = nextStartWithZeroAt(bytes, 0, xtUnusedByte); start && *start + tableSize <= bytes.size();
       start = nextStartWithZeroAt(bytes, *start + 1, xtUnusedByte)) {
    bool all = true;
    for (std::size_t index = 0; all && index < xtTableEntries; ++index)
      all = isXtDriveType(entryAt(bytes, *start + index * driveEntrySize));
    if (all) return start;
  }
  return std::nullopt;
}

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
  std::vector<DriveEntryBytes> entries = entriesOf(bytes);
  if (layout == EntryLayout::xt) return entries;
  const auto end = std::find_if(entries.begin(), entries.end(), [](const DriveEntryBytes& entry) {
    return !isAtDriveType(entry) && !isReservedEntry(entry);
  });
  entries.erase(end, entries.end());
  while (!entries.empty() && isReservedEntry(entries.back())) entries.pop_back();
  return entries;
}

std::optional<std::size_t> scanForDriveTable(std::span<const std::uint8_t> bytes, EntryLayout layout) {
  return layout == EntryLayout::at ? scanForAtTable(bytes) : scanForXtTable(bytes);
}

std::optional<std::uint32_t> scanMemoryForDriveTable(MemorySource& memory, EntryLayout layout) {
  std::vector<std::uint8_t> area(romAreaEnd - romAreaStart);
  memory.readLinear(romAreaStart, area);
  const auto found = scanForDriveTable(area, layout);
  if (!found) return std::nullopt;
  return static_cast<std::uint32_t>(romAreaStart + *found);
}

FarAddress blockAddress(std::uint32_t linear) {
  return FarAddress{static_cast<std::uint16_t>((linear >> 16) << 12),
                    static_cast<std::uint16_t>(linear & 0xFFFF)};
}

FarAddress addressFromSegment(std::uint32_t linear, std::uint16_t segment) {
  const std::uint32_t start = std::uint32_t{segment} * 16;
  if (linear >= start && linear - start <= 0xFFFF)
    return FarAddress{segment, static_cast<std::uint16_t>(linear - start)};
  return blockAddress(linear);
}

}  // namespace fdpt
