#include "bios/entry_starts.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bios/drive_table.h"

namespace fdpt {

namespace {

// 16 bytes at once, in the vector type GCC and Clang share (the page's compiler is Clang), which
// a target without vector units gets as plain byte operations: lane j of the bytes loaded from
// p + k is the byte at p + j + k, the byte of field offset k of the entry that starts at p + j.
using Lanes = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t laneCount = sizeof(Lanes);
// Each test reads the bytes of the 16 entries from the first, so up to 31 bytes from it.
constexpr std::size_t blockReach = laneCount + driveEntrySize - 1;
// The loose tests pass over this many starts at once.
constexpr std::size_t skipBlocks = 4;
constexpr std::size_t skipSize = skipBlocks * laneCount;
constexpr std::size_t skipReach = skipSize + driveEntrySize - 1;

Lanes lanesAt(const std::uint8_t* bytes, std::size_t offset) {
  Lanes lanes;
  std::memcpy(&lanes, bytes + offset, sizeof lanes);
  return lanes;
}

Lanes all(std::uint8_t value) { return Lanes{} + value; }

// FFh in the lanes whose byte is from `least` to `most`, 0 in the others.
Lanes within(Lanes lanes, std::uint8_t least, std::uint8_t most) {
  return reinterpret_cast<Lanes>(lanes - all(least) <= all(static_cast<std::uint8_t>(most - least)));
}
Lanes equal(Lanes lanes, std::uint8_t value) { return reinterpret_cast<Lanes>(lanes == all(value)); }

using namespace entryField;

// The strict rule's first entry: ECC burst and time-outs zero, 1 to 16 heads, 17 to 63 sectors,
// at most 4096 cylinders (a high byte of 10h at most); or the usual type 1, 306 cylinders (32h
// 01h) and 4 heads.
Lanes mayStartAtTable(const std::uint8_t* at) {
  const Lanes xtBytes = lanesAt(at, eccBurst.offset) | lanesAt(at, standardTimeout.offset) |
                        lanesAt(at, formatTimeout.offset) | lanesAt(at, checkTimeout.offset);
  const Lanes cylindersHigh = lanesAt(at, cylinders.offset + 1);
  const Lanes headCount = lanesAt(at, heads.offset);
  const Lanes strict = equal(xtBytes, 0) & within(headCount, 1, 16) &
                       within(lanesAt(at, sectorsPerTrack.offset), 17, 63) & within(cylindersHigh, 0, 0x10);
  const Lanes usual = equal(lanesAt(at, cylinders.offset), usualTypeOneCylinders & 0xFF) &
                      equal(cylindersHigh, usualTypeOneCylinders >> 8) & equal(headCount, usualTypeOneHeads);
  return strict | usual;
}

// An XT drive type: ECC burst 1 to 15, the three time-outs set, 1 to 16 heads, at most 1024
// cylinders (a high byte of 4 at most), byte 15 zero.
Lanes mayStartXtTable(const std::uint8_t* at) {
  const Lanes timeouts = equal(lanesAt(at, standardTimeout.offset), 0) |
                         equal(lanesAt(at, formatTimeout.offset), 0) |
                         equal(lanesAt(at, checkTimeout.offset), 0);
  return within(lanesAt(at, eccBurst.offset), 1, 15) & ~timeouts & within(lanesAt(at, heads.offset), 1, 16) &
         within(lanesAt(at, cylinders.offset + 1), 0, 4) & equal(lanesAt(at, driveEntrySize - 1), 0);
}

// Looser tests on fewer bytes, which pass over the stretches where no entry starts at the speed of
// a few byte compares: in the AT layout, the XT-only bytes clear with heads set (the strict rule's
// entry) or the usual type 1's cylinders; in the XT layout, byte 15 clear with an
// ECC burst set. Zeros, FFh, fill bytes and text pass neither.
Lanes mayStartAtTableLoosely(const std::uint8_t* at) {
  const Lanes xtBytes = lanesAt(at, eccBurst.offset) | lanesAt(at, standardTimeout.offset) |
                        lanesAt(at, formatTimeout.offset) | lanesAt(at, checkTimeout.offset);
  return (equal(xtBytes, 0) & ~equal(lanesAt(at, heads.offset), 0)) |
         (equal(lanesAt(at, cylinders.offset), usualTypeOneCylinders & 0xFF) &
          equal(lanesAt(at, cylinders.offset + 1), usualTypeOneCylinders >> 8));
}

Lanes mayStartXtTableLoosely(const std::uint8_t* at) {
  return equal(lanesAt(at, driveEntrySize - 1), 0) & within(lanesAt(at, eccBurst.offset), 1, 15);
}

// Whether no lane is set.
bool none(Lanes lanes) {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// The first lane set, or laneCount when none is.
std::size_t firstLane(Lanes lanes) {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  static_assert(std::endian::native == std::endian::little, "lane j is byte j of the halves");
  if (halves[0] != 0) return static_cast<std::size_t>(std::countr_zero(halves[0])) / 8;
  if (halves[1] != 0) return 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
  return laneCount;
}

}  // namespace

std::size_t nextEntryStart(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t before,
                           EntryLayout layout) {
  const bool at = layout == EntryLayout::at;
  const std::uint8_t* const data = bytes.data();
  before = std::min(before, bytes.size());
  const auto mayStart = [&](std::size_t start) {
    return firstLane(at ? mayStartAtTable(data + start) : mayStartXtTable(data + start));
  };
  // Whole groups first, each of its blocks tested strictly only where it passes loosely.
  for (; from < before && from + skipReach <= bytes.size(); from += skipSize) {
    Lanes loosely[skipBlocks];
    Lanes any{};
    for (std::size_t block = 0; block < skipBlocks; ++block) {
      const std::uint8_t* const start = data + from + block * laneCount;
      loosely[block] = at ? mayStartAtTableLoosely(start) : mayStartXtTableLoosely(start);
      any |= loosely[block];
    }
    if (none(any)) continue;
    for (std::size_t block = 0; block < skipBlocks; ++block)
      if (!none(loosely[block]))
        if (const std::size_t lane = mayStart(from + block * laneCount); lane < laneCount)
          return std::min(from + block * laneCount + lane, before);
  }
  for (; from < before && from + blockReach <= bytes.size(); from += laneCount)
    if (const std::size_t lane = mayStart(from); lane < laneCount) return std::min(from + lane, before);
  return std::min(from, before);
}

}  // namespace fdpt
