// The number reader against exact rational arithmetic on seeded random typed numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "console/input.h"
#include "runtime/errors.h"
#include "support/exact_oracle.h"
#include "support/number_oracle.h"

namespace fdpt {
namespace {

using test::ExpectedNumber;
using test::TypedNumber;

// ---------------------------------------------------------------------------------------------

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : random_(seed) {}

  TypedNumber next() {
    TypedNumber typed;
    typed.negative = chance(3);
    switch (below(8)) {
      case 0:
      case 1:
      case 2:
        typed.digits = randomDigits(1 + below(8));
        break;
      case 3:
      case 4:
      case 5:
        typed.digits = randomDigits(8 + below(17));
        break;
      case 6:
        return withSign(narrowTie(), typed.negative);
      default:
        return withSign(wideTie(), typed.negative);
    }
    if (chance(4)) typed.digits.insert(0, std::string(below(3) + 1, '0'));
    if (!chance(3)) typed.pointAt = below(typed.digits.size() + 1);
    const long afterPoint =
        typed.pointAt == std::string::npos ? 0 : static_cast<long>(typed.digits.size() - typed.pointAt);
    typed.hasExponent = !chance(20);
    const long target = targetExponent();
    typed.exponent = target + afterPoint;
    return typed;
  }

  // Blanks anywhere, letters in either case, an explicit "+" now and then, and a type mark where
  // one may stand.
  std::string render(const TypedNumber& typed) {
    std::string text;
    if (typed.negative)
      text += '-';
    else if (chance(10))
      text += '+';
    for (std::size_t i = 0; i <= typed.digits.size(); ++i) {
      if (i == typed.pointAt) text += '.';
      if (i < typed.digits.size()) text += typed.digits[i];
    }
    if (typed.hasExponent) {
      text += "EeDd"[below(4)];
      if (typed.exponent < 0)
        text += '-';
      else if (chance(3))
        text += '+';
      if (chance(10)) text += '0';
      text += std::to_string(typed.exponent < 0 ? -typed.exponent : typed.exponent);
    } else if (chance(4)) {
      text += "%#!"[below(3)];
    }
    std::string spaced;
    for (char c : text) {
      while (chance(12)) spaced += chance(8) ? '\t' : ' ';
      spaced += c;
    }
    while (chance(4)) spaced += ' ';
    return spaced;
  }

 private:
  std::uint64_t below(std::uint64_t n) { return random_() % n; }
  bool chance(std::uint64_t oneIn) { return below(oneIn) == 0; }

  std::string randomDigits(std::uint64_t count) {
    std::string digits;
    for (std::uint64_t i = 0; i < count; ++i) digits += static_cast<char>('0' + below(10));
    if (digits[0] == '0') digits[0] = static_cast<char>('1' + below(9));
    return digits;
  }

  // Mostly across the whole range, often at its two ends, sometimes far beyond.
  long targetExponent() {
    switch (below(10)) {
      case 0:
      case 1:
        return -57 + static_cast<long>(below(6));
      case 2:
        return 35 + static_cast<long>(below(6));
      case 3:
        return chance(2) ? 32760 + static_cast<long>(below(20)) : -32760 - static_cast<long>(below(20));
      default:
        return -60 + static_cast<long>(below(103));
    }
  }

  static TypedNumber withSign(TypedNumber typed, bool negative) {
    typed.negative = negative;
    return typed;
  }

  // M < 2^24 whose product with an exact power of ten lies halfway between two Singles.
  TypedNumber narrowTie() {
    for (;;) {
      const int k = 1 + static_cast<int>(below(10));
      mpz_class five;
      mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(k));
      // An odd M with M * 5^k in [2^24, 2^25): then M * 10^k has 25 significant bits, the last 1.
      const mpz_class low = ((mpz_class(1) << 24) + five - 1) / five;
      const mpz_class high = ((mpz_class(1) << 25) - 1) / five;
      if (low > high) continue;
      mpz_class m = low + mpz_class(static_cast<unsigned long>(below(high.get_ui() - low.get_ui() + 1)));
      if (mpz_even_p(m.get_mpz_t())) m += 1;
      if (m > high) continue;
      TypedNumber typed;
      typed.digits = m.get_str();
      typed.hasExponent = true;
      typed.exponent = k;
      return typed;
    }
  }

  // An exact halfway point with M of 2^24 or more: an odd 25-bit h times 2^j, written with as
  // many decimals as 2^j needs (at most 15, so that M stays exact).
  TypedNumber wideTie() {
    for (;;) {
      const mpz_class h =
          (mpz_class(1) << 24) + 2 * mpz_class(static_cast<unsigned long>(below(1u << 23))) + 1;
      const long j = static_cast<long>(below(55)) - 15;
      mpz_class m = h;
      long decimals = 0;
      if (j >= 0) {
        m <<= static_cast<mp_bitcnt_t>(j);
      } else {
        mpz_class five;
        mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(-j));
        m *= five;
        decimals = -j;
      }
      if (m >= mpz_class(0x1999) << 48) continue;
      TypedNumber typed;
      typed.digits = m.get_str();
      if (decimals > 0) {
        while (static_cast<long>(typed.digits.size()) <= decimals) typed.digits.insert(0, "0");
        typed.pointAt = typed.digits.size() - static_cast<std::size_t>(decimals);
      }
      return typed;
    }
  }

  std::mt19937_64 random_;
};

TEST(NumberReaderOracle, RandomDecimalNumbersMatchTheExactValues) {
  constexpr int caseCount = 2000000;
  Generator generator(0x5EEDF00Dull);
  int mismatches = 0;
  int undecided = 0;
  for (int i = 0; i < caseCount; ++i) {
    const TypedNumber typed = generator.next();
    const std::string text = generator.render(typed);
    const ExpectedNumber expected = test::expectedValue(typed);
    std::string got;
    bool matches = false;
    try {
      const std::optional<Single> value = parseNumberAnswer(text);
      if (!value) {
        got = "a redo";
      } else {
        got = test::describe(*value);
        if (expected.undecided) {
          ++undecided;
          continue;
        }
        matches = !expected.overflow && *value == expected.value;
      }
    } catch (const RunTimeError& error) {
      got = "error " + std::to_string(error.code());
      matches = expected.overflow && error.code() == errorCode::overflow &&
                error.codeLocation() == raiseSite::numberReader;
    }
    if (!matches && ++mismatches <= 20) {
      ADD_FAILURE() << "[" << text << "] gave " << got << ", expected "
                    << (expected.overflow ? std::string("Overflow") : test::describe(expected.value));
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The exclusion around halfway points must stay a rare case, or it would hide real faults.
  EXPECT_LT(undecided, caseCount / 10000);
}

}  // namespace
}  // namespace fdpt
