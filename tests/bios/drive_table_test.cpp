// The drive type table: where the scans find one (and where they must not), how far the walk
// goes, and how a found address is written.
#include "bios/drive_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/image_files.h"
#include "bios/machines.h"
#include "support/bios_images.h"
#include "support/case_name.h"
#include "support/process.h"

namespace fdpt {
namespace {

using test::Bytes;
using test::codeLikeBytes;
using test::place;

// Places drive tables at known offsets in byte images and checks what the scan, the walk and the
// address functions make of them. A scan searches for a table and needs a run of plausible entries
// before it reports one. A walk starts at a known address and, in the AT layout, takes odder
// entries too, ending at the first that cannot be a drive type. The scans mostly run over
// code-like filler, so that a loose rule would show as a hit in the wrong place. The expected
// offsets are wrapped as optionals because a scan gives nullopt when it finds no table.
std::optional<std::size_t> at(std::size_t offset) { return offset; }

// Works on its own copy, so the entry passed in stays as it was. The offset plus the count of new
// bytes must stay within the 16 bytes of an entry: the copy is not bounds-checked.
DriveEntryBytes changed(DriveEntryBytes entry, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), entry.begin() + static_cast<std::ptrdiff_t>(at));
  return entry;
}

TEST(AtScan, FindsTheTableAmongCodeLikeBytes) {
  Bytes rom = codeLikeBytes(64 * 1024);
  // E401h is odd, so a scan that stepped by words or by whole entries from the start of the ROM
  // would miss this table.
  place(rom, 0xE401, test::atTypeTable(15));
  EXPECT_EQ(scanForDriveTable(rom, EntryLayout::at), at(0xE401));
}

TEST(AtScan, FindsATableEndingAtTheLastByte) {
  Bytes rom = codeLikeBytes(4 * 1024, 13);
  // Eight entries take 128 bytes: the table starts at 4096 - 128 = F80h and its last byte is the
  // ROM's last.
  place(rom, 4 * 1024 - 8 * 16, test::atTypeTable(8));
  EXPECT_EQ(scanForDriveTable(rom, EntryLayout::at), at(4 * 1024 - 8 * 16));
  // The eighth entry now has only 15 bytes. Seven whole entries are too few, and the scan must not
  // complete the eighth from beyond the buffer.
  rom.pop_back();
  EXPECT_EQ(scanForDriveTable(rom, EntryLayout::at), std::nullopt);
}

TEST(AtScan, FindsATableOfFortySevenEntries) {
  Bytes rom = codeLikeBytes(64 * 1024, 11);
  place(rom, 0xE3A1, test::atTypeTable(47));
  EXPECT_EQ(scanForDriveTable(rom, EntryLayout::at), at(0xE3A1));
}

TEST(AtScan, SaysNothingWhereNoTableIs) {
  for (unsigned seed : {1u, 2u, 3u, 4u})
    EXPECT_EQ(scanForDriveTable(codeLikeBytes(64 * 1024, seed), EntryLayout::at), std::nullopt);
  // Uniform fill is no table either. Zeros matter most here: a zero entry passes as reserved, so a
  // run of nothing but reserved entries must still be refused.
  EXPECT_EQ(scanForDriveTable(Bytes(64 * 1024, 0xFF), EntryLayout::at), std::nullopt);
  EXPECT_EQ(scanForDriveTable(Bytes(2 * 1024, 0x00), EntryLayout::at), std::nullopt);
}

TEST(AtScan, IgnoresTooFewPlausibleEntriesAndPrefersTheUsualFirstType) {
  Bytes rom = codeLikeBytes(64 * 1024, 5);
  auto table = test::atTypeTable(15);
  // Five good entries are not a table.
  place(rom, 0x2000, std::vector<DriveEntryBytes>(table.begin() + 1, table.begin() + 6));
  // A run of later types that does not start with 306/4, then the real table.
  place(rom, 0x4000, std::vector<DriveEntryBytes>(table.begin() + 1, table.begin() + 13));
  // Both decoys lie at lower offsets than this table, so a scan that returned its first hit would
  // give 4000h. Only the table that starts with the usual type 1 may win.
  place(rom, 0xE401, table);
  EXPECT_EQ(scanForDriveTable(rom, EntryLayout::at), at(0xE401));
}

