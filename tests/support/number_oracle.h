#pragma once
// The number reader's rules for a typed answer, computed with exact rational arithmetic: the
// oracle against which the reader is checked. Written from the rules alone; it shares no code
// with console/.
#include <gmpxx.h>

#include <optional>
#include <string>
#include <string_view>

#include "runtime/single.h"

namespace fdpt::test {

// A typed decimal number: its sign, the mantissa's digits, the point and the exponent.
struct TypedNumber {
  bool negative = false;
  std::string digits;                       // the mantissa's digits
  std::size_t pointAt = std::string::npos;  // digits before the point, or no point
  bool hasExponent = false;
  long exponent = 0;
};

// M and X as the reading rules define them: digits held exactly until M reaches 1999h * 2^48,
// later ones dropped (before the point raising X), a nonzero dropped digit setting M's lowest
// bit; the exponent's magnitude capped at 32767.
struct MantissaAndExponent {
  mpz_class m;
  long x = 0;
};
MantissaAndExponent byTheRules(const TypedNumber& typed);

struct ExpectedNumber {
  bool overflow = false;
  Single value;
  bool undecided = false;  // near a halfway point on the 56-bit path, where either way is right
};

// The value of M and X with a sign.
ExpectedNumber expectedValue(bool negative, const MantissaAndExponent& mx);
inline ExpectedNumber expectedValue(const TypedNumber& typed) {
  return expectedValue(typed.negative, byTheRules(typed));
}

// A whole typed line read as one number answer: the decimal form or the "&" form, a type mark
// or an exponent, then only blanks. Nothing when the line must be redone; an overflow while
// the number is read wins over what follows it.
std::optional<ExpectedNumber> expectedAnswer(std::string_view line);

}  // namespace fdpt::test
