// The numeric model against exact rational arithmetic on many seeded random operands, drawn
// so that ties, near-ties, the exponent gaps where addition stops forming the sum, and both
// ends of the range come up often.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

#include "runtime/errors.h"
#include "runtime/single.h"
#include "support/exact_oracle.h"

namespace fdpt {
namespace {

using test::describe;
using test::exactValue;
using test::nearestSingle;
using test::OracleResult;

constexpr int casesPerOperation = 1'000'000;

// What an operation gave: a value, or "Overflow" at some place.
struct Outcome {
  bool overflow = false;
  CodeLocation site;
  Single value;
};

std::string describe(const Outcome& outcome) {
  if (!outcome.overflow) return describe(outcome.value);
  std::ostringstream out;
  out << "Overflow at " << std::hex << outcome.site.segment << ":" << outcome.site.offset;
  return out.str();
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
  if (a.overflow != b.overflow) return false;
  return a.overflow ? a.site == b.site : a.value == b.value;
}

Outcome run(const std::function<Single()>& operation) {
  try {
    return {false, {}, operation()};
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code(), errorCode::overflow);
    return {true, error.codeLocation(), {}};
  }
}

Outcome fromOracle(const OracleResult& result, CodeLocation site) {
  return result.overflow ? Outcome{true, site, {}} : Outcome{false, {}, result.value};
}

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(int percent) { return uniform(0, 99) < percent; }
  std::uint64_t bits() { return random_(); }

  // Significands of several shapes: uniform; with a lowest set bit chosen at random, so that
  // sums and products often land exactly halfway; and just above 2^23 or just below 2^24,
  // where rounding carries or borrows across a power of two.
  std::uint32_t significand() {
    const auto bits = static_cast<std::uint32_t>(random_()) & 0xFFFFFF;
    switch (uniform(0, 3)) {
      case 0:
        return bits | 0x800000;
      case 1: {
        const int lowest = uniform(0, 23);
        const std::uint32_t kept = (bits | 0x800000) >> lowest << lowest;
        return kept | (std::uint32_t{1} << lowest);
      }
      case 2:
        return 0x800000 + (bits & 0xFF);
      default:
        return 0xFFFFFF - (bits & 0xFF);
    }
  }

  int exponent() {
    switch (uniform(0, 3)) {
      case 0:
        return uniform(singleMinExponent, singleMinExponent + 30);
      case 1:
        return uniform(singleMaxExponent - 30, singleMaxExponent);
      default:
        return uniform(singleMinExponent, singleMaxExponent);
    }
  }

  Single single(int exponentValue) { return Single{chance(50), significand(), exponentValue}; }
  Single single() { return single(exponent()); }

  // A second addend: mostly at an exponent gap of 23 to 26 from the first, where the sum is
  // rounded or not formed at all; sometimes close, sometimes anywhere.
  Single addend(const Single& first) {
    if (chance(3)) return Single{};
    int gap;
    if (chance(50))
      gap = uniform(23, 26);
    else if (chance(70))
      gap = uniform(0, 22);
    else
      gap = uniform(27, 254);
    int e = chance(50) ? first.exponent - gap : first.exponent + gap;
    if (e < singleMinExponent || e > singleMaxExponent) e = first.exponent - (e - first.exponent);
    if (e < singleMinExponent || e > singleMaxExponent) e = first.exponent;
    Single second = single(e);
    // Opposite signs with equal exponents cancel: the path to zero and below the range.
    if (gap == 0 && chance(30)) second.negative = !first.negative;
    return second;
  }

  // A second factor whose exponent puts the product next to either end of the range.
  Single factor(const Single& first) {
    if (chance(2)) return Single{};
    int target;  // the product is in [2^(target-2), 2^target)
    switch (uniform(0, 2)) {
      case 0:
        target = uniform(singleMinExponent - 3, singleMinExponent + 2);
        break;
      case 1:
        target = uniform(singleMaxExponent - 2, singleMaxExponent + 3);
        break;
      default:
        target = uniform(singleMinExponent - 30, singleMaxExponent + 30);
    }
    int e = target - first.exponent;
    if (e < singleMinExponent) e = singleMinExponent;
    if (e > singleMaxExponent) e = singleMaxExponent;
    return single(e);
  }

 private:
  std::mt19937_64 random_;
};

// One drawn case: its operands (b or k as the operation takes them) and both outcomes.
struct Case {
  Single a, b;
  int k = 0;
  UInt128 magnitude = 0;  // roundToSingle's operands: sign in a, then these and k
  bool sticky = false;
  Outcome expected, actual;
};

enum class Shape { one, two, withPower, rounding };