// Reserved entries (16 zero bytes) may stand among the types, but 6 of the 8 must be real ones.
TEST(AtScan, TakesReservedEntriesAmongSixRealTypesButNotAmongFive) {
  const auto types = test::atTypeTable(8);
  // Builds a fresh ROM for each call from a copy of the eight types, so the reserved slots of one
  // check do not carry over to the next. The indexes count from 0: index 2 is type 3.
  const auto withReservedAt = [&](std::initializer_list<std::size_t> reserved) {
    auto table = types;
    for (std::size_t index : reserved) table[index] = DriveEntryBytes{};
    Bytes rom = codeLikeBytes(64 * 1024);
    place(rom, 0xE401, table);
    return rom;
  };
  // Two reserved slots leave 8 - 2 = 6 real types, just enough; three leave 5, one too few.
  EXPECT_EQ(scanForDriveTable(withReservedAt({2, 5}), EntryLayout::at), at(0xE401));
  EXPECT_EQ(scanForDriveTable(withReservedAt({1, 3, 5}), EntryLayout::at), std::nullopt);
}

TEST(AtScan, RefusesEntriesWithXtOnlyBytesOrImplausibleGeometry) {
  auto table = test::atTypeTable(15);
  for (auto& entry : table) entry[9] = 0x0C;  // a time-out: this is no AT table
  Bytes rom = codeLikeBytes(64 * 1024);
  place(rom, 0xE401, table);
  EXPECT_EQ(scanForDriveTable(rom, EntryLayout::at), std::nullopt);
  table = test::atTypeTable(15);
  // Byte 2 of an entry is its head count. With type 1 refused, the run from type 2 still
  // qualifies, so the table is reported one entry later: E401h + 10h = E411h.
  table[0][2] = 40;  // 40 heads
  rom = codeLikeBytes(64 * 1024);
  place(rom, 0xE401, table);
  EXPECT_EQ(scanForDriveTable(rom, EntryLayout::at), at(0xE411));
}

TEST(XtScan, FindsAnAdaptersTableAndNothingInAnAtRom) {
  Bytes adapter = codeLikeBytes(8 * 1024, 21);
  // Four entries of 16 bytes are a whole XT table, half of what the AT scan asks for. The two
  // layouts must not be taken for each other, so each kind of ROM is also scanned for the other
  // kind and must give nothing.
  place(adapter, 0x256, test::xtAdapterTable());
  EXPECT_EQ(scanForDriveTable(adapter, EntryLayout::xt), at(0x256));
  EXPECT_EQ(scanForDriveTable(adapter, EntryLayout::at), std::nullopt);
  Bytes atTheEnd = codeLikeBytes(8 * 1024, 21);
  place(atTheEnd, 8 * 1024 - 64, test::xtAdapterTable());
  EXPECT_EQ(scanForDriveTable(atTheEnd, EntryLayout::xt), at(8 * 1024 - 64));
  atTheEnd.pop_back();  // one byte short of the last entry
  EXPECT_EQ(scanForDriveTable(atTheEnd, EntryLayout::xt), std::nullopt);

  Bytes bios = codeLikeBytes(64 * 1024);
  place(bios, 0xE401, test::atTypeTable(15));
  EXPECT_EQ(scanForDriveTable(bios, EntryLayout::xt), std::nullopt);
  for (unsigned seed : {1u, 2u, 3u})
    EXPECT_EQ(scanForDriveTable(codeLikeBytes(256 * 1024, seed), EntryLayout::xt), std::nullopt);
}

// An XT table has to be complete: with the fourth entry spoiled, the three good ones before it do
// not count.
TEST(XtScan, ThreeGoodEntriesAreNotATable) {
  auto table = test::xtAdapterTable();
  table[3][9] = 0;  // the last entry without a standard time-out
  Bytes adapter = codeLikeBytes(8 * 1024, 21);
  place(adapter, 0x256, table);
  EXPECT_EQ(scanForDriveTable(adapter, EntryLayout::xt), std::nullopt);
}

// Types 3 and 7 fail the strict rule, which leaves six of the first eight that pass. The table
// must still be reported from type 1, not from a cleaner run further on, and type 46 must not end
// the count before 47.
TEST(AtScan, FindsARealTableFromTypeOneThoughSomeOfItsFirstTypesBreakTheStrictRule) {
  auto table = test::atTypeTable(47);
  table[2] = changed(table[2], 8, {0x20});            // type 3 with control byte 20h
  table[6] = atDriveEntry(462, 8, 256, 0, 17);        // type 7 parks at cylinder 0
  table[45] = atDriveEntry(1024, 16, 0xFFFF, 0, 63);  // type 46 as late tables have it
  Bytes rom = codeLikeBytes(64 * 1024, 9);
  place(rom, 0xE401, table);
  EXPECT_EQ(findDriveTables(rom, EntryLayout::at), (std::vector<FoundDriveTable>{{0xE401, 47}}));
}

