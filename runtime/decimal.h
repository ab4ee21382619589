#pragma once
// The two decimal conversions of the number model: the digits of a Single, shared by the
// number item and the formatted field, and the value of a typed decimal number.
#include <bit>
#include <cstdint>
#include <string>

#include "runtime/single.h"

namespace fdpt {

// |x| rounded to a whole number N of 8 or 9 digits (to nearest, halves to even), and the power
// of ten of its last digit: |x| ~ N * 10^exponent. N is the smallest scaling of |x| by a power
// of ten that holds all 24 bits of the significand. x is not zero.
struct ScaledDecimal {
  std::uint32_t digits;
  int exponent;
};
ScaledDecimal scaledDecimal(Single x);

// The same as text: the digits of N, and its exponent. Zero gives "0" and exponent 0.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
  friend bool operator==(const DecimalDigits&, const DecimalDigits&) = default;
};
DecimalDigits decimalDigits(Single x);

// The Single of a typed number m * 10^x with its sign, as the number reader forms it. m holds
// the typed digits exactly while they fit below 1999h * 2^48; beyond that the reader drops
// digits (counting them in x) and sets m's lowest bit for a nonzero one. An x above 38 raises
// "Overflow" at the number reader, whatever m is; an x below -55 or an m of 0 gives zero.
// Otherwise 10^|x| is rounded to a Single P and m * P or m / P rounded to a Single when m is
// below 2^24; a longer m is scaled in 56-bit arithmetic first. A result of 2^127 or more
// raises "Overflow".
inline Single singleFromDecimal(bool negative, std::uint64_t m, int x);

// singleFromDecimal for every number that is not a whole number below 2^24.
Single roundedSingleFromDecimal(bool negative, std::uint64_t m, int x);

inline Single singleFromDecimal(bool negative, std::uint64_t m, int x) {
  // A whole number of up to 24 bits is exact: the commonest answer needs no rounding, and no
  // call.
  if (x == 0 && m != 0 && m < (std::uint64_t{1} << 24)) {
    const int width = static_cast<int>(std::bit_width(m));
    return Single{negative, static_cast<std::uint32_t>(m << (24 - width)), width};
  }
  return roundedSingleFromDecimal(negative, m, x);
}

}  // namespace fdpt
