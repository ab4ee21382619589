// What reading files costs in memory before their bytes are used: an empty file is refused
// before a buffer is made, and a recovery set's pieces are found from their headers alone, so
// that a folder of thousands of such files costs little for each. Every allocation of this
// test's program is seen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bios/image_files.h"
#include "bios/recovery_files.h"
#include "bios/rom.h"
#include "support/bios_images.h"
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

TEST(RecoveryPieces, AreFoundFromTheirHeaders) {
  const test::Bytes data(1024 * 1024, 0x90);
  test::TemporaryFile last(test::asString(test::recoverySetPiece(0x200000, 0x100000, true, "", data)));
  const std::string name = last.path().substr(last.path().rfind('/') + 1);
  test::TemporaryFile first(test::asString(test::recoverySetPiece(0x200000, 0, false, name, data)));
  largestAllocation = 0;
  EXPECT_EQ(recoverySetFiles(first.path()), std::vector<std::string>{last.path()});
  EXPECT_LT(largestAllocation.load(), std::size_t{64 * 1024});
}

}  // namespace
}  // namespace fdpt
