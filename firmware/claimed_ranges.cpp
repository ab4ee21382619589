#include "firmware/claimed_ranges.h"

#include <algorithm>
#include <iterator>

namespace fdpt::firmware {

void ClaimedRanges::claim(std::size_t first, std::size_t second) {
  if (first >= second) return;
  // Every range that overlaps or touches [first, second) is merged into it.
  auto at = ranges_.upper_bound(first);
  if (at != ranges_.begin() && std::prev(at)->second >= first) --at;
  while (at != ranges_.end() && at->first <= second) {
    first = std::min(first, at->first);
    second = std::max(second, at->second);
    at = ranges_.erase(at);
  }
  ranges_.emplace(first, second);
}

bool ClaimedRanges::contains(std::size_t at) const {
  auto after = ranges_.upper_bound(at);
  return after != ranges_.begin() && at < std::prev(after)->second;
}

}  // namespace fdpt::firmware
