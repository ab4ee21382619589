// The one-line pieces the listing writes its entries with: every byte value and numbers either
// side of 32 bits as decimal, commas only between members, the piece appended whole.
#include "listing/json_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fdpt {
namespace {

// What a piece appends to a text that holds "x".
std::string piece(const auto& write) {
  std::string out = "x";
  JsonText(out).piece<2048>(write);
  return out;
}

TEST(JsonPiece, EveryByteValueIsItsDecimalDigits) {
  std::vector<std::uint8_t> all(256);
  std::string expected = "x[";
  for (unsigned value = 0; value < 256; ++value) {
    all[value] = static_cast<std::uint8_t>(value);
    expected += (value ? ", " : "") + std::to_string(value);
  }
  EXPECT_EQ(piece([&](JsonPiece& p) { p.numbers(all); }), expected + "]");
  EXPECT_EQ(piece([](JsonPiece& p) { p.numbers({}); }), "x[]");
  EXPECT_EQ(piece([](JsonPiece& p) { p.numbers(std::array<std::uint8_t, 1>{255}); }), "x[255]");
}

TEST(JsonPiece, NumbersEitherSideOfThirtyTwoBits) {
  for (const std::uint64_t value :
       {std::uint64_t{0}, std::uint64_t{9}, std::uint64_t{10}, std::uint64_t{65535},
        std::uint64_t{UINT32_MAX}, std::uint64_t{UINT32_MAX} + 1, std::uint64_t{2147483648000},
        std::uint64_t{UINT64_MAX}})
    EXPECT_EQ(piece([&](JsonPiece& p) { p.number(value); }), "x" + std::to_string(value));
}

TEST(JsonPiece, CommasOnlyBetweenMembersOfNestedObjects) {
  const std::string out = piece([](JsonPiece& p) {
    p.open('{').field("a", std::uint8_t{7}).key("b").open('{').field("c", 300u).field("d", std::uint8_t{0});
    p.close('}').key("e").numbers(std::array<std::uint8_t, 2>{1, 20}).key("f").boolean(true);
    p.key("g").boolean(false).close('}');
  });
  EXPECT_EQ(out, R"(x{"a": 7, "b": {"c": 300, "d": 0}, "e": [1, 20], "f": true, "g": false})");
}

}  // namespace
}  // namespace fdpt
