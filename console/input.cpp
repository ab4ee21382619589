#include "console/input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "console/line_entry.h"
#include "console/output.h"
#include "runtime/decimal.h"
#include "runtime/errors.h"

namespace fdpt {

namespace {

// Blanks as the field readers skip them; line entry itself only ever stores spaces.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

[[noreturn]] void numberOverflow() { raiseRunTimeError(errorCode::overflow, raiseSite::numberReader); }

// ---------------------------------------------------------------------------------------------
// The number reader's view of the line: blanks are skipped before every character it fetches,
// and letters read as upper case.

constexpr int endOfLine = -1;

struct NumberScanner {
  std::string_view line;
  std::size_t position = 0;

  int peek() {
    while (position < line.size() && isBlank(line[position])) ++position;
    if (position == line.size()) return endOfLine;
    const auto c = static_cast<unsigned char>(line[position]);
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
  }
  void take() { ++position; }
};

int digitValue(int c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base ? c - '0' : -1;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Mantissa {
  bool negative = false;
  std::uint64_t m = 0;
  int x = 0;
};

// "&H" hexadecimal, "&O" or "&" octal: 16 bits read as a signed integer.
Mantissa readIntegerForm(NumberScanner& in) {
  in.take();  // the "&"
  int base = 8;
  const int letter = in.peek();
  if (letter == 'H') {
    base = 16;
    in.take();
  } else if (letter == 'O') {
    in.take();
  }
  std::uint32_t value = 0;
  for (int digit; (digit = digitValue(in.peek(), base)) >= 0;) {
    in.take();
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    if (value > 0xFFFF) numberOverflow();
  }
  if (value >= 0x8000) return {true, 0x10000 - value, 0};
  return {false, value, 0};
}

// Sign, digits and at most one point. M stays exact up to 1999h * 2^48, from where on the
// digits are dropped, keeping X and, for nonzero ones, the lowest bit of M.
Mantissa readDecimalForm(NumberScanner& in) {
  constexpr std::uint64_t keptLimit = std::uint64_t{0x1999} << 48;
  Mantissa result;
  const int sign = in.peek();
  if (sign == '-' || sign == '+') {
    result.negative = sign == '-';
    in.take();
  }
  bool afterPoint = false;
  bool droppedNonzero = false;
  for (;;) {
    const int c = in.peek();
    if (c >= '0' && c <= '9') {
      in.take();
      if (result.m < keptLimit) {
        result.m = result.m * 10 + static_cast<std::uint64_t>(c - '0');
        if (afterPoint) --result.x;
      } else {
        if (!afterPoint) ++result.x;
        droppedNonzero = droppedNonzero || c != '0';
      }
    } else if (c == '.' && !afterPoint) {
      in.take();
      afterPoint = true;
    } else {
      break;  // a second point, like any other character, ends the number and stays
    }
  }
  if (droppedNonzero) result.m |= 1;
  return result;
}

// An optional sign and digits; the magnitude stops growing at 32767. Whatever follows, a point
// included, stays in the line.
int readExponent(NumberScanner& in) {
  bool negative = false;
  const int sign = in.peek();
  if (sign == '-' || sign == '+') {
    negative = sign == '-';
    in.take();
  }
  int magnitude = 0;
  for (int c; (c = in.peek()) >= '0' && c <= '9';) {
    in.take();
    magnitude = std::min(magnitude * 10 + (c - '0'), 32767);
  }
  return negative ? -magnitude : magnitude;
}

// Writes the prompt, reads lines until one gives a value, and returns it. While it runs it is
// the handler of every run-time error raised in reading an answer; outside it, the run's own
// handler (runProgram) reports the error and ends the run.
template <class Parse>
auto promptedInput(Console& console, std::string_view prompt, Parse parse) {
  for (;;) {
    try {
      putText(console, prompt);
      putText(console, "? ");
      const std::string line = readLine(console);
      lineEnd(console);
      if (auto value = parse(line)) return std::move(*value);
    } catch (const RunTimeError&) {
      // Every failure while the answer is being read is a number out of range.
      putText(console, "Overflow");
      lineEnd(console);
    }
    putText(console, "?Redo from start");
    lineEnd(console);
  }
}

}  // namespace

std::optional<Single> parseNumberAnswer(std::string_view line) {
  NumberScanner in{line};
  const Mantissa mantissa = in.peek() == '&' ? readIntegerForm(in) : readDecimalForm(in);
  int x = mantissa.x;
  const int mark = in.peek();
  if (mark == '%' || mark == '#' || mark == '!') {
    in.take();
  } else if (mark == 'E' || mark == 'D') {
    in.take();
    x += readExponent(in);
  }
  // The value is formed even when the line is to be redone: a number out of range is an
  // overflow whatever follows it.
  if (in.peek() != endOfLine) {
    singleFromDecimal(mantissa.negative, mantissa.m, x);
    return std::nullopt;
  }
  return singleFromDecimal(mantissa.negative, mantissa.m, x);
}

std::optional<std::string> parseStringAnswer(std::string_view line) {
  std::size_t position = 0;
  const auto skipBlanks = [&] {
    while (position < line.size() && isBlank(line[position])) ++position;
  };
  skipBlanks();
  std::string_view field;
  if (position < line.size() && line[position] == '"') {
    const std::size_t start = position + 1;
    const std::size_t close = line.find('"', start);
    if (close == std::string_view::npos) {
      field = line.substr(start);
      position = line.size();
    } else {
      field = line.substr(start, close - start);
      position = close + 1;
    }
  } else {
    const std::size_t end = std::min(line.find(',', position), line.size());
    field = line.substr(position, end - position);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    position = end;
  }
  skipBlanks();
  if (position != line.size()) return std::nullopt;
  return std::string(field);
}

int compareStrings(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  if (common != 0) {
    const int order = std::memcmp(a.data(), b.data(), common);  // bytes as unsigned values
    if (order != 0) return order < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string inputString(Console& console, std::string_view prompt) {
  return promptedInput(console, prompt, parseStringAnswer);
}

Single inputNumber(Console& console, std::string_view prompt) {
  return promptedInput(console, prompt, parseNumberAnswer);
}

}  // namespace fdpt
