/*
 * Checks how numbers are laid out in a field described by "#" and "," characters, both as plain
 * text from formatField and as it lands on the console. On the console a statement starts with
 * beginPrint, setFieldFormat puts a field in force, and the number items that follow are written
 * in it. The field outlives each item and even a line end; the next beginPrint drops it. A bad
 * format is stored without complaint and fails only when a number is printed, and a string item
 * under a field fails too.
 */
#include "console/field.h"

#include <gtest/gtest.h>

#include <string>

#include "console/output.h"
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

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct FieldCase {
  // Kept as text so that singleOf makes the number from the digits written here; the same text
  // also gives the case its name.
  const char* value;
  std::string xt;  // "###,###,###"
  std::string at;  // "#####,###,###"
};

class FieldTable : public testing::TestWithParam<FieldCase> {};

// The field text goes to the screen as it is: no fit rule before it, no blank after it.
void expectFieldOnScreen(const char* format, const char* value, const std::string& expected) {
  Console console = makeConsole();
  beginPrint(console);
  setFieldFormat(console, format);
  printNumber(console, singleOf(value));
  // Takes one cell more than the text, so a character left behind the field would show. A written
  // blank would look the same as an empty cell, which is why the cursor is checked next.
  EXPECT_EQ(cells(console, 1).substr(0, expected.size() + 1), expected + " ") << format << " " << value;
  EXPECT_EQ(cursor(console), (CellPosition{1, static_cast<int>(expected.size()) + 1}))
      << format << " " << value;
}

TEST_P(FieldTable, BothFormats) {
  const FieldCase& c = GetParam();
  expectFieldOnScreen("###,###,###", c.value, c.xt);
  expectFieldOnScreen("#####,###,###", c.value, c.at);
}

// The fields are 11 and 13 characters wide. A number that needs more gets a "%" in front and is
// written in full up to four characters over: 1,090,871,890,000 has 17, so it stays plain in the
// wider field but takes the exponent form in the narrower one. There a sign place and 10 digits
// follow the "%". Large values also lose digits: 1234567936 is shown as 1,234,567,940.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldTable,
    testing::Values(FieldCase{"0", blanks(10) + "0", blanks(12) + "0"},
                    FieldCase{"5", blanks(10) + "5", blanks(12) + "5"},
                    FieldCase{"999", blanks(8) + "999", blanks(10) + "999"},
                    FieldCase{"1000", blanks(6) + "1,000", blanks(8) + "1,000"},
                    FieldCase{"8704", blanks(6) + "8,704", blanks(8) + "8,704"},
                    FieldCase{"65535", blanks(5) + "65,535", blanks(7) + "65,535"},
                    FieldCase{"10618880", blanks(1) + "10,618,880", blanks(3) + "10,618,880"},
                    FieldCase{"21377024", blanks(1) + "21,377,024", blanks(3) + "21,377,024"},
                    FieldCase{"123456792", "123,456,792", blanks(2) + "123,456,792"},
                    FieldCase{"999999999.5", "%1,000,000,000", "1,000,000,000"},
                    FieldCase{"1234567936", "%1,234,567,940", "1,234,567,940"},
                    FieldCase{"72724791296", "%72,724,791,000", "%72,724,791,000"},
                    FieldCase{"1090871885824", "% 1090871890E+03", "%1,090,871,890,000"},
                    FieldCase{"-1", blanks(9) + "-1", blanks(11) + "-1"},
                    FieldCase{"-1234", blanks(5) + "-1,234", blanks(7) + "-1,234"},
                    FieldCase{"-12345678", "-12,345,678", blanks(2) + "-12,345,678"},
                    FieldCase{"-66585600", "-66,585,600", blanks(2) + "-66,585,600"},
                    FieldCase{"-72731451392", "%-72,731,451,000", "%-72,731,451,000"},
                    FieldCase{"-1090971762688", "%-1090971760E+03", "%-109097176000E+01"},
                    FieldCase{"0.4", blanks(10) + "0", blanks(12) + "0"},
                    FieldCase{"0.5", blanks(10) + "1", blanks(12) + "1"},
                    FieldCase{"-0.4", blanks(9) + "-0", blanks(11) + "-0"},
                    // One character too many for the Xt field gives the "%" form.
                    FieldCase{"-123456792", "%-123,456,792", " -123,456,792"},
                    // Tiny values in size round to 0 and keep their sign.
                    FieldCase{"-0.00001", blanks(9) + "-0", blanks(11) + "-0"}),
    [](const auto& testCase) { return test::caseName(testCase.param.value); });

