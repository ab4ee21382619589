// The scan of a ROM file: any size, flash images larger than the first megabyte, tables in the
// modules its containers decode to, which table is preferred, and what is said without one.
#include "bios/rom_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/image_files.h"
#include "bios/machines.h"
#include "support/bios_images.h"
#include "support/case_name.h"
#include "support/firmware_encoders.h"
#include "support/process.h"

namespace fdpt {
namespace {

using test::Bytes;
using test::codeLikeBytes;
using test::place;
using test::TemporaryFile;

// Builds ROM images in memory, loads them through a temporary file and checks what the scan makes
// of them. The path is the same in nearly every test: bytes go through loaded() to a RomImage,
// scanRom() searches that and the modules decoded from it, and scannedTableAddress() turns a
// result into a far address. The first table in a scan is the preferred one, so many checks look
// at the front of the list. The temporary file object lives only until loaded() returns, so later
// steps must work from the RomImage alone.
RomImage loaded(const Bytes& bytes, std::optional<std::uint16_t> base = std::nullopt) {
  TemporaryFile file(test::asString(bytes));
  return loadRom({file.path(), "", base});
}

TEST(RomScan, AnySizeFrom512BytesWithANoteWhereTheDumpMayBeCutShort) {
  struct Case {
    std::size_t size;
    std::size_t tableAt;
    FarAddress address;
    bool note;
  };
  for (const Case& c : std::vector<Case>{{512, 0x20, {0xF000, 0xFE20}, false},
                                         {0x10000 - 1, 0xE400, {0xF000, 0xE401}, true},
                                         {0x10000 + 200, 0xE4C9, {0xF000, 0xE401}, true},
                                         {512 * 1024, 0x7E401, {0xF000, 0xE401}, false},
                                         {1024 * 1024, 0xFE401, {0xF000, 0xE401}, false},
                                         {16 * 1024 * 1024, 0xFFE401, {0xF000, 0xE401}, false}}) {
    Bytes bytes = codeLikeBytes(c.size, 5);
    place(bytes, c.tableAt, test::atTypeTable(c.size == 512 ? 8 : 20));
    const RomImage rom = loaded(bytes);
    const RomScan scan = scanRom(rom, EntryLayout::at);
    ASSERT_EQ(scan.tables.size(), 1u) << c.size;
    EXPECT_EQ(scan.tables[0].offset, c.tableAt);
    EXPECT_EQ(scan.tables[0].linear, std::optional<std::uint32_t>(c.address.linear())) << c.size;
    EXPECT_EQ(scannedTableAddress(rom, scan.tables[0]), std::optional<FarAddress>(c.address)) << c.size;
    EXPECT_EQ(scan.notes, c.note
                              ? std::vector<std::string>{byteCount(c.size) +
                                                         ", not a multiple of 512: the dump may be cut short"}
                              : std::vector<std::string>{});
  }
}

// A 2 MiB flash image is searched whole; only its last 256 KiB have an address (C0000h..FFFFFh).
TEST(RomScan, FlashImagesLargerThanAMegabyteAreSearchedWhole) {
  Bytes bytes = codeLikeBytes(2 * 1024 * 1024, 8);
  auto other = test::atTypeTable(20);
  // Without its first entry this table lacks the usual type 1, so it cannot outrank the one near
  // the end of the file.
  other.erase(other.begin());
  place(bytes, 0x12340, other);
  place(bytes, 0x1FE401, test::atTypeTable(20));
  const RomImage rom = loaded(bytes);
  EXPECT_EQ(rom.start(), 0xC0000u);
  const RomScan scan = scanRom(rom, EntryLayout::at);
  ASSERT_EQ(scan.tables.size(), 2u);
  // The preferred table comes first although it lies later in the file. Its offset is 1BFFh bytes
  // before the end, and 100000h - 1BFFh = FE401h.
  EXPECT_EQ(scan.tables[0].offset, 0x1FE401u);
  EXPECT_EQ(scan.tables[0].linear, 0xFE401u);
  EXPECT_EQ(scannedTableAddress(rom, scan.tables[0]), (FarAddress{0xF000, 0xE401}));
  EXPECT_EQ(scan.tables[1].offset, 0x12340u);
  EXPECT_EQ(scan.tables[1].linear, std::nullopt);
  EXPECT_EQ(scannedTableAddress(rom, scan.tables[1]), std::nullopt);

  // Here the only table lies far below the last 256 KiB. The scan can report it without an
  // address, but locateRomTable has to hand over an address, so it throws and names the file
  // offset instead.
  Bytes low = codeLikeBytes(2 * 1024 * 1024, 8);
  place(low, 0x12340, test::atTypeTable(20));
  TemporaryFile file(test::asString(low));
  try {
    locateRomTable(loadRom({file.path(), "", std::nullopt}), {file.path(), "", std::nullopt}, std::nullopt,
                   EntryLayout::at);
    FAIL() << "a table without an address was given to the dialogue";
  } catch (const MemoryOpenError& error) {
    EXPECT_EQ(std::string(error.what()),
              file.path() +
                  ": the drive type table lies at file offset 12340h, which has no "
                  "place in the first megabyte; --list lists it");
  }
}

TEST(RomScan, FindsTheTableInADecodedModuleAtItsLoadAddress) {
  Bytes runtime = test::packableRuntime(3);
  place(runtime, 0x16A01, test::atTypeTable(46));
  const RomImage rom = loaded(test::lhaMemberImage(runtime));
  const RomScan scan = scanRom(rom, EntryLayout::at);
  ASSERT_EQ(scan.tables.size(), 1u);
  const RomTable& table = scan.tables[0];
  EXPECT_EQ(table.linear, 0xF6A01u);
  EXPECT_EQ(scannedTableAddress(rom, table), (FarAddress{0xF000, 0x6A01}));
  EXPECT_EQ(table.offset, 0x16A01u);
  EXPECT_EQ(table.entries.size(), 46u);
  ASSERT_TRUE(table.module);
  EXPECT_EQ(tableModuleFormat(*table.module), "lha-members");
  EXPECT_EQ(table.module->fileOffset, 0x20000u);
  EXPECT_EQ(tableModuleText(*table.module), "LH5-packed system BIOS module 'original.tmp', id 5000h");
  ASSERT_TRUE(scan.preferredModule);
  EXPECT_EQ(scan.preferredModule->bytes, runtime);
}

// The slot first, then the usual type 1, then the first; raw before decoded within each.
TEST(RomScan, PrefersTheSlotThenTheUsualTypeOneRawBeforeDecoded) {
  auto usual = test::atTypeTable(20);
  auto unusual = std::vector<DriveEntryBytes>(usual.begin() + 1, usual.end());
  Bytes runtime = test::packableRuntime(3);
  place(runtime, 0x1E401, unusual);  // F000:E401 once loaded at E0000h
  Bytes image = test::lhaMemberImage(runtime);
  place(image, 0x30000, usual);  // raw, with the usual type 1
  const RomImage rom = loaded(image);
  RomScan scan = scanRom(rom, EntryLayout::at);
  ASSERT_EQ(scan.tables.size(), 2u);
  // The slot outranks everything else: this table is decoded, not raw, and lacks the usual type 1,
  // yet it comes before a raw table that has it.
  EXPECT_EQ(scan.tables[0].linear, biosTableSlot);
  EXPECT_EQ(scannedTableAddress(rom, scan.tables[0]), (FarAddress{0xF000, 0xE401}));
  EXPECT_TRUE(scan.tables[0].module);
  EXPECT_FALSE(scan.tables[1].module);

  Bytes plainRuntime = test::packableRuntime(3);
  place(plainRuntime, 0x1000, usual);
  image = test::lhaMemberImage(plainRuntime);
  place(image, 0x30000, unusual);
  // Three tables compete and none is at the slot. The raw one at 30000h comes earlier but lacks
  // the usual type 1, and the decoded one has it but loses to a raw table of the same rank, which
  // leaves 32000h.
  place(image, 0x32000, usual);
  scan = scanRom(loaded(image), EntryLayout::at);
  ASSERT_EQ(scan.tables.size(), 3u);
  EXPECT_EQ(scan.tables[0].offset, 0x32000u);
  EXPECT_FALSE(scan.tables[0].module);
}

// A recovery set's first piece holds the runtime after its 80h-byte header: its slot lies at
// 80h + E401h, where a table is taken from its first entry whatever its first types are.
TEST(RomScan, FindsATableAtTheSlotOfARecoveryPiece) {
  const DriveEntryBytes userType = atDriveEntry(1416, 16, 0, 0, 63);
  auto table = test::atTypeTable(14);
  table.front() = userType;
  Bytes runtime = codeLikeBytes(0x10000, 12);
  place(runtime, 0xE401, table);
  const RomScan scan =
      scanRom(loaded(test::recoverySetPiece(0x10000, 0, true, "", runtime)), EntryLayout::at);
  ASSERT_FALSE(scan.tables.empty());
  EXPECT_EQ(scan.tables[0].offset, 0x80u + 0xE401u);
  EXPECT_FALSE(scan.tables[0].module);
  ASSERT_EQ(scan.tables[0].entries.size(), 14u);
  EXPECT_EQ(scan.tables[0].entries.front(), userType);
}

// A table decoded again, the same entries at the same place (here none: stored members have no
// load address), is named once; each distinct one is named.
TEST(RomScan, NamesATableDecodedAgainOnce) {
  const auto membersHolding = [](const std::vector<DriveEntryBytes>& first,
                                 const std::vector<DriveEntryBytes>& second) {
    Bytes image;
    for (const auto& [table, id] : {std::pair{first, 0x1000}, std::pair{second, 0x1001}}) {
      Bytes data = codeLikeBytes(0x1000, 3);
      place(data, 0x401, table);
      const Bytes member = test::lhaMember(data, static_cast<std::uint16_t>(id), "m.bin", true);
      image.insert(image.end(), member.begin(), member.end());
    }
    image.resize(0x10000, 0xFF);
    return image;
  };
  const auto fromModules = [](const RomScan& scan) {
    return std::count_if(scan.tables.begin(), scan.tables.end(),
                         [](const RomTable& table) { return table.module.has_value(); });
  };
  const auto table = test::atTypeTable(20);
  const RomScan same = scanRom(loaded(membersHolding(table, table)), EntryLayout::at);
  EXPECT_EQ(same.tables.size(), 3u);  // both raw copies, lying at two places, and one decoded
  EXPECT_EQ(fromModules(same), 1);
  const RomScan distinct =
      scanRom(loaded(membersHolding(table, std::vector<DriveEntryBytes>(table.begin(), table.end() - 1))),
              EntryLayout::at);
  EXPECT_EQ(distinct.tables.size(), 4u);
  EXPECT_EQ(fromModules(distinct), 2);
}

// Each container on an image built here: the table in what it decodes to, at the address the
// module's load address gives, and the container named.
struct ContainerCase {
  const char* name;
  // A function and not the bytes, so that an image is built inside the test that uses it and not
  // when the cases are registered.
  Bytes (*image)();
  FarAddress address;
  const char* format;
  const char* module;
  std::size_t types;
};

void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

// Puts 46 types at 16A01h of a module that loads at E0000h, which gives F000:6A01. This case is
// away from the slot F000:E401, where the other containers have their table.
Bytes lhaMembers() {
  Bytes runtime = test::packableRuntime(3);
  place(runtime, 0x16A01, test::atTypeTable(46));
  return test::lhaMemberImage(runtime);
}
Bytes moduleDirectory() { return test::moduleDirectoryImage(); }
// The case holds a function without arguments, so each value of the builder's flag gets a function
// of its own.
Bytes lzariSegments() { return test::bcpSegmentImage(true); }
Bytes lzssSegments() { return test::bcpSegmentImage(false); }

class ContainerTable : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerTable, IsFoundInTheDecodedModuleAtItsAddress) {
  const ContainerCase& c = GetParam();
  const RomImage rom = loaded(c.image());
  const RomScan scan = scanRom(rom, EntryLayout::at);
  EXPECT_TRUE(scan.notes.empty()) << scan.notes.front();
  ASSERT_FALSE(scan.tables.empty());
  const RomTable& table = scan.tables.front();
  EXPECT_EQ(table.linear, std::optional<std::uint32_t>(c.address.linear()));
  EXPECT_EQ(scannedTableAddress(rom, table), std::optional<FarAddress>(c.address));
  ASSERT_TRUE(table.module);
  EXPECT_EQ(tableModuleFormat(*table.module), c.format);
  EXPECT_EQ(table.module->name, c.module);
  EXPECT_EQ(table.entries.size(), c.types);
}

// A container cut short is skipped with one note naming it (besides the note on the file's
// size), and nothing is taken from it.
TEST_P(ContainerTable, CutShortIsSkippedWithOneNote) {
  const ContainerCase& c = GetParam();
  Bytes image = c.image();
  const RomScan whole = scanRom(loaded(image), EntryLayout::at);
  ASSERT_FALSE(whole.tables.empty());
  ASSERT_TRUE(whole.tables.front().module);
  image.resize(whole.tables.front().module->fileOffset + 64);  // its header and a little of its data
  const RomScan cut = scanRom(loaded(image), EntryLayout::at);
  std::vector<std::string> notes = cut.notes;
  std::erase_if(notes, [](const std::string& note) {
    return note.find("the dump may be cut short") != std::string::npos;
  });
  EXPECT_EQ(notes.size(), 1u) << testing::PrintToString(cut.notes);
  EXPECT_TRUE(cut.tables.empty() || !cut.tables.front().module);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ContainerTable,
    ::testing::Values(
        ContainerCase{"LhaMembers", lhaMembers, {0xF000, 0x6A01}, "lha-members", "original.tmp", 46},
        ContainerCase{"ModuleDirectory", moduleDirectory, {0xF000, 0xE401}, "bios-directory", "02h", 47},
        ContainerCase{"LzariSegments", lzariSegments, {0xF000, 0xE401}, "bcp-segments", "6800h", 47},
        ContainerCase{"LzssSegments", lzssSegments, {0xF000, 0xE401}, "bcp-segments", "6800h", 47}),
    test::nameOfCase);

TEST(RomScan, SaysWhatWasLookedThroughWhenNoTableIsFound) {
  // Nothing was decoded and the slot is not zero, so there is nothing to say and the reason stays
  // empty.
  EXPECT_EQ(scanRom(loaded(codeLikeBytes(0x10000, 4)), EntryLayout::at).reason, "");
  EXPECT_EQ(scanRom(loaded(test::lhaMemberImage(test::packableRuntime(3))), EntryLayout::at).reason,
            "1 stored module and 1 LH5 module decoded, no table");
  Bytes keepsNone = test::packableRuntime(3);
  // Clears the slot for a full table: 1E6F1h - 1E401h = 2F0h = 752 bytes, or 47 entries of 16. In
  // a module loaded at E0000h, offset 1E401h is F000:E401.
  std::fill(keepsNone.begin() + 0x1E401, keepsNone.begin() + 0x1E6F1, 0);
  EXPECT_EQ(scanRom(loaded(test::lhaMemberImage(keepsNone)), EntryLayout::at).reason,
            "the table slot F000:E401 is all zero: the image keeps no table (drives are Auto or User)");
  // A plain file with zeros there is only a file that is no BIOS, unless it ends as a system
  // BIOS does, with its start-up jump at FFFF0h.
  Bytes plain = codeLikeBytes(0x10000, 4);
  std::fill(plain.begin() + 0xE401, plain.begin() + 0xE6F1, 0);
  // Rules out that the filler happens to hold EAh here. A 64 KiB image starts at F0000h, so this
  // offset is FFFF0h, where the processor starts.
  plain[0xFFF0] = 0x00;
  EXPECT_EQ(scanRom(loaded(plain), EntryLayout::at).reason, "");
  // EAh is the opcode of a far jump. This one byte makes the same file count as a system BIOS, and
  // only then are the zeros in the slot reported.
  plain[0xFFF0] = 0xEA;
  EXPECT_EQ(scanRom(loaded(plain), EntryLayout::at).reason,
            "the table slot F000:E401 is all zero: the image keeps no table (drives are Auto or User)");
}

}  // namespace
}  // namespace fdpt
