// The report on simulated memory: the choice of layout and vector, the address arithmetic, the
// dump and the blocks in words, compared with transcripts written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bios/machines.h"
#include "report/dialogue.h"
#include "report/drive_report.h"
#include "support/case_name.h"
#include "support/stream_transcript.h"

namespace fdpt {
namespace {

using test::ScriptedKeyboard;
using test::streamTranscript;

// Logs every address the report reads.
class RecordingMemory final : public MemorySource {
 public:
  explicit RecordingMemory(SparseMemory memory) : memory_(std::move(memory)) {}
  std::uint8_t readByte(FarAddress address) override {
    reads.push_back(address);
    return memory_.readByte(address);
  }
  // Kept in reading order: the four bytes of the vector come first, so index 4 is the first byte
  // of the dump.
  std::vector<FarAddress> reads;

 private:
  SparseMemory memory_;
};

// Words are stored low byte first: bytes 0 and 1 give 100 + 2 * 256 = 612 cylinders, bytes 5 and 6
// give 256, bytes 12 and 13 give a landing zone of 611. Byte 2 is 4 heads and byte 14 is 17
// sectors per track. The capacity leaves one cylinder out: 611 * 4 * 17 * 512 = 21,272,576.
const DriveEntryBytes workedExample{100, 2, 4, 100, 2, 0, 1, 11, 5, 10, 100, 20, 99, 2, 17, 0};

// A machine whose vectors 41h and 46h point at `drive0` and `drive1`, each entry there holding
// `entry` and the following bytes FFh.
SparseMemory machineWith(FarAddress drive0, FarAddress drive1, const DriveEntryBytes& entry) {
  SparseMemory memory;
  memory.place(drive0.linear(), std::vector<std::uint8_t>(entry.begin(), entry.end()));
  // Tests may pass one address twice: this then writes the same bytes again, and both vectors lead
  // to one entry.
  memory.place(drive1.linear(), std::vector<std::uint8_t>(entry.begin(), entry.end()));
  memory.setVector(0x41, drive0);
  memory.setVector(0x46, drive1);
  return memory;
}

// Plays the scripted answers through the whole dialogue and returns all the text of the session,
// the echoed answers included.
std::string run(MemorySource& memory, ScriptedKeyboard& keys, int width = 80) {
  return streamTranscript(keys, width, [&](Console& console) { runDialogue(console, memory); });
}

ScriptedKeyboard answers(std::initializer_list<std::string_view> lines) {
  ScriptedKeyboard keys;
  for (auto line : lines) keys.line(line);
  return keys;
}

// Enough Enter presses for every pause of a run.
ScriptedKeyboard withPauses(std::initializer_list<std::string_view> lines, int pauses) {
  ScriptedKeyboard keys = answers(lines);
  // A run pauses once after the dump and once after each block: 1 + 4 = 5 times for the XT layout,
  // 1 + 14 = 15 for the AT one. Lines left over are not read.
  for (int i = 0; i < pauses; ++i) keys.line("");
  return keys;
}

// `lines` are the answers typed before the first pause. `vectorOffset` is four times the vector
// number, so 41h gives 260 and 46h gives 280. `entries` is how many 16-byte entries are dumped.
struct KindCase {
  std::vector<std::string> lines;
  std::uint16_t vectorOffset;
  std::size_t entries;
};

class ReportKindAndVector : public ::testing::TestWithParam<KindCase> {};

TEST_P(ReportKindAndVector, ChoosesLayoutVectorAndEntryCount) {
  const KindCase& c = GetParam();
  RecordingMemory memory(machineWith({0x1000, 0}, {0x2000, 0}, workedExample));
  ScriptedKeyboard keys;
  for (const auto& line : c.lines) keys.line(line);
  for (int i = 0; i < 15; ++i) keys.line("");
  run(memory, keys);
  // The exact count also shows that the blocks are worked out from the dumped bytes and read
  // nothing again: 4 + 16 * 4 = 68 reads for XT, 4 + 16 * 14 = 228 for AT. It must hold before the
  // log is indexed below.
  ASSERT_EQ(memory.reads.size(), 4 + 16 * c.entries);
  for (std::uint16_t i = 0; i < 4; ++i)
    EXPECT_EQ(memory.reads[i], (FarAddress{0, static_cast<std::uint16_t>(c.vectorOffset + i)}));
}

// Only a capital Y on its own, with blanks or quotes around it allowed, selects the AT layout;
// "y", "YES" and an empty answer fall to XT, which asks nothing more. A drive number above zero,
// even 0.5, selects vector 46h; zero, a negative number or an empty answer selects 41h.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReportKindAndVector,
    ::testing::Values(KindCase{{"y"}, 260, 4}, KindCase{{"YES"}, 260, 4}, KindCase{{"N"}, 260, 4},
                      KindCase{{""}, 260, 4}, KindCase{{"Y", "0", "1"}, 260, 14},
                      KindCase{{"  Y  ", "0", "1"}, 260, 14}, KindCase{{"\"Y\"", "0", "1"}, 260, 14},
                      KindCase{{"Y", "1", "1"}, 280, 14}, KindCase{{"Y", "2", "1"}, 280, 14},
                      KindCase{{"Y", "0.5", "1"}, 280, 14}, KindCase{{"Y", "-1", "1"}, 260, 14},
                      KindCase{{"Y", "-0.5", "1"}, 260, 14}, KindCase{{"Y", "", "1"}, 260, 14}),
    [](const auto& testCase) { return test::caseNameOfAll(testCase.param.lines); });

// `pointer` goes into both vectors, so the answer about the drive cannot change the expected
// address.
struct AddressCase {
  FarAddress pointer;
  std::vector<std::string> lines;
  FarAddress firstDumped;
};

class TableAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(TableAddress, DumpStartsAtTheNormalisedEntryOne) {
  const AddressCase& c = GetParam();
  RecordingMemory memory(machineWith(c.pointer, c.pointer, workedExample));
  ScriptedKeyboard keys;
  for (const auto& line : c.lines) keys.line(line);
  for (int i = 0; i < 15; ++i) keys.line("");
  run(memory, keys);
  ASSERT_GT(memory.reads.size(), 4u);
  EXPECT_EQ(memory.reads[4], c.firstDumped);
  // Row 0 reads 16 ascending offsets, row 1 goes on 16 further.
  EXPECT_EQ(memory.reads[4 + 15].offset, c.firstDumped.offset + 15);
  // The second row continues by offset in the same segment; a normalised offset is at most 15, so
  // nothing wraps here.
  EXPECT_EQ(memory.reads[4 + 16].offset, c.firstDumped.offset + 16);
}

// In the AT layout the pointer is that of the current drive's type, so entry one lies 16 * (type -
// 1) bytes below it. F000:E411 is FE411h; type 2 takes off 16, giving FE401h, or FE40:1 once
// normalised. An empty answer counts as type 0 and moves 16 bytes up, to FE41:1; type -1 moves 32
// up. The XT layout takes the pointer as the table's start.
INSTANTIATE_TEST_SUITE_P(Pointers, TableAddress,
                         ::testing::Values(AddressCase{{0x1234, 0}, {"N"}, {0x1234, 0}},
                                           AddressCase{{0x1234, 15}, {"N"}, {0x1234, 15}},
                                           AddressCase{{0x1234, 0x10}, {"N"}, {0x1235, 0}},
                                           AddressCase{{0xF000, 0xE401}, {"N"}, {0xFE40, 1}},
                                           AddressCase{{0xF000, 0xE401}, {"Y", "0", "1"}, {0xFE40, 1}},
                                           AddressCase{{0xF000, 0xE411}, {"Y", "0", "2"}, {0xFE40, 1}},
                                           AddressCase{{0xF000, 0xE401}, {"Y", "0", ""}, {0xFE41, 1}},
                                           AddressCase{{0xF000, 0xE401}, {"Y", "0", "-1"}, {0xFE42, 1}}),
                         [](const auto& testCase) {
                           // Several cases share the same answers, so the pointer goes in front to
                           // keep the test names unique. The prefix is ten characters and its
                           // terminator, which fits the buffer.
                           char pointer[16];
                           std::snprintf(pointer, sizeof pointer, "%04X_%04X_",
                                         unsigned{testCase.param.pointer.segment},
                                         unsigned{testCase.param.pointer.offset});
                           return pointer + test::caseNameOfAll(testCase.param.lines);
                         });

TEST(ReportFlow, XtRunOfTheWorkedExample) {
  SparseMemory memory;
  // The worked example, then three entries of zeros.
  std::vector<std::uint8_t> table(4 * driveEntrySize, 0);
  std::copy(workedExample.begin(), workedExample.end(), table.begin());
  // C800:100 is C8000h + 100h = C8100h. The transcript shows the pointer as the vector holds it,
  // not normalised.
  memory.place(0xC8100, table);
  memory.setVector(0x41, {0xC800, 0x100});
  ScriptedKeyboard keys = withPauses({"N"}, 5);
  const std::string block0 =
      "         DRIVE TYPE  0  FORMATS TO  21,272,576 BYTES\n"
      " 612  CYLINDERS  4  HEADS \n"
      "REDUCED WRITE CURRENT AT  612 \n"
      "WRITE PRECOMPENSATION IS AT CYL  256 \n"
      "ECC= 11  (B) CONTROL BYTE= 5  (5)\n"
      "STANDARD TIME OUT= 10  (A)\n"
      "TIME OUT FOR FORMAT= 100  (64)\n"
      "TIME OUT FOR CHECK DRIVE= 20  (14)\n"
      "PRESS ENTER TO CONTINUE? \n"
      "\n";
  // The N in the first line stands for the drive number, filled in below for each of the three
  // zero entries.
  std::string zeroBlock =
      "         DRIVE TYPE  N  FORMATS TO           0 BYTES\n"
      " 0  CYLINDERS  0  HEADS \n"
      "REDUCED WRITE CURRENT AT  0 \n"
      "WRITE PRECOMPENSATION IS AT CYL  0 \n"
      "ECC= 0  (0) CONTROL BYTE= 0  (0)\n"
      "STANDARD TIME OUT= 0  (0)\n"
      "TIME OUT FOR FORMAT= 0  (0)\n"
      "TIME OUT FOR CHECK DRIVE= 0  (0)\n"
      "PRESS ENTER TO CONTINUE? \n"
      "\n";
  std::string expected =
      "IF YOU WANT HARDCOPY PRESS CTL PRTSC\n"
      "IS THIS AN IBM AT (Y/N)? N\n"
      "THE DRIVE DESCRIPTOR TABLE IS AT C800:100\n"
      "64 2 4 64 2 0 1 B 5 A 64 14 63 2 11 0 \n"
      "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \n"
      "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \n"
      "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \n"
      "PRESS ENTER TO CONTINUE? \n" +
      block0;
  for (char n : {'1', '2', '3'}) {
    std::string block = zeroBlock;
    // "DRIVE TYPE" has no N, so the first one found is the placeholder; those in later words stay.
    // Each round starts from a fresh copy because the placeholder is overwritten.
    block[block.find('N')] = n;
    expected += block;
  }
  expected += "\n\n";
  EXPECT_EQ(run(memory, keys), expected);
}

TEST(ReportFlow, AtBlockOfTheWorkedExample) {
  // Above conventional memory, so that FFh bytes follow the entry.
  SparseMemory memory = machineWith({0xF000, 0x100}, {0xF000, 0x100}, workedExample);
  ScriptedKeyboard keys = withPauses({"Y", "0", "1"}, 15);
  const std::string text = run(memory, keys);
  const std::string block =
      "PRESS ENTER TO CONTINUE? \n"
      "    DRIVE TYPE  1  FORMATS TO    21,272,576 BYTES\n"
      " 612  CYLINDERS  4  HEADS \n"
      "LANDING ZONE AT  611  SECTORS PER TRACK IS  17 \n"
      "WRITE PRECOMPENSATION IS AT CYL  256 \n"
      "ECC= 11  (B) CONTROL BYTE= 5  (5)\n"
      "STANDARD TIME OUT= 10  (A)\n"
      "TIME OUT FOR FORMAT= 100  (64)\n"
      "TIME OUT FOR CHECK DRIVE= 20  (14)\n"
      "PRESS ENTER TO CONTINUE? \n"
      "\n"
      "    DRIVE TYPE  2  FORMATS TO ";
  // The dump follows directly on the echoed type, and its second row shows that the memory past
  // the single placed entry reads as FFh.
  EXPECT_NE(text.find("ENTER # OF CURRENT DRIVE TYPE? 1\n64 2 4 64 2 0 1 B 5 A 64 14 63 2 11 0 \n"
                      "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF \n"),
            std::string::npos)
      << text;
  // The leading prompt is the pause after the dump, so this also pins that the first block comes
  // straight after it.
  EXPECT_NE(text.find(block), std::string::npos) << text;
  // Entry 2 onwards are FF bytes: -1 cylinders, 255 heads and sectors.
  EXPECT_NE(text.find("    DRIVE TYPE  2  FORMATS TO   -66,585,600 BYTES\n"
                      "-1  CYLINDERS  255  HEADS \n"
                      "LANDING ZONE AT -1  SECTORS PER TRACK IS  255 \n"
                      "WRITE PRECOMPENSATION IS AT CYL -1 \n"
                      "ECC= 255  (FF) CONTROL BYTE= 255  (FF)\n"),
            std::string::npos)
      << text;
  // Types 1 to 14 are reported and no fifteenth.
  EXPECT_NE(text.find("    DRIVE TYPE  14  FORMATS TO "), std::string::npos);
  EXPECT_EQ(text.find("DRIVE TYPE  15"), std::string::npos);
  // Ending in blank lines rather than in *Break* shows that the fifteen Enters were enough.
  EXPECT_EQ(text.substr(text.size() - 3), "\n\n\n");
}

// Entry one would lie 199,999 * 16 = 3,199,984 bytes below F000:E411, which itself is only
// 1,041,425 bytes above address zero. Comparing the whole text proves that neither a dump row nor
// a pause came before the error.
TEST(ReportFlow, DriveTypeFarOutsideTheTableReportsOverflowBeforeAnyDump) {
  SparseMemory memory = builtInAtMachine();
  ScriptedKeyboard keys = withPauses({"Y", "0", "200000"}, 15);
  EXPECT_EQ(run(memory, keys),
            "IF YOU WANT HARDCOPY PRESS CTL PRTSC\n"
            "IS THIS AN IBM AT (Y/N)? Y\n"
            "DRIVE 0 OR 1? 0\n"
            "THE DRIVE DESCRIPTOR TABLE IS AT F000:E411\n"
            "ENTER # OF CURRENT DRIVE TYPE? 200000\n"
            "\n"
            "Overflow at address 1A2F:0266\n"
            "\n");
}

TEST(ReportFlow, FortyColumnsMoveTheOffsetOfTheLocationLineToItsOwnRow) {
  SparseMemory memory = machineWith({0xF000, 0xE401}, {0xF000, 0xE401}, workedExample);
  ScriptedKeyboard keys = withPauses({"N"}, 5);
  const std::string text = run(memory, keys, 40);
  // The text up to the colon takes 38 columns and the four-digit offset would need 42, so the
  // offset moves down whole. The formatted capacity below is instead cut wherever column 40 falls.
  EXPECT_NE(text.find("THE DRIVE DESCRIPTOR TABLE IS AT F000:\nE401\n"), std::string::npos) << text;
  // The first line of a block wraps inside the capacity field, after its fortieth character.
  EXPECT_NE(text.find("         DRIVE TYPE  0  FORMATS TO  21,2\n72,576 BYTES\n"), std::string::npos) << text;
}

TEST(ReportFlow, InputEndingEarlyEndsWithBreak) {
  SparseMemory memory = builtInXtMachine();
  ScriptedKeyboard keys = answers({"N"});
  const std::string text = run(memory, keys);
  // With no line left for the first pause, the prompt is still written before the break. The
  // compared tail is 35 characters long, line ends included.
  EXPECT_EQ(text.substr(text.size() - 35), "\nPRESS ENTER TO CONTINUE? \n*Break*\n");
}

struct CapacityCase {
  EntryLayout layout;
  DriveEntryBytes entry;
  std::int64_t capacity;
};

// The capacity is (cylinders - 1) * heads * sectors * 512. The AT layout takes the sectors from
// byte 14; the XT layout uses 17 whatever the entry holds, which is why an XT case with zero
// sectors still has a capacity.
class Capacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(Capacity, FollowsTheLayoutsProducts) {
  DumpedEntries table;
  for (std::size_t i = 0; i < 16; ++i) table.cells[0][i] = GetParam().entry[i];
  EXPECT_EQ(capacityOf(GetParam().layout, descriptorOfRow(table, 0)), singleFromInteger(GetParam().capacity));
}

// The cylinder word FFFFh reads as -1, so the cylinder factor is -2: for XT, -2 * 255 * 17 * 512 =
// -4,439,040.
DriveEntryBytes allFF() {
  DriveEntryBytes entry;
  entry.fill(0xFF);
  return entry;
}

// Traced for 32767 cylinders in the AT layout: 32766 * 255 = 8,355,330 is exact, times 255 is
// 2,130,609,150, which 24 bits round to 2,130,609,152, and times 512 is 1,090,871,885,824. A
// single cylinder gives 0, as the factor is then zero.
INSTANTIATE_TEST_SUITE_P(
    Entries, Capacity,
    ::testing::Values(CapacityCase{EntryLayout::xt, workedExample, 21272576},
                      CapacityCase{EntryLayout::at, workedExample, 21272576},
                      CapacityCase{EntryLayout::xt, DriveEntryBytes{}, 0},
                      CapacityCase{EntryLayout::at, DriveEntryBytes{}, 0},
                      CapacityCase{EntryLayout::xt, allFF(), -4439040},
                      CapacityCase{EntryLayout::at, allFF(), -66585600},
                      CapacityCase{EntryLayout::xt, atDriveEntry(306, 4, 0, 0, 0), 10618880},
                      CapacityCase{EntryLayout::at, atDriveEntry(1, 16, 0, 0, 63), 0},
                      // Rounded at every product: 255 heads and 32767 cylinders.
                      CapacityCase{EntryLayout::xt, atDriveEntry(32767, 255, 0, 0, 0), 72724791296},
                      CapacityCase{EntryLayout::at, atDriveEntry(32767, 255, 0, 0, 255), 1090871885824},
                      // The most negative: cylinders 8000h read as -32768.
                      CapacityCase{EntryLayout::xt, atDriveEntry(0x8000, 255, 0, 0, 0), -72731451392},
                      CapacityCase{EntryLayout::at, atDriveEntry(0x8000, 255, 0, 0, 255), -1090971762688}),
    [](const auto& testCase) {
      const DriveEntryBytes& e = testCase.param.entry;
      return std::string(testCase.param.layout == EntryLayout::at ? "At" : "Xt") + "Cylinders" +
             std::to_string(e[0] | e[1] << 8) + "Heads" + std::to_string(e[2]) + "Sectors" +
             std::to_string(e[14]);
    });

TEST(ReportFlow, WidestCapacityIsWrittenInTheExponentFormOfTheField) {
  SparseMemory memory = machineWith({0xF000, 0x100}, {0xF000, 0x100}, atDriveEntry(0x8000, 255, 0, 0, 255));
  // Two Enters reach just past the first block, the only one looked at here.
  ScriptedKeyboard keys = withPauses({"Y", "0", "1"}, 2);
  const std::string text = run(memory, keys);
  // The percent sign marks a number too wide for its field. The digits read as -109,097,176,000 *
  // 10, the stored -1,090,971,762,688 cut to nine significant digits.
  EXPECT_NE(text.find("    DRIVE TYPE  1  FORMATS TO %-109097176000E+01 BYTES\n"
                      "-32768  CYLINDERS  255  HEADS \n"),
            std::string::npos)
      << text;
}

TEST(DriveDescriptor, WordsAreSignedAndBytesAreNot) {
  DumpedEntries table;
  // Bytes 0 and 1 form 8000h, the lowest signed word; bytes 3 and 4 form 7FFFh, the highest; bytes
  // 5 and 6 form FFFFh, or -1. The single bytes FFh and FEh must stay 255 and 254. Row 2 is filled
  // so that a reader ignoring the row number would fail.
  const DriveEntryBytes entry{0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFE,
                              0,    0,    0,    0,    0x01, 0x00, 0x3F, 0};
  for (std::size_t i = 0; i < 16; ++i) table.cells[2][i] = entry[i];
  const DriveDescriptor drive = descriptorOfRow(table, 2);
  EXPECT_EQ(drive.cylinders, fromInt16(-32768));
  EXPECT_EQ(drive.heads, fromInt16(255));
  EXPECT_EQ(drive.reducedWriteCurrentCylinder, fromInt16(32767));
  EXPECT_EQ(drive.writePrecompensationCylinder, fromInt16(-1));
  EXPECT_EQ(drive.ecc, fromInt16(254));
  EXPECT_EQ(drive.landingZone, fromInt16(1));
  EXPECT_EQ(drive.sectorsPerTrack, fromInt16(63));
}

}  // namespace
}  // namespace fdpt
