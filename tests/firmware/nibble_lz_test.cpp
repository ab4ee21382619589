// Nibble-coded LZ: the decoder against the tests' encoder and hand-written controls, and the
// chain of modules that starts at the packed copyright text, its upper half holding the table
// at F000:E401.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/bytes.h"
#include "firmware/firmware.h"
#include "firmware/lz_decoders.h"
#include "firmware/signatures.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {
namespace {

using firmware::decodeNibbleLz;

// Checks the nibble-coded LZ decoder on its own and then as part of unpackFirmware. Encoder round
// trips cover ordinary data, hand-written controls pin down single operations and refusals, and a
// further test fixes the output limit. The chain test puts a packed 32 KiB upper half, a stored
// module and a packed lower module behind filler, with length fields of either width, and then
// cuts the image to see which modules survive.
Bytes tableBytes() { return atTypeTableBytes(47); }

Bytes sample() {
  Bytes bytes = codeLikeBytes(0x1000, 61);
  bytes.insert(bytes.end(), 300, 0x00);  // longer than one run
  // A separate copy is needed, since inserting a vector's own range into itself is not allowed.
  // The repeated bytes lie 1000h + 300 - 100h = 4140 bytes back.
  const Bytes again(bytes.begin() + 0x100, bytes.begin() + 0x200);
  bytes.insert(bytes.end(), again.begin(), again.end());  // far copies
  for (int i = 0; i < 40; ++i) appendText(bytes, "INT 13h ");
  const Bytes literals = codeLikeBytes(600, 62);  // more literals than one control takes
  bytes.insert(bytes.end(), literals.begin(), literals.end());
  return bytes;
}

TEST(NibbleLz, DecodesWhatItsEncoderWrote) {
  for (const Bytes& data : {Bytes{}, Bytes{7}, sample(), codeLikeBytes(0x8000, 63)}) {
    // A refused stream gives an empty optional, which is unequal even to empty data, so the
    // zero-byte case still proves that decoding succeeded.
    SCOPED_TRACE(data.size());
    EXPECT_EQ(decodeNibbleLz(nibbleLzEncode(data), 0x100000), data);
  }
}

struct Controls {
  const char* name;
  Bytes packed;
  std::optional<std::string> decoded;  // nothing: refused
};

// 20h takes three literals, and 02h 02h copies 3 bytes from 3 back. 1Fh with the word 0001h copies
// 3 from 2 back, so its last byte is one the copy has just written. E0h 03h repeats the last byte
// four times, and F0h 00h takes 15 literals. The refused streams reach before the output's start,
// repeat a byte that doesn't exist, or end inside an operation.
const Controls controls[] = {
    {"LiteralsThenNearCopy", {0x20, 'a', 'b', 'c', 0x02, 0x02}, "abcabc"},
    {"FarCopy", {0x10, 'x', 'y', 0x1F, 0x01, 0x00}, "xyxyx"},
    {"RunOfTheLastByte", {0x00, 'z', 0xE0, 0x03}, "zzzzz"},
    {"LongLiterals",
     {0xF0, 0x00, 'C', 'o', 'p', 'y', 'r', 'i', 'g', 'h', 't', ' ', '1', '9', '8', '5', '-'},
     "Copyright 1985-"},
    {"CopyBeforeTheStart", {0x00, 'a', 0x02, 0x05}, std::nullopt},
    {"RunWithNothingBefore", {0xE0, 0x01}, std::nullopt},
    {"LiteralsPastTheEnd", {0x30, 'a', 'b'}, std::nullopt},
    {"FarCopyCutShort", {0x00, 'a', 0x0F, 0x00}, std::nullopt},
};

class NibbleLzControls : public testing::TestWithParam<Controls> {};

TEST_P(NibbleLzControls, DecodeAsTheirNibblesSay) {
  // The limit is far above these outputs, so a refusal comes from the control itself.
  const auto decoded = decodeNibbleLz(GetParam().packed, 0x1000);
  if (!GetParam().decoded) {
    EXPECT_FALSE(decoded);
    return;
  }
  ASSERT_TRUE(decoded);
  EXPECT_EQ(asString(*decoded), *GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(Firmware, NibbleLzControls, testing::ValuesIn(controls),
                         [](const testing::TestParamInfo<Controls>& param) { return param.param.name; });

// One literal and three runs of FFh + 1 = 256 bytes make 769. A limit of exactly 769 is accepted
// and 768, one byte short, is refused.
TEST(NibbleLz, TheOutputIsBounded) {
  const Bytes runs{0x00, 0x41, 0xE0, 0xFF, 0xE0, 0xFF, 0xE0, 0xFF};
  EXPECT_TRUE(decodeNibbleLz(runs, 1 + 3 * 256));
  EXPECT_FALSE(decodeNibbleLz(runs, 3 * 256));
}

// The upper half's packed data: the copyright text in its packed form (15 literals, a copy of
// 3, 30 literals), then the rest of the 32 KiB encoded.
struct UpperHalf {
  Bytes packed, unpacked;
};

UpperHalf upperHalf() {
  UpperHalf half;
  half.packed.assign(firmware::nibbleLzCopyright.begin(), firmware::nibbleLzCopyright.end());
  half.packed.insert(half.packed.end(), {'\r', '\n', 0});
  appendText(half.unpacked, "Copyright 1985-198");
  half.unpacked.insert(half.unpacked.end(), firmware::nibbleLzCopyright.begin() + 21,
                       firmware::nibbleLzCopyright.end());
  half.unpacked.insert(half.unpacked.end(), {'\r', '\n', 0});
  Bytes rest = codeLikeBytes(0x8000 - half.unpacked.size(), 64);
  // The offset is reduced by the text already in place, so the table ends up at 6401h of the whole
  // half. Loaded at F8000h, that is FE401h.
  place(rest, 0x6401 - half.unpacked.size(), atTypeTable(47));
  const Bytes packedRest = nibbleLzEncode(rest);
  // Copies count backwards from the current output position, so a stream encoded by itself still
  // decodes correctly after the text.
  half.packed.insert(half.packed.end(), packedRest.begin(), packedRest.end());
  half.unpacked.insert(half.unpacked.end(), rest.begin(), rest.end());
  return half;
}

// A type byte, then the length of the data without the header: a dword makes 5 bytes, a word makes
// 3.
Bytes moduleHeader(std::uint8_t type, std::size_t length, std::size_t headerSize) {
  Bytes header{type};
  if (headerSize == 5)
    appendDword(header, static_cast<std::uint32_t>(length));
  else
    appendWord(header, static_cast<std::uint32_t>(length));
  return header;
}

class NibbleLzChain : public testing::TestWithParam<std::size_t> {};

TEST_P(NibbleLzChain, ModulesFollowTheCopyrightModuleUntilTypeFF) {
  const std::size_t headerSize = GetParam();
  const UpperHalf half = upperHalf();
  const Bytes lower = codeLikeBytes(0x3000, 65);
  const Bytes stored = codeLikeBytes(0x400, 66);
  const Bytes lowerPacked = nibbleLzEncode(lower);
  Bytes image = codeLikeBytes(0x4000, 67);
  std::vector<std::size_t> at;
  auto add = [&](std::uint8_t type, const Bytes& packed) {
    at.push_back(image.size());
    const Bytes header = moduleHeader(type, packed.size(), headerSize);
    image.insert(image.end(), header.begin(), header.end());
    image.insert(image.end(), packed.begin(), packed.end());
  };
  add(0x01, half.packed);
  // Type 0Ch is kept as it is: its bytes must come back unchanged, not run through the decoder.
  add(0x0C, stored);
  add(0x02, lowerPacked);
  // Type FFh stands where the next header would be and ends the chain; it has no length.
  image.push_back(0xFF);
  image.resize(0x20000, 0xFF);

  const auto result = firmware::unpackFirmware(image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 3u);
  const std::vector<Bytes> expected{half.unpacked, stored, lower};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.modules[i].format, firmware::ContainerFormat::nibbleLz);
    EXPECT_EQ(result.modules[i].fileOffset, at[i]);
    EXPECT_EQ(result.modules[i].bytes, expected[i]);
  }
  EXPECT_EQ(result.modules[0].module, "01h");
  // Holds only if the 8000h-byte module is loaded at F8000h, as the table sits at 6401h in it.
  EXPECT_EQ(*result.modules[0].loadAddress + findBytes(result.modules[0].bytes, tableBytes()).value(),
            0xFE401u);

  // An image cut inside the last module: one note, and the modules before it kept.
  image.resize(at[2] + 100);
  const auto broken = firmware::unpackFirmware(image);
  EXPECT_EQ(broken.notes, std::vector<std::string>{"nibble-LZ module 02h at " + firmware::hexText(at[2]) +
                                                   ": packed data past the end of the file"});
  // The third header is still whole, but fewer than 100 bytes of its data are left, so that module
  // alone is dropped.
  EXPECT_EQ(broken.modules.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Firmware, NibbleLzChain, testing::Values(5u, 3u),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                           return param.param == 5 ? std::string("DwordLengths") : std::string("WordLengths");
                         });

}  // namespace
}  // namespace fdpt::test
