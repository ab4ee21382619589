#pragma once
// The program's numeric type: a sign, a 24-bit significand and a binary exponent, computed in
// exact integer arithmetic so that every result is the same on every host.
#include <cstdint>

#include "runtime/errors.h"

namespace fdpt {

__extension__ typedef unsigned __int128 UInt128;

// Zero, or (negative ? -1 : 1) * significand * 2^(exponent - 24) with significand in
// [2^23, 2^24) and exponent in [-127, 127]: the value f * 2^exponent with 1/2 <= f < 1.
struct Single {
  bool negative = false;
  std::uint32_t significand = 0;  // 0 only for zero
  int exponent = 0;               // 0 for zero
  friend bool operator==(const Single&, const Single&) = default;
};

constexpr int singleMinExponent = -127;
constexpr int singleMaxExponent = 127;

inline bool isZero(Single a) { return a.significand == 0; }

// The one rounding to a Single: every value that may need rounding becomes one here. Values a
// Single holds exactly are also built directly (zero, a negation, and in decimal.h a typed
// whole number below 2^24). The value is magnitude * 2^scale, where `sticky`
// says that nonzero bits lie below the lowest bit of `magnitude`. Rounds to 24 bits, to
// nearest with ties to even; then a magnitude below 2^-128 gives zero and one of 2^127 or
// more raises "Overflow", reported at `where` (the operation that asked for the rounding).
// `sticky` can only decide a rounding when `magnitude` holds more than 24 bits; below that
// the caller must pass the exact value.
Single roundToSingle(bool negative, UInt128 magnitude, int scale, bool sticky = false,
                     CodeLocation where = raiseSite::numberReader);

Single negate(Single a);
Single add(Single a, Single b);
Single subtract(Single a, Single b);
Single multiply(Single a, Single b);
Single scaleByPowerOfTwo(Single a, int k);
Single floorOf(Single a);
int signOf(Single a);  // -1, 0 or 1
Single fromInt16(std::int16_t i);
std::int16_t toInt16(Single a);
std::uint16_t toWord(Single a);

// Exact conversion of a whole number that fits in 24 bits (or is a multiple of a power of two
// that does); any other value is rounded by roundToSingle.
Single singleFromInteger(std::int64_t value);

}  // namespace fdpt
