#include "fuzz/prompted_input_check.h"

#include <optional>
#include <string>
#include <string_view>

#include "console/input.h"
#include "fuzz/fuzz_check.h"
#include "runtime/errors.h"
#include "support/exact_oracle.h"
#include "support/number_oracle.h"

namespace fdpt::fuzz {

namespace {

// What reading a number answer came to: a value, a redo, or an overflow.
struct NumberOutcome {
  std::optional<Single> value;
  bool overflow = false;
  friend bool operator==(const NumberOutcome&, const NumberOutcome&) = default;
};

std::string describe(const NumberOutcome& outcome) {
  if (outcome.overflow) return "overflow";
  if (!outcome.value) return "redo";
  const Single& v = *outcome.value;
  return std::string(v.negative ? "-" : "+") + std::to_string(v.significand) + "*2^(" +
         std::to_string(v.exponent) + "-24)";
}

NumberOutcome readNumber(std::string_view line) {
  try {
    return NumberOutcome{parseNumberAnswer(line), false};
  } catch (const RunTimeError& error) {
    // "Overflow" is the only failure a typed number may raise.
    FUZZ_REQUIRE(error.code() == errorCode::overflow,
                 "number reader raised code " + std::to_string(int{error.code()}));
    return NumberOutcome{std::nullopt, true};
  }
}

void requireNormalised(const Single& v) {
  if (v.significand == 0) {
    FUZZ_REQUIRE(!v.negative && v.exponent == 0,
                 "zero with a sign or an exponent: " + describe(NumberOutcome{v, false}));
    return;
  }
  FUZZ_REQUIRE(v.significand >= (1u << 23) && v.significand < (1u << 24),
               "significand out of 24 bits: " + describe(NumberOutcome{v, false}));
  FUZZ_REQUIRE(v.exponent >= singleMinExponent && v.exponent <= singleMaxExponent,
               "exponent out of range: " + describe(NumberOutcome{v, false}));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Blanks are skipped before every character the number reader takes and letters are read in
// upper case, so this form of the line must read the same.
std::string withoutBlanksInUpperCase(std::string_view line) {
  std::string canonical;
  for (char c : line) {
    if (isBlank(c)) continue;
    canonical.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return canonical;
}

// What the reading rules, worked out exactly, say the line gives.
void requireTheRulesValue(std::string_view line, const NumberOutcome& outcome) {
  const std::optional<test::ExpectedNumber> expected = test::expectedAnswer(line);
  if (!expected) {
    FUZZ_REQUIRE(!outcome.value && !outcome.overflow,
                 "the rules redo the line, the reader gave " + describe(outcome));
  } else if (expected->overflow) {
    FUZZ_REQUIRE(outcome.overflow, "the rules overflow, the reader gave " + describe(outcome));
  } else if (!expected->undecided) {
    FUZZ_REQUIRE(
        outcome.value && *outcome.value == expected->value,
        "the rules give " + test::describe(expected->value) + ", the reader gave " + describe(outcome));
  } else {
    FUZZ_REQUIRE(outcome.value, "the rules give a value, the reader gave " + describe(outcome));
  }
}

void checkNumber(std::string_view line) {
  const NumberOutcome outcome = readNumber(line);
  if (outcome.value) requireNormalised(*outcome.value);
  const NumberOutcome canonical = readNumber(withoutBlanksInUpperCase(line));
  FUZZ_REQUIRE(outcome == canonical, "blanks or letter case changed the number: " + describe(outcome) +
                                         " against " + describe(canonical));
  requireTheRulesValue(line, outcome);
}

void checkString(std::string_view line) {
  const std::optional<std::string> field = parseStringAnswer(line);
  if (!field) {
    // Only a comma outside quotes, or text after a closing quote, makes a string line bad.
    FUZZ_REQUIRE(line.find(',') != std::string_view::npos || line.find('"') != std::string_view::npos,
                 "string line without comma or quote refused");
    return;
  }
  if (line.size() <= 255) FUZZ_REQUIRE(field->size() <= 255, "string answer longer than 255 bytes");
  FUZZ_REQUIRE(line.find(*field) != std::string_view::npos, "string answer is not a part of the line");
  if (line.find(',') == std::string_view::npos && line.find('"') == std::string_view::npos) {
    // A plain field: leading blanks skipped, trailing spaces removed, nothing else touched.
    std::string_view expected = line;
    while (!expected.empty() && isBlank(expected.front())) expected.remove_prefix(1);
    while (!expected.empty() && expected.back() == ' ') expected.remove_suffix(1);
    FUZZ_REQUIRE(*field == expected, "plain string field changed");
  }
}

}  // namespace

void checkPromptedInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  checkNumber(line);
  checkString(line);
}

}  // namespace fdpt::fuzz
