#include "console/input.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "console/line_entry.h"
#include "console/output.h"
#include "runtime/errors.h"

namespace fdpt {

namespace {

// Blanks as the field readers skip them; line entry itself only ever stores spaces.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// ---------------------------------------------------------------------------------------------
// Powers of ten, rounded once at compile time from the exact 5^k (10^k = 5^k * 2^k, and 5^55
// still fits in 128 bits).

constexpr int largestDecimalExponent = 38;    // 10^39 is beyond the largest Single
constexpr int smallestDecimalExponent = -55;  // below this every typed number reads as zero

struct PowerOfTen {
  std::uint64_t significand = 0;  // `bits` significant bits
  int scale = 0;                  // 10^k ~ significand * 2^scale
};

constexpr int bitWidth(UInt128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// `value` (nonzero) to `bits` significant bits, nearest, ties to even; `sticky` marks nonzero
// bits below its lowest one. A carry may give 2^bits, which is still exact.
struct Rounded {
  std::uint64_t significand;
  int scale;
};
constexpr Rounded roundToBits(UInt128 value, int bits, bool sticky) {
  const int dropped = bitWidth(value) - bits;
  if (dropped <= 0) return {static_cast<std::uint64_t>(value), 0};
  auto kept = static_cast<std::uint64_t>(value >> dropped);
  const UInt128 rest = value & ((UInt128{1} << dropped) - 1);
  const UInt128 half = UInt128{1} << (dropped - 1);
  if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) ++kept;
  return {kept, dropped};
}

template <int bits>
constexpr std::array<PowerOfTen, 56> powersOfTen() {
  std::array<PowerOfTen, 56> table{};
  UInt128 fivePower = 1;
  for (int k = 0; k < 56; ++k) {
    const Rounded rounded = roundToBits(fivePower, bits, false);
    table[static_cast<std::size_t>(k)] = {rounded.significand, rounded.scale + k};
    fivePower *= 5;
  }
  return table;
}

// The Single nearest 10^k (beyond 10^38 as if scaled by 2^-128, which changes no quotient).
constexpr auto singlePowersOfTen = powersOfTen<24>();
// 10^k held to 56 significant bits: exact up to 10^24.
constexpr auto widePowersOfTen = powersOfTen<56>();

[[noreturn]] void numberOverflow() {
  raiseRunTimeError(errorCode::overflow, raiseSite::numberReader);
}

// M * 10^X for M < 2^24: 10^|X| is first rounded to a Single P, then M * P (the multiply of the
// numeric model) or the exact quotient M / P is rounded.
Single scaleNarrow(bool negative, std::uint64_t m, int x) {
  const PowerOfTen& p = singlePowersOfTen[static_cast<std::size_t>(x < 0 ? -x : x)];
  if (x >= 0) return roundToSingle(negative, UInt128{m} * p.significand, p.scale);
  // Normalise M to 63 bits so that the quotient holds well over 24 bits and the remainder
  // decides only as sticky.
  const int shift = 63 - (64 - std::countl_zero(m));
  const std::uint64_t numerator = m << shift;
  const std::uint64_t quotient = numerator / p.significand;
  const bool inexact = numerator % p.significand != 0;
  return roundToSingle(negative, quotient, -shift - p.scale, inexact);
}

// M * 10^X for M >= 2^24, in the 56-bit arithmetic of long mantissas: 10^|X| to 56 bits, the
// product or quotient rounded to 56 bits (nearest, ties to even), then that rounded to Single.
Single scaleWide(bool negative, std::uint64_t m, int x) {
  const PowerOfTen& t = widePowersOfTen[static_cast<std::size_t>(x < 0 ? -x : x)];
  Rounded result{};
  int scale = 0;
  if (x > 0) {
    result = roundToBits(UInt128{m} * t.significand, 56, false);
    scale = result.scale + t.scale;
  } else {
    const int shift = 128 - (64 - std::countl_zero(m));
    const UInt128 numerator = UInt128{m} << shift;
    const UInt128 quotient = numerator / t.significand;
    const bool inexact = numerator % t.significand != 0;
    result = roundToBits(quotient, 56, inexact);
    scale = result.scale - shift - t.scale;
  }
  return roundToSingle(negative, result.significand, scale);
}

// The typed number's value, M * 10^X with its sign. Kept out of line, and returning the caller's
// result type, so that the common path does not copy the result through memory.
[[gnu::noinline]] std::optional<Single> valueOf(bool negative, std::uint64_t m, int x) {
  if (x > largestDecimalExponent) numberOverflow();
  if (x < smallestDecimalExponent || m == 0) return Single{};
  if (m < (std::uint64_t{1} << 24)) {
    if (x != 0) return scaleNarrow(negative, m, x);
    // A whole number of up to 24 bits is exact: the commonest answer needs no rounding.
    const int width = static_cast<int>(std::bit_width(m));
    return Single{negative, static_cast<std::uint32_t>(m << (24 - width)), width};
  }
  if (x == 0) return roundToSingle(negative, m, 0);
  return scaleWide(negative, m, x);
}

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

// Writes the prompt, reads lines until one gives a value, and returns it; the error handler
// of prompted input is in place for as long as this runs, however it ends.
class PromptedInputHandler {
 public:
  explicit PromptedInputHandler(Console& console) : console_(console) {
    console_.errorHandler = ErrorHandler::promptedInput;
  }
  ~PromptedInputHandler() { console_.errorHandler = ErrorHandler::reportAndEnd; }
  PromptedInputHandler(const PromptedInputHandler&) = delete;
  PromptedInputHandler& operator=(const PromptedInputHandler&) = delete;

 private:
  Console& console_;
};

template <class Parse>
auto promptedInput(Console& console, std::string_view prompt, Parse parse) {
  PromptedInputHandler handler(console);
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
    valueOf(mantissa.negative, mantissa.m, x);
    return std::nullopt;
  }
  return valueOf(mantissa.negative, mantissa.m, x);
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