std::string describeOperands(const Case& c, Shape shape) {
  switch (shape) {
    case Shape::one:
      return describe(c.a);
    case Shape::two:
      return describe(c.a) + ", " + describe(c.b);
    case Shape::withPower:
      return describe(c.a) + ", " + std::to_string(c.k);
    default: {
      std::ostringstream out;
      out << (c.a.negative ? "negative" : "positive") << ", 0x" << std::hex
          << static_cast<std::uint64_t>(c.magnitude >> 64) << ":" << std::setw(16) << std::setfill('0')
          << static_cast<std::uint64_t>(c.magnitude) << std::dec << ", " << c.k << ", "
          << (c.sticky ? "sticky" : "exact");
      return out.str();
    }
  }
}

// Runs the cases of one operation, comparing each with its oracle; reports the first
// difference and the number of differences. Texts are only built for a difference.
void compareAll(const char* name, std::uint64_t seed, Shape shape,
                const std::function<void(Operands&, Case&)>& draw) {
  Operands operands(seed);
  int mismatches = 0;
  std::string first;
  for (int i = 0; i < casesPerOperation; ++i) {
    Case c;
    draw(operands, c);
    if (!sameOutcome(c.expected, c.actual) && mismatches++ == 0)
      first = "case " + std::to_string(i) + ": " + name + "(" + describeOperands(c, shape) +
              ")\n  expected " + describe(c.expected) + "\n  got      " + describe(c.actual);
  }
  EXPECT_EQ(mismatches, 0) << "first mismatch, " << first;
}

// Addition as the model defines it: a zero operand gives the other; an exponent gap beyond
// 24 gives the operand with the larger exponent; otherwise the exact sum, rounded.
Outcome expectedSum(const Single& a, const Single& b) {
  if (isZero(a)) return {false, {}, b};
  if (isZero(b)) return {false, {}, a};
  if (a.exponent - b.exponent > 24) return {false, {}, a};
  if (b.exponent - a.exponent > 24) return {false, {}, b};
  return fromOracle(nearestSingle(exactValue(a) + exactValue(b)), raiseSite::add);
}

Single negated(Single a) {
  if (!isZero(a)) a.negative = !a.negative;
  return a;
}

TEST(SingleOracle, Add) {
  compareAll("add", 1, Shape::two, [](Operands& operands, Case& c) {
    c.a = operands.single();
    c.b = operands.addend(c.a);
    c.expected = expectedSum(c.a, c.b);
    c.actual = run([&] { return add(c.a, c.b); });
  });
}

TEST(SingleOracle, Subtract) {
  compareAll("subtract", 2, Shape::two, [](Operands& operands, Case& c) {
    c.a = operands.single();
    c.b = operands.addend(c.a);
    c.expected = expectedSum(c.a, negated(c.b));
    c.actual = run([&] { return subtract(c.a, c.b); });
  });
}

TEST(SingleOracle, Multiply) {
  compareAll("multiply", 3, Shape::two, [](Operands& operands, Case& c) {
    c.a = operands.single();
    c.b = operands.factor(c.a);
    c.expected = fromOracle(nearestSingle(exactValue(c.a) * exactValue(c.b)), raiseSite::multiply);
    c.actual = run([&] { return multiply(c.a, c.b); });
  });
}

TEST(SingleOracle, ScaleByPowerOfTwo) {
  compareAll("scaleByPowerOfTwo", 4, Shape::withPower, [](Operands& operands, Case& c) {
    c.a = operands.chance(2) ? Single{} : operands.single();
    c.k = operands.uniform(0, 40);
    mpq_class exact = exactValue(c.a);
    mpq_mul_2exp(exact.get_mpq_t(), exact.get_mpq_t(), static_cast<mp_bitcnt_t>(c.k));
    c.expected = fromOracle(nearestSingle(exact), raiseSite::scaleByPowerOfTwo);
    c.actual = run([&] { return scaleByPowerOfTwo(c.a, c.k); });
  });
}

// Operands around the whole numbers: exponents from just below 1/2 to beyond 2^24.
Single aroundWholeNumbers(Operands& operands, int highestExponent) {
  if (operands.chance(2)) return Single{};
  return operands.single(operands.uniform(-3, highestExponent));
}

TEST(SingleOracle, FloorOf) {
  compareAll("floorOf", 5, Shape::one, [](Operands& operands, Case& c) {
    c.a = operands.chance(5) ? operands.single() : aroundWholeNumbers(operands, 27);
    c.expected = fromOracle(nearestSingle(mpq_class(test::floorRational(exactValue(c.a)))), {});
    c.actual = run([&] { return floorOf(c.a); });
  });
}

