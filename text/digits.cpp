/*
 * Sizes a string for a value's hexadecimal digits, then has writeHex fill it.
 */
#include "text/digits.h"

namespace fdpt {

std::string hexDigits(std::uint64_t v, int minimumDigits) {
  // Starting at one gives zero its digit; the limit of 16 keeps the shift below 64 bits.
  int digits = 1;
  while (digits < 16 && (v >> (4 * digits)) != 0) ++digits;
  if (digits < minimumDigits) digits = minimumDigits;
  std::string text(static_cast<std::size_t>(digits), '0');
  writeHex(text.data(), v, digits);
  return text;
}

}  // namespace fdpt
