#include "runtime/decimal.h"

#include <array>
#include <bit>

#include "runtime/errors.h"
#include "runtime/rounding.h"
#include "text/digits.h"

namespace fdpt {

namespace {

// 5^0 to 5^55, exact: 5^55 still fits in 128 bits. Both conversions scale by powers of ten as
// 10^k = 5^k * 2^k.
constexpr std::array<UInt128, 56> powersOfFive = [] {
  std::array<UInt128, 56> powers{};
  UInt128 power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 5;
  }
  return powers;
}();

constexpr int bitWidth(UInt128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// ---------------------------------------------------------------------------------------------
// Digits of a Single.

// floor(j * log10(2)), exact for every |j| the exponents of a Single give.
constexpr int floorLog10OfPowerOfTwo(int j) { return (j * 78913) >> 18; }

// q / d rounded to nearest, halves to even: the quotient with one bit more, whose last bit says
// whether the rest reaches half of d, and whether anything lies beyond that half.
template <class Unsigned>
Unsigned divideRounded(Unsigned q, Unsigned d) {
  const Unsigned quotient = q / d;
  const Unsigned rest = q - quotient * d;
  const Unsigned halfBit = rest >= d - rest ? 1 : 0;
  return shiftRightRounded<Unsigned>(quotient * 2 + halfBit, 1, rest != d - rest);
}

// m * 5^s * 2^-shift rounded as above, for the tiniest magnitudes, whose product needs more
// than 128 bits. There the shift exceeds 64, so the product's low word only decides as sticky.
std::uint32_t wideShiftRounded(std::uint32_t m, UInt128 powerOfFive, int shift) {
  const UInt128 low = static_cast<std::uint64_t>(powerOfFive) * UInt128{m};
  const UInt128 high = static_cast<std::uint64_t>(powerOfFive >> 64) * UInt128{m};
  const UInt128 upper = high + (low >> 64);  // the product's bits from 64 up
  const bool sticky = static_cast<std::uint64_t>(low) != 0;
  return static_cast<std::uint32_t>(shiftRightRounded(upper, shift - 64, sticky));
}

// ---------------------------------------------------------------------------------------------
// Value of a typed number.

constexpr int largestDecimalExponent = 38;    // 10^39 is beyond the largest Single
constexpr int smallestDecimalExponent = -55;  // below this every typed number reads as zero

// 10^k ~ significand * 2^scale, the significand holding a given number of bits.
struct PowerOfTen {
  std::uint64_t significand = 0;
  int scale = 0;
};

// `value` (nonzero) to `bits` significant bits, nearest, ties to even; `sticky` marks nonzero
// bits below its lowest one. A carry may give 2^bits, which is still exact.
struct Rounded {
  std::uint64_t significand;
  int scale;
};
constexpr Rounded roundToBits(UInt128 value, int bits, bool sticky) {
  const int dropped = bitWidth(value) - bits;
  if (dropped <= 0) return {static_cast<std::uint64_t>(value), 0};
  return {static_cast<std::uint64_t>(shiftRightRounded(value, dropped, sticky)), dropped};
}

// Rounded once at compile time from the exact 5^k.
template <int bits>
constexpr std::array<PowerOfTen, 56> powersOfTen() {
  std::array<PowerOfTen, 56> table{};
  for (int k = 0; k < 56; ++k) {
    const Rounded rounded = roundToBits(powersOfFive[static_cast<std::size_t>(k)], bits, false);
    table[static_cast<std::size_t>(k)] = {rounded.significand, rounded.scale + k};
  }
  return table;
}

// The Single nearest 10^k (beyond 10^38 as if scaled by 2^-128, which changes no quotient).
constexpr auto singlePowersOfTen = powersOfTen<24>();
// 10^k held to 56 significant bits: exact up to 10^24.
constexpr auto widePowersOfTen = powersOfTen<56>();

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

}  // namespace

ScaledDecimal scaledDecimal(Single x) {
  const std::uint32_t m = x.significand;  // |x| = m * 2^(exponent - 24)
  // s is the smallest power for which 2^k * 10^s >= 2^24 where 2^k <= |x| < 2^(k+1).
  const int j = 24 - (x.exponent - 1);
  const int s = j == 0 ? 0 : floorLog10OfPowerOfTwo(j) + 1;
  const int twos = x.exponent - 24 + s;  // |x| * 10^s = m * 5^s * 2^twos
  if (s >= 0) {
    const auto five = static_cast<std::size_t>(s);
    if (twos >= 0) return {static_cast<std::uint32_t>((UInt128{m} * powersOfFive[five]) << twos), -s};
    // m * 5^s fits in 64 bits up to 5^17 (the commonest, whole numbers), in 128 up to 5^44.
    if (s <= 17) {
      const std::uint64_t product = std::uint64_t{m} * static_cast<std::uint64_t>(powersOfFive[five]);
      return {static_cast<std::uint32_t>(shiftRightRounded(product, -twos)), -s};
    }
    if (s <= 44)
      return {static_cast<std::uint32_t>(shiftRightRounded(UInt128{m} * powersOfFive[five], -twos)), -s};
    return {wideShiftRounded(m, powersOfFive[five], -twos), -s};
  }
  // |x| * 10^s = m * 2^twos / 5^-s, with twos > 0 and m * 2^twos below 2^127.
  const UInt128 numerator = UInt128{m} << twos;
  const UInt128 divisor = powersOfFive[static_cast<std::size_t>(-s)];
  if (numerator >> 64 == 0)
    return {static_cast<std::uint32_t>(
                divideRounded(static_cast<std::uint64_t>(numerator), static_cast<std::uint64_t>(divisor))),
            -s};
  return {static_cast<std::uint32_t>(divideRounded(numerator, divisor)), -s};
}

DecimalDigits decimalDigits(Single x) {
  if (isZero(x)) return DecimalDigits{"0", 0};
  const ScaledDecimal scaled = scaledDecimal(x);
  char text[10];
  const int length = writeDecimal(text, scaled.digits);
  return DecimalDigits{std::string(text, static_cast<std::size_t>(length)), scaled.exponent};
}

Single roundedSingleFromDecimal(bool negative, std::uint64_t m, int x) {
  if (x > largestDecimalExponent) raiseRunTimeError(errorCode::overflow, raiseSite::numberReader);
  if (x < smallestDecimalExponent || m == 0) return Single{};
  if (x == 0) return roundToSingle(negative, m, 0);
  if (m < (std::uint64_t{1} << 24)) return scaleNarrow(negative, m, x);
  return scaleWide(negative, m, x);
}

}  // namespace fdpt