// Types 40 to 43 zero and the slots of 44 to 47 holding controller parameter blocks: 39 types.
TEST(AtScan, EndsATableAtTheControllerBlocksInItsLastSlots) {
  // The slots add up to 39 types + 4 zero entries + 4 blocks = 47. The walk passes over the zeros
  // as reserved, stops at the first block, and then drops the zeros because no type follows them.
  // Read as a drive entry, the first block would have 1F0h = 496 cylinders and F6h = 246 heads
  // with a landing zone of 0, which is refused.
  auto table = test::atTypeTable(39);
  table.insert(table.end(), 4, DriveEntryBytes{});
  for (const std::uint8_t port :
       {std::uint8_t{0xF0}, std::uint8_t{0x70}, std::uint8_t{0xF0}, std::uint8_t{0x70}})
    table.push_back(DriveEntryBytes{port, 0x01, static_cast<std::uint8_t>(port + 6), 0x03, 0xA0, 0x0E});
  Bytes rom = codeLikeBytes(64 * 1024, 4);
  place(rom, 0xE401, table);
  EXPECT_EQ(findDriveTables(rom, EntryLayout::at), (std::vector<FoundDriveTable>{{0xE401, 39}}));
}

// The slot the BIOS keeps its table in wins over a usual type 1 elsewhere, which wins over
// the first table found.
TEST(AtScan, PrefersTheSlotThenTheUsualTypeOneThenTheFirst) {
  auto usual = test::atTypeTable(15);
  // Without type 1 this table starts at type 2. Type 15 is reserved and comes last in both tables,
  // so it is dropped from the counts: 15 entries give 14, and these 14 give 13.
  auto other = std::vector<DriveEntryBytes>(usual.begin() + 1, usual.end());
  Bytes rom = codeLikeBytes(64 * 1024, 6);
  place(rom, 0x1000, other);
  place(rom, 0x3000, usual);
  place(rom, 0xE401, other);
  const auto tables = findDriveTables(rom, EntryLayout::at);
  EXPECT_EQ(tables, (std::vector<FoundDriveTable>{{0x1000, 13}, {0x3000, 14}, {0xE401, 13}}));
  EXPECT_EQ(preferredDriveTable(tables, rom, 0xE401), at(0xE401));
  // One byte off the slot is no match. The slot has to equal a table's offset exactly, else the
  // choice falls to the usual type 1 at 3000h.
  EXPECT_EQ(preferredDriveTable(tables, rom, 0xE400), at(0x3000));
  EXPECT_EQ(preferredDriveTable(tables, rom, std::nullopt), at(0x3000));
  // With the usual table taken out of the list and no slot given, only the order in the list is
  // left to decide.
  EXPECT_EQ(preferredDriveTable({tables[0], tables[2]}, rom, std::nullopt), at(0x1000));
}

// A memory with `entries` placed at linear `first` and FFh around them.
SparseMemory memoryWith(std::uint32_t first, const std::vector<DriveEntryBytes>& entries) {
  SparseMemory memory(false);
  Bytes bytes(entries.size() * driveEntrySize);
  place(bytes, 0, entries);
  memory.place(first, bytes);
  return memory;
}

// The reserved type 15 stays because real types follow it, and keeping it holds the later type
// numbers in place. The two zero entries at the end have only FFh after them, so they are dropped:
// 22 entries placed, 20 walked.
TEST(TableWalk, AtGoesOnOverReservedEntriesAndDropsTheLastOnes) {
  auto entries = test::atTypeTable(20);  // type 15 reserved
  entries.push_back(DriveEntryBytes{});
  entries.push_back(DriveEntryBytes{});
  SparseMemory memory = memoryWith(0xFE401, entries);
  const auto walked = walkDriveTable(memory, 0xFE401, EntryLayout::at);
  ASSERT_EQ(walked.size(), 20u);
  EXPECT_EQ(walked, std::vector<DriveEntryBytes>(entries.begin(), entries.begin() + 20));
}

