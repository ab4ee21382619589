#pragma once
// Ranges of a file already read as part of a container, kept merged so that whether an offset
// lies in one is found in log time however many containers claimed them.
#include <cstddef>
#include <map>

namespace fdpt::firmware {

class ClaimedRanges {
 public:
  // [first, second); an empty range claims nothing.
  void claim(std::size_t first, std::size_t second);
  bool contains(std::size_t at) const;

 private:
  std::map<std::size_t, std::size_t> ranges_;  // first -> second, disjoint and not touching
};

}  // namespace fdpt::firmware
