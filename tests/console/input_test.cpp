#include "console/input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/lifecycle.h"
#include "console/output.h"
#include "runtime/errors.h"
#include "support/exact_oracle.h"
#include "support/scripted_keyboard.h"

namespace fdpt {
namespace {

using test::ScriptedKeyboard;

// The exact value of a text such as "-0.5", "16777216" or "1e-37".
mpq_class decimalValue(const std::string& text) {
  std::string digits = text;
  long exponent = 0;
  if (const auto e = digits.find('e'); e != std::string::npos) {
    exponent = std::stol(digits.substr(e + 1));
    digits.erase(e);
  }
  if (const auto point = digits.find('.'); point != std::string::npos) {
    exponent -= static_cast<long>(digits.size() - point - 1);
    digits.erase(point, 1);
  }
  mpq_class value{mpz_class(digits, 10)};
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
  if (exponent >= 0)
    value *= power;
  else
    value /= power;
  value.canonicalize();
  return value;
}

Single nearestTo(const std::string& text) {
  const test::OracleResult result = test::nearestSingle(decimalValue(text));
  EXPECT_FALSE(result.overflow) << text;
  return result.value;
}

// What a typed line gives: "redo", "overflow", "accepted" (any value), or the text whose nearest
// Single is the value.
struct NumberCase {
  std::string line;
  std::string expected;
};

void checkNumberAnswer(const NumberCase& c) {
  SCOPED_TRACE("line [" + c.line + "]");
  if (c.expected == "overflow") {
    try {
      const auto value = parseNumberAnswer(c.line);
      ADD_FAILURE() << "no overflow; gave " << (value ? test::describe(*value) : "a redo");
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.code(), errorCode::overflow);
      EXPECT_EQ(error.codeLocation(), raiseSite::numberReader);
    }
    return;
  }
  const std::optional<Single> value = parseNumberAnswer(c.line);
  if (c.expected == "redo") {
    EXPECT_FALSE(value.has_value()) << test::describe(*value);
    return;
  }
  ASSERT_TRUE(value.has_value());
  if (c.expected != "accepted") {
    EXPECT_EQ(*value, nearestTo(c.expected));
  }
}

TEST(NumberAnswer, FormsSignsMarksAndBlanks) {
  const std::vector<NumberCase> cases = {
      {"", "0"},           {"   ", "0"},     {"-", "0"},       {"+", "0"},      {".", "0"},
      {"%", "0"},          {"-0", "0"},      {"-0E5", "0"},    {"1 2", "12"},   {"- 5", "-5"},
      {" - . 5 ", "-0.5"}, {"1.5", "1.5"},   {".5", "0.5"},    {"1.", "1"},     {"1E2", "100"},
      {"1e2", "100"},      {"1 E 2", "100"}, {"1D2", "100"},   {"1d2", "100"},  {"1E", "1"},
      {"1E-", "1"},        {"1E+2", "100"},  {"1E-2", "1e-2"}, {"1.5E1", "15"}, {"5%", "5"},
      {"5!", "5"},         {"5#", "5"},      {"5.5%", "5.5"},  {"\t7\n", "7"},  {"-1.25e-1", "-0.125"},
  };
  for (const auto& c : cases) checkNumberAnswer(c);
}

TEST(NumberAnswer, HexadecimalAndOctal) {
  const std::vector<NumberCase> cases = {
      {"&H1F", "31"},
      {"&h1f", "31"},
      {"&17", "15"},
      {"&O17", "15"},
      {"&o17", "15"},
      {"&HFFFF", "-1"},
      {"&O177777", "-1"},
      {"&H8000", "-32768"},
      {"&H7FFF", "32767"},
      {"&H 1 F", "31"},
      {"&O7E1", "70"},
      {"&H1E", "30"},
      {"&", "0"},
      {"&H", "0"},
      {"&H1F%", "31"},
      {"&H000000001", "1"},
      {"&HFFFFE1", "overflow"},
      {"&H8000E", "overflow"},
      {"&H10000", "overflow"},
      {"&O200000", "overflow"},
  };
  for (const auto& c : cases) checkNumberAnswer(c);
}

TEST(NumberAnswer, RejectedLines) {
  const std::vector<NumberCase> cases = {
      {"X", "redo"},     {"ONE", "redo"}, {"1,2", "redo"},  {"1.2.3", "redo"}, {"--5", "redo"},
      {"+-1", "redo"},   {"1+", "redo"},  {"5%E2", "redo"}, {"1E2%", "redo"},  {"1E2.5", "redo"},
      {"-&H10", "redo"}, {"&X", "redo"},  {"&O8", "redo"},  {"&H1G", "redo"},  {"&H1.5", "redo"},
      {"1E2.", "redo"},  {"1..", "redo"}, {"5%%", "redo"},  {"1 2 X", "redo"},
  };
  for (const auto& c : cases) checkNumberAnswer(c);
}

TEST(NumberAnswer, RangeLimits) {
  const std::string zeros18(18, '0');
  const std::vector<NumberCase> cases = {
      {"1E39", "overflow"},
      {"10E38", "overflow"},
      {"1.8E38", "overflow"},
      {"0E40", "overflow"},
      {"1E99999", "overflow"},
      // Exponents past what an int holds: kept at their cap, never wrapped round to a small one.
      {"1E2147483648", "overflow"},
      {"1E4294967297", "overflow"},
      {"1E-2147483649", "0"},
      {"1" + std::string(39, '0'), "overflow"},
      {"1" + std::string(30, '0') + "E99999", "overflow"},
      {"1E39X", "overflow"},  // the value is formed before the rest of the line is looked at
      {"1E38", "1e38"},
      {"1.7E38", "accepted"},
      {"1E-38", "accepted"},
      {"1E-39", "0"},
      {"1E-45", "0"},
      {"1E-56", "0"},
      {"1E-99999", "0"},
      {"0E-40", "0"},
      {"." + std::string(10, '0') + "1E-32767", "0"},
      {"1" + zeros18 + "E-56", "0"},
      {"1" + zeros18 + "E-55", "1e-37"},
      {"1" + std::string(25, '0'), "1e25"},
      {"-1" + std::string(38, '0'), "-1e38"},
  };
  for (const auto& c : cases) checkNumberAnswer(c);
}

TEST(NumberAnswer, RoundingOfLongMantissas) {
  const std::vector<NumberCase> cases = {
      {"16777217", "16777216"},  // ties to even
      {"16777219", "16777220"},
      {"8388609.5", "8388610"},
      {"167772170E-1", "16777216"},
      // Past 24 bits the value goes through a 56-bit result rounded to nearest: here that lands
      // on the exact tie 16777217, which then rounds to even, while a larger fraction survives.
      {"16777217.000000000001", "16777216"},
      {"16777217.0000001", "16777218"},
      // Quotients just above a tie: 56 bits keep the excess where 55 would not, and drop it
      // where 57 would keep it.
      {"1677721700000000035E-11", "16777218"},
      {"1677721700000000020E-11", "16777216"},
      // Products just above a tie, likewise: within what 56 bits round away, just beyond it,
      // a case 57 bits would round differently, and two whose 56-bit products are themselves
      // halfway, above and below a tie, and are kept even.
      {"85899349355973837E1", "858993459200000000"},
      {"28823042769131929E1", "288230410511450112"},
      {"115292171076527717E1", "1152921779484753920"},
      {"28823059949001114E1", "288230582310141952"},
      {"28823063384974950E1", "288230651029618688"},
      // The 20th digit is kept while the first 19 stay below 1999h * 2^48, so M lies just
      // above a tie and rounds up; dropping it would give a 56-bit product on the tie.
      {"18444308105698213889", "18444308655454027776"},
      // 20 significant digits are still held exactly: an exact tie, kept even...
      {"10995116827515813888", "10995116277760000000"},
      // ...and a nonzero digit dropped beyond them breaks the tie upwards, a zero does not.
      {"10995116827515813888.1", "10995117377271627776"},
      {"10995116827515813888.0", "10995116277760000000"},
      {"9223372586610589696", "9223372036854775808"},
      {"9223372586610589696.1", "9223373136366403584"},
  };
  for (const auto& c : cases) checkNumberAnswer(c);
}

TEST(NumberAnswer, ShortMantissaIsScaledInSingleArithmetic) {
  // 4298018 fits in 24 bits, so the value is multiply(4298018, the Single nearest 10^30), one
  // unit in the last place above the Single nearest 4298018E30.
  const Single value = parseNumberAnswer("4298018E30").value();
  EXPECT_EQ(value, multiply(singleFromInteger(4298018), nearestTo("1e30")));
  EXPECT_NE(value, nearestTo("4298018e30"));
  EXPECT_EQ(value.significand, nearestTo("4298018e30").significand + 1);
}

struct StringCase {
  std::string line;
  std::optional<std::string> expected;  // nothing: redo
};

TEST(StringAnswer, Fields) {
  const std::vector<StringCase> cases = {
      {"Y", "Y"},
      {"  Y  ", "Y"},
      {"\"Y\"", "Y"},
      {"  \"Y\"  ", "Y"},
      {"\"Y", "Y"},
      {"y", "y"},
      {"YES", "YES"},
      {"Y.", "Y."},
      {"\" Y\"", " Y"},
      {"\"Y ", "Y "},
      {"", ""},
      {"    ", ""},
      {"\"\"", ""},
      {"\"A,B\"", "A,B"},
      {"A\"B", "A\"B"},
      {"  HELLO  WORLD  ", "HELLO  WORLD"},
      {"\tY", "Y"},    // a tab is skipped as a blank before the field...
      {"Y\t", "Y\t"},  // ...but only spaces are removed after it
      {"\x01\xE9", "\x01\xE9"},
      {"Y,N", std::nullopt},
      {"Y, N", std::nullopt},
      {"\"Y\" X", std::nullopt},
      {"\"Y\",", std::nullopt},
      {",", std::nullopt},
      {"Y,", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line [" + c.line + "]");
    EXPECT_EQ(parseStringAnswer(c.line), c.expected);
  }
}

TEST(CompareStrings, BytewiseUnsignedShorterFirst) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const std::vector<Case> cases = {
      {"Y", "Y", 0},
      {"Y", "YES", -1},
      {"YES", "Y", 1},
      {"Y", "", 1},
      {"", "", 0},
      {"y", "Y", 1},
      {"AB", "AC", -1},
      {"Y ", "Y", 1},
      {"\x80", "Y", 1},
      {"Y", "\xFF", -1},
      {std::string("A\0B", 3), std::string("A\0C", 3), -1},
  };
  for (const auto& c : cases) {
    const int result = compareStrings(c.a, c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << "[" << c.a << "] vs [" << c.b << "]";
  }
}

// ---------------------------------------------------------------------------------------------
// Whole prompted inputs on the screen model.

std::vector<std::string> rows(const Screen& screen, int first, int last) {
  std::vector<std::string> text;
  for (int row = first; row <= last; ++row) text.push_back(rowText(screen, row));
  return text;
}

class PromptedInputTest : public ::testing::Test {
 protected:
  PromptedInputTest() { console.keyboard = &keyboard; }
  Console console;
  ScriptedKeyboard keyboard;
};

TEST_F(PromptedInputTest, RedoThenOverflowThenAccepted) {
  keyboard.line("X").line("1E39").line("1");
  const Single value = inputNumber(console, "DRIVE 0 OR 1");
  EXPECT_EQ(value, singleFromInteger(1));
  EXPECT_EQ(rows(console.screen, 1, 7),
            (std::vector<std::string>{"DRIVE 0 OR 1? X", "?Redo from start", "DRIVE 0 OR 1? 1E39", "Overflow",
                                      "?Redo from start", "DRIVE 0 OR 1? 1", ""}));
  EXPECT_EQ(console.screen.cursorRow, 7);
  EXPECT_EQ(console.screen.cursorColumn, 1);
  EXPECT_EQ(keyboard.remaining(), 0u);
}

// Prompted input handles the errors of reading an answer only: once the answer is in, an error
// goes to the run's handler, which reports it and ends the run.
TEST_F(PromptedInputTest, AnErrorAfterTheAnswerIsReportedAndEndsTheRun) {
  keyboard.line("1E39").line("40000");
  std::optional<Single> answer;
  const int status = runProgram(console, [&](Console& run) {
    answer = inputNumber(run, "N");
    toInt16(*answer);
    ADD_FAILURE() << "toInt16 of 40000 returned";
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answer, singleFromInteger(40000));
  EXPECT_EQ(rows(console.screen, 1, 7),
            (std::vector<std::string>{"N? 1E39", "Overflow", "?Redo from start", "N? 40000", "",
                                      "Overflow at address 1A2F:01E9", ""}));
  EXPECT_EQ(keyboard.remaining(), 0u);
}

TEST_F(PromptedInputTest, BreakAfterARejectedAnswerAssignsNothing) {
  keyboard.line("&H10000").type("7").press(keys::ctrlC);
  Single held = singleFromInteger(3);
  EXPECT_THROW(held = inputNumber(console, "N"), ProgramEnded);
  EXPECT_EQ(held, singleFromInteger(3));
  EXPECT_EQ(rows(console.screen, 1, 5),
            (std::vector<std::string>{"N? &H10000", "Overflow", "?Redo from start", "N? 7", "*Break*"}));
}

TEST_F(PromptedInputTest, StringRetryAndAcceptedAnswer) {
  keyboard.line("Y,N").line("  \"Y\"  ");
  EXPECT_EQ(inputString(console, "IS THIS AN IBM AT (Y/N)"), "Y");
  EXPECT_EQ(rows(console.screen, 1, 4),
            (std::vector<std::string>{"IS THIS AN IBM AT (Y/N)? Y,N", "?Redo from start",
                                      "IS THIS AN IBM AT (Y/N)?   \"Y\"", ""}));
}

TEST_F(PromptedInputTest, PauseAnsweredWithEnterAlone) {
  keyboard.press(keys::enter);
  EXPECT_EQ(inputString(console, "PRESS ENTER TO CONTINUE"), "");
  EXPECT_EQ(rowText(console.screen, 1), "PRESS ENTER TO CONTINUE?");
  EXPECT_EQ(console.screen.cursorRow, 2);
  EXPECT_EQ(console.screen.cursorColumn, 1);
}

TEST_F(PromptedInputTest, PromptContinuesTheCurrentLineAndWrapsAtTheEdge) {
  setCursor(console.screen, 1, 75);
  keyboard.line("1");
  inputNumber(console, "DRIVE 0 OR 1");
  EXPECT_EQ(rowText(console.screen, 1), std::string(74, ' ') + "DRIVE");
  EXPECT_EQ(rowText(console.screen, 2), "0 OR 1? 1");
  EXPECT_EQ(console.screen.cursorRow, 3);
}

TEST_F(PromptedInputTest, RetriesOnTheLastRowScrollTheText) {
  setCursor(console.screen, 24, 1);
  keyboard.line("X").line("2");
  EXPECT_EQ(inputNumber(console, "P"), singleFromInteger(2));
  EXPECT_EQ(rows(console.screen, 21, 24), (std::vector<std::string>{"P? X", "?Redo from start", "P? 2", ""}));
  EXPECT_EQ(console.screen.cursorRow, 24);
  EXPECT_EQ(console.screen.cursorColumn, 1);
}

}  // namespace
}  // namespace fdpt
