// The numeric model against its worked examples and range limits.
#include "runtime/single.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "support/exact_oracle.h"

namespace fdpt {
namespace {

using test::singleOf;

// 2^k, built field by field so that no operand depends on the code under test.
Single powerOfTwo(int k, bool negative = false) { return Single{negative, 0x800000, k + 1}; }
const Single largest{false, 0xFFFFFF, 127};  // (1 - 2^-24) * 2^127

// Passes only if the operation throws the overflow code from the given site. The target starts at
// 12345 and is assigned inside the try, so a throw leaves it untouched, while a normal return is
// reported and then also shows up in the last comparison. ADD_FAILURE does not stop the function,
// so that comparison runs on both paths.
void expectOverflow(const std::function<Single()>& operation, CodeLocation site) {
  const Single before = singleOf("12345");
  Single target = before;
  try {
    target = operation();
    ADD_FAILURE() << "no overflow; result " << test::describe(target);
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code(), errorCode::overflow);
    EXPECT_EQ(error.codeLocation(), site);
  }
  EXPECT_EQ(target, before) << "a failing operation must deliver nothing";
}

struct BinaryCase {
  Single a, b, expected;
  std::string note;
};

// The gap is the difference of the exponent fields. At 24 the sum is still formed and rounded; at
// 25 the larger operand comes back as it is, which is not the same as rounding the exact sum. 1 -
// 3/67108864 lies three quarters of a unit below 1, so rounding would give 16777215/16777216, yet
// 1 is expected. From 2^24 to 2^25 neighbours are 2 apart, which makes 16777217 a tie.
TEST(SingleAdd, ExamplesAndGaps) {
  const std::vector<BinaryCase> cases = {
      {singleOf("16777216"), singleOf("1"), singleOf("16777216"), "tie kept even"},
      {singleOf("16777216"), singleOf("3"), singleOf("16777220"), "tie rounds up to even"},
      {singleOf("16777218"), singleOf("1"), singleOf("16777220"), "tie from odd goes up"},
      {singleOf("5"), singleOf("-3"), singleOf("2"), "cancellation"},
      {singleOf("-5"), singleOf("3"), singleOf("-2"), "sign of the larger"},
      {singleOf("3"), singleOf("-5"), singleOf("-2"), "sign of the larger, swapped"},
      {singleOf("1"), singleOf("-3/67108864"), singleOf("1"), "gap 25 keeps the larger"},
      {singleOf("-3/67108864"), singleOf("1"), singleOf("1"), "gap 25, larger second"},
      {singleOf("1"), singleOf("1/16777216"), singleOf("1"), "gap 24, tie to even"},
      {singleOf("1"), singleOf("3/33554432"), singleOf("8388609/8388608"), "gap 24 rounds up"},
      {singleOf("1"), singleOf("-1/16777216"), singleOf("16777215/16777216"), "gap 24 subtraction is exact"},
      {largest, singleOf("-1"), largest, "huge gap"},
      {powerOfTwo(-128), powerOfTwo(-128), powerOfTwo(-127), "smallest doubled"},
      {singleOf("0.1"), singleOf("0.2"), singleOf("0.30000001192092896"), "ordinary rounding"},
  };
  for (const auto& c : cases) {
    // All rows share one expectation line, so the trace is what tells which row failed.
    SCOPED_TRACE(c.note);
    EXPECT_EQ(add(c.a, c.b), c.expected);
  }
}

TEST(SingleAdd, ZeroOperandAndZeroResults) {
  const Single x = singleOf("-7.25");
  EXPECT_EQ(add(Single{}, x), x);
  EXPECT_EQ(add(x, Single{}), x);
  // Zero minus x has to flip the sign of x; handing back the second operand unchanged is right
  // only for addition.
  EXPECT_EQ(subtract(Single{}, x), singleOf("7.25"));
  EXPECT_EQ(subtract(x, Single{}), x);
  EXPECT_EQ(add(Single{}, Single{}), Single{});
  // Exact cancellation and a difference below 2^-128 are both plain zero.
  EXPECT_EQ(add(x, singleOf("7.25")), Single{});
  EXPECT_EQ(subtract(x, x), Single{});
  // This is -1.5 * 2^-128, so adding 2^-128 leaves -2^-129. That is under the smallest magnitude,
  // 2^-128, and the result must be zero without a sign.
  const Single threeHalvesOfSmallest{true, 0xC00000, -127};
  EXPECT_EQ(add(threeHalvesOfSmallest, powerOfTwo(-128)), Single{});
  EXPECT_EQ(add(Single{false, 0x800001, -127}, powerOfTwo(-128, true)), Single{})
      << "difference of one unit at the bottom of the range";
  // The counterpart that stays in range: 2^-127 - 2^-128 is exactly 2^-128, the smallest value,
  // and must not be flushed to zero.
  EXPECT_EQ(subtract(powerOfTwo(-127), powerOfTwo(-128)), powerOfTwo(-128));
}

TEST(SingleAdd, OverflowAtTheTop) {
  expectOverflow([] { return add(largest, largest); }, raiseSite::add);
  // Half a unit above the largest value is a tie from an odd significand: rounds to 2^127.
  expectOverflow([] { return add(largest, powerOfTwo(102)); }, raiseSite::add);
  // Subtraction reports its overflow under the add site, so there is no separate site to expect
  // here. The sum is the negative mirror of the tie above: one unit of the largest value is 2^103,
  // and 2^102 is half of it.
  expectOverflow([] { return subtract(negate(largest), powerOfTwo(102)); }, raiseSite::add);
  // Just under half a unit stays.
  EXPECT_EQ(add(largest, Single{false, 0xFFFFFF, 102}), largest);
  EXPECT_EQ(subtract(largest, largest), Single{});
}

// The first two rows are ties that go opposite ways: 4097 * 4097 = 16785409 drops to 16785408,
// while 4097 * 4099 = 16793603 rises to 16793604, because the even significand wins. 16777215 * 3
// = 50331645 falls where neighbours are 4 apart, so it goes down by 1. Products below 2^-128
// become plain zero whatever their sign.
TEST(SingleMultiply, Examples) {
  const std::vector<BinaryCase> cases = {
      {singleOf("4097"), singleOf("4097"), singleOf("16785408"), "tie kept even"},
      {singleOf("4097"), singleOf("4099"), singleOf("16793604"), "rounded"},
      {singleOf("16777215"), singleOf("3"), singleOf("50331644"), "rounded down"},
      {singleOf("-3"), singleOf("5"), singleOf("-15"), "signs differ"},
      {singleOf("-3"), singleOf("-5"), singleOf("15"), "signs agree"},
      {singleOf("0.0625"), singleOf("447"), singleOf("27.9375"), "exact fraction"},
      {powerOfTwo(-64), powerOfTwo(-64), powerOfTwo(-128), "smallest reached"},
      {powerOfTwo(-64), powerOfTwo(-65), Single{}, "below the range is zero"},
      {powerOfTwo(-64, true), powerOfTwo(-65), Single{}, "negative underflow is plain zero"},
      {largest, singleOf("1"), largest, "largest kept"},
      {Single{}, singleOf("-3"), Single{}, "zero operand"},
      {singleOf("-3"), Single{}, Single{}, "zero operand second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(multiply(c.a, c.b), c.expected);
  }
}

TEST(SingleMultiply, CapacitiesRoundEachStep) {
  const Single heads = singleOf("255"), cylinders = singleOf("32767"), sectors = singleOf("255");
  const Single minusOne = singleOf("-1");
  // 255 * 32766 = 8355330 fits in 24 bits, so only the last product rounds: the exact 72724792320
  // is 1024 above a multiple of 8192, the spacing there, and drops to it.
  const Single xt = multiply(multiply(heads, add(cylinders, minusOne)), singleOf("8704"));
  EXPECT_EQ(xt, singleOf("72724791296"));
  // The order of the factors is part of the expectation, since each call rounds its own result.
  // 130560 * 255 = 33292800 is exact; the last product, 1090871884800, is 1024 short of a multiple
  // of 65536 and rounds up.
  const Single at = multiply(multiply(scaleByPowerOfTwo(sectors, 9), heads), add(cylinders, minusOne));
  EXPECT_EQ(at, singleOf("1090871885824"));
}

TEST(SingleMultiply, Overflow) {
  // 2^127 is the first power of two that does not fit, since it would need exponent 128.
  expectOverflow([] { return multiply(powerOfTwo(126), singleOf("2")); }, raiseSite::multiply);
  expectOverflow([] { return multiply(largest, singleOf("-1.5")); }, raiseSite::multiply);
  // (1 - 2^-24)(1 + 2^-23) = 1 + 2^-24 - 2^-47: below 1 + half a unit, but 2^127 is reached.
  expectOverflow([] { return multiply(largest, singleOf("8388609/8388608")); }, raiseSite::multiply);
  // (1 - 2^-24)^2 = 1 - 2^-23 + 2^-48 stays under the top.
  EXPECT_EQ(multiply(largest, singleOf("16777215/16777216")), (Single{false, 0xFFFFFE, 127}));
}

TEST(SingleScale, ByPowerOfTwo) {
  EXPECT_EQ(scaleByPowerOfTwo(singleOf("17"), 9), singleOf("8704"));
  EXPECT_EQ(scaleByPowerOfTwo(Single{}, 9), Single{});
  EXPECT_EQ(scaleByPowerOfTwo(singleOf("-3"), 4), singleOf("-48"));
  // 2^126 is the largest power of two in range, so this doubling must succeed and the same
  // doubling from 2^126 below must overflow.
  EXPECT_EQ(scaleByPowerOfTwo(powerOfTwo(125), 1), powerOfTwo(126));
  expectOverflow([] { return scaleByPowerOfTwo(singleOf("100000000000000000000000000000000000000"), 4); },
                 raiseSite::scaleByPowerOfTwo);
  expectOverflow([] { return scaleByPowerOfTwo(powerOfTwo(126), 1); }, raiseSite::scaleByPowerOfTwo);
}

// Floor goes towards minus infinity, so any negative fraction moves away from zero, down to
// -2^-128, the smallest magnitude, which gives -1. 8388607.5 is the largest value that can have a
// fraction: from 2^23 on, neighbours are at least 1 apart.
TEST(SingleFloor, Table) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0", "0"},
      {"0.3", "0"},
      {"-0.3", "-1"},
      {"-0.5", "-1"},
      {"5", "5"},
      {"-5", "-5"},
      {"2.75", "2"},
      {"-1.5", "-2"},
      {"-2.5", "-3"},
      {"-447.9375", "-448"},
      {"8388607.5", "8388607"},
      {"-8388607.5", "-8388608"},
      {"8388608", "8388608"},
      {"-16777215", "-16777215"},
      {"1/340282366920938463463374607431768211456", "0"},
      {"-1/340282366920938463463374607431768211456", "-1"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(floorOf(singleOf(in)), singleOf(out));
  }
  // Whole already: returned unchanged, however large.
  EXPECT_EQ(floorOf(largest), largest);
  EXPECT_EQ(floorOf(negate(largest)), negate(largest));
  // Carry into a new leading bit: -(2^23 - 0.5) floors to -2^23.
  EXPECT_EQ(floorOf(singleOf("-8388607.5")), powerOfTwo(23, true));
}

TEST(SingleSign, OfValues) {
  EXPECT_EQ(signOf(singleOf("0.1")), 1);
  EXPECT_EQ(signOf(singleOf("-0.1")), -1);
  EXPECT_EQ(signOf(Single{}), 0);
  EXPECT_EQ(signOf(negate(Single{})), 0);
  EXPECT_EQ(negate(Single{}), Single{}) << "zero carries no sign";
  EXPECT_EQ(negate(singleOf("2")), singleOf("-2"));
}

// The patterns are written as unsigned words and reinterpreted as signed: 0xE401 is 58369, and
// 58369 - 65536 = -7167. 0x8000 matters because its magnitude, 32768, does not fit in a signed
// 16-bit integer.
TEST(SingleFromInt16, TwosComplement) {
  const std::vector<std::pair<std::uint16_t, std::string>> cases = {
      {0x0000, "0"},  {0x0001, "1"},     {0x7FFF, "32767"}, {0x8000, "-32768"},
      {0xFFFF, "-1"}, {0xE401, "-7167"}, {0xF000, "-4096"}, {0xC800, "-14336"},
  };
  for (const auto& [bits, value] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(fromInt16(static_cast<std::int16_t>(bits)), singleOf(value));
  }
}

TEST(SingleFromInteger, ExactAndRounded) {
  EXPECT_EQ(singleFromInteger(0), Single{});
  EXPECT_EQ(singleFromInteger(16777216), powerOfTwo(24));
  EXPECT_EQ(singleFromInteger(16777217), powerOfTwo(24)) << "tie kept even";
  EXPECT_EQ(singleFromInteger(16777219), singleOf("16777220"));
  // 255 * 2^40 has only eight significant bits, so it converts exactly despite its size.
  EXPECT_EQ(singleFromInteger(-(std::int64_t{255} << 40)), singleOf("-280375465082880"));
  // The magnitude of INT64_MIN, 2^63, cannot be held in a signed 64-bit integer, so negating it in
  // that type would overflow. INT64_MAX, one less than 2^63, rounds up to the same power of two.
  EXPECT_EQ(singleFromInteger(INT64_MIN), powerOfTwo(63, true));
  EXPECT_EQ(singleFromInteger(INT64_MAX), powerOfTwo(63));
}

TEST(SingleRound, StickyAndWideMagnitudes) {
  // 2^24 + 1: a tie kept even unless bits below say it is more than half.
  EXPECT_EQ(roundToSingle(false, 16777217, 0), powerOfTwo(24));
  // The sticky flag stands for nonzero bits below the magnitude, so it turns the tie into more
  // than half and 16777218 wins.
  EXPECT_EQ(roundToSingle(false, 16777217, 0, true), singleOf("16777218"));
  // 128-bit ties: from an even significand kept, unless the lowest bit or sticky is set;
  // from an odd one carried into a new leading bit.
  const Single evenBelow{true, 0xFFFFFE, -72}, oddAbove{true, 0xFFFFFF, -72};
  // The top 24 bits are the significand and the 104 below are dropped, so bit 103 alone is exactly
  // half. With scale -200 the 128-bit value gets exponent 128 - 200 = -72. Setting bit 0 checks
  // that even the lowest dropped bit counts.
  const UInt128 evenTie = (UInt128{0xFFFFFE} << 104) | (UInt128{1} << 103);
  EXPECT_EQ(roundToSingle(true, evenTie, -200), evenBelow);
  EXPECT_EQ(roundToSingle(true, evenTie | 1, -200), oddAbove);
  EXPECT_EQ(roundToSingle(true, evenTie, -200, true), oddAbove);
  const UInt128 oddTie = (UInt128{0xFFFFFF} << 104) | (UInt128{1} << 103);
  EXPECT_EQ(roundToSingle(true, oddTie, -200), powerOfTwo(-72, true));
  // Zero has no leading bit to normalize on, so it gives plain zero at any scale.
  EXPECT_EQ(roundToSingle(false, 0, 5), Single{});
  // Rounding up into the smallest value, and just missing it.
  EXPECT_EQ(roundToSingle(false, (UInt128{1} << 25) - 1, -153), powerOfTwo(-128));
  // The range is judged after rounding. The 25-bit magnitude above is a tie that carries up to
  // 2^-128 and survives; this one already fits in 24 bits, so nothing rounds, it stays under
  // 2^-128 and becomes zero.
  EXPECT_EQ(roundToSingle(false, (UInt128{1} << 24) - 1, -152), Single{});
  // Without a fifth argument the overflow is reported at the number reader's site; the next call
  // names the add site instead.
  expectOverflow([] { return roundToSingle(false, 1, 127); }, raiseSite::numberReader);
  expectOverflow([] { return roundToSingle(false, (UInt128{1} << 25) - 1, 102, false, raiseSite::add); },
                 raiseSite::add);
  EXPECT_EQ(roundToSingle(false, (UInt128{1} << 24) - 1, 103), largest);
}

// The expected field is an int so that it can hold both -32768 and 65535. It is not read when
// overflow is set.
struct ConversionCase {
  std::string value;
  bool overflow;
  int expected;  // toInt16 value, or toWord word
};

// The range is checked on the rounded integer, not on the operand: -32768.25 rounds to -32768 and
// passes, while 32767.5 rounds to 32768 and overflows. Halves go away from zero, unlike the
// half-to-even rule of the arithmetic, so 2.5 gives 3.
TEST(SingleToInt16, RoundsHalfAwayAndChecksRange) {
  const std::vector<ConversionCase> cases = {
      {"0", false, 0},
      {"0.49", false, 0},
      {"-0.49", false, 0},
      {"0.5", false, 1},
      {"-0.5", false, -1},
      {"2.5", false, 3},
      {"-2.5", false, -3},
      {"1.4999", false, 1},
      {"32767.49", false, 32767},
      {"32767.5", true, 0},
      {"-32767.5", false, -32768},
      {"-32768.25", false, -32768},
      {"-32768.5", true, 0},
      {"32768", true, 0},
      {"-32769", true, 0},
      {"131072", true, 0},
      {"1000000000000000000000000000000", true, 0},
      {"1/340282366920938463463374607431768211456", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Single a = singleOf(c.value);
    // expectOverflow takes an operation returning a Single, so the integer is converted back just
    // to fit that signature; the expected throw comes before the conversion.
    if (c.overflow)
      expectOverflow([&] { return fromInt16(toInt16(a)); }, raiseSite::toInt16);
    else
      EXPECT_EQ(toInt16(a), c.expected);
  }
}

// The accepted range joins the signed and unsigned 16-bit ranges, -32768 to 65535 after rounding.
// Negatives wrap by adding 65536, so -4545 becomes 60991, or 0xEE3F, and -4096 and 61440 share the
// word 0xF000. 32767.5, an overflow for toInt16, is 0x8000 here.
TEST(SingleToWord, RoundsHalfAwayAndWrapsNegatives) {
  const std::vector<ConversionCase> cases = {
      {"0", false, 0},
      {"0.49", false, 0},
      {"-0.49", false, 0},
      {"0.5", false, 1},
      {"-0.5", false, 0xFFFF},
      {"-1", false, 0xFFFF},
      {"-1.5", false, 0xFFFE},
      {"-4545", false, 0xEE3F},
      {"-4096", false, 0xF000},
      {"-32768", false, 0x8000},
      {"40000", false, 0x9C40},
      {"61440", false, 0xF000},
      {"32767.5", false, 0x8000},
      {"32768", false, 0x8000},
      {"65535.25", false, 0xFFFF},
      {"65535.49", false, 0xFFFF},
      {"65535.5", true, 0},
      {"65536", true, 0},
      {"-32768.5", true, 0},
      {"-32769", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Single a = singleOf(c.value);
    if (c.overflow)
      expectOverflow([&] { return fromInt16(static_cast<std::int16_t>(toWord(a))); }, raiseSite::toWord);
    else
      EXPECT_EQ(toWord(a), c.expected);
  }
}

}  // namespace
}  // namespace fdpt
