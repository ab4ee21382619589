// The digit writers: widths, leading zeros, the largest values, and the letters' case.
#include "text/digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace fdpt {
namespace {

// Table-driven cases check hexDigits, which sizes a string and fills it, while two plain tests
// call the buffer writers writeHex and writeDecimal directly. Those writers add no terminating
// zero, so the tests bring a filled buffer or use the returned length to form the string they
// compare.
struct HexCase {
  const char* name;
  std::uint64_t value;
  int minimumDigits;
  std::string digits;
};

class HexDigits : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexDigits, AsManyAsTheValueNeedsAndAtLeastTheMinimum) {
  EXPECT_EQ(hexDigits(GetParam().value, GetParam().minimumDigits), GetParam().digits);
}

INSTANTIATE_TEST_SUITE_P(Values, HexDigits,
                         ::testing::Values(HexCase{"Zero", 0, 1, "0"}, HexCase{"ZeroInFour", 0, 4, "0000"},
                                           HexCase{"NoLeadingZeros", 0x0A0, 1, "A0"},
                                           HexCase{"PaddedToFour", 0x1F, 4, "001F"},
                                           HexCase{"LongerThanTheMinimum", 0x10FFEF, 4, "10FFEF"},
                                           HexCase{"Word", 0xFFFF, 1, "FFFF"},
                                           HexCase{"Largest", UINT64_MAX, 1, "FFFFFFFFFFFFFFFF"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(WriteHex, WritesExactlyTheLowDigitsInEitherCase) {
  char text[6] = "-----";
  // The value has five digits and four are asked for, so the leading 1 is dropped; the dash left
  // at the end shows that nothing is written past the fourth.
  writeHex(text, 0x12ABCu, 4);
  EXPECT_EQ(std::string(text), "2ABC-");
  // Replaces the C and the dash at offsets 3 and 4, leaving the upper-case digits before them as
  // they were.
  writeHex(text + 3, 0x1B, 2, HexLetters::lower);
  EXPECT_EQ(std::string(text), "2AB1b");
}

TEST(WriteDecimal, DigitsWithoutLeadingZeros) {
  for (const auto& [value, digits] : {std::pair<std::uint32_t, std::string>{0, "0"},
                                      {7, "7"},
                                      {10, "10"},
                                      {1000000, "1000000"},
                                      {UINT32_MAX, "4294967295"}}) {
    // UINT32_MAX needs ten digits, so twelve bytes hold every value here.
    char text[12] = {};
    const int length = writeDecimal(text, value);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), digits) << value;
  }
}

}  // namespace
}  // namespace fdpt
