/*
 * Replaces the global allocation operators so that the largest single request made anywhere in the
 * program is remembered, and compares it with the sizes a decoder announces beforehand. Each
 * announcement stores the maximum seen so far, and the final check walks these records in order.
 * The maximum is shared by all threads and only falls when it is reset.
 */
#include "support/allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> largest{0};

void* allocate(std::size_t size) {
  std::size_t seen = largest.load();
  // A failed exchange reloads `seen`, so the loop ends once this size is stored or another thread
  // has stored one at least as large.
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

// The arrays' and the nothrow forms too: the sanitizers' run time has its own of each, which
// would otherwise allocate what the replaced delete frees.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}

// The replaced new allocates with malloc: GCC, seeing free called where a delete was, warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace fdpt::test {

void resetLargestAllocation() { largest = 0; }
std::size_t largestAllocation() { return largest.load(); }

// Space is reserved before the reset, so neither this allocation nor the recording of the first 64
// asks counts towards the maximum.
WatchingRoom::WatchingRoom() {
  asks.reserve(64);
  resetLargestAllocation();
  firmware::useDecodingRoom(this);
}

WatchingRoom::~WatchingRoom() { firmware::useDecodingRoom(nullptr); }

void WatchingRoom::take(std::size_t bytes) { asks.push_back({bytes, largestAllocation()}); }

std::vector<std::size_t> WatchingRoom::allocationsPastAsks(std::size_t slack) const {
  std::vector<std::size_t> past;
  std::size_t asked = 0;
  for (std::size_t at = 0; at < asks.size(); ++at) {
    // The largest block is held against the sum of the earlier asks. With asks of 100 and 50,
    // slack 10 and a 500-byte block after the first, 500 exceeds 110 and then 160, giving indices
    // 1 and 2; the last index means after the final ask.
    if (asks[at].largestBefore > asked + slack) past.push_back(at);
    asked += asks[at].bytes;
  }
  if (largestAllocation() > asked + slack) past.push_back(asks.size());
  return past;
}

}  // namespace fdpt::test