// toInt16 and toWord against the whole number rounded half away from zero and their
// ranges; the integer or word is carried in the significand field of the outcome.
void compareConversion(const char* name, std::uint64_t seed, long low, long high, CodeLocation site,
                       const std::function<long(Single)>& convert) {
  compareAll(name, seed, Shape::one, [&](Operands& operands, Case& c) {
    c.a = aroundWholeNumbers(operands, 18);
    const mpz_class n = test::roundHalfAwayFromZero(exactValue(c.a));
    if (n < low || n > high) {
      c.expected = {true, site, {}};
    } else {
      long word = n.get_si();
      if (word < 0 && high == 65535) word += 65536;
      c.expected = {false, {}, Single{false, static_cast<std::uint32_t>(word & 0xFFFFFFFF), 0}};
    }
    try {
      const long result = convert(c.a);
      c.actual = {false, {}, Single{false, static_cast<std::uint32_t>(result & 0xFFFFFFFF), 0}};
    } catch (const RunTimeError& error) {
      c.actual = {true, error.codeLocation(), {}};
    }
  });
}

TEST(SingleOracle, ToInt16) {
  compareConversion("toInt16", 6, -32768, 32767, raiseSite::toInt16,
                    [](Single a) { return long{toInt16(a)}; });
}

TEST(SingleOracle, ToWord) {
  compareConversion("toWord", 7, -32768, 65535, raiseSite::toWord, [](Single a) { return long{toWord(a)}; });
}

// The rounding entry itself, as the number reader uses it: magnitudes of up to 128 bits,
// often exactly or nearly halfway, with and without sticky bits, at scales that put the
// result next to either end of the range.
TEST(SingleOracle, RoundToSingle) {
  compareAll("roundToSingle", 8, Shape::rounding, [](Operands& operands, Case& c) {
    const int width = operands.uniform(1, 128);
    UInt128 magnitude = (UInt128{operands.bits()} << 64) | operands.bits();
    magnitude = width == 128 ? magnitude : magnitude & ((UInt128{1} << width) - 1);
    magnitude |= UInt128{1} << (width - 1);
    if (width > 24 && operands.chance(50)) {
      // The dropped part is exactly half, or half with one more bit either side.
      const int dropped = width - 24;
      magnitude = magnitude >> dropped << dropped | UInt128{1} << (dropped - 1);
      if (operands.chance(25)) magnitude += 1;
      if (operands.chance(25)) magnitude -= 1;
    }
    const bool sticky = width > 24 && operands.chance(30);
    const bool negative = operands.chance(50);
    const int resultExponent = operands.chance(60) ? (operands.chance(50) ? operands.uniform(-131, -124)
                                                                          : operands.uniform(124, 131))
                                                   : operands.uniform(-200, 200);
    c.k = resultExponent - width;
    c.a.negative = negative;
    c.magnitude = magnitude;
    c.sticky = sticky;
    mpz_class whole;
    mpz_import(whole.get_mpz_t(), 1, 1, sizeof(magnitude), 0, 0, &magnitude);
    mpq_class exact(whole);
    if (sticky) exact += mpq_class(1, 2);  // anything strictly between two units rounds alike
    if (c.k >= 0)
      mpq_mul_2exp(exact.get_mpq_t(), exact.get_mpq_t(), static_cast<mp_bitcnt_t>(c.k));
    else
      mpq_div_2exp(exact.get_mpq_t(), exact.get_mpq_t(), static_cast<mp_bitcnt_t>(-c.k));
    if (negative) exact = -exact;
    c.expected = fromOracle(nearestSingle(exact), raiseSite::numberReader);
    c.actual = run([&] { return roundToSingle(negative, magnitude, c.k, sticky); });
  });
}

// The oracle itself on hand-made values, so that agreement above means something.
TEST(SingleOracle, OracleRulesByHand) {
  EXPECT_FALSE(nearestSingle(mpq_class(16777217)).overflow);
  EXPECT_EQ(nearestSingle(mpq_class(16777217)).value, (Single{false, 0x800000, 25}));
  EXPECT_EQ(nearestSingle(mpq_class(16777219)).value, (Single{false, 0x800002, 25}));
  EXPECT_EQ(nearestSingle(mpq_class(-1, 3)).value, (Single{true, 0xAAAAAB, -1}));
  mpq_class top(1);
  mpq_mul_2exp(top.get_mpq_t(), top.get_mpq_t(), 127);
  EXPECT_TRUE(nearestSingle(top).overflow);
  EXPECT_TRUE(nearestSingle(top - mpq_class(1)).overflow) << "rounds up to 2^127";
  mpq_class bottom(1);
  mpq_div_2exp(bottom.get_mpq_t(), bottom.get_mpq_t(), 128);
  EXPECT_EQ(nearestSingle(bottom).value, (Single{false, 0x800000, -127}));
  EXPECT_EQ(nearestSingle(bottom * mpq_class(16777215, 16777216)).value, Single{}) << "below";
  EXPECT_EQ(nearestSingle(bottom * mpq_class(33554431, 33554432)).value, (Single{false, 0x800000, -127}))
      << "a tie that rounds up into the range";
}

}  // namespace
}  // namespace fdpt
