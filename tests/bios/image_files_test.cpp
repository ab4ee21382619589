// Image files as memory: the count of bytes in the line that says why a file cannot be used,
// and range reads, which give what byte reads give: the file's bytes, FFh past
// its end and past the last real-mode address.
#include "bios/image_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bios_images.h"
#include "support/process.h"

namespace fdpt {
namespace {

TEST(ByteCount, OneIsSingular) {
  EXPECT_EQ(byteCount(0), "0 bytes");
  EXPECT_EQ(byteCount(1), "1 byte");
  EXPECT_EQ(byteCount(2), "2 bytes");
}

std::vector<std::uint8_t> byteByByte(MemorySource& memory, std::uint32_t linear, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t at = 0; at < size; ++at) {
    const std::uint64_t address = std::uint64_t{linear} + at;
    bytes[at] = address <= highestLinear ? memory.readByte(farAddressOf(static_cast<std::uint32_t>(address)))
                                         : openBusByte;
  }
  return bytes;
}

TEST(ImageRangeRead, MatchesByteReadsAcrossTheFilesEnd) {
  test::TemporaryFile file(test::asString(test::codeLikeBytes(5000)));
  ImageFileMemory memory(file.path());
  for (const auto& [linear, size] : std::vector<std::pair<std::uint32_t, std::size_t>>{
           {0, 5000}, {4990, 20}, {5000, 16}, {0x10FFE0, 32}, {0x10FFF0, 16}}) {
    std::vector<std::uint8_t> range(size);
    memory.readLinear(linear, range);
    EXPECT_EQ(range, byteByByte(memory, linear, size)) << linear;
  }
}

TEST(ImageRangeRead, ADeviceIsReadUpToTheLastAddress) {
  ImageFileMemory memory("/dev/zero");
  std::vector<std::uint8_t> range(32);
  memory.readLinear(0x10FFE0, range);
  std::vector<std::uint8_t> expected(32, 0x00);
  std::fill(expected.begin() + 16, expected.end(), 0xFF);
  EXPECT_EQ(range, expected);
}

// /proc/self/pagemap reads only whole 8-byte records at 8-byte offsets: a read of less fails with
// EINVAL. Such bytes read FFh and are named, as a device's are; the end of a file is not a failure.
TEST(ImageFailedRead, ReadsFFhAndIsNamedInTheNote) {
  ImageFileMemory pagemap("/proc/self/pagemap");
  for (const std::uint32_t linear : {0x104u, 0x105u, 0x106u, 0x107u, 0x104u})
    EXPECT_EQ(pagemap.readByte(farAddressOf(linear)), 0xFF) << linear;
  std::vector<std::uint8_t> range(4);
  pagemap.readLinear(0x118, range);
  EXPECT_EQ(range, std::vector<std::uint8_t>(4, 0xFF));
  EXPECT_EQ(pagemap.unreadableNote(),
            "/proc/self/pagemap: could not read linear 104h-107h (Invalid argument), 118h-11Bh (Invalid "
            "argument); those bytes read FFh");

  test::TemporaryFile file(std::string(1024, '\0'));
  ImageFileMemory image(file.path());
  EXPECT_EQ(image.readByte({0x1000, 0}), 0xFF);
  std::vector<std::uint8_t> past(16);
  image.readLinear(0x3F8, past);
  EXPECT_EQ(image.unreadableNote(), "");
}

}  // namespace
}  // namespace fdpt