// Types 1 to 14, then the case's entry as type 15, then one more usual type: the walk goes on
// over the entries real tables hold and stops at the first that cannot be a drive type.
struct WalkCase {
  const char* name;
  DriveEntryBytes entry;
  bool goesOn;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name with it. Without
// it, a failure would show the raw bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class TableWalkRule : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TableWalkRule, GoesOnOverRealEntriesAndStopsAtOthers) {
  auto entries = test::atTypeTable(14);
  entries.push_back(GetParam().entry);
  // A usual type behind the entry under test makes the two outcomes differ clearly: 14 + 1 + 1 =
  // 16 if the walk goes on, 14 if it stops. It also keeps a zero entry from being last, where it
  // would be dropped.
  entries.push_back(atDriveEntry(977, 5, 300, 977, 17));
  SparseMemory memory = memoryWith(0xFE401, entries);
  const auto walked = walkDriveTable(memory, 0xFE401, EntryLayout::at);
  EXPECT_EQ(walked.size(), GetParam().goesOn ? 16u : 14u);
  // The same entries in a ROM image must give the same count, so that the scan and the memory walk
  // cannot drift apart in where they end a table.
  Bytes rom = codeLikeBytes(64 * 1024, 3);
  place(rom, 0xE401, entries);
  EXPECT_EQ(findDriveTables(rom, EntryLayout::at)[0], (FoundDriveTable{0xE401, walked.size()}));
}

// An entry the walk accepts, used as the base for cases that change one byte, so that this byte
// alone decides the outcome.
const DriveEntryBytes plain = atDriveEntry(1024, 8, 0xFFFF, 1024, 17);

// Several cases sit on both sides of a limit: 4096 and 4097 cylinders, 63 and 64 sectors. More
// than 16 heads are judged together with the landing zone: 17 heads stop the walk when it is 0 and
// pass when it is 1024, while 16 heads pass even with 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, TableWalkRule,
    ::testing::Values(
        WalkCase{"Reserved", DriveEntryBytes{}, true},
        WalkCase{"RllOf26Sectors", atDriveEntry(615, 4, 0xFFFF, 615, 26), true},
        WalkCase{"ControlByte20h", changed(plain, 8, {0x20}), true},
        WalkCase{"LandingZone255PastTheLast", atDriveEntry(1024, 8, 0xFFFF, 1279, 17), true},
        WalkCase{"LandingZoneZero", atDriveEntry(1024, 16, 0xFFFF, 0, 63), true},
        WalkCase{"Precompensation8192", atDriveEntry(1024, 8, 8192, 1024, 17), true},
        WalkCase{"OneCylinderNoSectors", atDriveEntry(1, 1, 0, 0, 0), true},
        WalkCase{"Cylinders4096Heads255Sectors63", atDriveEntry(4096, 255, 0, 4096, 63), true},
        WalkCase{"XtTimeOutSet", changed(plain, 9, {0x0C}), true},
        WalkCase{"NoCylinders", atDriveEntry(0, 8, 0xFFFF, 1024, 17), false},
        WalkCase{"Cylinders4097", atDriveEntry(4097, 8, 0xFFFF, 4097, 17), false},
        WalkCase{"NoHeads", atDriveEntry(1024, 0, 0xFFFF, 1024, 17), false},
        WalkCase{"Sectors64", atDriveEntry(1024, 8, 0xFFFF, 1024, 64), false},
        // I/O base 1F0h, control port 3F6h, drive select A0h, IRQ 14: no drive.
        WalkCase{"ControllerParameterBlock", DriveEntryBytes{0xF0, 0x01, 0xF6, 0x03, 0xA0, 0x0E}, false},
        WalkCase{"SeventeenHeadsLandingZoneZero", atDriveEntry(1024, 17, 0xFFFF, 0, 63), false},
        WalkCase{"SeventeenHeadsLandingZoneSet", atDriveEntry(1024, 17, 0xFFFF, 1024, 63), true},
        WalkCase{"ErasedFlash", changed(DriveEntryBytes{}, 0, {0xFF, 0xFF, 0xFF}), false}),
    test::nameOfCase);

// Each of the 300 entries is a good type, so only the cap on the count can end this walk.
TEST(TableWalk, AtHasAtMost255Entries) {
  SparseMemory memory = memoryWith(0x10000, std::vector<DriveEntryBytes>(300, test::atTypeTable(1)[0]));
  const auto walked = walkDriveTable(memory, 0x10000, EntryLayout::at);
  EXPECT_EQ(walked.size(), 255u);
}

