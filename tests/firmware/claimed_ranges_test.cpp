// The ranges of a file claimed by containers: merged as they are claimed, each offset inside one
// found whatever the order of the claims.
#include "firmware/claimed_ranges.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace fdpt::test {
namespace {

// Each claim is a first offset and the offset just past the last one: {10, 20} holds 10 and 19,
// but neither 9 nor 20.
struct ClaimCase {
  const char* name;
  std::vector<std::pair<std::size_t, std::size_t>> claims;
  std::vector<std::size_t> inside, outside;
};

// In OverlappingSeveral the claim {15, 55} bridges three earlier ranges into 10 to 60, so 25 and
// 45, once in gaps, are inside. A pair whose end is at or before its start, as {30, 20}, claims
// nothing.
const ClaimCase claimCases[] = {
    {"None", {}, {}, {0, 1, 100}},
    {"OneRange", {{10, 20}}, {10, 19}, {9, 20}},
    {"EmptyRangeClaimsNothing", {{10, 10}, {30, 20}}, {}, {10, 20, 25, 30}},
    {"ApartInAnyOrder", {{50, 60}, {10, 20}, {30, 40}}, {10, 30, 39, 59}, {20, 25, 40, 49, 60}},
    {"Touching", {{10, 20}, {20, 30}}, {19, 20, 29}, {9, 30}},
    {"OverlappingSeveral", {{10, 20}, {30, 40}, {50, 60}, {15, 55}}, {10, 25, 45, 59}, {9, 60}},
    {"InsideAnother", {{10, 100}, {20, 30}}, {10, 31, 99}, {100}},
    {"CoveringOthers", {{20, 30}, {40, 50}, {0, 1000}}, {0, 35, 999}, {1000}},
    {"ReachingBackIntoOne", {{10, 20}, {15, 25}}, {10, 24}, {25}},
};

class ClaimedRangesCase : public testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimedRangesCase, HoldEveryOffsetClaimedAndNoOther) {
  firmware::ClaimedRanges ranges;
  // Every claim is made before the first lookup, so only the final state is checked.
  for (const auto& [first, second] : GetParam().claims) ranges.claim(first, second);
  for (const std::size_t at : GetParam().inside) EXPECT_TRUE(ranges.contains(at)) << at;
  for (const std::size_t at : GetParam().outside) EXPECT_FALSE(ranges.contains(at)) << at;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Firmware, ClaimedRangesCase, testing::ValuesIn(claimCases),
                         [](const testing::TestParamInfo<ClaimCase>& param) { return param.param.name; });

}  // namespace
}  // namespace fdpt::test
