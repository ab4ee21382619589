#pragma once
// Exact rational arithmetic against which the numeric model is checked. Everything here is
// computed from the rational value itself and shares no code with runtime/single.cpp.
#include <gmpxx.h>

#include <iosfwd>
#include <string>

#include "runtime/single.h"

namespace fdpt::test {

// The exact value of a Single.
mpq_class exactValue(Single a);

// The model's rounding of an exact value: 24 significant bits, nearest, ties to even; then
// below 2^-128 is zero, and 2^127 or more is an overflow (value then left zero).
struct OracleResult {
  bool overflow = false;
  Single value;
};
OracleResult nearestSingle(const mpq_class& exact);

// The Single nearest a decimal or rational text such as "32767.49" or "-3/67108864", for
// building test operands; the text must not overflow.
Single singleOf(const std::string& text);

// Whole-number roundings of a rational.
mpz_class floorRational(const mpq_class& x);
mpz_class roundHalfAwayFromZero(const mpq_class& x);

// Sign, significand, exponent and exact value, for failure messages.
std::string describe(Single a);

}  // namespace fdpt::test

namespace fdpt {
// Lets GoogleTest print a Single in failed assertions.
void PrintTo(const Single& a, std::ostream* out);
}  // namespace fdpt
