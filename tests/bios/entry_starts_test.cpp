// Where the scan looks: every start where an entry passes the rules a table begins by is among
// the starts given, from whichever start the search begins, and none lies past it.
#include "bios/entry_starts.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// In code, zeros and FFh, the search goes to the end, or to where it was asked to stop; within
// the last 30 bytes, where 16 starts cannot be tested at once, every start is given.
TEST(EntryStarts, SkipsBytesWhereNoEntryCanStart) {
  for (const Bytes& bytes : {test::codeLikeBytes(64 * 1024, 3), Bytes(64 * 1024, 0), Bytes(64 * 1024, 0xFF)})
    for (const EntryLayout layout : {EntryLayout::at, EntryLayout::xt}) {
      const std::size_t end = nextEntryStart(bytes, 0, bytes.size(), layout);
      EXPECT_GT(end, bytes.size() - 31);
      EXPECT_EQ(nextEntryStart(bytes, end + 1, bytes.size(), layout), end + 1);
      EXPECT_EQ(nextEntryStart(bytes, 0, 0x4000, layout), 0x4000u);
      EXPECT_EQ(nextEntryStart(bytes, 0x5000, 0x4000, layout), 0x4000u);
    }
}

}  // namespace
}  // namespace fdpt
