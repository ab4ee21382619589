// An empty file is refused before any buffer for its bytes is made: a folder of thousands of
// them costs no memory for each. Every allocation of this test's program is seen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "bios/image_files.h"
#include "bios/rom.h"
#include "support/process.h"

namespace {

std::atomic<std::size_t> largestAllocation{0};

}  // namespace

void* operator new(std::size_t size) {
  std::size_t seen = largestAllocation.load();
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

// The replaced new allocates with malloc: GCC, seeing free called where a delete was, warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace fdpt {
namespace {

TEST(EmptyFile, IsRefusedBeforeABufferIsMade) {
  test::TemporaryFile empty("");
  largestAllocation = 0;
  try {
    loadRom({.path = empty.path()});
    FAIL() << "an empty file was loaded";
  } catch (const MemoryOpenError& error) {
    EXPECT_EQ(std::string(error.what()), empty.path() + ": is empty");
  }
  EXPECT_LT(largestAllocation.load(), std::size_t{4096});
}

}  // namespace
}  // namespace fdpt
