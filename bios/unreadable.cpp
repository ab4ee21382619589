/*
 * Collects the address ranges that could not be read, merging them cheaply as they arrive and
 * completely when the closing note is written.
 */
#include "bios/unreadable.h"

#include <algorithm>

#include "bios/image_files.h"
#include "text/digits.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

// True for overlapping or adjacent ranges with the same reason, whichever comes first: 0-1FFh and
// 200h-3FFh join. The sums are 64-bit, since a `last` of FFFFFFFFh plus 1 would wrap to 0.
bool joins(const UnreadableRange& earlier, const UnreadableRange& later) {
  return earlier.why == later.why && later.first <= std::uint64_t{earlier.last} + 1 &&
         later.last + std::uint64_t{1} >= earlier.first;
}

}  // namespace

void addUnreadable(std::vector<UnreadableRange>& ranges, UnreadableRange range) {
  if (!ranges.empty() && joins(ranges.back(), range)) {
    ranges.back().first = std::min(ranges.back().first, range.first);
    ranges.back().last = std::max(ranges.back().last, range.last);
    return;
  }
  ranges.push_back(std::move(range));
}

std::string unreadableNote(const std::string& path, std::vector<UnreadableRange> ranges) {
  if (ranges.empty()) return "";
  // addUnreadable compares with the last range only, so sorting by start is what brings scattered
  // neighbours together.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const UnreadableRange& a, const UnreadableRange& b) { return a.first < b.first; });
  std::vector<UnreadableRange> merged;
  for (UnreadableRange& range : ranges) addUnreadable(merged, std::move(range));
  std::string note = fileNameInMessage(path) + ": could not read linear ";
  for (std::size_t index = 0; index < merged.size(); ++index) {
    if (index > 0) note += ", ";
    note += hexDigits(merged[index].first) + "h-" + hexDigits(merged[index].last) + "h (" +
            merged[index].why + ")";
  }
  return note + "; those bytes read FFh";
}

}  // namespace fdpt
