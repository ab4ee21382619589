#pragma once
// Bytes a file or device could not give: they read FFh, and the run's end names them once, in
// one line; writing it at once would land in the middle of the dialogue's screen.
#include <cstdint>
#include <string>
#include <vector>

namespace fdpt {

struct UnreadableRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;  // inclusive
  std::string why;
};

// Adds `range`, joined to the last one where it continues it for the same reason, so that a
// byte-by-byte read of a large area stays one range.
void addUnreadable(std::vector<UnreadableRange>& ranges, UnreadableRange range);

// Empty for no ranges; else the file's name, each linear range (in order, overlapping and
// adjacent ones of one reason joined) with why, and that those bytes read FFh.
std::string unreadableNote(const std::string& path, std::vector<UnreadableRange> ranges);

}  // namespace fdpt
