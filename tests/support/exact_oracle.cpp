/*
 * Converts between Single values and exact GMP rationals, and rounds rationals to the nearest
 * Single. Test text becomes a rational in singleOf, nearestSingle rounds it, and exactValue takes
 * a Single back to the rational it stands for. Rounding is decided on exact remainders, so no
 * floating point enters a result; describe alone makes an approximation, for display.
 */
#include "support/exact_oracle.h"

#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace fdpt::test {

namespace {

mpq_class timesPowerOfTwo(mpq_class x, long k) {
  mpq_class result;
  // GMP takes unsigned shift counts, so a negative k has to become a division.
  if (k >= 0)
    mpq_mul_2exp(result.get_mpq_t(), x.get_mpq_t(), static_cast<mp_bitcnt_t>(k));
  else
    mpq_div_2exp(result.get_mpq_t(), x.get_mpq_t(), static_cast<mp_bitcnt_t>(-k));
  return result;
}

}  // namespace

mpq_class exactValue(Single a) {
  if (isZero(a)) return mpq_class(0);
  // The significand counts units of 2^(exponent - 24): 1.0 is 0x800000 with exponent 1, that is
  // 2^23 * 2^-23.
  mpq_class magnitude = timesPowerOfTwo(mpq_class(mpz_class(a.significand)), a.exponent - 24L);
  return a.negative ? mpq_class(-magnitude) : magnitude;
}

OracleResult nearestSingle(const mpq_class& exact) {
  if (sgn(exact) == 0) return {};
  const bool negative = sgn(exact) < 0;
  const mpq_class magnitude = abs(exact);
  // e with 2^(e-1) <= magnitude < 2^e: the bit lengths of numerator and denominator give it
  // to within one.
  long e = static_cast<long>(mpz_sizeinbase(magnitude.get_num_mpz_t(), 2)) -
           static_cast<long>(mpz_sizeinbase(magnitude.get_den_mpz_t(), 2)) + 1;
  // The estimate is right or one too high. For 1/3 the bit lengths 1 and 2 give e = 0; 1/3 is
  // below 2^-1, so e becomes -1, and 2^25 / 3 = 11184810.67 rounds to 11184811.
  if (magnitude < timesPowerOfTwo(mpq_class(1), e - 1)) --e;
  const mpq_class scaled = timesPowerOfTwo(magnitude, 24 - e);  // in [2^23, 2^24)
  mpz_class kept = floorRational(scaled);
  const mpq_class rest = scaled - mpq_class(kept);
  const int toHalf = cmp(rest, mpq_class(1, 2));
  if (toHalf > 0 || (toHalf == 0 && mpz_odd_p(kept.get_mpz_t()))) ++kept;
  // Rounding up can carry into a 25th bit. The range checks come after this step, so a value just
  // under 2^127 that rounds up to it counts as an overflow.
  if (kept == mpz_class(1) << 24) {
    kept = mpz_class(1) << 23;
    ++e;
  }
  if (e < -127) return {};
  if (e > 127) return {true, Single{}};
  return {false, Single{negative, static_cast<std::uint32_t>(kept.get_ui()), static_cast<int>(e)}};
}

Single singleOf(const std::string& text) {
  mpq_class value;
  const auto point = text.find('.');
  if (point == std::string::npos) {
    value = mpq_class(text, 10);
    // GMP expects lowest terms in arithmetic and comparisons, and building from text does not
    // reduce.
    value.canonicalize();
  } else {
    // A leading minus stays in front when the point goes: "-0.5" becomes -05 over 10, then -1/2.
    const std::string digits = text.substr(0, point) + text.substr(point + 1);
    mpz_class denominator;
    mpz_ui_pow_ui(denominator.get_mpz_t(), 10, text.size() - point - 1);
    value = mpq_class(mpz_class(digits, 10), denominator);
    value.canonicalize();
  }
  const OracleResult result = nearestSingle(value);
  if (result.overflow) throw std::invalid_argument("test operand overflows: " + text);
  return result.value;
}

mpz_class floorRational(const mpq_class& x) {
  mpz_class result;
  // Rounds towards minus infinity, so -7/2 gives -4, where integer division in C++ would give -3.
  mpz_fdiv_q(result.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
  return result;
}

mpz_class roundHalfAwayFromZero(const mpq_class& x) {
  // Works on the magnitude because floor is not symmetric: -5/2 becomes 5/2 + 1/2 = 3, then -3.
  const mpz_class magnitude = floorRational(abs(x) + mpq_class(1, 2));
  return sgn(x) < 0 ? mpz_class(-magnitude) : magnitude;
}

std::string describe(Single a) {
  std::ostringstream out;
  // A zero with its sign or exponent set falls through and shows its raw fields, so it can be told
  // from the plain zero.
  if (isZero(a) && !a.negative && a.exponent == 0) return "0";
  out << (a.negative ? "-" : "+") << "0x" << std::hex << a.significand << std::dec << "*2^(" << a.exponent
      << "-24)";
  if (!isZero(a)) {
    const mpq_class value = exactValue(a);
    mpf_class approx(value, 96);
    out << " = " << std::setprecision(9) << approx;
  }
  return out.str();
}

}  // namespace fdpt::test

namespace fdpt {
// Stands in the namespace of Single because GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Single& a, std::ostream* out) { *out << test::describe(a); }
}  // namespace fdpt
