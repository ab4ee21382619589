#include "console/field.h"

#include <array>
#include <limits>

#include "runtime/decimal.h"
#include "runtime/errors.h"

namespace fdpt {

namespace {

constexpr int maxFieldWidth = 24;

// A whole number as significant digits followed by a run of zeros, so that the digits of a
// value beyond those decimalDigits gives can be written without computing them.
struct WholeDigits {
  std::array<char, 10> digits{};
  int count = 0;  // at least 1
  int zeros = 0;
  int length() const { return count + zeros; }
};

// The first `keep` digits of `digits` (1 <= keep), rounded half up on the first digit cut
// off, carrying to the left; made up with zeros when `keep` exceeds the digits there are.
// Returns true when the carry added a digit in front.
bool roundDigits(std::string_view digits, int keep, WholeDigits& out) {
  const auto available = static_cast<int>(digits.size());
  const int taken = keep < available ? keep : available;
  for (int i = 0; i < taken; ++i)
    out.digits[static_cast<std::size_t>(i)] = digits[static_cast<std::size_t>(i)];
  out.count = taken;
  out.zeros = keep - taken;
  if (keep >= available || digits[static_cast<std::size_t>(keep)] < '5') return false;
  int i = taken - 1;
  for (; i >= 0 && out.digits[static_cast<std::size_t>(i)] == '9'; --i)
    out.digits[static_cast<std::size_t>(i)] = '0';
  if (i >= 0) {
    ++out.digits[static_cast<std::size_t>(i)];
    return false;
  }
  // All nines: 1 followed by zeros, one place longer.
  out.digits[0] = '1';
  out.zeros += out.count;
  out.count = 1;
  return true;
}

WholeDigits singleDigit(char digit) {
  WholeDigits whole;
  whole.digits[0] = digit;
  whole.count = 1;
  return whole;
}

// The whole number a field shows: |x| rounded to a whole number, halves away from zero.
WholeDigits roundToWhole(const DecimalDigits& decimal) {
  const int point = static_cast<int>(decimal.digits.size()) + decimal.exponent;
  if (point < 0 || decimal.digits == "0") return singleDigit('0');
  if (point == 0) return singleDigit(decimal.digits[0] >= '5' ? '1' : '0');
  WholeDigits whole;
  roundDigits(decimal.digits, point, whole);
  return whole;
}

char digitAt(const WholeDigits& whole, int i) {
  return i < whole.count ? whole.digits[static_cast<std::size_t>(i)] : '0';
}

// The form of a value too wide for its field by more than four characters: "%", a sign
// position, W - 1 digits rounded as a whole number is, "E", the exponent's sign and two digits.
std::string exponentForm(const FieldFormat& format, bool negative, const DecimalDigits& decimal) {
  const int digitCount = format.width - 1;
  int point = static_cast<int>(decimal.digits.size()) + decimal.exponent;
  WholeDigits rounded;
  if (digitCount > 0) {
    if (roundDigits(decimal.digits, digitCount, rounded)) {
      // The carry made 1 and zeros, one digit too many: drop a zero, one place higher.
      --rounded.zeros;
      ++point;
    }
  }
  const int power = point - digitCount;
  std::string text;
  text.reserve(static_cast<std::size_t>(format.width + 5));
  text += '%';
  text += negative ? '-' : ' ';
  for (int i = 0; i < digitCount; ++i) text += digitAt(rounded, i);
  text += 'E';
  text += power >= 0 ? '+' : '-';
  const int magnitude = power >= 0 ? power : -power;
  text += static_cast<char>('0' + magnitude / 10 % 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

}  // namespace

void setFieldFormat(Console& console, std::string_view formatText) {
  console.printField.format = parseFieldFormat(formatText);
  console.printField.active = true;
}

FieldFormat parseFieldFormat(std::string_view formatText) {
  FieldFormat format;
  constexpr auto widest = static_cast<std::size_t>(std::numeric_limits<int>::max());
  format.width = static_cast<int>(formatText.size() < widest ? formatText.size() : widest);
  format.grouping = formatText.find(',') != std::string_view::npos;
  return format;
}

std::string formatField(const FieldFormat& format, Single x) {
  if (format.width <= 0 || format.width > maxFieldWidth)
    raiseRunTimeError(errorCode::illegalFunctionCall, raiseSite::fieldFormat);

  const bool negative = x.negative && !isZero(x);
  const DecimalDigits decimal = decimalDigits(x);
  const WholeDigits whole = roundToWhole(decimal);

  const int digitCount = whole.length();
  const int commas = format.grouping ? (digitCount - 1) / 3 : 0;
  const int needed = digitCount + commas + (negative ? 1 : 0);
  const int excess = needed - format.width;
  if (excess > 4) return exponentForm(format, negative, decimal);

  // At most "%", the widest field and four characters more.
  std::array<char, maxFieldWidth + 8> text;
  std::size_t length = 0;
  if (excess > 0)
    text[length++] = '%';
  else
    for (int i = excess; i < 0; ++i) text[length++] = ' ';
  if (negative) text[length++] = '-';
  for (int i = 0; i < digitCount; ++i) {
    if (format.grouping && i > 0 && (digitCount - i) % 3 == 0) text[length++] = ',';
    text[length++] = digitAt(whole, i);
  }
  return std::string(text.data(), length);
}

}  // namespace fdpt
