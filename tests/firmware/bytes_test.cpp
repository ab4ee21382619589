// The signature search, by every way this machine has, against the plain search of the standard
// library: places at the ends of the bytes and on either side of a block of lanes, candidates
// whose first bytes match and whose rest does not, signatures far apart in zeros, and many random
// bytes of a small alphabet.
#include "firmware/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fdpt::test {
namespace {

using firmware::SearchWay;

// What every way must give: the first place at or after `from` where the signature starts.
std::size_t plainSearch(const std::vector<std::uint8_t>& bytes, std::size_t from,
                        std::string_view signature) {
  if (signature.empty() || from >= bytes.size()) return bytes.size();
  const auto found = std::search(
      bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), signature.begin(), signature.end(),
      [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); });
  return static_cast<std::size_t>(found - bytes.begin());
}

// `size` bytes of 00h with `signature` written at each of `places`.
std::vector<std::uint8_t> bytesWith(std::size_t size, std::string_view signature,
                                    const std::vector<std::size_t>& places) {
  std::vector<std::uint8_t> bytes(size, 0);
  for (const std::size_t at : places)
    std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

struct PlaceCase {
  const char* name;
  std::size_t size;
  std::vector<std::size_t> places;
  std::size_t from;
  std::string_view signature;
  std::size_t found;
};

const PlaceCase placeCases[] = {
    {"AtTheStart", 300, {0}, 0, "-lh", 0},
    {"AtTheLastPlace", 300, {297}, 0, "-lh", 297},
    {"LastPlaceOfTheFirstBlock", 300, {63}, 0, "BCP", 63},
    {"FirstPlaceOfTheSecondBlock", 300, {64}, 0, "BCP", 64},
    {"AcrossTheEndOfABlock", 300, {62, 127}, 1, "AMIBIOSC", 62},
    {"AcrossTheEndOfTheSecondBlock", 300, {62, 127}, 63, "AMIBIOSC", 127},
    {"FromInsideAMatch", 300, {10, 200}, 11, "BCP", 200},
    {"InTheFourthBlockOfFour", 600, {230}, 0, "BCP", 230},
    {"InTheFifthBlock", 600, {300}, 0, "AMIBIOSC", 300},
    {"FromAtAMatch", 300, {10, 200}, 10, "BCP", 10},
    {"TwoBytesOnly", 200, {130}, 3, "BC", 130},
    {"NoneFound", 300, {}, 0, "BCP", 300},
    {"ShorterThanTheSignature", 5, {}, 0, "AMIBIOSC", 5},
    {"FromPastTheEnd", 300, {20}, 301, "BCP", 300},
    {"FromWhereItNoLongerFits", 300, {}, 298, "BCP", 300},
    {"EmptySignature", 300, {}, 0, "", 300},
    {"ExactlyTheSignature", 3, {0}, 0, "-lh", 0},
};

class FindFromPlaces : public ::testing::TestWithParam<std::tuple<PlaceCase, SearchWay>> {};

TEST_P(FindFromPlaces, AsThePlainSearchFindsThem) {
  const auto& [c, way] = GetParam();
  const std::vector<std::uint8_t> bytes = bytesWith(c.size, c.signature, c.places);
  EXPECT_EQ(firmware::findFrom(bytes, c.from, c.signature, way), c.found);
  EXPECT_EQ(plainSearch(bytes, c.from, c.signature), c.found);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, FindFromPlaces,
                         ::testing::Combine(::testing::ValuesIn(placeCases),
                                            ::testing::ValuesIn(firmware::searchWaysHere())),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) == SearchWay::firstByte ? "_FirstByte"
                                                                                   : "_Lanes64");
                         });

// First two bytes that match with a rest that does not, in every lane: only the whole signature
// counts, wherever it lies after them.
TEST(FindFrom, CandidatesWhoseRestDiffersAreSkipped) {
  const std::string_view signature = "AMIBIOSC";
  for (const SearchWay way : firmware::searchWaysHere())
    for (const std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{130}}) {
      std::vector<std::uint8_t> bytes(260, 0);
      for (std::size_t i = 0; i + 8 <= bytes.size(); i += 2) bytes[i] = 'A', bytes[i + 1] = 'M';
      std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      EXPECT_EQ(firmware::findFrom(bytes, 0, signature, way), plainSearch(bytes, 0, signature)) << at;
    }
}

// Signatures few and far between, as in a file, at random places of zeros.
TEST(FindFrom, RandomPlacesInZeros) {
  std::mt19937 random(7);
  const std::string_view signature = "-lh5-";
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> bytes(random() % 3000, 0);
    for (auto planted = random() % 3; planted > 0 && bytes.size() >= signature.size(); --planted) {
      const std::size_t at = random() % (bytes.size() - signature.size() + 1);
      std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const std::size_t from = bytes.empty() ? 0 : random() % bytes.size();
    const std::size_t expected = plainSearch(bytes, from, signature);
    for (const SearchWay way : firmware::searchWaysHere())
      ASSERT_EQ(firmware::findFrom(bytes, from, signature, way), expected)
          << "size " << bytes.size() << " from " << from;
  }
}

TEST(FindFrom, RandomBytesOfAFewValues) {
  std::mt19937 random(24);
  const std::string_view signatures[] = {"ab", "aba", "abcab", "bbbbbbbb", "a"};
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes(random() % 400);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>('a' + random() % 3);
    const std::string_view signature = signatures[random() % std::size(signatures)];
    const std::size_t from = bytes.empty() ? 0 : random() % (bytes.size() + 2);
    const std::size_t expected = plainSearch(bytes, from, signature);
    for (const SearchWay way : firmware::searchWaysHere())
      ASSERT_EQ(firmware::findFrom(bytes, from, signature, way), expected)
          << "size " << bytes.size() << " from " << from << " " << signature;
  }
}

}  // namespace
}  // namespace fdpt::test
