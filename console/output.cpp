#include "console/output.h"

#include <array>

#include "console/field.h"
#include "runtime/errors.h"
#include "console/lifecycle.h"

namespace fdpt {

namespace {


// The decimal digits of v, most significant first, without leading zeros ("0" for zero).
int writeDigits(char* out, std::uint32_t v) {
  char reversed[10];
  int length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = 0; i < length; ++i) out[i] = reversed[length - 1 - i];
  return length;
}

// floor(j * log10(2)), exact for every |j| the exponents of a Single give.
constexpr int floorLog10OfPowerOfTwo(int j) { return (j * 78913) >> 18; }

constexpr std::array<UInt128, 47> powersOfFive = [] {
  std::array<UInt128, 47> powers{};
  UInt128 power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 5;
  }
  return powers;
}();

// q / d rounded to nearest, halves to even.
template <class Unsigned>
Unsigned divideRounded(Unsigned q, Unsigned d) {
  Unsigned quotient = q / d;
  const Unsigned twiceRest = (q - quotient * d) * 2;
  if (twiceRest > d || (twiceRest == d && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

// v * 2^-shift rounded to nearest, halves to even; 0 < shift < 128.
std::uint32_t shiftRounded(UInt128 v, int shift) {
  auto quotient = static_cast<std::uint32_t>(v >> shift);
  const UInt128 rest = v & ((UInt128{1} << shift) - 1);
  const UInt128 half = UInt128{1} << (shift - 1);
  if (rest > half || (rest == half && (quotient & 1) != 0)) ++quotient;
  return quotient;
}

// m * 5^s * 2^-shift rounded as above, for the tiniest magnitudes, whose product needs more
// than 128 bits: a 192-bit product in three words.
std::uint32_t wideShiftRounded(std::uint32_t m, UInt128 powerOfFive, int shift) {
  const UInt128 low = static_cast<std::uint64_t>(powerOfFive) * UInt128{m};
  const UInt128 high = static_cast<std::uint64_t>(powerOfFive >> 64) * UInt128{m};
  std::array<std::uint64_t, 3> word{};
  word[0] = static_cast<std::uint64_t>(low);
  const UInt128 middle = (low >> 64) + static_cast<std::uint64_t>(high);
  word[1] = static_cast<std::uint64_t>(middle);
  word[2] = static_cast<std::uint64_t>(middle >> 64) + static_cast<std::uint64_t>(high >> 64);
  auto bit = [&](int i) { return (word[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1; };
  std::uint64_t quotient = 0;
  for (int i = 191; i >= shift; --i) quotient = (quotient << 1) | bit(i);
  const bool half = bit(shift - 1) != 0;
  bool below = false;
  for (int i = 0; i < shift - 1 && !below; ++i) below = bit(i) != 0;
  if (half && (below || (quotient & 1) != 0)) ++quotient;
  return static_cast<std::uint32_t>(quotient);
}

// N = |x| * 10^s rounded to nearest (halves to even), s the smallest power for which
// 2^k * 10^s >= 2^24 where 2^k <= |x| < 2^(k+1); N has 8 or 9 digits and its last digit
// counts 10^-s. x is not zero.
struct ScaledDigits {
  std::uint32_t digits;
  int exponent;
};

ScaledDigits scaledDigits(Single x) {
  const std::uint32_t m = x.significand;  // |x| = m * 2^(exponent - 24)
  const int j = 24 - (x.exponent - 1);
  const int s = j == 0 ? 0 : floorLog10OfPowerOfTwo(j) + 1;
  const int twos = x.exponent - 24 + s;  // |x| * 10^s = m * 5^s * 2^twos
  if (s >= 0) {
    const auto five = static_cast<std::size_t>(s);
    if (twos >= 0) return {static_cast<std::uint32_t>((UInt128{m} * powersOfFive[five]) << twos), -s};
    if (s <= 44) return {shiftRounded(UInt128{m} * powersOfFive[five], -twos), -s};
    return {wideShiftRounded(m, powersOfFive[five], -twos), -s};
  }
  // |x| * 10^s = m * 2^twos / 5^-s, with twos > 0 and m * 2^twos below 2^127.
  const UInt128 numerator = UInt128{m} << twos;
  const UInt128 divisor = powersOfFive[static_cast<std::size_t>(-s)];
  if (numerator >> 64 == 0)
    return {static_cast<std::uint32_t>(divideRounded(static_cast<std::uint64_t>(numerator),
                                                     static_cast<std::uint64_t>(divisor))),
            -s};
  return {static_cast<std::uint32_t>(divideRounded(numerator, divisor)), -s};
}

int column(const Console& console) { return console.screen.cursorColumn - 1; }

// Column 1 of the next row; on the last text row the text scrolls instead.
void nextRow(Console& console) {
  Screen& screen = console.screen;
  if (screen.cursorRow < textRows) {
    setCursor(screen, screen.cursorRow + 1, 1);
  } else {
    scrollText(screen);
    ++console.scrollCount;
    setCursor(screen, textRows, 1);
  }
  if (screen.listener) screen.listener->nextRow();
}

// An item that does not fit in the rest of a non-empty line starts on the next one.
void fitItem(Console& console, std::size_t length) {
  const int col = column(console);
  if (col > 0 && length > static_cast<std::size_t>(console.screen.lineWidth - col)) lineEnd(console);
}

void writeItem(Console& console, std::string_view text, bool endLine) {
  putText(console, text);
  if (endLine) lineEnd(console);
}

void printField(Console& console, Single value, bool endLine) {
  writeItem(console, formatField(console.output.field, value), endLine);
}

void printPlainNumber(Console& console, const std::string& text, bool endLine) {
  fitItem(console, text.size() + 1);
  putText(console, text);
  putCharacter(console, blankCode);
  if (endLine) lineEnd(console);
}

constexpr char hexDigits[] = "0123456789ABCDEF";

std::string hexOfWord(std::uint16_t word) {
  char text[4];
  int length = 0;
  int shift = 12;
  while (shift > 0 && (word >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) text[length++] = hexDigits[(word >> shift) & 0xF];
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

void showCharacter(Console& console, std::uint8_t code) {
  Screen& screen = console.screen;
  switch (code) {
    case characterCode::carriageReturn:
    case characterCode::lineFeed:
      nextRow(console);
      return;
    case characterCode::bell:
      soundTone(console, 800, 4);  // a pending break is acted on before the tone
      return;
    case characterCode::formFeed:
      clearScreen(screen);
      return;
    case characterCode::cursorRight:
      if (screen.cursorColumn < screen.lineWidth)
        setCursor(screen, screen.cursorRow, screen.cursorColumn + 1);
      else
        nextRow(console);
      return;
    case characterCode::cursorLeft:
      if (screen.cursorColumn > 1)
        setCursor(screen, screen.cursorRow, screen.cursorColumn - 1);
      else if (screen.cursorRow > 1)
        setCursor(screen, screen.cursorRow - 1, screen.lineWidth);
      return;
    default:
      putCell(screen, screen.cursorRow, screen.cursorColumn, code);
      if (screen.cursorColumn < screen.lineWidth)
        setCursor(screen, screen.cursorRow, screen.cursorColumn + 1);
      else
        nextRow(console);  // the wrap comes at once, not with the next character
      return;
  }
}

void putCharacter(Console& console, std::uint8_t code) {
  if (code != characterCode::tab) {
    showCharacter(console, code);
    return;
  }
  do putCharacter(console, blankCode);
  while (column(console) % 8 != 0);
}

void putText(Console& console, std::string_view text) {
  for (char c : text) putCharacter(console, static_cast<std::uint8_t>(c));
}

void lineEnd(Console& console) { putCharacter(console, characterCode::carriageReturn); }

void beginPrint(Console& console) { console.output = ConsoleOutput{}; }

void printString(Console& console, std::string_view text, bool endLine) {
  if (console.output.fieldActive) raiseRunTimeError(errorCode::typeMismatch, raiseSite::fieldString);
  fitItem(console, text.size());
  writeItem(console, text, endLine);
}

void printNumber(Console& console, Single value, bool endLine) {
  if (console.output.fieldActive)
    printField(console, value, endLine);
  else
    printPlainNumber(console, numberText(value), endLine);
}

void printInteger(Console& console, std::int16_t value, bool endLine) {
  if (console.output.fieldActive)
    printField(console, fromInt16(value), endLine);
  else
    printPlainNumber(console, numberText(value), endLine);
}

void tabTo(Console& console, std::int16_t n) {
  const int target = (n - 1 < 0 ? 0 : n - 1) % console.screen.lineWidth;
  int blanks = target - column(console);
  if (blanks < 0) {
    lineEnd(console);
    blanks = target;
  }
  for (; blanks > 0; --blanks) putCharacter(console, blankCode);
}

DecimalDigits decimalDigits(Single x) {
  if (isZero(x)) return DecimalDigits{"0", 0};
  const ScaledDigits scaled = scaledDigits(x);
  char text[10];
  const int length = writeDigits(text, scaled.digits);
  return DecimalDigits{std::string(text, static_cast<std::size_t>(length)), scaled.exponent};
}

std::string numberText(Single x) {
  // Sign, at most seven digits, a point, "E", the exponent's sign and two digits.
  std::array<char, 16> text;
  std::size_t length = 0;
  text[length++] = x.negative && !isZero(x) ? '-' : ' ';
  if (isZero(x)) {
    text[length++] = '0';
    return std::string(text.data(), length);
  }

  // Round the 8 or 9 digits to seven, half up on the digit string.
  const ScaledDigits scaled = scaledDigits(x);
  const int digitCount = scaled.digits >= 100000000 ? 9 : 8;
  int point = digitCount + scaled.exponent;  // |x| = 0.d1d2... * 10^point
  const std::uint32_t cutPower = digitCount == 9 ? 100 : 10;
  std::uint32_t kept = scaled.digits / cutPower;
  if ((scaled.digits / (cutPower / 10)) % 10 >= 5) ++kept;
  if (kept == 10000000) {  // seven nines carried: 1 followed by zeros, one place higher
    kept = 1000000;
    ++point;
  }
  int count = 7;
  while (kept % 10 == 0) {
    kept /= 10;
    --count;
  }
  char digits[8];
  writeDigits(digits, kept);

  auto put = [&](char c) { text[length++] = c; };
  if (point > 7 || point - count < -7) {
    put(digits[0]);
    if (count > 1) {
      put('.');
      for (int i = 1; i < count; ++i) put(digits[i]);
    }
    put('E');
    const int power = point - 1;
    put(power >= 0 ? '+' : '-');
    const int magnitude = power >= 0 ? power : -power;
    put(static_cast<char>('0' + magnitude / 10));
    put(static_cast<char>('0' + magnitude % 10));
  } else if (point >= count) {
    for (int i = 0; i < count; ++i) put(digits[i]);
    for (int i = count; i < point; ++i) put('0');
  } else if (point > 0) {
    for (int i = 0; i < point; ++i) put(digits[i]);
    put('.');
    for (int i = point; i < count; ++i) put(digits[i]);
  } else {
    put('.');
    for (int i = point; i < 0; ++i) put('0');
    for (int i = 0; i < count; ++i) put(digits[i]);
  }
  return std::string(text.data(), length);
}

std::string numberText(std::int16_t value) {
  char text[7];
  const bool negative = value < 0;
  text[0] = negative ? '-' : ' ';
  const auto magnitude = static_cast<std::uint32_t>(negative ? -static_cast<int>(value) : value);
  const int length = writeDigits(text + 1, magnitude);
  return std::string(text, static_cast<std::size_t>(length + 1));
}

std::string hexString(Single x) { return hexOfWord(toWord(x)); }

std::string hexString(std::int16_t value) { return hexOfWord(static_cast<std::uint16_t>(value)); }

}  // namespace fdpt
