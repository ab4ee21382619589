// ROM dumps as the memory source: one file or a two-chip pair, where the ROM is placed, where
// its table is, the memory the dialogue sees, and whole dialogue runs on ROM images built here.
#include "bios/rom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bios/image_files.h"
#include "bios/rom_scan.h"
#include "support/bios_images.h"
#include "support/case_name.h"
#include "support/process.h"

namespace fdpt {
namespace {

using test::Bytes;
using test::codeLikeBytes;
using test::place;
using test::TemporaryFile;

// Fills a ROM with filler bytes and lays an AT type table over them at the file offset tableAt. An
// entry takes 16 bytes, so the default 15 types placed at E401h end just before E4F1h; the size
// must leave room for them.
Bytes biosRom(std::size_t size, std::size_t tableAt, int types = 15) {
  Bytes rom = codeLikeBytes(size);
  place(rom, tableAt, test::atTypeTable(types));
  return rom;
}

// Takes offsets 0, 2, 4 and so on, what the even chip of a two-chip board holds. With an odd size
// the last byte goes here, which makes this half one byte longer than the one from oddBytes.
Bytes evenBytes(const Bytes& rom) {
  Bytes even;
  for (std::size_t at = 0; at < rom.size(); at += 2) even.push_back(rom[at]);
  return even;
}

Bytes oddBytes(const Bytes& rom) {
  Bytes odd;
  for (std::size_t at = 1; at < rom.size(); at += 2) odd.push_back(rom[at]);
  return odd;
}

// Without a base the start follows from the size: 2 KiB starts at FF800h, 64 KiB at F0000h and 256
// KiB at C0000h, so that start plus size is 100000h.
TEST(RomLoad, OneFileEndsAtFFFFF) {
  for (const std::size_t size : {2u * 1024, 64u * 1024, 256u * 1024}) {
    const Bytes bytes = codeLikeBytes(size);
    TemporaryFile file(test::asString(bytes));
    const RomImage rom = loadRom({file.path(), "", std::nullopt});
    EXPECT_EQ(Bytes(rom.bytes().begin(), rom.bytes().end()), bytes);
    EXPECT_EQ(rom.start() + rom.size, 0x100000u) << size;
  }
}

// The even chip is the first file and the odd one the second. Byte n of the first goes to offset
// 2n and byte n of the second to 2n + 1, which gives back the 64 KiB the halves were split from.
TEST(RomLoad, TwoChipsMergeEvenAndOddBytes) {
  const Bytes bytes = biosRom(64 * 1024, 0xE401);
  TemporaryFile even(test::asString(evenBytes(bytes)));
  TemporaryFile odd(test::asString(oddBytes(bytes)));
  const RomImage rom = loadRom({even.path(), odd.path(), std::nullopt});
  EXPECT_EQ(Bytes(rom.bytes().begin(), rom.bytes().end()), bytes);
  EXPECT_EQ(rom.segment, 0xF000);
}

// The limit is worked out from the size: 8 KiB is 2000h bytes, so FE00h gives FE000h + 2000h =
// 100000h, which just fits, while FE01h ends 16 bytes further on and must throw.
TEST(RomLoad, BasePlacesTheRomAndOneThatWouldPassFFFFFIsRefused) {
  TemporaryFile file(test::asString(codeLikeBytes(8 * 1024)));
  EXPECT_EQ(loadRom({file.path(), "", 0xC800}).start(), 0xC8000u);
  EXPECT_EQ(loadRom({file.path(), "", 0xFE00}).start(), 0xFE000u);  // ends at FFFFFh exactly
  try {
    loadRom({file.path(), "", 0xFE01});
    FAIL() << "a ROM passing FFFFFh was accepted";
  } catch (const MemoryOpenError& error) {
    // The whole text is compared, because it also has to tell the user the highest segment that
    // would work.
    EXPECT_EQ(std::string(error.what()), file.path() +
                                             ": a ROM of 8192 bytes from segment FE01 would pass "
                                             "FFFFFh; it can start at FE00 at most");
  }
}

// 55h AAh and a length the file holds, with no start-up jump: an option ROM, placed at C800:0000
// unless --base says otherwise; anything short of that ends at FFFFFh.
TEST(RomLoad, AnOptionRomIsPlacedAtC800) {
  struct Case {
    const char* what;
    std::size_t size;
    // The third byte of an option ROM counts units of 512 bytes: 16 units are the 8192 bytes of an
    // 8 KiB file, and 17 units are 8704, more than that file holds.
    std::uint8_t lengthUnits;
    bool startupJump;
    std::optional<std::uint16_t> segment;
    // What looksLikeOptionRom must answer. It is kept apart from the start, since a file can be an
    // option ROM and still lie elsewhere: --base moves it, and 256 KiB from C8000h would run to
    // 108000h, so that one ends at FFFFFh instead.
    bool optionRom;
    std::uint32_t start;
  };
  for (const Case& c : std::vector<Case>{
           {"option ROM", 8 * 1024, 16, false, std::nullopt, true, 0xC8000},
           {"length shorter than the file", 16 * 1024, 8, false, std::nullopt, true, 0xC8000},
           {"--base wins", 8 * 1024, 16, false, 0xD000, true, 0xD0000},
           {"length past the file", 8 * 1024, 17, false, std::nullopt, false, 0x100000 - 8 * 1024},
           {"length zero", 8 * 1024, 0, false, std::nullopt, false, 0x100000 - 8 * 1024},
           {"start-up jump at FFFF0h", 64 * 1024, 128, true, std::nullopt, false, 0xF0000},
           {"too large for C800", 256 * 1024, 255, false, std::nullopt, true, 0xC0000},
       }) {
    Bytes bytes = codeLikeBytes(c.size);
    bytes[0] = 0x55;
    bytes[1] = 0xAA;
    bytes[2] = c.lengthUnits;
    // This offset falls on FFFF0h when the ROM ends at FFFFFh, where the processor starts. Writing
    // 90h in the other cases keeps a filler byte that happens to be EAh from passing for a jump.
    bytes[c.size - 16] = c.startupJump ? 0xEA : 0x90;
    TemporaryFile file(test::asString(bytes));
    const RomImage rom = loadRom({file.path(), "", c.segment});
    EXPECT_EQ(rom.start(), c.start) << c.what;
    // The check gets the bytes alone, without the segment, so --base cannot change its answer.
    EXPECT_EQ(looksLikeOptionRom(bytes), c.optionRom) << c.what;
  }
}

// A ROM ending at FFFFFh: F000 from F0000h up, its own segment below; with --base, that segment.
TEST(RomTable, ScannedAddressIsWrittenByTheOneRomRule) {
  // Each row gives the offset in the file and the far address expected for it. For 8 KiB the ROM
  // starts at FE000h, so offset 1401h is FF401h, written F000:F401. The 32 KiB ROM appears twice
  // with its table at the same linear FE401h: F000:E401 without a base and F800:6401 with base
  // F800h.
  struct Case {
    std::size_t size;
    std::size_t tableAt;
    std::optional<std::uint16_t> segment;
    FarAddress expected;
  };
  for (const Case& c : std::vector<Case>{{64 * 1024, 0xE401, std::nullopt, {0xF000, 0xE401}},
                                         {32 * 1024, 0x6401, std::nullopt, {0xF000, 0xE401}},
                                         {8 * 1024, 0x1401, std::nullopt, {0xF000, 0xF401}},
                                         {128 * 1024, 0xCE00, std::nullopt, {0xE000, 0xCE00}},
                                         {128 * 1024, 0x1CE00, std::nullopt, {0xF000, 0xCE00}},
                                         {256 * 1024, 0x100, std::nullopt, {0xC000, 0x0100}},
                                         {256 * 1024, 0x3E401, std::nullopt, {0xF000, 0xE401}},
                                         {32 * 1024, 0x6401, 0xF800, {0xF800, 0x6401}},
                                         {16 * 1024, 0x256, 0xC800, {0xC800, 0x0256}}}) {
    TemporaryFile file(test::asString(biosRom(c.size, c.tableAt)));
    const RomImage rom = loadRom({file.path(), "", c.segment});
    // The names passed here carry no base even in the rows that have one, so the expected address
    // has to come from where loadRom placed the image.
    const TableLocation table =
        locateRomTable(rom, {file.path(), "", std::nullopt}, std::nullopt, EntryLayout::at).location;
    EXPECT_EQ(table.address, c.expected) << c.size << " " << c.tableAt;
    EXPECT_EQ(table.found, TableFound::scan);
  }
}

// A table in a decoded module is addressed from its 64 KiB block, even in a ROM placed with
// --base, whose own bytes are addressed from its segment.
TEST(RomTable, DecodedModuleTablesAreAddressedFromTheirBlock) {
  TemporaryFile file(test::asString(biosRom(16 * 1024, 0x256)));
  const RomImage rom = loadRom({file.path(), "", 0xC800});
  // The same linear C8256h is written in two ways: from the ROM's own segment for its raw bytes,
  // and from the 64 KiB block at C0000h for a decoded module.
  EXPECT_EQ(romTableAddress(rom, 0xC8256, TableBytes::rom), (FarAddress{0xC800, 0x0256}));
  EXPECT_EQ(romTableAddress(rom, 0xC8256, TableBytes::decodedModule), (FarAddress{0xC000, 0x8256}));
}

TEST(RomTable, GivenAddressMustLieInsideTheRom) {
  // The ROM is 2 KiB of one repeated value and holds no table, so only the given address can lead
  // to success. F000:F800 is FF800h, the first byte of the ROM.
  TemporaryFile file(test::asString(Bytes(2 * 1024, 0x5A)));
  const RomImage rom = loadRom({file.path(), "", std::nullopt});
  EXPECT_EQ(locateRomTable(rom, {file.path(), "", std::nullopt}, FarAddress{0xF000, 0xF800}, EntryLayout::at)
                .location.found,
            TableFound::given);
  // A table needs its first 16-byte entry wholly inside the ROM. FF80:0000 is the lowest place
  // that allows it and F000:FFF0 the highest, its entry ending on FFFFFh.
  EXPECT_TRUE(tableInsideRom({0xFF80, 0}, rom));
  EXPECT_TRUE(tableInsideRom({0xF000, 0xFFF0}, rom));
  // One byte off at either end fails: an entry at FFFF1h would end at 100000h, and FF7F:000F is
  // FF7FFh, just below the ROM.
  EXPECT_FALSE(tableInsideRom({0xF000, 0xFFF1}, rom));
  EXPECT_FALSE(tableInsideRom({0xFF7F, 0xF}, rom));
  EXPECT_THROW(
      locateRomTable(rom, {file.path(), "", std::nullopt}, FarAddress{0xF000, 0xFFF8}, EntryLayout::at),
      MemoryOpenError);
}

TEST(RomMachine, VectorsDesignateTheTableAndEverythingElseReadsFF) {
  // The table address is written to two interrupt vectors, 41h at 104h and 46h at 118h, which lead
  // to the parameters of the first and the second hard disk. FF80:0001 is stored offset first, low
  // byte first: 01 00 80 FF.
  SparseMemory memory = romMachine(romImageOf(Bytes(2 * 1024, 0x5A), 0xFF80), {0xFF80, 0x0001});
  EXPECT_EQ(memory.readByte({0, 0x104}), 0x01);
  EXPECT_EQ(memory.readByte({0, 0x105}), 0x00);
  EXPECT_EQ(memory.readByte({0, 0x106}), 0x80);
  EXPECT_EQ(memory.readByte({0, 0x107}), 0xFF);
  EXPECT_EQ(memory.readByte({0, 0x118}), 0x01);
  EXPECT_EQ(memory.readByte({0, 0x11B}), 0xFF);
  // Low memory around the two vectors reads zero, unlike the empty space from 1000:0000 on, which
  // reads FFh.
  EXPECT_EQ(memory.readByte({0, 0x200}), 0x00);
  EXPECT_EQ(memory.readByte({0x1000, 0}), 0xFF);
  // FF7FFh lies one byte below the ROM, and the next two reads take its first and last byte.
  EXPECT_EQ(memory.readByte({0xFF7F, 0xF}), 0xFF);
  EXPECT_EQ(memory.readByte({0xFF80, 0}), 0x5A);
  EXPECT_EQ(memory.readByte({0xFFFF, 0xF}), 0x5A);
  EXPECT_EQ(memory.readByte({0xFFFF, 0x10}), 0xFF);  // past 1 MB
}

TEST(RomMemory, TheRomAtItsPlaceAndFFAroundIt) {
  RomMemory memory(romImageOf(Bytes{1, 2, 3, 4}, 0xC800));
  EXPECT_EQ(memory.readByte({0xC800, 0}), 1);
  // C000:8003 and C800:0003 are the same linear C8003h, so a read must go by the linear address
  // and not by the segment of the ROM.
  EXPECT_EQ(memory.readByte({0xC000, 0x8003}), 4);
  EXPECT_EQ(memory.readByte({0xC800, 4}), 0xFF);
  EXPECT_EQ(memory.readByte({0xC7FF, 0xF}), 0xFF);
  Bytes range(8);
  // The range starts two bytes before the ROM and ends two after it, so a single read has to join
  // FFh, ROM bytes and FFh again.
  memory.readLinear(0xC7FFE, range);
  EXPECT_EQ(range, (Bytes{0xFF, 0xFF, 1, 2, 3, 4, 0xFF, 0xFF}));
}

// The dialogue's ROM memory reads every byte of the address space as the ROM copied under its
// vector table with the module over it would: a module over the ROM, one below it, one that
// runs past 1 MiB, and none.
TEST(RomMemory, WithItsTableAndModuleReadsAsTheRomMachine) {
  // The third case puts 1000h bytes at FFC00h, so the module would end at 100C00h, C00h bytes past
  // the megabyte. A size of zero stands for no module.
  struct Case {
    std::uint32_t moduleAt;
    std::size_t moduleSize;
  };
  const RomImage rom = romImageOf(codeLikeBytes(64 * 1024), 0);
  const FarAddress table{0xF000, 0xE401};
  for (const Case c : {Case{0xF8000, 0x1000}, Case{0x10000, 0x800}, Case{0xFFC00, 0x1000}, Case{0, 0}}) {
    Bytes module = codeLikeBytes(c.moduleSize);
    // Changing each byte makes the module differ from plain filler of the same kind, so a read
    // that took the wrong source would show up.
    for (auto& byte : module) byte = static_cast<std::uint8_t>(byte ^ 0xA5);
    SparseMemory expected = romMachine(rom, table, module, c.moduleAt);
    RomMemory memory(rom, table, module, c.moduleAt);
    // The buffers reach 16 bytes past highestLinear, so what lies beyond the last address is
    // compared as well.
    Bytes want(highestLinear + 17), got(highestLinear + 17);
    expected.readLinear(0, want);
    memory.readLinear(0, got);
    EXPECT_EQ(got, want) << std::hex << c.moduleAt;
    // Single-byte reads are checked apart from range reads, at places where the source may change:
    // the first byte of vector 41h, the last of vector 46h, the start of the first module, the
    // table and the last byte of the megabyte.
    for (const std::uint32_t linear : {0x104u, 0x11Bu, 0xF8000u, 0xFE401u, 0xFFFFFu})
      EXPECT_EQ(memory.readByte(farAddressOf(linear)), expected.readByte(farAddressOf(linear))) << linear;
  }
}

// Runs the built program as a process of its own with the input as its answers, so the tests that
// use it see the exit status, standard output and standard error as a user would.
test::ProcessResult fdpt(const std::vector<std::string>& arguments, const std::string& input) {
  return test::runProgram(FDPT_BINARY, arguments, input);
}

// Answers that the machine is an AT, that drive 0 is meant and that its type is 1, followed by 15
// empty lines, as many as biosRom puts types in its table by default.
std::string atAnswersFromTypeOne() {
  std::string input = "Y\n0\n1\n";
  for (int i = 0; i < 15; ++i) input += "\n";
  return input;
}

TEST(RomRun, ScannedTableIsAnnouncedOnStderrAndDumpedFromEntryOne) {
  TemporaryFile file(test::asString(biosRom(64 * 1024, 0xE401)));
  const auto result = fdpt({"--rom", file.path()}, atAnswersFromTypeOne());
  EXPECT_EQ(result.exitStatus, 0);
  // The announcement goes to standard error, which leaves the dialogue on standard output as it
  // is. It writes the address with four digits on each side, the form --table takes.
  EXPECT_EQ(result.err, "fdpt: " + file.path() +
                            ": a scan found a drive type table at F000:E401 (entry 1); give "
                            "--table SEG:OFF to use another address\n");
  // Only the beginning is compared. The dump shows the bytes of an entry in hexadecimal, low byte
  // first: 32 1 is 0132h, or 306 cylinders, then 4 heads, and the 11 near the end is 17 sectors.
  const std::string start =
      "IF YOU WANT HARDCOPY PRESS CTL PRTSC\n"
      "IS THIS AN IBM AT (Y/N)? Y\n"
      "DRIVE 0 OR 1? 0\n"
      "THE DRIVE DESCRIPTOR TABLE IS AT F000:E401\n"
      "ENTER # OF CURRENT DRIVE TYPE? 1\n"
      "32 1 4 0 0 80 0 0 0 0 0 0 31 1 11 0 \n"
      "67 2 4 0 0 2C 1 0 0 0 0 0 67 2 11 0 \n";
  EXPECT_EQ(result.out.substr(0, start.size()), start);
  // The size leaves out one cylinder of the 733 shown: 732 cylinders x 7 heads x 17 sectors x 512
  // bytes = 44,599,296.
  EXPECT_NE(result.out.find("    DRIVE TYPE  14  FORMATS TO    44,599,296 BYTES\n"
                            " 733  CYLINDERS  7  HEADS \n"),
            std::string::npos);
}

// The ROM is read whole before the dialogue starts: cut short while the dialogue waits for an
// answer (as copying a new dump over it does), it is still the ROM that was read.
TEST(RomRun, ARomCutShortWhileTheDialogueWaitsIsTheRomThatWasRead) {
  TemporaryFile file(test::asString(biosRom(64 * 1024, 0xE401)));
  test::RunningProgram run(FDPT_BINARY, {"--rom", file.path()});
  // Waiting for the first question makes sure the ROM has been read before the file is cut.
  // Without it the truncation could come first and the program would find an empty file.
  ASSERT_TRUE(run.waitForOutput("(Y/N)? "));
  ASSERT_EQ(::truncate(file.path().c_str(), 0), 0);
  run.send(atAnswersFromTypeOne());
  const test::ProcessResult result = run.finish();
  // A signal here would mean that the program still depended on the file: reading a mapped page
  // past the new end of a file raises SIGBUS.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.out.find("32 1 4 0 0 80 0 0 0 0 0 0 31 1 11 0 \n"), std::string::npos) << result.out;
}

// A file whose size says more than it holds, as those of /sys do, is one line; so is one that
// grows or shrinks while it is read.
TEST(RomRun, AFileHoldingOtherThanItsSizeIsOneLine) {
  const std::string path = "/sys/devices/system/cpu/online";
  struct stat info {};
  // The test needs a file that claims at least 512 bytes, since a smaller one is refused for its
  // size before this error can come up. Where the system has no such file the test is skipped.
  if (::stat(path.c_str(), &info) != 0 || info.st_size < 512) GTEST_SKIP() << path << " has no size to say";
  const auto result = fdpt({"--rom", path, "--list"}, "");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  // The number of bytes really held depends on the machine, so the text before it and the text
  // after it are checked separately.
  EXPECT_EQ(result.err.find("fdpt: " + path + ": holds "), 0u) << result.err;
  EXPECT_NE(result.err.find(", not the " + std::to_string(info.st_size) +
                            " its size gave: it changed while it was read\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

// The vector a small BIOS ROM's dialogue shows stays in F000, as before there was --base.
TEST(RomRun, SmallRomWithoutBaseIsAddressedFromF000) {
  Bytes rom(8 * 1024, 0x90);
  // The 8 KiB ROM starts at FE000h, so offset 1401h is FF401h, which the dialogue must show as
  // F000:F401 and not as FE00:1401.
  place(rom, 0x1401, test::atTypeTable(15));
  TemporaryFile file(test::asString(rom));
  const auto result = fdpt({"--rom", file.path()}, "N\n");
  EXPECT_NE(result.out.find("THE DRIVE DESCRIPTOR TABLE IS AT F000:F401\n"), std::string::npos) << result.out;
}

TEST(RomRun, TwoChipDumpGivesTheDialogueOfTheWholeRom) {
  const Bytes bytes = biosRom(64 * 1024, 0xE401);
  TemporaryFile whole(test::asString(bytes));
  TemporaryFile even(test::asString(evenBytes(bytes)));
  TemporaryFile odd(test::asString(oddBytes(bytes)));
  const auto one = fdpt({"--rom", whole.path()}, atAnswersFromTypeOne());
  const auto two = fdpt({"--rom", even.path(), "--rom-odd", odd.path()}, atAnswersFromTypeOne());
  EXPECT_EQ(two.exitStatus, 0);
  // Standard error is left out of the comparison because the announcement there names the files,
  // and those differ between the two runs.
  EXPECT_EQ(two.out, one.out);
}

TEST(RomRun, AdapterRomAtItsBaseWithItsTableGiven) {
  Bytes rom = codeLikeBytes(8 * 1024, 21);
  place(rom, 0x256, test::xtAdapterTable());
  TemporaryFile file(test::asString(rom));
  // The answer N takes the dialogue through the path for a machine that is not an AT. As the table
  // is given, no scan is announced and standard error stays empty.
  const auto result = fdpt({"--rom", file.path(), "--base", "C800", "--table", "C800:256"}, "N\n\n\n\n\n\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("THE DRIVE DESCRIPTOR TABLE IS AT C800:256\n"
                            "32 1 4 32 1 0 0 B 5 C B4 28 0 0 0 0 \n"),
            std::string::npos)
      << result.out;
}

TEST(RomRun, GivenTableIsUsedWithoutAScan) {
  Bytes rom(128 * 1024, 0xFF);
  place(rom, 0x100, test::atTypeTable(4));  // too short for the scan, but named
  TemporaryFile file(test::asString(rom));
  // The segment is typed in lower case and shown in capitals. A ROM of 128 KiB starts at E0000h,
  // so E000:100 is file offset 100h.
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
  Bytes rom = codeLikeBytes(256 * 1024);
  place(rom, 0x0100, test::atTypeTable(15));
  TemporaryFile file(test::asString(rom));
  const auto result = fdpt({"--rom", file.path()}, "N\n\n\n\n\n\n");
  EXPECT_EQ(result.exitStatus, 0);
  // The scan writes the offset with four digits, C000:0100, while the dialogue drops leading zeros
  // and shows C000:100.
  EXPECT_NE(result.err.find("a scan found a drive type table at C000:0100"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("THE DRIVE DESCRIPTOR TABLE IS AT C000:100\n"
                            "32 1 4 0 0 80 0 0 0 0 0 0 31 1 11 0 \n"),
            std::string::npos)
      << result.out;
}

// A scan that finds nothing says the likely fix, where the program can check it itself.
struct HintCase {
  const char* name;
  Bytes rom;
  std::vector<std::string> extra;  // after --rom FILE, or after --rom ODD --rom-odd EVEN
  bool chipsSwapped;               // the ROM given as two chips, the odd one first
  std::string said;                // after "fdpt: NAMES: "
};

// GoogleTest calls this to print a parameter. Without it a failure would show the raw bytes of the
// struct instead of the case's name.
void PrintTo(const HintCase& c, std::ostream* out) { *out << c.name; }

class RomScanHint : public ::testing::TestWithParam<HintCase> {};

// Puts the jump opcode EAh 16 bytes before the end, which is FFFF0h in a ROM that ends at FFFFFh.
// The ROM must hold at least 16 bytes.
Bytes withStartUpJump(Bytes rom) {
  rom[rom.size() - 16] = 0xEA;
  return rom;
}

// An 8 KiB ROM with an XT table at offset 256h, so at base C800 the table lies at C800:0256, the
// address the hint must name.
Bytes adapterRom() {
  Bytes rom = codeLikeBytes(8 * 1024, 21);
  place(rom, 0x256, test::xtAdapterTable());
  return rom;
}

// The message of a scan with the AT layout, to which the hints are appended. A scan with the XT
// layout words it differently, so that case spells out its own text.
const std::string notFound = "no drive type table found (give its address with --table SEG:OFF)";

// Comparing all of standard error also proves that there is just one line and no second hint.
TEST_P(RomScanHint, OneLineWithTheLikelyFix) {
  const HintCase& c = GetParam();
  TemporaryFile whole(test::asString(c.rom));
  TemporaryFile even(test::asString(evenBytes(c.rom)));
  TemporaryFile odd(test::asString(oddBytes(c.rom)));
  std::vector<std::string> arguments{"--rom", whole.path()};
  std::string names = whole.path();
  // The chips are passed in the wrong order on purpose, and the message has to name both files in
  // the order they were given.
  if (c.chipsSwapped) {
    arguments = {"--rom", odd.path(), "--rom-odd", even.path()};
    names = odd.path() + " and " + even.path();
  }
  arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
  // Answers are supplied in all cases, yet standard output must stay empty: the missing table has
  // to be reported before the first question is printed.
  const auto result = fdpt(arguments, "Y\n0\n1\n");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "fdpt: " + names + ": " + c.said + "\n");
}

// The system BIOS case and the last one both use 64 KiB of 90h. The jump at offset FFF0h is what
// marks the first as a system BIOS and brings the advice on tables built in memory; without it no
// hint follows. Swapped chips exchange the two bytes of each pair, so the table can be recognised
// only once they are put back.
INSTANTIATE_TEST_SUITE_P(
    Roms, RomScanHint,
    ::testing::Values(
        HintCase{
            "XtTableForTheDialogue",
            adapterRom(),
            {"--base", "C800"},
            false,
            notFound +
                "; an XT drive table lies at C800:0256: try --layout xt with --list, or --table C800:0256"},
        HintCase{
            "AtTableForTheXtLayout",
            biosRom(64 * 1024, 0xE401),
            {"--list", "--layout", "xt"},
            false,
            "no 4-entry XT drive table found (give its address with --table SEG:OFF); an AT drive type table "
            "lies at F000:E401: try --layout at"},
        HintCase{"ChipsTheWrongWayRound",
                 biosRom(64 * 1024, 0xE401),
                 {"--list"},
                 true,
                 notFound + "; the chips the other way round hold one: swap --rom and --rom-odd"},
        HintCase{"SystemBiosWithoutATable",
                 withStartUpJump(Bytes(64 * 1024, 0x90)),
                 {},
                 false,
                 notFound +
                     "; some BIOSes build their tables in memory at start: use --memory with a dump of a "
                     "running machine"},
        HintCase{"NothingToSuggest", Bytes(64 * 1024, 0x90), {"--list"}, false, notFound}),
    test::nameOfCase);

struct BadRom {
  const char* name;
  std::string bytes;
  std::vector<std::string> extra;  // {odd} stands for a second file holding `oddBytes`
  // Only the beginning of the message after the file name, so a case can stop before wording it
  // does not test.
  std::string reason;
  std::string oddBytes = "";
  // Set when the fault lies in the second file, which the message must then name in place of the
  // first.
  bool namesTheOddFile = false;
};

void PrintTo(const BadRom& c, std::ostream* out) { *out << c.name; }

class BadRomFile : public ::testing::TestWithParam<BadRom> {};

TEST_P(BadRomFile, OneLineNamingTheFileAndStatusOne) {
  const BadRom& c = GetParam();
  TemporaryFile file(c.bytes);
  TemporaryFile odd(c.oddBytes);
  std::vector<std::string> arguments{"--rom", file.path()};
  // The path of the second file is known only once it has been created, so the cases carry {odd}
  // as a marker and it is replaced here.
  for (const std::string& extra : c.extra) arguments.push_back(extra == "{odd}" ? odd.path() : extra);
  // The first pass starts the dialogue and the second adds --list to the same arguments. Both have
  // to refuse the file in the same way.
  for (const bool list : {false, true}) {
    if (list) arguments.push_back("--list");
    const auto result = fdpt(arguments, "Y\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    const std::string named = c.namesTheOddFile ? odd.path() : file.path();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(result.err.rfind("fdpt: " + named + ": " + c.reason, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  }
}

// A ROM of a valid size in which a scan finds nothing, so the cases that use it get past the size
// checks and fail for the reason they are about.
const std::string noTable(64 * 1024, '\x90');

// The sizes lie one byte outside the limits: 511, 16777217 for 16 MiB and, for a chip, 255 and
// 8388609. With --base the lowest segment is 0050, linear 500h, which leaves 1048576 - 1280 =
// 1047296 bytes. The 3000-byte file is no multiple of 512 and still reaches the scan. A table at
// F000:FFF8 would have only 8 of its first 16 bytes inside the ROM.
INSTANTIATE_TEST_SUITE_P(
    Files, BadRomFile,
    ::testing::Values(
        BadRom{"Empty", "", {}, "is empty"},
        BadRom{"TooSmall", std::string(511, 'x'), {}, "is 511 bytes; a ROM image is 512 bytes to 16 MiB"},
        BadRom{"TooLarge", std::string(16 * 1024 * 1024 + 1, 'x'), {}, "is 16777217 bytes"},
        BadRom{"FlashImageWithBase",
               std::string(2 * 1024 * 1024, 'x'),
               {"--base", "C000"},
               "is 2097152 bytes; --base places a ROM of 1047296 bytes at most, from segment 0050"},
        BadRom{"FullMegabyteWithBase",
               std::string(1024 * 1024, 'x'),
               {"--base", "0050"},
               "is 1048576 bytes; --base places a ROM of 1047296 bytes at most, from segment 0050"},
        BadRom{"OddSizeWithoutTable", std::string(3000, 'x'), {}, "no drive type table found"},
        BadRom{"NoTable", noTable, {}, "no drive type table found"},
        BadRom{"TableOutside", noTable, {"--table", "1000:0"}, "--table 1000:0000 lies outside the ROM"},
        BadRom{
            "TablePastTheEnd", noTable, {"--table", "F000:FFF8"}, "--table F000:FFF8 lies outside the ROM"},
        BadRom{"PassesFFFFF", noTable, {"--base", "F001"}, "a ROM of 65536 bytes from segment F001"},
        BadRom{"ChipTooLarge",
               std::string(8 * 1024 * 1024 + 1, 'x'),
               {"--rom-odd", "{odd}"},
               "is 8388609 bytes; each chip of a two-chip ROM",
               std::string(8 * 1024 * 1024 + 1, 'x')},
        BadRom{"ChipTooSmall",
               std::string(255, 'x'),
               {"--rom-odd", "{odd}"},
               "is 255 bytes; each chip of a two-chip ROM is 256 bytes to 8 MiB",
               std::string(255, 'x')},
        BadRom{"EmptyOddChip", std::string(1024, 'x'), {"--rom-odd", "{odd}"}, "is empty", "", true}),
    test::nameOfCase);

}  // namespace
}  // namespace fdpt
