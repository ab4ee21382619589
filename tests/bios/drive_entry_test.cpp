// Entry decoding: every field of both layouts from its bytes, words unsigned, the exact
// capacity, the translated form with its checksum, and which entries pass as drive types.
#include "bios/drive_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/machines.h"
#include "support/bios_images.h"
#include "support/case_name.h"

namespace fdpt {
namespace {

// The dialogue's worked example: 612 cylinders, 4 heads, 21,272,576 bytes in both layouts.
const DriveEntryBytes workedExample{100, 2, 4, 100, 2, 0, 1, 11, 5, 10, 100, 20, 99, 2, 17, 0};

// Both layouts can be decoded from one value this way: with 0xFF each byte holds its maximum, so
// each two-byte word reads 65535.
DriveEntryBytes allBytes(std::uint8_t value) {
  DriveEntryBytes entry;
  entry.fill(value);
  return entry;
}

// Words are stored low byte first: bytes 0 and 1 are 100 and 2, so 100 + 2 * 256 = 612 cylinders.
// The landing zone comes from bytes 12 and 13 in the same way, 99 + 512 = 611. The capacity leaves
// out one cylinder: 611 * 4 * 17 * 512 = 21,272,576.
TEST(AtEntry, EveryFieldFromItsBytes) {
  const AtDriveEntry at = decodeAtEntry(workedExample);
  EXPECT_EQ(at.cylinders, 612);
  EXPECT_EQ(at.heads, 4);
  EXPECT_EQ(at.writePrecompensation, 256);
  EXPECT_EQ(at.control, 5);
  EXPECT_EQ(at.landingZone, 611);
  EXPECT_EQ(at.sectorsPerTrack, 17);
  EXPECT_EQ(at.capacity, 21'272'576u);
}

// The same sixteen bytes read in the XT layout. Bytes 3 and 4 now form the reduced write current,
// and bytes 7 and 9 to 11 hold the ECC burst and the three time-outs. Cylinders, heads,
// precompensation and control sit where the AT layout has them.
TEST(XtEntry, EveryFieldFromItsBytes) {
  const XtDriveEntry xt = decodeXtEntry(workedExample);
  EXPECT_EQ(xt.cylinders, 612);
  EXPECT_EQ(xt.heads, 4);
  EXPECT_EQ(xt.reducedWriteCurrent, 612);
  EXPECT_EQ(xt.writePrecompensation, 256);
  EXPECT_EQ(xt.eccBurst, 11);
  EXPECT_EQ(xt.control, 5);
  EXPECT_EQ(xt.standardTimeout, 10);
  EXPECT_EQ(xt.formatTimeout, 100);
  EXPECT_EQ(xt.checkTimeout, 20);
  EXPECT_EQ(xt.capacity, 21'272'576u);
}

// Where the dialogue reads words as signed and keeps 24 bits, the listing is exact.
TEST(Entry, WordsAreUnsignedAndTheLargestCapacityIsExact) {
  const AtDriveEntry at = decodeAtEntry(allBytes(0xFF));
  EXPECT_EQ(at.cylinders, 65535);
  EXPECT_EQ(at.writePrecompensation, 65535);
  EXPECT_EQ(at.landingZone, 65535);
  EXPECT_EQ(at.capacity, 65534ull * 255 * 255 * 512);  // 2,181,779,374,080: past 2^32 and 2^24
  const XtDriveEntry xt = decodeXtEntry(allBytes(0xFF));
  EXPECT_EQ(xt.reducedWriteCurrent, 65535);
  // Byte 14 is 255 here as well, but the XT capacity still multiplies by 17 sectors.
  EXPECT_EQ(xt.capacity, 65534ull * 255 * 17 * 512);
  // Only the top bit of the high cylinder byte is set. A signed 16-bit read would give -32768 in
  // place of 32768.
  DriveEntryBytes topBit{};
  topBit[1] = 0x80;
  EXPECT_EQ(decodeAtEntry(topBit).cylinders, 32768);
}

struct CapacityCase {
  const char* name;
  unsigned cylinders, heads, sectors;
  std::uint64_t bytes;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type it prints. A failure then shows the case's name instead of a dump of the struct's
// bytes.
void PrintTo(const CapacityCase& c, std::ostream* out) { *out << c.name; }

class Capacity : public ::testing::TestWithParam<CapacityCase> {};

// One cylinder is subtracted before multiplying. With unsigned counts, 0 - 1 would wrap to a huge
// number, so zero cylinders must give 0, the same as one cylinder.
TEST_P(Capacity, LastCylinderKeptBackAndNeverNegative) {
  const CapacityCase& c = GetParam();
  EXPECT_EQ(formattedCapacity(c.cylinders, c.heads, c.sectors), c.bytes);
}

// TypeOne works out as 305 * 4 * 17 * 512 = 10,618,880. LargeLogical, 1023 * 255 * 63 * 512, no
// longer fits in 32 bits, so the product has to be formed in 64 bits.
INSTANTIATE_TEST_SUITE_P(Geometries, Capacity,
                         ::testing::Values(CapacityCase{"NoCylinders", 0, 16, 63, 0},
                                           CapacityCase{"OneCylinder", 1, 16, 63, 0},
                                           CapacityCase{"TwoCylinders", 2, 1, 17, 8704},
                                           CapacityCase{"TypeOne", 306, 4, 17, 10'618'880},
                                           CapacityCase{"LargeLogical", 1024, 255, 63, 8'414'461'440}),
                         test::nameOfCase);

TEST(Entry, XtCapacityCountsSeventeenSectorsWhateverByteFourteenHolds) {
  DriveEntryBytes entry = workedExample;
  entry[14] = 63;
  EXPECT_EQ(decodeXtEntry(entry).capacity, 21'272'576u);
  // The AT layout does take its sectors from byte 14, so the same change raises this capacity
  // while the XT one stays put.
  EXPECT_EQ(decodeAtEntry(entry).capacity, 611ull * 4 * 63 * 512);
}

TEST(TranslatedEntry, BothGeometriesAndTheChecksum) {
  const DriveEntryBytes entry = test::translatedEntry({1024, 255, 63}, {16383, 16, 63});
  const auto translated = decodeTranslatedEntry(entry);
  // A fatal assertion, because the lines below dereference the result, which is empty when the
  // signature is missing.
  ASSERT_TRUE(translated);
  EXPECT_EQ(translated->logical, (DiskGeometry{1024, 255, 63}));
  EXPECT_EQ(translated->physical, (DiskGeometry{16383, 16, 63}));
  EXPECT_TRUE(translated->checksumOk);

  // Any change of one byte breaks the sum, the checksum byte's included.
  for (std::size_t at = 0; at < entry.size(); ++at) {
    // Changing this byte would leave no decoded entry to ask for its checksum.
    if (at == 3) continue;  // the signature itself
    DriveEntryBytes changed = entry;
    // The sixteen bytes sum to 0 modulo 256. Adding 1 to one of them shifts that sum by one, even
    // where 0xFF wraps to 0, so each single change must show.
    ++changed[at];
    EXPECT_FALSE(decodeTranslatedEntry(changed)->checksumOk) << "byte " << at;
  }
}

// Each field from its own byte, written out here: the logical sectors per track are byte 14,
// the physical ones byte 4, and the geometries differ in every field.
TEST(TranslatedEntry, LogicalAndPhysicalFieldsFromTheirOwnBytes) {
  struct Case {
    const char* name;
    DriveEntryBytes bytes;
    DiskGeometry logical, physical;
  };
  // In the first case bytes 0 and 1 give 0x0400 = 1024 logical cylinders and byte 2 gives 255
  // heads, while bytes 9 and 10 give 0x3FFF = 16383 physical cylinders and byte 11 gives 16 heads.
  // Its bytes add up to 1792, which is 7 * 256, so the checksum holds. A new case needs its last
  // byte worked out the same way.
  const Case cases[] = {
      {"Sectors56Physically",
       {0x00, 0x04, 0xFF, 0xA0, 0x38, 0xFF, 0xFF, 0x00, 0x08, 0xFF, 0x3F, 0x10, 0xFF, 0x3F, 0x3F, 0x54},
       {1024, 255, 63},
       {16383, 16, 56}},
      {"Sectors17Logically",
       {0xFF, 0x03, 0x40, 0xA0, 0x3F, 0xFF, 0xFF, 0x00, 0x08, 0x10, 0x04, 0x10, 0x10, 0x04, 0x11, 0x90},
       {1023, 64, 17},
       {1040, 16, 63}},
  };
  for (const Case& c : cases) {
    const auto translated = decodeTranslatedEntry(c.bytes);
    ASSERT_TRUE(translated) << c.name;
    EXPECT_EQ(translated->logical, c.logical) << c.name;
    EXPECT_EQ(translated->physical, c.physical) << c.name;
    EXPECT_TRUE(translated->checksumOk) << c.name;
    // A builder and a decoder that both swapped bytes 4 and 14 would still agree with each other.
    // Comparing the builder with the handwritten bytes exposes that.
    EXPECT_EQ(test::translatedEntry(c.logical, c.physical)[4], c.bytes[4])
        << c.name << ": the fixtures' builder";
    EXPECT_EQ(test::translatedEntry(c.logical, c.physical)[14], c.bytes[14])
        << c.name << ": the fixtures' builder";
  }
}

// The signature is 0xA0. One bit off, the worked example's 100 and a zero byte each give an empty
// result, not an entry with a bad checksum.
TEST(TranslatedEntry, OnlyWithTheSignatureInByteThree) {
  DriveEntryBytes entry = test::translatedEntry({1024, 255, 63}, {16383, 16, 63});
  entry[3] = 0xA1;
  EXPECT_FALSE(decodeTranslatedEntry(entry));
  EXPECT_FALSE(decodeTranslatedEntry(workedExample));
  EXPECT_FALSE(decodeTranslatedEntry(DriveEntryBytes{}));
}

// An XT adapter entry and what each one change makes of it.
struct XtRuleCase {
  const char* name;
  std::size_t at;
  // The copy into the entry has no bounds check, so `at` plus the number of bytes must not exceed
  // 16.
  std::vector<std::uint8_t> bytes;  // written from `at`
  bool isType;
};

void PrintTo(const XtRuleCase& c, std::ostream* out) { *out << c.name; }

class XtRule : public ::testing::TestWithParam<XtRuleCase> {};

TEST_P(XtRule, AcceptsOnlyPeriodAdapterEntries) {
  DriveEntryBytes entry = test::xtAdapterTable()[0];  // 306 cylinders, 4 heads
  // The unchanged entry has to pass first. Otherwise a case expecting false could succeed for a
  // reason other than its own change.
  ASSERT_TRUE(isXtDriveType(entry));
  const XtRuleCase& c = GetParam();
  std::copy(c.bytes.begin(), c.bytes.end(), entry.begin() + static_cast<std::ptrdiff_t>(c.at));
  EXPECT_EQ(isXtDriveType(entry), c.isType);
}

// The base entry has 306 cylinders (0x0132), so 0x0134 = 308 lies past the disk. The first two
// cases rewrite bytes 0 to 4 together to keep the reduced write current within the smaller disk.
// The cylinder limit is 0x0400 = 1024, and 1025 fails. A 17 in byte 14 is refused by itself but
// accepted once bytes 12 and 13 hold a landing zone of 306.
INSTANTIATE_TEST_SUITE_P(
    Changes, XtRule,
    ::testing::Values(
        XtRuleCase{"HundredCylinders", 0, {100, 0, 4, 100, 0}, true},
        XtRuleCase{"NinetyNineCylinders", 0, {99, 0, 4, 99, 0}, false},
        XtRuleCase{"CylinderLimit", 0, {0x00, 0x04}, true},
        XtRuleCase{"PastTheCylinderLimit", 0, {0x01, 0x04}, false}, XtRuleCase{"NoHeads", 2, {0}, false},
        XtRuleCase{"SeventeenHeads", 2, {17}, false},
        XtRuleCase{"NoReducedWriteCurrent", 3, {0xFF, 0xFF}, true},
        XtRuleCase{"ReducedWriteCurrentPastTheDisk", 3, {0x34, 0x01}, false},
        XtRuleCase{"PrecompensationPastTheDisk", 5, {0x34, 0x01}, false},
        XtRuleCase{"NoEccBurst", 7, {0}, false}, XtRuleCase{"EccBurstSixteen", 7, {16}, false},
        XtRuleCase{"ControlWithRetriesOff", 8, {0xC5}, true}, XtRuleCase{"ControlBitFour", 8, {0x15}, false},
        XtRuleCase{"NoStandardTimeout", 9, {0}, false}, XtRuleCase{"NoFormatTimeout", 10, {0}, false},
        XtRuleCase{"NoCheckTimeout", 11, {0}, false}, XtRuleCase{"UnusedByteSet", 14, {17}, false},
        // Some adapters keep the AT layout's landing zone and sectors per track in bytes 12 to 14.
        XtRuleCase{"LandingZoneAndSectors", 12, {0x32, 0x01, 17}, true},
        XtRuleCase{"LandingZoneAndRllSectors", 12, {0x33, 0x01, 26}, true},
        XtRuleCase{"LandingZoneWithoutSectors", 12, {0x32, 0x01, 0}, false},
        XtRuleCase{"LandingZoneFarPastTheDisk", 12, {0x00, 0x04, 17}, false},
        XtRuleCase{"SixtyFourSectors", 12, {0x32, 0x01, 64}, false},
        XtRuleCase{"LastByteSet", 15, {1}, false}),
    test::nameOfCase);

// A 1985 adapter's first entry as its ROM holds it, landing zone and sectors in bytes 12 to 14.
TEST(XtEntry, AnAdaptersEntryWithItsLandingZoneAndSectors) {
  const DriveEntryBytes entry{0x32, 0x01, 0x04, 0x32, 0x01, 0x00, 0x00, 0x0B,
                              0x05, 0x10, 0xC0, 0x28, 0x32, 0x01, 0x11, 0x00};
  EXPECT_TRUE(isXtDriveType(entry));
  // Read in the AT layout, these bytes give an ordinary 306 cylinders, 4 heads and 17 sectors, so
  // geometry alone cannot separate the two kinds.
  EXPECT_FALSE(isAtDriveType(entry));
  const XtDriveEntry xt = decodeXtEntry(entry);
  EXPECT_EQ(xt.cylinders, 306);
  EXPECT_EQ(xt.heads, 4);
  EXPECT_EQ(xt.reducedWriteCurrent, 306);
  EXPECT_EQ(xt.writePrecompensation, 0);
  EXPECT_EQ(xt.eccBurst, 0x0B);
  EXPECT_EQ(xt.control, 0x05);
  EXPECT_EQ(xt.standardTimeout, 0x10);
  EXPECT_EQ(xt.formatTimeout, 0xC0);
  EXPECT_EQ(xt.checkTimeout, 0x28);
}

TEST(DriveTypeRules, AtEntriesAreNoXtEntriesAndTheOtherWayRound) {
  // Fourteen types, because type 15 of this table is reserved, and an all-zero entry does not pass
  // as an AT type.
  for (const auto& entry : test::atTypeTable(14)) {
    EXPECT_TRUE(isAtDriveType(entry));
    EXPECT_FALSE(isXtDriveType(entry));
  }
  for (const auto& entry : test::xtAdapterTable()) {
    EXPECT_TRUE(isXtDriveType(entry));
    EXPECT_FALSE(isAtDriveType(entry));
  }
  EXPECT_TRUE(isReservedEntry(DriveEntryBytes{}));
  EXPECT_FALSE(isAtDriveType(DriveEntryBytes{}));
  DriveEntryBytes lastByte{};
  // A reserved entry needs all sixteen bytes zero, so a check that stopped before byte 15 would
  // fail here.
  lastByte[15] = 1;
  EXPECT_FALSE(isReservedEntry(lastByte));
}

}  // namespace
}  // namespace fdpt