TEST(TableWalk, XtIsAlwaysFourEntries) {
  SparseMemory memory = memoryWith(0xC8256, test::xtAdapterTable());
  EXPECT_EQ(walkDriveTable(memory, 0xC8256, EntryLayout::xt), test::xtAdapterTable());
  // Starts at the fourth entry, 3 * 16 = 48 bytes in. The XT walk does not judge what it reads: it
  // still returns four entries, the last three from the FFh behind the table.
  const auto past = walkDriveTable(memory, 0xC8256 + 48, EntryLayout::xt);
  ASSERT_EQ(past.size(), 4u);
  EXPECT_EQ(past[0], test::xtAdapterTable()[3]);
  DriveEntryBytes ff;
  ff.fill(0xFF);
  EXPECT_EQ(past[1], ff);
}

// The last address real mode reaches is FFFF:FFFF, linear 10FFEFh. The first entry ends exactly
// there, and the second starts at 10FFF0h.
TEST(TableWalk, EntriesPastTheLastAddressReadFF) {
  SparseMemory memory = memoryWith(0x10FFE0, {});
  const auto walked = walkDriveTable(memory, 0x10FFE0, EntryLayout::xt);
  DriveEntryBytes ff;
  ff.fill(0xFF);
  EXPECT_EQ(walked[1], ff);
}

TEST(MemoryScan, CoversC0000ToFFFFFOfAnImageFile) {
  for (const std::uint32_t first : {0xC0000u, 0xFE401u, 0xFFF80u}) {  // the last ends at FFFFFh
    // The zeros ahead of the table read as reserved entries. The scan must still give the address
    // of type 1 and not one a few entries earlier.
    Bytes image(0x100000, 0);
    place(image, first, test::atTypeTable(8));
    test::TemporaryFile file(test::asString(image));
    ImageFileMemory memory(file.path());
    EXPECT_EQ(scanMemoryForDriveTable(memory, EntryLayout::at), std::optional<std::uint32_t>(first));
  }
  // A table begun below the area is seen from the area's start only: types 5 to 14.
  Bytes below(0x100000, 0);
  // Four entries, 64 bytes, lie below C0000h, so type 5 falls exactly on the start of the area.
  place(below, 0xBFFC0, test::atTypeTable(15));
  test::TemporaryFile file(test::asString(below));
  ImageFileMemory memory(file.path());
  EXPECT_EQ(scanMemoryForDriveTable(memory, EntryLayout::at), std::optional<std::uint32_t>(0xC0000));
}

TEST(MemoryScan, AShortImageHasNoTable) {
  // The file ends at BFFFFh, one byte before the scanned area begins, so every byte the scan sees
  // is past the end and reads FFh.
  test::TemporaryFile file(std::string(0xC0000, '\0'));
  ImageFileMemory memory(file.path());
  EXPECT_EQ(scanMemoryForDriveTable(memory, EntryLayout::at), std::nullopt);
  EXPECT_EQ(scanMemoryForDriveTable(memory, EntryLayout::xt), std::nullopt);
}

// The given segment is kept while the offset from it fits 16 bits; otherwise the start of the
// address's own 64 KiB block is used. From C000h, CFFFFh still gives offset FFFFh, but D0000h
// would need 10000h and becomes D000:0000.
TEST(ScannedAddress, FromTheSegmentWhereTheOffsetFitsElseFromTheBlock) {
  EXPECT_EQ(blockAddress(0xFE401), (FarAddress{0xF000, 0xE401}));
  EXPECT_EQ(blockAddress(0xC8256), (FarAddress{0xC000, 0x8256}));
  EXPECT_EQ(addressFromSegment(0xFE401, 0xF000), (FarAddress{0xF000, 0xE401}));
  EXPECT_EQ(addressFromSegment(0xECE00, 0xE000), (FarAddress{0xE000, 0xCE00}));
  EXPECT_EQ(addressFromSegment(0xC8256, 0xC800), (FarAddress{0xC800, 0x0256}));
  EXPECT_EQ(addressFromSegment(0xFE401, 0xC000), (FarAddress{0xF000, 0xE401}));  // 3E401h is too far
  EXPECT_EQ(addressFromSegment(0xCFFFF, 0xC000), (FarAddress{0xC000, 0xFFFF}));
  EXPECT_EQ(addressFromSegment(0xD0000, 0xC000), (FarAddress{0xD000, 0x0000}));
}

}  // namespace
}  // namespace fdpt
