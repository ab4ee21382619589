#pragma once
// Every allocation of a test program that links this is seen (it replaces operator new): the
// largest since the last reset. And a decoding room that notes it at each ask, so that a test
// sees whether what a module decodes was asked for before it was made.
#include <cstddef>
#include <vector>

#include "firmware/decoding_room.h"

namespace fdpt::test {

void resetLargestAllocation();
std::size_t largestAllocation();

// The calling thread's room while it lives.
class WatchingRoom final : public firmware::DecodingRoom {
 public:
  struct Ask {
    std::size_t bytes;
    std::size_t largestBefore;  // the largest allocation since the room was made, before the ask
  };

  WatchingRoom();
  ~WatchingRoom();
  WatchingRoom(const WatchingRoom&) = delete;
  WatchingRoom& operator=(const WatchingRoom&) = delete;

  void take(std::size_t bytes) override;

  // Where an allocation passed what had been asked for until then (plus `slack`, for what a
  // reader holds besides decoded bytes): at the ask it came before, or after the last (index
  // asks.size()); empty when none did.
  std::vector<std::size_t> allocationsPastAsks(std::size_t slack) const;

  std::vector<Ask> asks;
};

}  // namespace fdpt::test
