// What reading files costs in memory before their bytes are used: an empty file is refused
// before a buffer is made, and a recovery set's pieces are found from their headers alone, so
// that a folder of thousands of such files costs little for each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios/image_files.h"
#include "bios/recovery_files.h"
#include "bios/rom.h"
#include "support/allocation_watch.h"
#include "support/bios_images.h"
#include "support/process.h"

namespace fdpt {
namespace {

TEST(EmptyFile, IsRefusedBeforeABufferIsMade) {
  test::TemporaryFile empty("");
  test::resetLargestAllocation();
  try {
    loadRom({.path = empty.path()});
    FAIL() << "an empty file was loaded";
  } catch (const MemoryOpenError& error) {
    EXPECT_EQ(std::string(error.what()), empty.path() + ": is empty");
  }
  EXPECT_LT(test::largestAllocation(), std::size_t{4096});
}

TEST(RecoveryPieces, AreFoundFromTheirHeaders) {
  const test::Bytes data(1024 * 1024, 0x90);
  test::TemporaryFile last(test::asString(test::recoverySetPiece(0x200000, 0x100000, true, "", data)));
  const std::string name = last.path().substr(last.path().rfind('/') + 1);
  test::TemporaryFile first(test::asString(test::recoverySetPiece(0x200000, 0, false, name, data)));
  test::resetLargestAllocation();
  EXPECT_EQ(recoverySetFiles(first.path()), std::vector<std::string>{last.path()});
  EXPECT_LT(test::largestAllocation(), std::size_t{64 * 1024});
}

}  // namespace
}  // namespace fdpt