struct Rounding {
  const char* format;
  const char* value;
  const char* field;
};

TEST(FormatField, RoundsHalvesAwayFromZeroAndFormsWithoutCommas) {
  // Rounding comes before the width is judged: 999.5 becomes 1000 and no longer fits three places.
  // In "##,##", 99,996,000 needs 10 characters for a width of 5, so the exponent form keeps 4
  // digits; 99996 rounds up to 1000 with E+05, not to a fifth digit. In "#", 12345 is exactly four
  // over and stays plain.
  const Rounding cases[] = {
      {"###", "2.5", "  3"},
      {"###", "-2.5", " -3"},
      {"###", "2.4", "  2"},
      {"###", "0.49", "  0"},
      {"###", "999.5", "%1000"},
      {"#,##", "999.5", "%1,000"},
      {"########", "1234567", " 1234567"},
      {"#", "7", "7"},
      {"#", "-7", "%-7"},
      {"#", "12345", "%12345"},
      {"##", "0.05", " 0"},
      // More than four characters over: the exponent form, rounded to W - 1 digits with carry.
      {"##,##", "99996000", "% 1000E+05"},
      {"##,##", "-123456792", "%-1235E+05"},
      // A wide grouped field needs a negative exponent: 23 digits for a 22-digit value.
      {"#######################,", "1180591620717411303424", "% 11805916200000000000000E-01"},
      // 2^76 needs exactly its 23 digits: a power of zero is written "+00".
      {"#######################,", "75557863725914323419136", "% 75557864000000000000000E+00"},
      {"########################", "1180591620717411303424", "  1180591620000000000000"},
  };
  for (const auto& [format, value, field] : cases)
    EXPECT_EQ(formatField(parseFieldFormat(format), singleOf(value)), field) << format << " " << value;
}

// Commas count towards the width: nine "#" and two commas make 11. An empty format parses to width
// 0 here without an error.
TEST(FormatField, ParsesWidthAndGrouping) {
  EXPECT_EQ(parseFieldFormat("###,###,###").width, 11);
  EXPECT_TRUE(parseFieldFormat("###,###,###").grouping);
  EXPECT_EQ(parseFieldFormat("#####,###,###").width, 13);
  EXPECT_FALSE(parseFieldFormat("#####").grouping);
  EXPECT_EQ(parseFieldFormat("").width, 0);
  // The place of the comma does not matter: groups of three from the units digit.
  EXPECT_EQ(formatField(parseFieldFormat("#,#########"), singleOf("1234567")), "  1,234,567");
}

// Widths 0 and 25 lie just outside the range that prints, and 24 is the widest that works. Text
// already on the row and the cursor must be untouched after the error.
TEST(FieldFormat, IllegalWidthFailsAtTheFirstNumberItemOnly) {
  for (const std::string& format : {std::string(), std::string(25, '#')}) {
    Console console = makeConsole();
    putText(console, "AB");
    beginPrint(console);
    setFieldFormat(console, format);  // no check here
    expectRunTimeError([&] { printNumber(console, singleOf("1")); }, errorCode::illegalFunctionCall,
                       raiseSite::fieldFormat);
    // The failed item leaves the bad field in force, so an integer item in the same statement
    // fails the same way.
    expectRunTimeError([&] { printInteger(console, 1); }, errorCode::illegalFunctionCall,
                       raiseSite::fieldFormat);
    EXPECT_EQ(row(console, 1), "AB");
    EXPECT_EQ(cursor(console), (CellPosition{1, 3}));
  }
  Console console = makeConsole();
  beginPrint(console);
  setFieldFormat(console, std::string(24, '#'));
  printNumber(console, singleOf("1"));
  EXPECT_EQ(row(console, 1), blanks(23) + "1");
}

