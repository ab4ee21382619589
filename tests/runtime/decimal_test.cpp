// The digits of a Single against exact rational arithmetic.
#include "runtime/decimal.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/exact_oracle.h"

namespace fdpt {
namespace {

using test::singleOf;

// N = |x| * 10^s rounded half to even, s smallest with 2^k * 10^s >= 2^24.
DecimalDigits exactDecimalDigits(Single x) {
  // The expected digits come from the magnitude alone, so the sign must not affect them. 2^k is
  // the smallest magnitude with this exponent, so every significand at one exponent shares one s.
  const mpq_class magnitude = abs(test::exactValue(x));
  const int k = x.exponent - 1;
  mpq_class lowest = k >= 0 ? mpq_class(mpz_class(1) << static_cast<mp_bitcnt_t>(k))
                            : mpq_class(1, mpz_class(1) << static_cast<mp_bitcnt_t>(-k));
  // The search only climbs, so it must start below the answer for every exponent: at exponent 127
  // it ends at -30, at exponent 1 (k = 0) at 8.
  int s = -60;
  auto power = [](int e) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(e < 0 ? -e : e));
    return e >= 0 ? mpq_class(p) : mpq_class(1, p);
  };
  while (lowest * power(s) < mpq_class(1 << 24)) ++s;
  const mpq_class scaled = magnitude * power(s);
  mpz_class n = test::floorRational(scaled);
  const mpq_class rest = scaled - mpq_class(n);
  if (rest > mpq_class(1, 2) || (rest == mpq_class(1, 2) && mpz_odd_p(n.get_mpz_t()))) ++n;
  return DecimalDigits{n.get_str(), -s};
}

TEST(DecimalDigits, ExactlyRoundedForEveryExponent) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::uint32_t> significand(1u << 23, (1u << 24) - 1);
  for (int exponent = singleMinExponent; exponent <= singleMaxExponent; ++exponent) {
    for (int i = 0; i < 250; ++i) {
      // The first two draws pin both ends of the significand range; the rest are random but
      // repeatable through the fixed seed.
      std::uint32_t m = i == 0 ? 1u << 23 : i == 1 ? (1u << 24) - 1 : significand(random);
      const Single x{i % 2 == 0, m, exponent};
      const DecimalDigits expected = exactDecimalDigits(x);
      ASSERT_EQ(decimalDigits(x), expected) << test::describe(x);
      // |x| is below 2^(k+1) and 2^k * 10^s below 10 * 2^24, so N lies between 16777216 and
      // 335544320.
      ASSERT_TRUE(expected.digits.size() == 8 || expected.digits.size() == 9);
    }
  }
}

TEST(DecimalDigits, SpotValues) {
  EXPECT_EQ(decimalDigits(Single{}), (DecimalDigits{"0", 0}));
  EXPECT_EQ(decimalDigits(singleOf("1")), (DecimalDigits{"100000000", -8}));
  EXPECT_EQ(decimalDigits(singleOf("-306")), (DecimalDigits{"30600000", -5}));
  // Exact halves go to the even neighbour: x * 100 = ...12.5 and ...37.5.
  EXPECT_EQ(decimalDigits(singleOf("1048576.125")), (DecimalDigits{"104857612", -2}));
  EXPECT_EQ(decimalDigits(singleOf("1048576.375")), (DecimalDigits{"104857638", -2}));
  // Here k is 39 and s is -4, so the decimal exponent turns positive: 109087188.5824 rounds to
  // 109087189.
  EXPECT_EQ(decimalDigits(singleOf("1090871885824")), (DecimalDigits{"109087189", 4}));
}

}  // namespace
}  // namespace fdpt
