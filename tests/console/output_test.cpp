/*
 * Checks what printed items leave on the console screen: the characters in the cells, the cursor,
 * the tones, the scroll count and the events a listener hears. A print statement is played as
 * beginPrint, then one call per item, then lineEnd if the line is to be closed; each item starts
 * where the cursor was left by the one before. The first tables fix the text of numbers and
 * hexadecimal strings, the later ones where that text lands: at a wrap, a tab, a scroll, or when
 * an item has to move to the next row. Screens are read back in two ways: cells gives the full
 * width of a row, blanks included, while row leaves off the trailing blanks.
 */
#include "console/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/field.h"
#include "console/lifecycle.h"
#include "support/case_name.h"
#include "support/console_fixture.h"
#include "support/exact_oracle.h"

namespace fdpt {
namespace {

using test::cells;
using test::cursor;
using test::expectRunTimeError;
using test::makeConsole;
using test::placeAt;
using test::row;
using test::singleOf;

// ---------------------------------------------------------------------------------------------
// Printed forms

struct PrintedForm {
  // Text for singleOf, which also takes a fraction such as "1/3", so that values with no short
  // decimal form can be listed.
  const char* value;
  const char* printed;  // with its trailing blank
};

class PrintedForms : public testing::TestWithParam<PrintedForm> {};

// The cell after the item must be blank as well, so a digit too many fails. Blank cells alone
// can't show that the trailing blank was printed; the cursor does: " 0 " is three characters and
// leaves it in column 4.
TEST_P(PrintedForms, NumberItemAtLineStart) {
  const auto& [value, printed] = GetParam();
  Console console = makeConsole();
  beginPrint(console);
  printNumber(console, singleOf(value));
  const std::string expected = printed;
  EXPECT_EQ(cells(console, 1).substr(0, expected.size() + 1), expected + " ") << value;
  EXPECT_EQ(cursor(console), (CellPosition{1, static_cast<int>(expected.size()) + 1}));
}

// Seven significant digits are kept, so 1234.5678 gives 1234.568. The fixed form holds while seven
// digits after the point are enough: 0.0000001 stays .0000001, but 0.00000015 would need eight and
// becomes 1.5E-07, as 0.01234567 becomes 1.234567E-02. At the upper end 9999999 is still fixed and
// 10000000 is 1E+07. A blank stands in the place of the sign of a number that is not negative.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintedForms,
    testing::Values(PrintedForm{"0", " 0 "}, PrintedForm{"1", " 1 "}, PrintedForm{"-1", "-1 "},
                    PrintedForm{"306", " 306 "}, PrintedForm{"65535", " 65535 "}, PrintedForm{"0.5", " .5 "},
                    PrintedForm{"-0.5", "-.5 "}, PrintedForm{"1.5", " 1.5 "},
                    PrintedForm{"1234.5678", " 1234.568 "}, PrintedForm{"1/3", " .3333333 "},
                    PrintedForm{"2/3", " .6666667 "}, PrintedForm{"9999999", " 9999999 "},
                    PrintedForm{"9999999.5", " 1E+07 "}, PrintedForm{"10000000", " 1E+07 "},
                    PrintedForm{"12345678", " 1.234568E+07 "}, PrintedForm{"0.00001", " .00001 "},
                    PrintedForm{"0.0000001", " .0000001 "}, PrintedForm{"0.00000015", " 1.5E-07 "},
                    PrintedForm{"0.01234567", " 1.234567E-02 "}, PrintedForm{"10000000000", " 1E+10 "},
                    PrintedForm{"-10000000000", "-1E+10 "},
                    // The ends of the range and of the fixed form.
                    PrintedForm{"0.1", " .1 "}, PrintedForm{"1234567", " 1234567 "},
                    PrintedForm{"0.1234567", " .1234567 "}, PrintedForm{"0.00000001", " 1E-08 "},
                    PrintedForm{"170141173319264429905852091742258462720", " 1.701412E+38 "},
                    PrintedForm{"1/340282366920938463463374607431768211456", " 2.938736E-39 "},
                    PrintedForm{"-1/340282366920938463463374607431768211456", "-2.938736E-39 "},
                    PrintedForm{"0.999999", " .999999 "}, PrintedForm{"100", " 100 "},
                    PrintedForm{"-123.25", "-123.25 "},
                    // The first digit cut off is a 5 with only zeros after it: up, not to even.
                    PrintedForm{"12345665", " 1.234567E+07 "}),
    [](const auto& testCase) { return test::caseName(testCase.param.value); });

// A 16-bit integer item. Its table holds both ends of the range, as -32768 has no positive
// counterpart in 16 bits and a conversion that negates first would go wrong there.
struct IntegerForm {
  std::int16_t value;
  const char* printed;
};

class IntegerForms : public testing::TestWithParam<IntegerForm> {};

TEST_P(IntegerForms, IntegerItemAtLineStart) {
  const auto& [value, printed] = GetParam();
  Console console = makeConsole();
  beginPrint(console);
  printInteger(console, value);
  const std::string expected = printed;
  EXPECT_EQ(cells(console, 1).substr(0, expected.size() + 1), expected + " ");
  EXPECT_EQ(cursor(console).column, static_cast<int>(expected.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(Table, IntegerForms,
                         testing::Values(IntegerForm{0, " 0 "}, IntegerForm{-32768, "-32768 "},
                                         IntegerForm{32767, " 32767 "}, IntegerForm{-1, "-1 "},
                                         IntegerForm{10, " 10 "}),
                         [](const auto& testCase) {
                           // The text goes through caseName because googletest allows no minus
                           // sign in a test name.
                           return test::caseName(std::to_string(testCase.param.value));
                         });

// ---------------------------------------------------------------------------------------------
// Hexadecimal strings

TEST(HexString, OfSingles) {
  // A Single is rounded to a whole number first, halves away from zero: 0.5 gives 1, and -1.5
  // gives -2, shown as 65536 - 2 = FFFE. Negative values and those above 32767 share the same
  // words, so -1 and 65535 both give FFFF.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0"},         {"10", "A"},       {"15", "F"},          {"16", "10"},     {"255", "FF"},
      {"256", "100"},     {"65535", "FFFF"}, {"-1", "FFFF"},       {"-1.5", "FFFE"}, {"0.5", "1"},
      {"-32768", "8000"}, {"61440", "F000"}, {"65535.25", "FFFF"}, {"4095", "FFF"}};
  for (const auto& [value, hex] : cases) EXPECT_EQ(hexString(singleOf(value)), hex) << value;
}

// The arguments are typed as std::int16_t so that the integer form of hexString is tested, not the
// one for a Single. Negative values show their two's complement bits, and leading zeros are
// dropped: 0x0ABC gives ABC.
TEST(HexString, OfIntegers) {
  EXPECT_EQ(hexString(std::int16_t{0}), "0");
  EXPECT_EQ(hexString(std::int16_t{-1}), "FFFF");
  EXPECT_EQ(hexString(std::int16_t{-32768}), "8000");
  EXPECT_EQ(hexString(std::int16_t{0x0ABC}), "ABC");
  EXPECT_EQ(hexString(std::int16_t{11}), "B");
}

TEST(HexString, OutOfRangeIsOverflowAndWritesNothing) {
  for (const char* value : {"65535.5", "65536", "-32768.5", "100000"}) {
    Console console = makeConsole();
    expectRunTimeError([&] { printString(console, hexString(singleOf(value))); }, errorCode::overflow,
                       raiseSite::toWord);
    EXPECT_EQ(row(console, 1), "") << value;
    EXPECT_EQ(cursor(console), (CellPosition{1, 1}));
  }
}

// ---------------------------------------------------------------------------------------------
// Characters on the screen

TEST(ShowCharacter, LastColumnWrapsAtOnceAndLineEndMovesOnce) {
  // The item " 306 " is five characters and fills columns 76 to 80 exactly. Its trailing blank in
  // column 80 takes the cursor to row 2 at once, and lineEnd then moves once more, which leaves
  // row 2 empty and the cursor on row 3.
  Console console = makeConsole();
  beginPrint(console);
  printString(console, std::string(75, 'X'));
  printNumber(console, singleOf("306"));
  lineEnd(console);
  EXPECT_EQ(row(console, 1), std::string(75, 'X') + " 306");
  EXPECT_EQ(cells(console, 1).back(), ' ');
  EXPECT_EQ(row(console, 2), "");
  EXPECT_EQ(cursor(console), (CellPosition{3, 1}));
}

TEST(ShowCharacter, ControlCodes) {
  Console console = makeConsole();
  test::RecordingListener listener;
  console.screen.listener = &listener;
  // The last argument of placeAt counts the characters already on the line, so 79 puts the cursor
  // in column 80 and 0 puts it in column 1.
  placeAt(console, 5, 79);
  showCharacter(console, 0x1C);  // right from the last column: next row
  EXPECT_EQ(cursor(console), (CellPosition{6, 1}));
  EXPECT_EQ(listener.count("nextRow"), 1);
  showCharacter(console, 0x1D);  // left from column 1: last column of the row above
  EXPECT_EQ(cursor(console), (CellPosition{5, 80}));
  showCharacter(console, 0x1D);
  EXPECT_EQ(cursor(console), (CellPosition{5, 79}));
  showCharacter(console, 0x1C);
  EXPECT_EQ(cursor(console), (CellPosition{5, 80}));
  placeAt(console, 1, 0);
  showCharacter(console, 0x1D);  // nothing at the top left
  EXPECT_EQ(cursor(console), (CellPosition{1, 1}));
  EXPECT_EQ(row(console, 1), "");

  showCharacter(console, 7);  // the bell sounds and the cursor stays
  // ASSERT rather than EXPECT, since the next line reads tones[0] and must not be reached when the
  // list is empty.
  ASSERT_EQ(console.screen.tones.size(), 1u);
  EXPECT_EQ(console.screen.tones[0], (Tone{800, 4}));
  EXPECT_EQ(cursor(console), (CellPosition{1, 1}));

  // Other control codes and codes above 127 show as glyphs.
  for (std::uint8_t code :
       {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{8}, std::uint8_t{0x1B}, std::uint8_t{255}})
    showCharacter(console, code);
  // The length 5 has to be given: the text begins with a zero byte, and without a length the
  // string would end there and be empty.
  EXPECT_EQ(cells(console, 1).substr(0, 5), std::string("\x00\x01\x08\x1b\xff", 5));
  EXPECT_EQ(cursor(console), (CellPosition{1, 6}));

  showCharacter(console, 10);  // line feed: next row, like a carriage return
  EXPECT_EQ(cursor(console), (CellPosition{2, 1}));

  // Puts a character on row 2, while row 1 still holds the five glyphs, so that the form feed has
  // something to clear on both rows.
  showCharacter(console, 'A');
  showCharacter(console, 12);  // form feed clears
  EXPECT_EQ(row(console, 1), "");
  EXPECT_EQ(row(console, 2), "");
  EXPECT_EQ(cursor(console), (CellPosition{1, 1}));
}

// The break is taken before the tone is made, so no tone may be recorded. The cursor stood after
// ABC, hence the report goes to a row of its own. The request is made without naming a console, so
// it must be used up here: left pending, it could end the output of a later test.
TEST(ShowCharacter, BellActsOnPendingBreakFirst) {
  Console console = makeConsole();
  putText(console, "ABC");
  requestBreak();
  EXPECT_THROW(showCharacter(console, 7), ProgramEnded);
  EXPECT_FALSE(breakPending());
  EXPECT_TRUE(console.screen.tones.empty());
  EXPECT_EQ(row(console, 1), "ABC");
  EXPECT_EQ(row(console, 2), "*Break*");
}

// Of the three row changes, the first goes from row 23 to row 24 and needs no scroll; the other
// two start on row 24 and scroll once each. The two scrolls carry the A row from 23 to 21 and the
// B row from 24 to 22.
TEST(ShowCharacter, NextRowEventsAndScrollCount) {
  Console console = makeConsole(40);
  test::RecordingListener listener;
  console.screen.listener = &listener;
  placeAt(console, 23, 0);
  putText(console, std::string(40, 'A'));  // wrap to row 24, no scroll
  EXPECT_EQ(listener.count("nextRow"), 1);
  EXPECT_EQ(console.scrollCount, 0u);
  putText(console, std::string(40, 'B'));  // wrap on row 24: scroll
  lineEnd(console);                        // scroll again
  EXPECT_EQ(listener.count("nextRow"), 3);
  EXPECT_EQ(listener.count("scroll"), 2);
  EXPECT_EQ(console.scrollCount, 2u);
  EXPECT_EQ(row(console, 21), std::string(40, 'A'));
  EXPECT_EQ(row(console, 22), std::string(40, 'B'));
  EXPECT_EQ(row(console, 23), "");
  EXPECT_EQ(cursor(console), (CellPosition{24, 1}));
  // A scroll made by anything else is not counted.
  scrollText(console.screen);
  EXPECT_EQ(console.scrollCount, 2u);
}

// putText takes runs of plain codes a row at a time; the screen, the cursor, the scroll count
// and the cells and rows told to the renderer must be those of one character after another.
struct TextCase {
  const char* what;
  int width;
  int row;
  int column;  // characters already on the line
  std::string text;
};

class TextAtOnce : public testing::TestWithParam<TextCase> {};

// The listener's events without the cursor's moves, which a run tells once, at its end.
std::vector<std::string> withoutCursorMoves(const std::vector<std::string>& events) {
  std::vector<std::string> kept;
  // rfind with start position 0 can match only at the beginning of the event, so this is a test
  // for the prefix.
  for (const auto& event : events)
    if (event.rfind("cursor ", 0) != 0) kept.push_back(event);
  return kept;
}

// Two consoles of the same width start from the same cursor; one gets the text in a single
// putText, the other code by code through putCharacter. A new shortcut in putText is held to the
// slow path by this comparison, so a case for it belongs in the table below.
TEST_P(TextAtOnce, SameAsOneCharacterAfterAnother) {
  const TextCase& c = GetParam();
  Console whole = makeConsole(c.width);
  Console single = makeConsole(c.width);
  test::RecordingListener wholeHeard;
  test::RecordingListener singleHeard;
  whole.screen.listener = &wholeHeard;
  single.screen.listener = &singleHeard;
  placeAt(whole, c.row, c.column);
  placeAt(single, c.row, c.column);
  putText(whole, c.text);
  for (const char code : c.text) putCharacter(single, static_cast<std::uint8_t>(code));
  EXPECT_EQ(test::allRows(whole), test::allRows(single)) << c.what;
  EXPECT_EQ(cursor(whole), cursor(single)) << c.what;
  EXPECT_EQ(whole.scrollCount, single.scrollCount) << c.what;
  EXPECT_EQ(withoutCursorMoves(wholeHeard.events), withoutCursorMoves(singleHeard.events)) << c.what;
}

// The lengths are chosen to cross edges. From column 76, 100 characters split into 5, 80 and 15;
// on row 24 at width 40, 95 split into 10, 40, 40 and 5 with three scrolls. Seven digits after 32
// characters leave the tab in column 40. The literal with control codes is broken up because a hex
// escape takes in every hex digit that follows: \x07 directly before D would be read as one code.
INSTANTIATE_TEST_SUITE_P(
    Table, TextAtOnce,
    testing::Values(TextCase{"within the row", 80, 1, 0, "DRIVE TYPE"},
                    TextCase{"past the last column", 80, 3, 75, std::string(100, 'A')},
                    TextCase{"up to the last column", 80, 3, 75, "ABCDE"},
                    TextCase{"over the last row", 40, 24, 30, std::string(95, 'B')},
                    TextCase{"codes that act", 80, 2, 70,
                             "AB\tC\x07"
                             "D\r\nE\x1C\x1D"
                             "F\x0CG"},
                    TextCase{"codes shown as pictures", 80, 1, 78, std::string("\x00\x01\x1B\x7F\xFF", 5)},
                    TextCase{"a run ended by a tab at the last column", 40, 5, 32, "1234567\t8"},
                    TextCase{"cursor past the line width", 40, 6, 44, "XY"}),
    [](const auto& testCase) { return test::caseName(testCase.param.what); });

struct TabCase {
  int width;
  int startColumn;
  CellPosition after;
};

class Tabs : public testing::TestWithParam<TabCase> {};

// The row is first filled with # so that blanks written by the tab can be told from cells it never
// touched. From three characters in, blanks must cover columns 4 to 8 and # must still stand from
// column 9 on.
TEST_P(Tabs, BlanksToNextMultipleOfEight) {
  const auto& [width, startColumn, after] = GetParam();
  Console console = makeConsole(width);
  putText(console, std::string(static_cast<std::size_t>(width), '#'));
  placeAt(console, 1, startColumn);
  putCharacter(console, 9);
  EXPECT_EQ(cursor(console), after);
  const std::string written = cells(console, 1);
  // Number of cells from the start of the row up to the end of the blanks. When the tab ends on
  // row 2, it has blanked row 1 to its edge, so the whole width counts.
  const int blankEnd = after.row == 1 ? after.column - 1 : width;
  EXPECT_EQ(
      written.substr(static_cast<std::size_t>(startColumn), static_cast<std::size_t>(blankEnd - startColumn)),
      std::string(static_cast<std::size_t>(blankEnd - startColumn), ' '));
  EXPECT_EQ(written.substr(static_cast<std::size_t>(blankEnd)),
            std::string(static_cast<std::size_t>(width - blankEnd), '#'));
}

INSTANTIATE_TEST_SUITE_P(Table, Tabs,
                         testing::Values(TabCase{80, 0, {1, 9}}, TabCase{80, 3, {1, 9}},
                                         TabCase{80, 8, {1, 17}}, TabCase{80, 77, {2, 1}},
                                         TabCase{80, 72, {2, 1}}, TabCase{40, 37, {2, 1}},
                                         TabCase{40, 39, {2, 1}}),
                         [](const auto& testCase) {
                           // Googletest needs a different name for each case of a table, and width
                           // with start column is enough to tell these apart.
                           return "Width" + std::to_string(testCase.param.width) + "Column" +
                                  std::to_string(testCase.param.startColumn);
                         });

// ---------------------------------------------------------------------------------------------
// The fit rule and the wrap

struct FitCase {
  int width;
  int startColumn;
  // Zero is a valid length: an empty string fits even with one column left and stays on its row.
  std::size_t length;
  bool movesToNextRow;
};

class FitRule : public testing::TestWithParam<FitCase> {};

// An item stays on its row when the characters already there plus its own length do not exceed the
// width: 70 + 10 = 80 stays, 70 + 11 = 81 moves. It moves whole, so after a move row 1 must be
// empty and the text must start in column 1 of row 2.
TEST_P(FitRule, StringItem) {
  const auto& [width, startColumn, length, moves] = GetParam();
  Console console = makeConsole(width);
  placeAt(console, 1, startColumn);
  beginPrint(console);
  const std::string text(length, 'S');
  printString(console, text);
  const int onRow = moves ? 2 : 1;
  const auto from = static_cast<std::size_t>(moves ? 0 : startColumn);
  if (moves) {
    EXPECT_EQ(row(console, 1), "");
  }
  EXPECT_EQ(cells(console, onRow).substr(0, from), std::string(from, ' '));
  EXPECT_EQ(cells(console, onRow).substr(from, length), text);
}

INSTANTIATE_TEST_SUITE_P(Table, FitRule,
                         testing::Values(FitCase{80, 70, 10, false}, FitCase{80, 70, 11, true},
                                         FitCase{80, 1, 79, false}, FitCase{80, 1, 80, true},
                                         FitCase{80, 79, 0, false}, FitCase{40, 30, 10, false},
                                         FitCase{40, 30, 11, true}),
                         [](const auto& testCase) {
                           return "Width" + std::to_string(testCase.param.width) + "Column" +
                                  std::to_string(testCase.param.startColumn) + "Length" +
                                  std::to_string(testCase.param.length);
                         });

// With 76 characters on the line, " 306" alone would just fit, as 76 + 4 = 80; the trailing blank
// makes it 81 and the item moves. With 75 it fits exactly, and the cursor wraps to row 2 after the
// blank.
TEST(FitRule, NumberItemCountsItsTrailingBlank) {
  for (const auto& [startColumn, moves] : {std::pair{75, false}, std::pair{76, true}}) {
    Console console = makeConsole();
    placeAt(console, 1, startColumn);
    beginPrint(console);
    printNumber(console, singleOf("306"));
    if (moves) {
      EXPECT_EQ(row(console, 1), "");
      EXPECT_EQ(cells(console, 2).substr(0, 5), " 306 ");
      EXPECT_EQ(cursor(console), (CellPosition{2, 6}));
    } else {
      EXPECT_EQ(cells(console, 1).substr(75), " 306 ");
      EXPECT_EQ(cursor(console), (CellPosition{2, 1}));
    }
  }
}

// Here too the trailing blank decides: "-32768" alone would end in column 40.
TEST(FitRule, IntegerItemAlsoMovesWhole) {
  Console console = makeConsole(40);
  placeAt(console, 1, 34);
  beginPrint(console);
  printInteger(console, -32768);  // seven characters, six left
  EXPECT_EQ(row(console, 1), "");
  EXPECT_EQ(cells(console, 2).substr(0, 7), "-32768 ");
}

// The 100 characters fit on no row. From the start of a line the item is not moved, since that
// would only leave an empty row; it wraps after 80. In the middle of a line it moves to the next
// row first and wraps there, so row 1 keeps nothing but the ten digits.
TEST(Wrap, LongStringFromLineStartAndMidLine) {
  const std::string text = std::string(80, 'a') + std::string(20, 'b');
  {
    Console console = makeConsole();
    beginPrint(console);
    printString(console, text);
    EXPECT_EQ(row(console, 1), std::string(80, 'a'));
    EXPECT_EQ(row(console, 2), std::string(20, 'b'));
    EXPECT_EQ(cursor(console), (CellPosition{2, 21}));
  }
  {
    Console console = makeConsole();
    putText(console, "0123456789");
    beginPrint(console);
    printString(console, text);
    EXPECT_EQ(row(console, 1), "0123456789");
    EXPECT_EQ(row(console, 2), std::string(80, 'a'));
    EXPECT_EQ(row(console, 3), std::string(20, 'b'));
    EXPECT_EQ(cursor(console), (CellPosition{3, 21}));
  }
}

// The first lineEnd closes the row with ABC. The second starts from column 1 of row 2 and still
// moves down, so an empty item with a line end gives an empty row.
TEST(Wrap, EmptyStringWithLineEndOnlyMovesToNextRow) {
  Console console = makeConsole();
  putText(console, "ABC");
  beginPrint(console);
  printString(console, "");
  lineEnd(console);
  printString(console, "");
  lineEnd(console);
  EXPECT_EQ(row(console, 1), "ABC");
  EXPECT_EQ(row(console, 2), "");
  EXPECT_EQ(cursor(console), (CellPosition{3, 1}));
}

TEST(Scroll, ThirtyLinesLeaveTheLastTwentyThreeAndAnEmptyRow24) {
  Console console = makeConsole();
  putCell(console.screen, 25, 1, 'Z');  // row 25 belongs to no console output
  for (int n = 1; n <= 30; ++n) {
    beginPrint(console);
    printString(console, "LINE " + std::to_string(n));
    lineEnd(console);
  }
  for (int r = 1; r <= 23; ++r) EXPECT_EQ(row(console, r), "LINE " + std::to_string(r + 7));
  EXPECT_EQ(row(console, 24), "");
  EXPECT_EQ(row(console, 25), "Z");
  EXPECT_EQ(cursor(console), (CellPosition{24, 1}));
  EXPECT_EQ(console.scrollCount, 7u);
}

TEST(Scroll, Row25IsNeverWritten) {
  for (int width : {80, 40}) {
    Console console = makeConsole(width);
    // 3000 characters fill 37 rows and a half at width 80 and 75 rows at width 40, so the text
    // scrolls many times. Only letters are used, as none of them acts as a control code.
    for (int i = 0; i < 3000; ++i) putCharacter(console, static_cast<std::uint8_t>('A' + i % 26));
    EXPECT_EQ(cells(console, 25), std::string(static_cast<std::size_t>(width), ' '));
    EXPECT_EQ(console.screen.cursorRow, 24);
  }
}

// ---------------------------------------------------------------------------------------------
// tabTo

struct TabToCase {
  int width;
  int startColumn;
  // May be zero, negative or beyond the width; the table shows which column each of these leads
  // to.
  std::int16_t n;
  CellPosition after;
};

class TabTo : public testing::TestWithParam<TabToCase> {};

TEST_P(TabTo, MovesToColumn) {
  const auto& [width, startColumn, n, after] = GetParam();
  Console console = makeConsole(width);
  // Two rows are filled with #, since a target left of the cursor is reached on row 2 and the
  // blanks must be visible there too.
  putText(console, std::string(static_cast<std::size_t>(width), '#'));
  putText(console, std::string(static_cast<std::size_t>(width), '#'));
  placeAt(console, 1, startColumn);
  beginPrint(console);
  tabTo(console, n);
  EXPECT_EQ(cursor(console), after);
  // The blanks were written over what stood there.
  const std::string onRow = cells(console, after.row);
  // The blanks begin at the old cursor position if the row did not change, and at column 1 if it
  // did. When the target is the current column, from and to are equal and no blank is expected.
  const auto from = static_cast<std::size_t>(after.row == 1 ? startColumn : 0);
  const auto to = static_cast<std::size_t>(after.column - 1);
  EXPECT_EQ(onRow.substr(from, to - from), std::string(to - from, ' '));
  EXPECT_EQ(onRow.substr(to), std::string(static_cast<std::size_t>(width) - to, '#'));
}

// A target beyond the width is brought back by whole widths: 81 and 90 become 1 and 10 at width
// 80, and 45 becomes 5 at width 40. Zero and negative targets count as 1. If the cursor is already
// past the target, it is reached on the next row: with 20 characters on the line, 5 leads to row
// 2, while 21 is where the cursor stands.
INSTANTIATE_TEST_SUITE_P(Table, TabTo,
                         testing::Values(TabToCase{80, 0, 10, {1, 10}}, TabToCase{80, 0, 5, {1, 5}},
                                         TabToCase{80, 0, 0, {1, 1}}, TabToCase{80, 0, 1, {1, 1}},
                                         TabToCase{80, 0, 81, {1, 1}}, TabToCase{80, 0, 90, {1, 10}},
                                         TabToCase{80, 20, 5, {2, 5}}, TabToCase{80, 20, 21, {1, 21}},
                                         TabToCase{80, 0, -32768, {1, 1}}, TabToCase{80, 0, 80, {1, 80}},
                                         TabToCase{40, 0, 45, {1, 5}}, TabToCase{40, 10, 41, {2, 1}}),
                         [](const auto& testCase) {
                           return "Width" + std::to_string(testCase.param.width) + "Column" +
                                  std::to_string(testCase.param.startColumn) + "Tab" +
                                  test::caseName(std::to_string(testCase.param.n));
                         });

// ---------------------------------------------------------------------------------------------
// Lines of the report

TEST(ReportLines, CylindersAndHeads) {
  Console console = makeConsole();
  beginPrint(console);
  printNumber(console, singleOf("306"));
  printString(console, " CYLINDERS ");
  printNumber(console, singleOf("4"));
  printString(console, " HEADS ");
  lineEnd(console);
  // Two blanks follow each number, its own trailing one and the leading one of the next string.
  // Cells are compared because row would leave off the blank after HEADS.
  EXPECT_EQ(cells(console, 1).substr(0, 26), " 306  CYLINDERS  4  HEADS ");
  EXPECT_EQ(cursor(console), (CellPosition{2, 1}));
}

TEST(ReportLines, EccAndControlByte) {
  Console console = makeConsole();
  beginPrint(console);
  printString(console, "ECC=");
  printNumber(console, singleOf("11"));
  printString(console, " (");
  printString(console, hexString(singleOf("11")));
  printString(console, ") CONTROL BYTE=");
  printNumber(console, singleOf("0"));
  printString(console, " (");
  printString(console, hexString(singleOf("0")));
  printString(console, ")");
  lineEnd(console);
  EXPECT_EQ(row(console, 1), "ECC= 11  (B) CONTROL BYTE= 0  (0)");
}

// The second beginPrint starts a new statement but must not move the cursor, as the first one was
// not closed by lineEnd.
TEST(ReportLines, StatementContinuesWherePreviousStopped) {
  Console console = makeConsole();
  beginPrint(console);
  printString(console, "TYPE");
  printNumber(console, singleOf("2"));
  beginPrint(console);
  printString(console, "NEXT");
  lineEnd(console);
  EXPECT_EQ(row(console, 1), "TYPE 2 NEXT");
}

// Each call is an item with its own fit check. At width 40 the first three take 33 + 4 + 1 = 38
// columns, and the four digits of the offset would end at 42, so they alone move to row 2. At
// width 80 everything stays on one line.
TEST(ReportLines, LocationLineAtFortyColumnsMovesTheOffset) {
  for (const auto& [width, rows] :
       {std::pair<int, std::vector<std::string>>{40, {"THE DRIVE DESCRIPTOR TABLE IS AT F000:", "E401", ""}},
        std::pair<int, std::vector<std::string>>{80,
                                                 {"THE DRIVE DESCRIPTOR TABLE IS AT F000:E401", "", ""}}}) {
    Console console = makeConsole(width);
    beginPrint(console);
    printString(console, "THE DRIVE DESCRIPTOR TABLE IS AT ");
    printString(console, hexString(singleOf("61440")));
    printString(console, ":");
    printString(console, hexString(singleOf("58369")));
    lineEnd(console);
    EXPECT_EQ(row(console, 1), rows[0]);
    EXPECT_EQ(row(console, 2), rows[1]);
    EXPECT_EQ(row(console, 3), rows[2]);
    EXPECT_EQ(console.screen.cursorColumn, 1);
  }
}

// The field of eleven places shows 1000 with a comma and six blanks in front. It stays set on the
// console until the next beginPrint, so a statement that leaves out this call would print its
// number in the old field.
TEST(BeginPrint, DropsTheFieldOfAnEarlierStatement) {
  Console console = makeConsole();
  beginPrint(console);
  setFieldFormat(console, "###,###,###");
  printNumber(console, singleOf("1000"));
  lineEnd(console);
  beginPrint(console);
  printNumber(console, singleOf("1000"));
  printString(console, "OK");
  EXPECT_EQ(row(console, 1), "      1,000");
  EXPECT_EQ(row(console, 2), " 1000 OK");
}

}  // namespace
}  // namespace fdpt
