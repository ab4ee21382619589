// Fitting a disk to a table: the geometry text, and which types of the built-in tables fit
// exactly, which are usable and with how much left over, precompensation, what is free, and a
// disk known only by its size.
#include "bios/disk_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/drive_table.h"
#include "bios/machines.h"
#include "support/bios_images.h"
#include "support/case_name.h"

namespace fdpt {
namespace {

std::vector<DriveEntryBytes> builtInTable(EntryLayout layout) {
  SparseMemory machine = layout == EntryLayout::at ? builtInAtMachine() : builtInXtMachine();
  const FarAddress table = layout == EntryLayout::at ? builtInAtTable : builtInXtTable;
  return walkDriveTable(machine, table.linear(), layout);
}

struct GeometryTextCase {
  const char* text;
  bool accepted;
  DiskGeometry geometry;
  std::optional<std::uint16_t> precompensation;
};

class GeometryText : public ::testing::TestWithParam<GeometryTextCase> {};

TEST_P(GeometryText, IsReadOrRefused) {
  const GeometryTextCase& test = GetParam();
  const auto disk = parseDiskGeometry(test.text);
  ASSERT_EQ(disk.has_value(), test.accepted);
  if (!disk) return;
  EXPECT_EQ(disk->source, DiskSource::given);
  EXPECT_EQ(disk->geometry, test.geometry);
  EXPECT_EQ(disk->precompensation, test.precompensation);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, GeometryText,
    ::testing::Values(
        GeometryTextCase{"615x4x17", true, {615, 4, 17}, std::nullopt},
        GeometryTextCase{"615/4/17", true, {615, 4, 17}, std::nullopt},
        GeometryTextCase{"615x4x17+300", true, {615, 4, 17}, 300},
        GeometryTextCase{"615/4/17+0", true, {615, 4, 17}, 0},
        GeometryTextCase{"65535x255x255+65535", true, {65535, 255, 255}, 65535},
        GeometryTextCase{"1x1x1", true, {1, 1, 1}, std::nullopt},
        GeometryTextCase{"00615x04x017", true, {615, 4, 17}, std::nullopt},
        GeometryTextCase{"", false, {}, {}}, GeometryTextCase{"615x4", false, {}, {}},
        GeometryTextCase{"615x4x17x2", false, {}, {}}, GeometryTextCase{"615x4/17", false, {}, {}},
        GeometryTextCase{"615X4X17", false, {}, {}}, GeometryTextCase{"0x4x17", false, {}, {}},
        GeometryTextCase{"65536x4x17", false, {}, {}}, GeometryTextCase{"615x256x17", false, {}, {}},
        GeometryTextCase{"615x4x0", false, {}, {}}, GeometryTextCase{"615x4x17+", false, {}, {}},
        GeometryTextCase{"615x4x17+65536", false, {}, {}}, GeometryTextCase{"615x4x17+3+4", false, {}, {}},
        GeometryTextCase{"615x-4x17", false, {}, {}}, GeometryTextCase{" 615x4x17", false, {}, {}},
        GeometryTextCase{"99999999999999999999x4x17", false, {}, {}}),
    [](const auto& testCase) { return test::caseName(testCase.param.text); });

struct TableFitCase {
  const char* name;
  EntryLayout layout;
  DiskGeometry geometry;
  std::optional<std::uint16_t> precompensation;
  std::vector<int> exact;
  std::vector<UsableType> usable;
  std::vector<int> precompensationDiffers;
  bool sectorsRuleOut;
};

class BuiltInTableFit : public ::testing::TestWithParam<TableFitCase> {};

TEST_P(BuiltInTableFit, FindsTheTypes) {
  const TableFitCase& test = GetParam();
  DiskToFit disk;
  disk.geometry = test.geometry;
  disk.precompensation = test.precompensation;
  const TableFit fit = fitTable(disk, builtInTable(test.layout), test.layout);
  EXPECT_EQ(fit.exact, test.exact);
  EXPECT_EQ(fit.usable, test.usable);
  EXPECT_EQ(fit.precompensationDiffers, test.precompensationDiffers);
  EXPECT_EQ(fit.sectorsRuleOut, test.sectorsRuleOut);
  EXPECT_TRUE(fit.free.empty());  // the walk leaves out the AT's reserved type 15 at the end
}

constexpr std::uint64_t cylinderOf(unsigned heads, unsigned sectors) { return heads * sectors * 512ull; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Geometries, BuiltInTableFit, ::testing::Values(
    // Types 2 and 6 differ only in precompensation; type 1 has 306 of the cylinders.
    TableFitCase{"Type2And6", EntryLayout::at, {615, 4, 17}, std::nullopt,
                 {2, 6}, {{1, 309 * cylinderOf(4, 17)}}, {}, false},
    TableFitCase{"Type2PrecompensationAgrees", EntryLayout::at, {615, 4, 17}, 300,
                 {2, 6}, {{1, 309 * cylinderOf(4, 17)}}, {6}, false},
    TableFitCase{"NoPrecompensationIsFFFF", EntryLayout::at, {615, 4, 17}, 0xFFFF,
                 {2, 6}, {{1, 309 * cylinderOf(4, 17)}}, {2}, false},
    // No type has 1000 cylinders; two have 6 heads, the larger first.
    TableFitCase{"UsableWithTwo", EntryLayout::at, {1000, 6, 17}, std::nullopt,
                 {}, {{5, 60 * cylinderOf(6, 17)}, {3, 385 * cylinderOf(6, 17)}}, {}, false},
    // Two types of one geometry: by type number.
    TableFitCase{"UsableTiesByType", EntryLayout::at, {700, 4, 17}, std::nullopt,
                 {}, {{2, 85 * cylinderOf(4, 17)}, {6, 85 * cylinderOf(4, 17)}, {1, 394 * cylinderOf(4, 17)}},
                 {}, false},
    TableFitCase{"OneCylinderMoreThanType9", EntryLayout::at, {901, 15, 17}, std::nullopt,
                 {}, {{9, cylinderOf(15, 17)}}, {}, false},
    TableFitCase{"FewerCylindersThanAny", EntryLayout::at, {305, 4, 17}, std::nullopt, {}, {}, {}, false},
    TableFitCase{"OtherSectorsPerTrack", EntryLayout::at, {615, 4, 26}, std::nullopt, {}, {}, {}, false},
    TableFitCase{"XtType0", EntryLayout::xt, {306, 4, 17}, std::nullopt, {0}, {}, {}, false},
    TableFitCase{"XtUsable", EntryLayout::xt, {400, 8, 17}, std::nullopt,
                 {}, {{1, 25 * cylinderOf(8, 17)}}, {}, false},
    TableFitCase{"Xt63Sectors", EntryLayout::xt, {306, 4, 63}, std::nullopt, {}, {}, {}, true},
    TableFitCase{"Xt63SectorsNeverUsable", EntryLayout::xt, {1000, 8, 63}, std::nullopt, {}, {}, {}, true}),
    test::nameOfCase);
// clang-format on

// A reserved type inside a table is named as free, and never fits, not even a disk of no size;
// a type only the loose rule of a table takes (landing zone 0, 26 sectors) fits as any other.
TEST(TableFit, ReservedTypesAreFreeAndLooseTypesFit) {
  std::vector<DriveEntryBytes> table = test::atTypeTable(20);
  table.push_back(atDriveEntry(615, 4, noPrecompensation, 0, 26));
  DiskToFit empty;
  empty.source = DiskSource::size;
  empty.bytes = 0;
  const TableFit none = fitTable(empty, table, EntryLayout::at);
  EXPECT_EQ(none.free, std::vector<int>{15});
  EXPECT_TRUE(none.exact.empty());
  DiskToFit rll;
  rll.geometry = DiskGeometry{615, 4, 26};
  EXPECT_EQ(fitTable(rll, table, EntryLayout::at).exact, std::vector<int>{21});
}

// An XT adapter's table may hold an entry that is no drive type: its number is free, and an
// entry that would match it is not offered.
TEST(TableFit, EntriesThatAreNoDriveTypeAreFreeAndNeverFit) {
  std::vector<DriveEntryBytes> xt = builtInTable(EntryLayout::xt);
  xt[2] = DriveEntryBytes{};
  xt[3] = encodeXtEntry({306, 2, 306, 0, 0x0B, 0x05, 0, 0, 0});  // no time-outs: not a drive type
  DiskToFit disk;
  disk.geometry = DiskGeometry{306, 2, 17};
  const TableFit fit = fitTable(disk, xt, EntryLayout::xt);
  EXPECT_EQ(fit.free, (std::vector<int>{2, 3}));
  EXPECT_TRUE(fit.exact.empty());
}

struct SizeFitCase {
  const char* name;
  std::uint64_t bytes;
  std::vector<int> exact;
};

class SizeOnlyFit : public ::testing::TestWithParam<SizeFitCase> {};

TEST_P(SizeOnlyFit, MatchesByCapacity) {
  DiskToFit disk;
  disk.source = DiskSource::size;
  disk.bytes = GetParam().bytes;
  const TableFit fit = fitTable(disk, builtInTable(EntryLayout::at), EntryLayout::at);
  EXPECT_EQ(fit.exact, GetParam().exact);
  EXPECT_TRUE(fit.usable.empty());
}

// Types 2 and 6 format to 614 cylinders of 34,816 bytes; the whole drive is 615, which is also
// type 10's capacity (819 cylinders of 26,112 bytes) and one of its cylinders: a size alone
// cannot tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeOnlyFit,
    ::testing::Values(SizeFitCase{"TheCapacity", 614 * cylinderOf(4, 17), {2, 6}},
                      SizeFitCase{"TheWholeDrive", 615 * cylinderOf(4, 17), {2, 6, 10}},
                      SizeFitCase{"ASectorPastTheDrive", 615 * cylinderOf(4, 17) + 512, {}},
                      SizeFitCase{"ASectorShort", 614 * cylinderOf(4, 17) - 512, {}},
                      SizeFitCase{"NotWholeSectors", 614 * cylinderOf(4, 17) + 100, {}},
                      SizeFitCase{"Type9", 899 * cylinderOf(15, 17), {9}}, SizeFitCase{"Empty", 0, {}}),
    test::nameOfCase);

}  // namespace
}  // namespace fdpt
