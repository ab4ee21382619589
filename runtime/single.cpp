#include "runtime/single.h"

#include <bit>
#include <utility>

#include "runtime/rounding.h"

namespace fdpt {

namespace {

constexpr int significandBits = 24;
constexpr std::uint32_t hiddenBit = std::uint32_t{1} << (significandBits - 1);
constexpr std::uint64_t significandLimit = std::uint64_t{1} << significandBits;

// The rounding of every operation. Wide values are first folded into 64 bits by
// roundToSingle, so that add and multiply, whose exact results fit, stay in 64-bit
// arithmetic. The exponent is computed in 64 bits so that no scale can wrap it.
inline Single roundMagnitude(bool negative, std::uint64_t magnitude, std::int64_t scale, bool sticky,
                             CodeLocation where) {
  if (magnitude == 0) return Single{};
  const int width = 64 - std::countl_zero(magnitude);
  std::uint64_t kept;
  std::int64_t exponent;
  if (width <= significandBits) {
    kept = magnitude << (significandBits - width);
    exponent = scale + width;
  } else {
    int dropped = width - significandBits;
    kept = shiftRightRounded(magnitude, dropped, sticky);
    if (kept == significandLimit) {  // rounded up into a new leading bit
      kept >>= 1;
      ++dropped;
    }
    exponent = scale + dropped + significandBits;
  }
  if (exponent < singleMinExponent) return Single{};
  if (exponent > singleMaxExponent) raiseRunTimeError(errorCode::overflow, where);
  return Single{negative, static_cast<std::uint32_t>(kept), static_cast<int>(exponent)};
}

// |a| rounded half away from zero, with a's sign; anything beyond 2^17 already lies outside
// every 16-bit range and fails here.
std::int32_t roundHalfAwayFromZero(Single a, CodeLocation where) {
  if (isZero(a) || a.exponent < 0) return 0;  // |a| < 1/2
  std::int32_t magnitude;
  if (a.exponent == 0) {
    magnitude = 1;  // 1/2 <= |a| < 1
  } else if (a.exponent <= 17) {
    const int fractionBits = significandBits - a.exponent;
    magnitude = static_cast<std::int32_t>((a.significand >> fractionBits) +
                                          ((a.significand >> (fractionBits - 1)) & 1));
  } else {
    raiseRunTimeError(errorCode::overflow, where);
  }
  return a.negative ? -magnitude : magnitude;
}

}  // namespace

Single roundToSingle(bool negative, UInt128 magnitude, int scale, bool sticky, CodeLocation where) {
  std::int64_t wideScale = scale;
  const auto high = static_cast<std::uint64_t>(magnitude >> 64);
  if (high != 0) {
    // Keep the top 64 bits; what falls off can only matter as sticky.
    const int shift = 64 - std::countl_zero(high);
    sticky = sticky || (magnitude & ((UInt128{1} << shift) - 1)) != 0;
    magnitude >>= shift;
    wideScale += shift;
  }
  return roundMagnitude(negative, static_cast<std::uint64_t>(magnitude), wideScale, sticky, where);
}

Single negate(Single a) {
  if (!isZero(a)) a.negative = !a.negative;
  return a;
}

Single add(Single a, Single b) {
  if (isZero(a)) return b;
  if (isZero(b)) return a;
  if (a.exponent < b.exponent) std::swap(a, b);
  const int gap = a.exponent - b.exponent;
  // The smaller operand lies wholly below the larger one's last bit: the sum is not formed.
  if (gap > significandBits) return a;
  const std::uint64_t larger = std::uint64_t{a.significand} << gap;
  const std::uint64_t smaller = b.significand;
  std::uint64_t magnitude;
  bool negative;
  if (a.negative == b.negative) {
    magnitude = larger + smaller;
    negative = a.negative;
  } else if (larger >= smaller) {
    magnitude = larger - smaller;
    negative = a.negative;
  } else {
    magnitude = smaller - larger;
    negative = b.negative;
  }
  return roundMagnitude(negative, magnitude, std::int64_t{b.exponent} - significandBits, false,
                        raiseSite::add);
}

Single subtract(Single a, Single b) { return add(a, negate(b)); }

Single multiply(Single a, Single b) {
  if (isZero(a) || isZero(b)) return Single{};
  const std::uint64_t product = std::uint64_t{a.significand} * b.significand;
  return roundMagnitude(a.negative != b.negative, product,
                        std::int64_t{a.exponent} + b.exponent - 2 * significandBits, false,
                        raiseSite::multiply);
}

Single scaleByPowerOfTwo(Single a, int k) {
  if (isZero(a)) return a;
  const std::int64_t exponent = std::int64_t{a.exponent} + k;
  if (exponent > singleMaxExponent) raiseRunTimeError(errorCode::overflow, raiseSite::scaleByPowerOfTwo);
  if (exponent < singleMinExponent) return Single{};
  a.exponent = static_cast<int>(exponent);
  return a;
}

Single floorOf(Single a) {
  if (isZero(a) || a.exponent >= significandBits) return a;                   // |a| >= 2^23 is whole
  if (a.exponent <= 0) return a.negative ? singleFromInteger(-1) : Single{};  // |a| < 1
  const int fractionBits = significandBits - a.exponent;
  const std::uint32_t fractionMask = (std::uint32_t{1} << fractionBits) - 1;
  if ((a.significand & fractionMask) == 0) return a;
  a.significand &= ~fractionMask;
  if (a.negative) {
    // Away from zero: the next whole number up in magnitude, which may need one more bit.
    a.significand += fractionMask + 1;
    if (a.significand == significandLimit) {
      a.significand = hiddenBit;
      ++a.exponent;
    }
  }
  return a;
}

int signOf(Single a) {
  if (isZero(a)) return 0;
  return a.negative ? -1 : 1;
}

Single fromInt16(std::int16_t i) { return singleFromInteger(i); }

std::int16_t toInt16(Single a) {
  const std::int32_t n = roundHalfAwayFromZero(a, raiseSite::toInt16);
  if (n < -32768 || n > 32767) raiseRunTimeError(errorCode::overflow, raiseSite::toInt16);
  return static_cast<std::int16_t>(n);
}

std::uint16_t toWord(Single a) {
  const std::int32_t n = roundHalfAwayFromZero(a, raiseSite::toWord);
  if (n < -32768 || n > 65535) raiseRunTimeError(errorCode::overflow, raiseSite::toWord);
  return static_cast<std::uint16_t>(n < 0 ? n + 65536 : n);
}

Single singleFromInteger(std::int64_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return roundMagnitude(negative, magnitude, 0, false, raiseSite::numberReader);
}

}  // namespace fdpt
