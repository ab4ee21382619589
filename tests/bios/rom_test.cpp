// ROM dumps as the memory source: where the scan finds a drive type table (and where it must
// not), and whole runs on ROM images built here.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bios/machines.h"
#include "bios/rom.h"
#include "support/process.h"

namespace fdpt {
namespace {

using Rom = std::vector<std::uint8_t>;

// Bytes with the look of machine code: a fixed seed, so every run sees the same ROM.
Rom codeLikeRom(std::size_t size, unsigned seed = 7) {
  std::mt19937 random(seed);
  Rom rom(size);
  for (auto& byte : rom) byte = static_cast<std::uint8_t>(random());
  return rom;
}

struct Type {
  std::uint16_t cylinders;
  std::uint8_t heads;
  std::uint16_t precompensation;
  std::uint16_t landingZone;
  std::uint8_t sectors;
};

// The first 14 types as AT BIOSes list them, then a reserved entry, then later types.
std::vector<DriveEntryBytes> atTable(int entries) {
  const std::vector<Type> known{
      {306, 4, 128, 305, 17},     {615, 4, 300, 615, 17},    {615, 6, 300, 615, 17},
      {940, 8, 512, 940, 17},     {940, 6, 512, 940, 17},    {615, 4, 0xFFFF, 615, 17},
      {462, 8, 256, 511, 17},     {733, 5, 0xFFFF, 733, 17}, {900, 15, 0xFFFF, 901, 17},
      {820, 3, 0xFFFF, 820, 17},  {855, 5, 0xFFFF, 855, 17}, {855, 7, 0xFFFF, 855, 17},
      {306, 8, 128, 319, 17},     {733, 7, 0xFFFF, 733, 17}};
  std::vector<DriveEntryBytes> table;
  for (int i = 0; i < entries; ++i) {
    if (i < 14) {
      const Type& t = known[static_cast<std::size_t>(i)];
      table.push_back(atDriveEntry(t.cylinders, t.heads, t.precompensation, t.landingZone, t.sectors));
    } else if (i == 14 || i == 46) {
      table.push_back(DriveEntryBytes{});  // reserved, and the user-defined last type
    } else {
      const auto cylinders = static_cast<std::uint16_t>(612 + 37 * i);
      table.push_back(atDriveEntry(cylinders, static_cast<std::uint8_t>(2 + i % 14), 0xFFFF,
                                   cylinders, static_cast<std::uint8_t>(17 + i % 3 * 8)));
    }
  }
  return table;
}

void place(Rom& rom, std::size_t at, const std::vector<DriveEntryBytes>& table) {
  for (const auto& entry : table) {
    std::copy(entry.begin(), entry.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
    at += entry.size();
  }
}

TEST(RomScan, FindsTheTableAmongCodeLikeBytes) {
  Rom rom = codeLikeRom(64 * 1024);
  place(rom, 0xE401, atTable(15));
  ASSERT_EQ(scanForDriveTable(rom), std::optional<std::uint32_t>(0xFE401));
  EXPECT_EQ(romPointer(0xFE401), (FarAddress{0xF000, 0xE401}));
}

TEST(RomScan, FindsATableOfFortySevenEntries) {
  Rom rom = codeLikeRom(64 * 1024, 11);
  place(rom, 0xE3A1, atTable(47));
  EXPECT_EQ(scanForDriveTable(rom), std::optional<std::uint32_t>(0xFE3A1));
}

TEST(RomScan, FindsTheTableOfA128KRomInItsLowerHalf) {
  Rom rom = codeLikeRom(128 * 1024, 3);
  place(rom, 0x0E401, atTable(15));
  const auto found = scanForDriveTable(rom);
  ASSERT_EQ(found, std::optional<std::uint32_t>(0xEE401));
  EXPECT_EQ(romPointer(*found), (FarAddress{0xE000, 0xE401}));
}

TEST(RomScan, SaysNothingWhereNoTableIs) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) EXPECT_EQ(scanForDriveTable(codeLikeRom(64 * 1024, seed)), std::nullopt);
  EXPECT_EQ(scanForDriveTable(Rom(64 * 1024, 0xFF)), std::nullopt);
  EXPECT_EQ(scanForDriveTable(Rom(2 * 1024, 0x00)), std::nullopt);
}

TEST(RomScan, IgnoresTooFewPlausibleEntriesAndPrefersTheUsualFirstType) {
  Rom rom = codeLikeRom(64 * 1024, 5);
  auto table = atTable(15);
  // Five good entries are not a table.
  place(rom, 0x2000, std::vector<DriveEntryBytes>(table.begin() + 1, table.begin() + 6));
  // A run of later types that does not start with 306/4, then the real table.
  place(rom, 0x4000, std::vector<DriveEntryBytes>(table.begin() + 1, table.begin() + 13));
  place(rom, 0xE401, table);
  EXPECT_EQ(scanForDriveTable(rom), std::optional<std::uint32_t>(0xFE401));
}

// Reserved entries (16 zero bytes) may stand among the types, but 6 of the 8 must be real ones.
TEST(RomScan, TakesReservedEntriesAmongSixRealTypesButNotAmongFive) {
  const auto types = atTable(8);
  const auto withReservedAt = [&](std::initializer_list<std::size_t> reserved) {
    auto table = types;
    for (std::size_t index : reserved) table[index] = DriveEntryBytes{};
    Rom rom = codeLikeRom(64 * 1024);
    place(rom, 0xE401, table);
    return rom;
  };
  EXPECT_EQ(scanForDriveTable(withReservedAt({2, 5})), std::optional<std::uint32_t>(0xFE401));
  EXPECT_EQ(scanForDriveTable(withReservedAt({1, 3, 5})), std::nullopt);
}

TEST(RomScan, RefusesEntriesWithXtOnlyBytesOrImplausibleGeometry) {
  auto table = atTable(15);
  for (auto& entry : table) entry[9] = 0x0C;  // a time-out: this is no AT table
  Rom rom = codeLikeRom(64 * 1024);
  place(rom, 0xE401, table);
  EXPECT_EQ(scanForDriveTable(rom), std::nullopt);
  table = atTable(15);
  table[0][2] = 40;  // 40 heads
  rom = codeLikeRom(64 * 1024);
  place(rom, 0xE401, table);
  EXPECT_EQ(scanForDriveTable(rom), std::optional<std::uint32_t>(0xFE411));
}

TEST(RomMachine, VectorsDesignateTheTableAndEverythingElseReadsFF) {
  Rom rom(2 * 1024, 0x5A);
  SimulatedMemory memory = romMachine(rom, {0xFF80, 0x0001});
  EXPECT_EQ(memory.readByte({0, 0x104}), 0x01);
  EXPECT_EQ(memory.readByte({0, 0x105}), 0x00);
  EXPECT_EQ(memory.readByte({0, 0x106}), 0x80);
  EXPECT_EQ(memory.readByte({0, 0x107}), 0xFF);
  EXPECT_EQ(memory.readByte({0, 0x118}), 0x01);
  EXPECT_EQ(memory.readByte({0, 0x11B}), 0xFF);
  EXPECT_EQ(memory.readByte({0, 0x200}), 0x00);
  EXPECT_EQ(memory.readByte({0x1000, 0}), 0xFF);
  EXPECT_EQ(memory.readByte({0xFF7F, 0xF}), 0xFF);
  EXPECT_EQ(memory.readByte({0xFF80, 0}), 0x5A);
  EXPECT_EQ(memory.readByte({0xFFFF, 0xF}), 0x5A);
  EXPECT_EQ(memory.readByte({0xFFFF, 0x10}), 0xFF);  // past 1 MB
  EXPECT_TRUE(tableInsideRom({0xFF80, 0}, rom.size()));
  EXPECT_TRUE(tableInsideRom({0xF000, 0xFFF0}, rom.size()));
  EXPECT_FALSE(tableInsideRom({0xF000, 0xFFF1}, rom.size()));
  EXPECT_FALSE(tableInsideRom({0xFF7F, 0xF}, rom.size()));
}

std::string asBytes(const Rom& rom) { return std::string(rom.begin(), rom.end()); }

test::ProcessResult fdpt(const std::vector<std::string>& arguments, const std::string& input) {
  return test::runProgram(FDPT_BINARY, arguments, input);
}

TEST(RomRun, ScannedTableIsAnnouncedOnStderrAndDumpedFromEntryOne) {
  Rom rom = codeLikeRom(64 * 1024);
  place(rom, 0xE401, atTable(15));
  test::TemporaryFile file(asBytes(rom));
  std::string input = "Y\n0\n1\n";
  for (int i = 0; i < 15; ++i) input += "\n";
  const auto result = fdpt({"--rom", file.path()}, input);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "fdpt: " + file.path() +
                            ": a scan found a drive type table at F000:E401 (entry 1); give "
                            "--table SEG:OFF to use another address\n");
  const std::string start =
      "IF YOU WANT HARDCOPY PRESS CTL PRTSC\n"
      "IS THIS AN IBM AT (Y/N)? Y\n"
      "DRIVE 0 OR 1? 0\n"
      "THE DRIVE DESCRIPTOR TABLE IS AT F000:E401\n"
      "ENTER # OF CURRENT DRIVE TYPE? 1\n"
      "32 1 4 0 0 80 0 0 0 0 0 0 31 1 11 0 \n"
      "67 2 4 0 0 2C 1 0 0 0 0 0 67 2 11 0 \n";
  EXPECT_EQ(result.out.substr(0, start.size()), start);
  EXPECT_NE(result.out.find("    DRIVE TYPE  14  FORMATS TO    44,599,296 BYTES\n"
                            " 733  CYLINDERS  7  HEADS \n"),
            std::string::npos);
}