// Even an empty string is refused, so the check goes by the kind of item and not by its length.
// Nothing is written, and after a new beginPrint the string prints normally.
TEST(FieldFormat, StringItemUnderFieldIsTypeMismatch) {
  Console console = makeConsole();
  beginPrint(console);
  setFieldFormat(console, "###,###,###");
  expectRunTimeError([&] { printString(console, " BYTES"); }, errorCode::typeMismatch,
                     raiseSite::fieldString);
  expectRunTimeError([&] { printString(console, ""); }, errorCode::typeMismatch, raiseSite::fieldString);
  EXPECT_EQ(row(console, 1), "");
  EXPECT_EQ(cursor(console), (CellPosition{1, 1}));
  beginPrint(console);
  printString(console, "OK");
  EXPECT_EQ(row(console, 1), "OK");
}

// The field is not moved to the next row as a whole. Its first ten characters fill columns 71 to
// 80 and the last digit goes to row 2.
TEST(FieldFormat, NearTheRightEdgeWrapsInsideTheField) {
  Console console = makeConsole();
  placeAt(console, 1, 70);
  beginPrint(console);
  setFieldFormat(console, "###,###,###");
  printNumber(console, singleOf("10618880"));
  // Starts a new statement to drop the field; otherwise the string would be a type mismatch.
  beginPrint(console);
  printString(console, " BYTES");
  lineEnd(console);
  EXPECT_EQ(cells(console, 1).substr(70), " 10,618,88");
  EXPECT_EQ(row(console, 2), "0 BYTES");
  EXPECT_EQ(cursor(console), (CellPosition{3, 1}));
}

TEST(FieldFormat, AtFortyColumnsTheFieldWrapsAfterTheFortiethCharacter) {
  Console console = makeConsole(40);
  beginPrint(console);
  printString(console, "TYPE 1  CAPACITY ");  // 17 characters
  printNumber(console, singleOf("1"));        // to column 20
  printString(console, "  FORMATTED  ");      // to column 33
  // The field is set only after the string items, which print normally before it. Seven columns
  // are left, 34 to 40, so " 10,618" stays on row 1 and ",880" opens row 2.
  setFieldFormat(console, "###,###,###");
  printNumber(console, singleOf("10618880"));
  beginPrint(console);
  printString(console, " BYTES");
  lineEnd(console);
  EXPECT_EQ(row(console, 1), std::string("TYPE 1  CAPACITY ") + " 1 " + "  FORMATTED  " + " 10,618");
  EXPECT_EQ(row(console, 2), ",880 BYTES");
}

// Each number takes its full 11 columns with nothing between them. After the line end the field
// still applies, and to an integer item as well: -1,234 is padded to 11 and leaves the cursor in
// column 12.
TEST(FieldFormat, TwoItemsInOneStatementAndAcrossALineEnd) {
  Console console = makeConsole();
  beginPrint(console);
  setFieldFormat(console, "###,###,###");
  printNumber(console, singleOf("1000"));
  printNumber(console, singleOf("2000"));
  lineEnd(console);
  printInteger(console, -1234);
  EXPECT_EQ(row(console, 1), blanks(6) + "1,000" + blanks(6) + "2,000");
  EXPECT_EQ(row(console, 2), blanks(5) + "-1,234");
  EXPECT_EQ(cursor(console), (CellPosition{2, 12}));
}

}  // namespace
}  // namespace fdpt
