/*
 * Checks how terminal input bytes become keys. The tables of Case feed one parameterised test,
 * which compares the keys decodeKeys gives for a byte string with the expected list; the suites
 * split the tables by kind of input. The last tests mostly drive a KeyDecoder by hand: feed()
 * returns the keys a byte completes, pending() tells that bytes are held back, and flushPending()
 * stands for the timeout that settles them.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/scripted_keyboard.h"

namespace fdpt {

// gtest picks this up to show a key in a failure message: F1 appears as {00,3B} instead of a byte
// dump.
static void PrintTo(const Key& key, std::ostream* os) {
  char text[16];
  std::snprintf(text, sizeof text, "{%02X,%02X}", key.character, key.scan);
  *os << text;
}

namespace {

using namespace fdpt::test;

constexpr Key unknown = keys::unknown;
// Scan codes run on from 3B hex for F1, so f(10) is 3B + 9 = 44. F11 and F12 do not follow on and
// are spelled out in their table.
constexpr Key f(int n) { return Key{0, static_cast<std::uint8_t>(0x3B + n - 1)}; }
Key plain(char c) { return keys::character(static_cast<std::uint8_t>(c)); }

struct Case {
  const char* name;
  // A std::string, since one case holds a zero byte.
  std::string bytes;
  std::vector<Key> keys;
};

// gtest would otherwise print the struct's raw bytes, string and vector internals included.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<Case> {};

// decodeKeys feeds the bytes one at a time, as they may arrive from a slow line, and lets the
// wait expire only after the last one.
TEST_P(DecodeTest, GivesTheKeys) {
  const Case& c = GetParam();
  EXPECT_EQ(decodeKeys(c.bytes), c.keys);
}

// gtest builds the test's name from this, so each name in a table has to be unique and made of
// plain letters and digits.
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Terminals differ in what they send for one key: Home comes as ESC [ H, ESC [ 1 ~, ESC [ 7 ~ or
// ESC O H, and all of these must give the same key.
const Case editingKeys[] = {
    {"Left", "\x1b[D", {keys::left}},
    {"Right", "\x1b[C", {keys::right}},
    {"Up", "\x1b[A", {keys::up}},
    {"Down", "\x1b[B", {keys::down}},
    {"HomeCsiH", "\x1b[H", {keys::home}},
    {"EndCsiF", "\x1b[F", {keys::end}},
    {"HomeTilde1", "\x1b[1~", {keys::home}},
    {"EndTilde4", "\x1b[4~", {keys::end}},
    {"HomeRxvt7", "\x1b[7~", {keys::home}},
    {"EndRxvt8", "\x1b[8~", {keys::end}},
    {"Ins", "\x1b[2~", {keys::ins}},
    {"Del", "\x1b[3~", {keys::del}},
    {"PgUp", "\x1b[5~", {keys::pgUp}},
    {"PgDn", "\x1b[6~", {keys::pgDn}},
    {"Ss3Left", "\x1bOD", {keys::left}},
    {"Ss3Right", "\x1bOC", {keys::right}},
    {"Ss3Home", "\x1bOH", {keys::home}},
    {"Ss3End", "\x1bOF", {keys::end}},
    {"Ss3Up", "\x1bOA", {keys::up}},
};
INSTANTIATE_TEST_SUITE_P(Editing, DecodeTest, ::testing::ValuesIn(editingKeys), caseName);

// The parameter after the semicolon is 1 plus a sum of shift 1, alt 2, ctrl 4 and meta 8. So 5 is
// ctrl, and 6 is ctrl with shift, where ctrl wins; 2 is shift alone, which is dropped in these
// cases; 3 and 9 are refused.
const Case modifiedKeys[] = {
    {"CtrlLeft", "\x1b[1;5D", {keys::ctrlLeft}},
    {"CtrlRight", "\x1b[1;5C", {keys::ctrlRight}},
    {"CtrlHome", "\x1b[1;5H", {keys::ctrlHome}},
    {"CtrlEnd", "\x1b[1;5F", {keys::ctrlEnd}},
    {"CtrlEndTilde", "\x1b[4;5~", {keys::ctrlEnd}},
    {"CtrlHomeTilde", "\x1b[1;5~", {keys::ctrlHome}},
    {"CtrlPgDn", "\x1b[6;5~", {keys::ctrlPgDn}},
    {"CtrlShiftLeftIsCtrlLeft", "\x1b[1;6D", {keys::ctrlLeft}},
    {"ShiftLeftIsLeft", "\x1b[1;2D", {keys::left}},
    {"ShiftDelIsDel", "\x1b[3;2~", {keys::del}},
    {"AltLeftUnknown", "\x1b[1;3D", {unknown}},
    {"MetaEndUnknown", "\x1b[1;9F", {unknown}},
    {"CtrlUpIsNotUp", "\x1b[1;5A", {keys::extended(scan::ctrlUp)}},
    {"CtrlPgUp", "\x1b[5;5~", {keys::ctrlPgUp}},
    {"Ss3CtrlLeftOldXterm", "\x1bO5D", {keys::ctrlLeft}},
    {"Ss3CtrlRightWithOne", "\x1bO1;5C", {keys::ctrlRight}},
    {"RxvtCtrlHome", "\x1b[7^", {keys::ctrlHome}},
    {"RxvtCtrlEnd", "\x1b[8^", {keys::ctrlEnd}},
    {"RxvtCtrlPgDn", "\x1b[6^", {keys::ctrlPgDn}},
    {"RxvtCtrlLeft", "\x1bOd", {keys::ctrlLeft}},
    {"RxvtShiftRight", "\x1b[c", {keys::right}},
};
INSTANTIATE_TEST_SUITE_P(Modified, DecodeTest, ::testing::ValuesIn(modifiedKeys), caseName);

// Function keys have separate scan codes for shift, ctrl and alt, such as 54 hex for Shift+F1, so
// here a modifier is neither dropped nor refused.
const Case functionKeys[] = {
    {"F1Ss3", "\x1bOP", {f(1)}},
    {"F4Ss3", "\x1bOS", {f(4)}},
    {"F1Csi", "\x1b[11~", {f(1)}},
    {"F5", "\x1b[15~", {f(5)}},
    {"F6", "\x1b[17~", {f(6)}},
    {"F10", "\x1b[21~", {f(10)}},
    {"F11", "\x1b[23~", {Key{0, 0x85}}},
    {"F12", "\x1b[24~", {Key{0, 0x86}}},
    {"ShiftF1", "\x1b[1;2P", {Key{0, 0x54}}},
    {"CtrlF3", "\x1b[1;5R", {Key{0, 0x60}}},
    {"AltF10", "\x1b[21;3~", {Key{0, 0x71}}},
    {"LinuxConsoleF1", "\x1b[[A", {f(1)}},
    {"LinuxConsoleF5", "\x1b[[E", {f(5)}},
    {"ShiftTab", "\x1b[Z", {keys::shiftTab}},
};
INSTANTIATE_TEST_SUITE_P(Function, DecodeTest, ::testing::ValuesIn(functionKeys), caseName);

// Whatever is not a key of ours is swallowed whole and refused once, and what follows it is
// read as usual.
const Case unknownSequences[] = {
    {"UnknownTilde", "\x1b[99~x", {unknown, plain('x')}},
    {"PrivateMarker", "\x1b[?1;2cx", {unknown, plain('x')}},
    {"ThreeParameters", "\x1b[1;5;7Dx", {unknown, plain('x')}},
    {"IntermediateByte", "\x1b[2 qx", {unknown, plain('x')}},
    {"BarePParameterless", "\x1b[Px", {unknown, plain('x')}},
    {"KeypadFiveCsiE", "\x1b[Ex", {unknown, plain('x')}},
    {"OverlongParameters", "\x1b[11111111111111111111111111111111~x", {unknown, plain('x')}},
    {"HugeNumber", "\x1b[99999999999~x", {unknown, plain('x')}},
    {"AltLetter", "\x1bxy", {unknown, plain('y')}},
    {"AltEnter", "\x1b\r", {unknown}},
    {"EscInsideSequence", "\x1b[1;\x1b[D", {unknown, keys::left}},
    {"ControlInsideSequence", "\x1b[1\r", {unknown, keys::enter}},
    {"BrokenLinuxFunction", "\x1b[[\x1b[C", {unknown, keys::right}},
    {"AltUtf8", "\x1b\xc3\xa9x", {unknown, plain('x')}},
    {"PartialSequenceAtTimeout", "\x1b[1;5", {unknown}},
    {"EscBracketAtTimeout", "\x1b[", {unknown}},
    {"EscOAtTimeout", "\x1bO", {unknown}},
};
// A new Esc or a control byte ends a broken sequence and is itself read: after ESC [ 1 ; the bytes
// ESC [ D still give Left. Otherwise a sequence is swallowed up to its final byte, and the plain
// character behind it shows where reading resumed.
INSTANTIATE_TEST_SUITE_P(Unknown, DecodeTest, ::testing::ValuesIn(unknownSequences), caseName);

// Ctrl+C is the break key wherever it comes: after an Esc typed just before it (within the
// wait for a sequence), it is still Esc and then the break, never an Alt key refused.
const Case breakKeys[] = {
    {"AfterEsc", "\x1b\x03", {keys::esc, keys::ctrlC}},
    {"AfterTwoEscs", "\x1b\x1b\x03", {keys::esc, keys::esc, keys::ctrlC}},
    {"InsideASequence", "\x1b[1;\x03", {unknown, keys::ctrlC}},
    {"InsideUtf8", "\xc3\x03", {unknown, keys::ctrlC}},
};
INSTANTIATE_TEST_SUITE_P(Break, DecodeTest, ::testing::ValuesIn(breakKeys), caseName);

// Enter is the carriage return; the line feed stays Ctrl+J. The zero byte needs the count
// constructor, as a literal "\0" would give an empty string.
const Case plainBytes[] = {
    {"Letters", "aZ9 ", {plain('a'), plain('Z'), plain('9'), plain(' ')}},
    {"EraseIsBackspace", "\x7f", {keys::backspace}},
    {"CtrlHIsBackspace", "\x08", {keys::backspace}},
    {"CarriageReturnIsEnter", "\r", {keys::enter}},
    {"LineFeedIsCtrlJ", "\n", {keys::ctrlJ}},
    {"CtrlC", "\x03", {keys::ctrlC}},
    {"Tab", "\t", {keys::tab}},
    {"CtrlA", "\x01", {plain('\x01')}},
    {"CtrlZ", "\x1a", {plain('\x1a')}},
    {"CtrlSpaceIsExtended", std::string(1, '\0'), {keys::ctrlSpace}},
    {"LoneEscAtTimeout", "\x1b", {keys::esc}},
    {"EscEscThenSequence", "\x1b\x1b[D", {keys::esc, keys::left}},
    {"EscTwiceAtTimeout", "\x1b\x1b", {keys::esc, keys::esc}},
    {"KeypadApplicationEnter", "\x1bOM", {keys::enter}},
    {"KeypadApplicationDigit", "\x1bOq", {plain('1')}},
};
INSTANTIATE_TEST_SUITE_P(Plain, DecodeTest, ::testing::ValuesIn(plainBytes), caseName);

// Typed characters in UTF-8: those code page 437 holds become their codes, others are refused.
const Case utf8Characters[] = {
    {"EAcute", "\xc3\xa9", {plain('\x82')}},
    {"PoundSign", "\xc2\xa3", {plain('\x9c')}},
    {"BoxDrawing", "\xe2\x95\x94", {plain('\xc9')}},
    {"SmileyIsCodeOne", "\xe2\x98\xba", {plain('\x01')}},
    {"NoBreakSpace", "\xc2\xa0", {plain('\xff')}},
    {"EuroNotInCodePage", "\xe2\x82\xac", {unknown}},
    {"EmojiNotInCodePage", "\xf0\x9f\x98\x80x", {unknown, plain('x')}},
    {"C1ControlRefused", "\xc2\x85", {unknown}},
    {"OverlongSlashRefused", "\xe0\x80\xaf", {unknown}},
    {"SurrogateRefused", "\xed\xa0\x80", {unknown}},
    {"StrayContinuation", "\x80x", {unknown, plain('x')}},
    {"InvalidLead", "\xffx", {unknown, plain('x')}},
    {"CutShortByAscii", "\xc3x", {unknown, plain('x')}},
    {"CutShortByEsc", "\xe2\x95\x1b[D", {unknown, keys::left}},
    {"CutShortAtTimeout", "\xe2\x95", {unknown}},
};
// Among the refused forms, E0 80 AF is an overlong way to write 2F, and ED A0 80 would be the
// surrogate D800. A character cut short is refused once, and the byte that cut it is read anew.
INSTANTIATE_TEST_SUITE_P(Utf8, DecodeTest, ::testing::ValuesIn(utf8Characters), caseName);

TEST(KeyDecoder, EraseCharacterIsTheTerminals) {
  // A terminal whose erase character is ^H: DEL is then Ctrl+Backspace, the delete code.
  EXPECT_EQ(decodeKeys("\x08\x7f", 0x08), (std::vector<Key>{keys::backspace, keys::ctrlBackspace}));
}

// A lone Esc could be the start of a sequence, so feed() gives nothing until the timeout decides
// that it is the key.
TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.feed(0x1B).empty());
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.flushPending(), (std::vector<Key>{keys::esc}));
  EXPECT_FALSE(decoder.pending());
  // After the timeout the next bytes start afresh: "[D" is text, not Left.
  EXPECT_EQ(decoder.feed('['), (std::vector<Key>{plain('[')}));
  EXPECT_EQ(decoder.feed('D'), (std::vector<Key>{plain('D')}));
}

// Only the final letter completes the sequence; with nothing pending afterwards, a flush must not
// add a key.
TEST(KeyDecoder, SequenceCompletesWithoutWaiting) {
  KeyDecoder decoder;
  decoder.feed(0x1B);
  decoder.feed('[');
  decoder.feed('1');
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(decoder.feed(';').empty());
  EXPECT_TRUE(decoder.feed('5').empty());
  EXPECT_EQ(decoder.feed('D'), (std::vector<Key>{keys::ctrlLeft}));
  EXPECT_FALSE(decoder.pending());
  EXPECT_TRUE(decoder.flushPending().empty());
}

TEST(KeyDecoder, TypedTextWithKeysInBetween) {
  EXPECT_EQ(decodeKeys("AB\x1b[DC\x1b[3~\r"),
            (std::vector<Key>{plain('A'), plain('B'), keys::left, plain('C'), keys::del, keys::enter}));
}

}  // namespace
}  // namespace fdpt