TEST(RomRun, GivenTableIsUsedWithoutAScan) {
  Rom rom(128 * 1024, 0xFF);
  place(rom, 0x100, atTable(4));  // too short for the scan, but named
  test::TemporaryFile file(asBytes(rom));
  const auto result = fdpt({"--rom", file.path(), "--table", "e000:100"}, "N\n\n\n\n\n\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("THE DRIVE DESCRIPTOR TABLE IS AT E000:100\n"
                            "32 1 4 0 0 80 0 0 0 0 0 0 31 1 11 0 \n"),
            std::string::npos)
      << result.out;
}

// The largest ROM, 256 KiB from C0000h: its table lies in the lowest 64 KiB.
TEST(RomRun, RomOf256KIsPlacedToEndAtTheTopOfTheMegabyte) {
  Rom rom = codeLikeRom(256 * 1024);
  place(rom, 0x0100, atTable(15));
  test::TemporaryFile file(asBytes(rom));
  const auto result = fdpt({"--rom", file.path()}, "N\n\n\n\n\n\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.err.find("a scan found a drive type table at C000:0100"), std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("THE DRIVE DESCRIPTOR TABLE IS AT C000:100\n"
                            "32 1 4 0 0 80 0 0 0 0 0 0 31 1 11 0 \n"),
            std::string::npos)
      << result.out;
}

