// Which BIOS a ROM or memory holds: its date and model byte at the top of the first megabyte,
// taken only where they read as a BIOS keeps them, and the line naming it, from the runtime a
// packed image unpacks before its raw bytes.
#include "bios/bios_identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/machines.h"
#include "bios/rom.h"
#include "bios/rom_scan.h"
#include "support/bios_images.h"
#include "support/process.h"

namespace fdpt {
namespace {

using test::Bytes;

// The text overwrites bytes in place and never grows the vector, so it must already reach `at`
// plus the text's length. A std::string carries its own length, so the text may hold zero bytes,
// which callers below use to end a line on both sides.
void putText(Bytes& bytes, std::size_t at, const std::string& text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The F000 segment of a BIOS: code, a line naming it, and its top 16 bytes as given.
Bytes runtimeSegment(std::uint8_t jump, const std::string& date, std::uint8_t model) {
  // The buffer stands for F0000h..FFFFFh once placed there, so offset FFF0h is linear FFFF0h,
  // where an x86 processor starts after a reset.
  Bytes segment = test::codeLikeBytes(0x10000, 5);
  // EAh is the opcode of a far jump, what a BIOS usually keeps at the reset address; the rows that
  // pass 90h have none.
  segment[0xFFF0] = jump;
  // Eight characters such as 06/10/92 fill FFF5h..FFFCh. FFFDh keeps its filler byte, and the
  // model follows at FFFEh.
  putText(segment, 0xFFF5, date);
  segment[0xFFFE] = model;
  return segment;
}

// Date and model are judged apart: a date has to read as month/day/year, while the model is taken
// when either the jump or a readable date vouches for it. So 13/10/92 behind a jump gives no date
// but still model FCh.
TEST(BiosIdentity, DateAndModelOnlyWhereABiosKeepsThem) {
  struct Case {
    const char* what;
    std::uint8_t jump;
    std::string date;
    std::uint8_t model;
    // An empty optional means the bytes are there but must not be reported.
    std::optional<std::string> expectedDate;
    std::optional<std::uint8_t> expectedModel;
  };
  for (const Case& c : std::vector<Case>{
           {"a BIOS", 0xEA, "06/10/92", 0xFC, "06/10/92", 0xFC},
           {"a date without the jump", 0x90, "04/24/81", 0xFF, "04/24/81", 0xFF},
           {"the jump without a date", 0xEA, "\xff\xff\xff\xff\xff\xff\xff\xff", 0xFE, std::nullopt, 0xFE},
           {"neither: any ROM's bytes", 0x90, "12345678", 0x12, std::nullopt, std::nullopt},
           {"no month 13", 0xEA, "13/10/92", 0xFC, std::nullopt, 0xFC},
           {"no day 0", 0xEA, "06/00/92", 0xFC, std::nullopt, 0xFC},
           {"digits where the slashes go", 0xEA, "06-10-92", 0xFC, std::nullopt, 0xFC},
       }) {
    const BiosIdentity identity = identifyBios(runtimeSegment(c.jump, c.date, c.model), 0xF0000);
    EXPECT_EQ(identity.date, c.expectedDate) << c.what;
    EXPECT_EQ(identity.model, c.expectedModel) << c.what;
  }
  // Bytes that end before FFFFFh hold neither.
  const Bytes segment = runtimeSegment(0xEA, "06/10/92", 0xFC);
  // The cut keeps the jump and only the first four characters of the date, 06/1 at FFF5h..FFF8h;
  // the model byte at FFFEh is gone. Neither may be made up or read past the end of the span.
  const BiosIdentity cut = identifyBios(std::span(segment).first(0xFFF9), 0xF0000);
  EXPECT_EQ(cut.date, std::nullopt);
  EXPECT_EQ(cut.model, std::nullopt);
  // Nor does an option ROM that lies below F0000h.
  EXPECT_EQ(identifyBios(segment, 0xC8000).model, std::nullopt);
}

TEST(BiosIdentity, ModelNames) {
  // Two bytes share the name XT, and 12h, which has none, gives an empty optional. The message
  // widens the byte to int so that a failure prints a number and not a character.
  for (const auto& [model, name] :
       std::vector<std::pair<std::uint8_t, std::optional<std::string_view>>>{{0xFC, "AT"},
                                                                             {0xFE, "XT"},
                                                                             {0xFB, "XT"},
                                                                             {0xFF, "PC"},
                                                                             {0xFD, "PCjr"},
                                                                             {0xFA, "PS/2 Model 30"},
                                                                             {0xF8, "PS/2 Model 80"},
                                                                             {0xF9, "Convertible"},
                                                                             {0x12, std::nullopt}})
    EXPECT_EQ(modelName(model), name) << int{model};
}

TEST(BiosIdentity, TheNameLineIsTheFirstPrintableLineNamingABios) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<std::string> name;
  };
  // The prefix is 16 characters, so 65 more make 81, one over the limit. Its first 80 characters
  // serve below as the longest run still taken.
  const std::string tooLong = "A ROM BIOS line " + std::string(65, 'x');  // 81 characters
  // Literals holding zero bytes are given with their length, as a plain conversion would stop at
  // the first zero. Some are split after \x01 because the E of Example is a hex digit and would be
  // read as part of the escape.
  for (const Case& c : std::vector<Case>{
           {"between other bytes, the blanks around it dropped",
            std::string("\x90\x00  Example 80386 ROM BIOS Version 1.10 \r\n\x00", 44),
            "Example 80386 ROM BIOS Version 1.10"},
           {"a marker without blanks is passed over",
            std::string("XBIOSC0800\0(C) 1990 Example BIOS Inc.\0", 39), "(C) 1990 Example BIOS Inc."},
           {"a run longer than 80 is no line", "\x01" + tooLong + "\x01Second BIOS line\x01",
            "Second BIOS line"},
           {"the first of two", "\x01One BIOS\x01Two BIOS\x01", "One BIOS"},
           {"the management tables' name is not the BIOS's",
            std::string("\0Insufficient space to add SMBIOS type 0 table\0Example BIOS (version %s)\0", 73),
            "Example BIOS (version %s)"},
           {"a line may name both", "\x01SMBIOS tables of Example BIOS 2.1\x01",
            "SMBIOS tables of Example BIOS 2.1"},
           {"80 characters are a line", "\x01" + tooLong.substr(0, 80) + "\x01", tooLong.substr(0, 80)},
           {"the word in capitals only", "\x01 setup of the bios \x01", std::nullopt},
           {"a line of the word alone", "\x01  BIOS  \x01", std::nullopt},
           {"at the very start of the bytes", "BIOS of Example\x01", "BIOS of Example"},
           {"at the very end of the bytes",
            "\x01"
            "Example BIOS",
            "Example BIOS"},
           {"the word cut by the end",
            "\x01"
            "Example BIO",
            std::nullopt},
           {"empty bytes", "", std::nullopt},
           {"a line break ends the line before", "Example ROM\r\nBIOS 1.0\r\n", "BIOS 1.0"},
           {"a line break ends the line after", "\x01 Example BIOS\r\nVersion 1.0", "Example BIOS"},
           {"a letter of the word before it", "\x01(BBIOS 2)\x01", "(BBIOS 2)"},
           {"the management tables' name alone", "\x01 SMBIOS table \x01SMBIOS 2.1\x01", std::nullopt},
           {"the word past the 80th character of a run", "\x01" + std::string(90, 'x') + " BIOS 1.0\x01",
            std::nullopt},
           {"many words in runs that are no line, then the line",
            std::string(200, 'B') + "BIOSBIOS" + std::string(100, 'S') + "\x01" +
                std::string("SMBIOS\x01", 7) + "BIOS\x01Then a BIOS line\x01",
            "Then a BIOS line"},
       }) {
    // Copying by iterators keeps the embedded zero bytes, which separate the lines.
    const Bytes bytes(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(biosNameLine(bytes), c.name) << c.what;
  }
}

// A packed image's raw top is its boot block, whose own lines are not the BIOS's name: the line
// comes from the runtime it unpacks, at E0000h..FFFFFh, from its F000 half.
TEST(BiosIdentity, APackedImageIsNamedFromItsRuntime) {
  Bytes runtime = test::packableRuntime(3);
  test::place(runtime, 0x16A01, test::atTypeTable(46));
  // Offset 0200h of the runtime is E0200h. This line would qualify by itself and comes first in
  // address order, so it shows that the upper half is preferred.
  putText(runtime, 0x0200, std::string("\0Lower Half BIOS Line 1\0", 24));
  // Offset 10200h is F0200h, inside the F000 half, so this is the name expected.
  putText(runtime, 0x10200, std::string("\0Example Packed BIOS Version 2.0\0", 33));
  Bytes image = test::lhaMemberImage(runtime);
  // This line also qualifies, and is what the last check gets when it passes no modules.
  putText(image, 0x3FE00, std::string("\0Boot Block BIOS 1.0\0", 21));
  image[0x3FFF0] = 0xEA;
  putText(image, 0x3FFF5, "07/04/97");
  image[0x3FFFE] = 0xFC;
  test::TemporaryFile file(test::asString(image));
  // The scan supplies the unpacked modules for the name, while the date and model expected are
  // those written into the raw image above.
  const BiosIdentity identity = scanRom(loadRom({file.path(), "", std::nullopt}), EntryLayout::at).bios;
  EXPECT_EQ(identity.name, "Example Packed BIOS Version 2.0");
  EXPECT_EQ(identity.date, "07/04/97");
  EXPECT_EQ(identity.model, 0xFC);
  // Without its modules, the raw bytes name it.
  EXPECT_EQ(identifyRom(loadRom({file.path(), "", std::nullopt}), {}).name, "Boot Block BIOS 1.0");
}

TEST(BiosIdentity, AMemoryIsReadInItsF000Segment) {
  SparseMemory memory(false);
  Bytes segment = runtimeSegment(0xEA, "01/10/84", 0xFC);
  // Linear F0100h once placed; the zeros keep neighbouring filler bytes from joining the line.
  putText(segment, 0x100, std::string("\0Example AT BIOS\0", 17));
  memory.place(0xF0000, segment);
  const BiosIdentity identity = identifyMemory(memory);
  EXPECT_EQ(identity.date, "01/10/84");
  EXPECT_EQ(identity.model, 0xFC);
  EXPECT_EQ(identity.name, "Example AT BIOS");
}

}  // namespace
}  // namespace fdpt
