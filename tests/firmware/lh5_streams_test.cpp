// Bare LH5 streams with no sizes: the F000 body and option ROMs known by their first bytes, the
// first found at a 4 KiB step and the next where the one before ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/firmware.h"
#include "firmware/signatures.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {
namespace {

using firmware::ContainerFormat;
using firmware::unpackFirmware;

Bytes tableBytes() { return atTypeTableBytes(47); }

Bytes body() {
  Bytes bytes = codeLikeBytes(0x10000, 31);
  std::copy(firmware::streamBodyStart.begin(), firmware::streamBodyStart.end(), bytes.begin());
  place(bytes, 0xE401, atTypeTable(47));
  return bytes;
}

// An option ROM whose bytes add up to 0, unless `summed` is false.
Bytes optionRom(std::uint8_t blocks, bool summed = true) {
  Bytes bytes = codeLikeBytes(std::size_t{blocks} * 512, 32);
  bytes[0] = 0x55;
  bytes[1] = 0xAA;
  bytes[2] = blocks;
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
  bytes.back() = static_cast<std::uint8_t>(0x100 - (sum & 0xFF) + (summed ? 0 : 1));
  return bytes;
}

struct Streams {
  Bytes image;
  std::vector<std::size_t> at;
};

// The streams end to end from `first`, each padded to an even offset, in a 128 KiB image.
Streams streamsImage(std::size_t first, const std::vector<Bytes>& contents) {
  Streams streams{Bytes(first, 0xFF), {}};
  for (const Bytes& content : contents) {
    streams.at.push_back(streams.image.size());
    const Bytes packed = lh5Encode(content);
    streams.image.insert(streams.image.end(), packed.begin(), packed.end());
    if (streams.image.size() & 1) streams.image.push_back(0);
  }
  streams.image.resize(0x20000, 0xFF);
  return streams;
}

TEST(Lh5Streams, StreamsLaidEndToEndAreFoundFromTheFirst) {
  const std::vector<Bytes> contents{optionRom(0x10), body(), optionRom(0x04)};
  const Streams streams = streamsImage(0x3000, contents);
  const auto result = unpackFirmware(streams.image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.modules[i].format, ContainerFormat::lh5Streams);
    EXPECT_EQ(result.modules[i].fileOffset, streams.at[i]);
    EXPECT_EQ(result.modules[i].bytes, contents[i]);
  }
  EXPECT_EQ(result.modules[1].module, "F000 body");
  EXPECT_EQ(*result.modules[1].loadAddress + findBytes(result.modules[1].bytes, tableBytes()).value(),
            0xFE401u);
  EXPECT_FALSE(result.modules[0].loadAddress);
}

TEST(Lh5Streams, StreamsOfOtherBytesAreNoModules) {
  // Other code; a ROM whose bytes do not add up to 0; one cut short: none is taken, none noted.
  Streams cut = streamsImage(0x1000, {optionRom(0x40)});
  cut.image.resize(0x1800);
  for (const Bytes& image : {streamsImage(0x1000, {codeLikeBytes(0x4000, 33)}).image,
                             streamsImage(0x1000, {optionRom(0x10, false)}).image, cut.image}) {
    const auto result = unpackFirmware(image);
    EXPECT_TRUE(result.modules.empty());
    EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  }
}

TEST(Lh5Streams, ABodyCutShortByTheFileIsRefusedWithOneNote) {
  Streams streams = streamsImage(0x1000, {body()});
  streams.image.resize(0x1000 + 0x8000);
  const auto result = unpackFirmware(streams.image);
  EXPECT_TRUE(result.modules.empty());
  EXPECT_EQ(result.notes,
            std::vector<std::string>{"LH5 stream (F000 body) at 1000h: it ends before 10000h bytes"});
}

TEST(Lh5Streams, TheDataOfAnLhaMemberIsNotReadAgainAsABareStream) {
  Bytes image(0x1000 - 2 - 25 - 8, 0xFF);  // the member's data starts at 1000h
  const Bytes member = lhaMember(body(), 0x5000, "original");
  image.insert(image.end(), member.begin(), member.end());
  image.resize(0x20000, 0xFF);
  const auto result = unpackFirmware(image);
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].format, ContainerFormat::lhaMembers);
}

}  // namespace
}  // namespace fdpt::test