struct BadRom {
  const char* name;
  std::string bytes;
  std::vector<std::string> extra;
  std::string reason;
};

class BadRomFile : public ::testing::TestWithParam<BadRom> {};

TEST_P(BadRomFile, OneLineNamingTheFileAndStatusOne) {
  test::TemporaryFile file(GetParam().bytes);
  std::vector<std::string> arguments{"--rom", file.path()};
  arguments.insert(arguments.end(), GetParam().extra.begin(), GetParam().extra.end());
  const auto result = fdpt(arguments, "Y\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("fdpt: " + file.path() + ": " + GetParam().reason, 0), 0u) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadRomFile,
    ::testing::Values(BadRom{"Empty", "", {}, "is empty"},
                      BadRom{"NotAMultipleOf2K", std::string(3000, 'x'), {}, "is 3000 bytes"},
                      BadRom{"Over256K", std::string(512 * 1024, 'x'), {}, "is 524288 bytes"},
                      BadRom{"OneStepOver256K", std::string(258 * 1024, 'x'), {}, "is 264192 bytes"},
                      BadRom{"NoTable", std::string(64 * 1024, '\x90'), {}, "no drive type table found"},
                      BadRom{"TableBelowTheRom", std::string(64 * 1024, '\x90'), {"--table", "1000:0"},
                             "--table 1000:0000 lies outside the ROM"},
                      BadRom{"TableRunsPastTheEnd", std::string(64 * 1024, '\x90'), {"--table", "F000:FFF8"},
                             "--table F000:FFF8 lies outside the ROM"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace fdpt
