// Where the scan looks: every start where an entry passes the rules a table begins by is among
// the starts given, from whichever start the search begins, and none lies past it; and at every
// width of vector the machine has, the starts given are those of the rule tested one start at a
// time, wherever in a block or near the end of the bytes an entry lies.
#include "bios/entry_starts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bios/drive_table.h"
#include "bios/machines.h"
#include "support/bios_images.h"
#include "support/listing_fixtures.h"

namespace fdpt {
namespace {

using test::Bytes;

void append(Bytes& bytes, const std::vector<DriveEntryBytes>& entries) {
  for (const auto& entry : entries) bytes.insert(bytes.end(), entry.begin(), entry.end());
}

// Entries of both layouts at every alignment, each byte of them also set to the values at the
// edges of the rules, among code and zeros.
Bytes entriesAmongCodeAndZeros() {
  std::vector<DriveEntryBytes> entries = test::atTypeTable(20);
  for (const auto& entry : test::xtAdapterTable()) entries.push_back(entry);
  const Bytes adapter = test::xtAdapterRomWithLandingZones(4);
  DriveEntryBytes withLandingZone;
  std::copy_n(adapter.begin() + test::realAdapterTableOffset, driveEntrySize, withLandingZone.begin());
  entries.push_back(withLandingZone);
  // The most cylinders of each layout: 4096, 1024.
  entries.push_back(atDriveEntry(4096, 16, 0xFFFF, 4096, 63));
  entries.push_back(encodeXtEntry({1024, 16, 1024, 1024, 0x0F, 0x05, 0x0C, 0xB4, 0x28}));
  Bytes bytes;
  for (const DriveEntryBytes& entry : std::vector<DriveEntryBytes>(entries)) {
    for (std::size_t at = 0; at < driveEntrySize; ++at)
      for (const int value : {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x12, 0x16, 0x17, 0x3F, 0x40, 0xFF}) {
        DriveEntryBytes changed = entry;
        changed[at] = static_cast<std::uint8_t>(value);
        entries.push_back(changed);
      }
  }
  for (std::size_t skew = 0; skew < driveEntrySize; ++skew) {
    const Bytes code = test::codeLikeBytes(skew + 3, static_cast<unsigned>(skew));
    bytes.insert(bytes.end(), code.begin(), code.end());
    append(bytes, entries);
    bytes.insert(bytes.end(), 40, 0);
  }
  return bytes;
}

TEST(EntryStarts, NoStartWhereARuleHoldsIsSkipped) {
  const Bytes bytes = entriesAmongCodeAndZeros();
  std::size_t atStarts = 0, xtStarts = 0;
  for (std::size_t start = 0; start + driveEntrySize <= bytes.size(); ++start) {
    const DriveEntryView entry(bytes.data() + start, driveEntrySize);
    const bool at = isAtDriveType(entry) || isUsualTypeOne(entry);
    const bool xt = isXtDriveType(entry);
    atStarts += at ? 1 : 0;
    xtStarts += xt ? 1 : 0;
    // Searched for again from one past each start given, as the scan does, the search comes to
    // this start from any start before it.
    for (const std::size_t back : {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{15}}) {
      for (const EntryLayout layout : {EntryLayout::at, EntryLayout::xt}) {
        if (!(layout == EntryLayout::at ? at : xt)) continue;
        std::size_t given = nextEntryStart(bytes, start - std::min(start, back), bytes.size(), layout);
        while (given < start) given = nextEntryStart(bytes, given + 1, bytes.size(), layout);
        EXPECT_EQ(given, start) << start << " " << back;
      }
    }
  }
  // The bytes hold many starts of both kinds.
  EXPECT_GT(atStarts, 1000u);
  EXPECT_GT(xtStarts, 100u);
}

// In code, zeros and FFh, the search goes to the end, or to where it was asked to stop.
TEST(EntryStarts, SkipsBytesWhereNoEntryCanStart) {
  for (const Bytes& bytes : {test::codeLikeBytes(64 * 1024, 3), Bytes(64 * 1024, 0), Bytes(64 * 1024, 0xFF)})
    for (const EntryLayout layout : {EntryLayout::at, EntryLayout::xt}) {
      EXPECT_EQ(nextEntryStart(bytes, 0, bytes.size(), layout), bytes.size());
      EXPECT_EQ(nextEntryStart(bytes, 0, bytes.size() + 5, layout), bytes.size());
      EXPECT_EQ(nextEntryStart(bytes, 0, 0x4000, layout), 0x4000u);
      EXPECT_EQ(nextEntryStart(bytes, 0x5000, 0x4000, layout), 0x4000u);
    }
}

// The rule each start is held to, one entry at a time: in the AT layout the XT-only bytes clear,
// 1 to 16 heads, 17 to 63 sectors and a cylinders' high byte of 10h at most, or 306 cylinders
// and 4 heads; in the XT layout an ECC burst of 1 to 15, the time-outs set, 1 to 16 heads, a
// cylinders' high byte of 4 at most and byte 15 clear.
bool mayStartOneByOne(const std::uint8_t* entry, EntryLayout layout) {
  const auto in = [](unsigned byte, unsigned least, unsigned most) { return byte >= least && byte <= most; };
  if (layout == EntryLayout::at)
    return (entry[7] == 0 && entry[9] == 0 && entry[10] == 0 && entry[11] == 0 && in(entry[2], 1, 16) &&
            in(entry[14], 17, 63) && entry[1] <= 0x10) ||
           (entry[0] == 0x32 && entry[1] == 0x01 && entry[2] == 4);
  return in(entry[7], 1, 15) && entry[9] != 0 && entry[10] != 0 && entry[11] != 0 && in(entry[2], 1, 16) &&
         entry[1] <= 4 && entry[15] == 0;
}

std::size_t nextStartOneByOne(const Bytes& bytes, std::size_t from, std::size_t before, EntryLayout layout) {
  before = std::min(before, bytes.size());
  for (std::size_t start = from; start < before; ++start)
    if (start + driveEntrySize <= bytes.size() && mayStartOneByOne(bytes.data() + start, layout))
      return start;
  return before;
}

// Every start given from the first on, as the table scan asks, and from and before a few others,
// the same at every width as one start at a time.
void expectStartsOneByOne(const Bytes& bytes, const std::string& what) {
  std::mt19937 random(static_cast<unsigned>(bytes.size()));
  for (const ScanWidth width : scanWidthsHere())
    for (const EntryLayout layout : {EntryLayout::at, EntryLayout::xt}) {
      const auto where = [&] { return what + " width " + std::to_string(static_cast<int>(width)); };
      for (std::size_t from = 0; from <= bytes.size(); ++from) {
        const std::size_t given = nextEntryStart(bytes, from, bytes.size(), layout, width);
        ASSERT_EQ(given, nextStartOneByOne(bytes, from, bytes.size(), layout)) << where() << " from " << from;
        from = std::max(from, given);
      }
      for (int tries = 0; tries < 8; ++tries) {
        const std::size_t from = random() % (bytes.size() + 1);
        const std::size_t before = from + random() % 300;
        ASSERT_EQ(nextEntryStart(bytes, from, before, layout, width),
                  nextStartOneByOne(bytes, from, before, layout))
            << where() << " from " << from << " before " << before;
      }
    }
}

// An entry each rule takes, and the same with one byte changed to fail it just.
std::vector<DriveEntryBytes> entriesAndNearMisses() {
  const DriveEntryBytes at = atDriveEntry(615, 4, 300, 615, 17);
  DriveEntryBytes usual = at;
  usual[0] = 0x32, usual[1] = 0x01, usual[7] = 0x0B, usual[14] = 0x80;
  const DriveEntryBytes xt = encodeXtEntry({306, 2, 306, 306, 0x0B, 0x05, 0x0C, 0xB4, 0x28});
  std::vector<DriveEntryBytes> entries{at, usual, xt};
  const struct {
    const DriveEntryBytes& entry;
    std::size_t at;
    std::uint8_t value;
  } misses[] = {{at, 7, 1},   {at, 9, 1},   {at, 10, 0x80}, {at, 11, 1},      {at, 2, 0},       {at, 2, 17},
                {at, 14, 16}, {at, 14, 64}, {at, 1, 0x11},  {usual, 0, 0x33}, {usual, 1, 0x02}, {usual, 2, 5},
                {xt, 7, 0},   {xt, 7, 16},  {xt, 9, 0},     {xt, 10, 0},      {xt, 11, 0},      {xt, 2, 0},
                {xt, 2, 17},  {xt, 1, 5},   {xt, 15, 1}};
  for (const auto& miss : misses) {
    DriveEntryBytes changed = miss.entry;
    changed[miss.at] = miss.value;
    entries.push_back(changed);
  }
  return entries;
}

TEST(EntryStarts, EveryWidthGivesTheStartsOfTheRuleOneStartAtATime) {
  // Each entry or near miss alone at every offset across two blocks of 64 and at the end, among
  // zeros, FFh and code.
  const std::vector<DriveEntryBytes> entries = entriesAndNearMisses();
  ASSERT_TRUE(mayStartOneByOne(entries[0].data(), EntryLayout::at));
  ASSERT_TRUE(mayStartOneByOne(entries[1].data(), EntryLayout::at));
  ASSERT_TRUE(mayStartOneByOne(entries[2].data(), EntryLayout::xt));
  for (std::size_t index = 0; index < entries.size(); ++index)
    for (const int fill : {0x00, 0xFF, 0x01})
      for (const std::size_t size : {std::size_t{16}, std::size_t{47}, std::size_t{200}}) {
        for (std::size_t offset = 0; offset + driveEntrySize <= size; ++offset) {
          Bytes bytes = fill == 0x01 ? test::codeLikeBytes(size, static_cast<unsigned>(offset))
                                     : Bytes(size, static_cast<std::uint8_t>(fill));
          std::copy(entries[index].begin(), entries[index].end(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset));
          expectStartsOneByOne(bytes, "entry " + std::to_string(index) + " at " + std::to_string(offset));
        }
      }
  // Bytes drawn from the values at the edges of the rules, so that near misses are everywhere,
  // of every size up to a few blocks.
  const std::uint8_t edges[] = {0x00, 0x00, 0x00, 0x01, 0x04, 0x05, 0x10,
                                0x11, 0x32, 0x0F, 0x12, 0x3F, 0x40, 0xFF};
  std::mt19937 random(24);
  for (std::size_t size = 0; size < 400; ++size) {
    Bytes bytes(size);
    for (auto& byte : bytes) byte = edges[random() % std::size(edges)];
    expectStartsOneByOne(bytes, "edge bytes of " + std::to_string(size));
  }
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const Bytes runtime = test::packableRuntime(seed);
    expectStartsOneByOne(Bytes(runtime.begin(), runtime.begin() + 20000), "runtime " + std::to_string(seed));
  }
  expectStartsOneByOne(entriesAmongCodeAndZeros(), "entries among code and zeros");
}

}  // namespace
}  // namespace fdpt
