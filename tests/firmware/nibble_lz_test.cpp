// Nibble-coded LZ: the decoder on the packed copyright text real images carry, on hand-written
// controls and against the tests' encoder; the chain of modules that starts 2 bytes before that
// text, laid out at a real image's offsets, its second module holding the table at F000:E401.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/bytes.h"
#include "firmware/firmware.h"
#include "firmware/lz_decoders.h"
#include "support/allocation_watch.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {
namespace {

using firmware::decodeNibbleLz;
using namespace std::string_literals;

// The copyright text as real images pack it, and the plain text it stands for.
const std::string packedCopyright =
    "\xE0"
    "Copyright 1985-"
    "\x02\x04\xF0"
    "8 \x50\x68\x6F\x65\x6E\x69\x78 Techno"
    "\xD0"
    "logies Ltd.";
const std::string plainCopyright = "Copyright 1985-1988 \x50\x68\x6F\x65\x6E\x69\x78 Technologies Ltd.";
// The last control takes 14 literals, 3 more than the text: the bytes that follow it.
const std::string afterCopyright = "\r\n\0"s;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Checks the nibble-coded LZ decoder on its own and then as part of unpackFirmware. Encoder round
// trips cover ordinary data, hand-written controls pin down single operations and refusals, and a
// further test fixes the output limit. The chain test puts a packed 32 KiB upper half, a stored
// module and a packed lower module behind filler, with length fields of either width, and then
// cuts the image to see which modules survive.
Bytes tableBytes() { return atTypeTableBytes(47); }

void put(Bytes& image, std::size_t at, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

Bytes sample() {
  Bytes bytes = codeLikeBytes(0x1000, 61);
  bytes.insert(bytes.end(), 300, 0x00);  // longer than one copy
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
  std::string packed;
  std::optional<std::string> decoded;  // nothing: refused
};

const Controls controls[] = {
    {"TheRealCopyright", packedCopyright + afterCopyright, plainCopyright + afterCopyright},
    {"TheRealCopyrightCutShort", packedCopyright, std::nullopt},
    {"LiteralsThenCopy",
     "\x20"
     "abc\x02\x02"s,
     "abcabc"},
    {"CopyOfItsOwnOutput", "\x00z\x03\x00"s, "zzzzz"},
    {"CopyBeforeTheStartReadsErasedFlash", "\x12\x00"s, "\xFF\xFF\xFF"},
    {"CopyPartlyBeforeTheStart",
     "\x10"
     "ab\x03\x02"s,
     "ab\xFF"
     "ab\xFF"},
    {"FarthestCopy", "\xF1\xFF"s, "\xFF\xFF"},
    {"LiteralsPastTheEnd",
     "\x30"
     "ab"s,
     std::nullopt},
    {"CopyCutShort",
     "\x00"
     "a\x05"s,
     std::nullopt},
};

class NibbleLzControls : public testing::TestWithParam<Controls> {};

// And their size, counted without decoding, is what they decode.
TEST_P(NibbleLzControls, DecodeAsTheirNibblesSay) {
  const auto decoded = decodeNibbleLz(bytesOf(GetParam().packed), 0x1000);
  const firmware::NibbleLzSize size = firmware::nibbleLzSize(bytesOf(GetParam().packed), 0x1000);
  EXPECT_EQ(size.decodes, GetParam().decoded.has_value());
  if (!GetParam().decoded) {
    EXPECT_FALSE(decoded);
    return;
  }
  ASSERT_TRUE(decoded);
  EXPECT_EQ(asString(*decoded), *GetParam().decoded);
  EXPECT_EQ(size.bytes, decoded->size());
}

INSTANTIATE_TEST_SUITE_P(Firmware, NibbleLzControls, testing::ValuesIn(controls),
                         [](const testing::TestParamInfo<Controls>& param) { return param.param.name; });

TEST(NibbleLz, TheOutputIsBounded) {
  const Bytes copies{0x00, 0x41, 0x0F, 0x00, 0x0F, 0x00, 0x0F, 0x00};
  EXPECT_TRUE(decodeNibbleLz(copies, 1 + 3 * 16));
  EXPECT_FALSE(decodeNibbleLz(copies, 3 * 16));
  // What it decoded before the copy that would pass the bound.
  const firmware::NibbleLzSize size = firmware::nibbleLzSize(copies, 3 * 16);
  EXPECT_EQ(size.bytes, 1u + 2 * 16);
  EXPECT_FALSE(size.decodes);
}

// `packed` made `length` bytes long by literals after it, each control with 2..16 of them.
Bytes filledTo(Bytes packed, std::size_t length, std::uint32_t seed) {
  EXPECT_LE(packed.size() + 2, length);
  const Bytes filler = codeLikeBytes(length, seed);
  std::size_t left = length - packed.size();
  while (left != 0) {
    std::size_t take = std::min<std::size_t>(left, 17);
    if (left - take == 1) --take;
    packed.push_back(static_cast<std::uint8_t>((take - 2) << 4));
    packed.insert(packed.end(), filler.begin(), filler.begin() + static_cast<std::ptrdiff_t>(take - 1));
    left -= take;
  }
  return packed;
}

struct ChainModule {
  std::size_t at;
  std::size_t length;
};

// A real 256 KiB image's chain: the first module's length word 2 bytes before the text.
const ChainModule realChain[] = {{0xE8DC, 27508}, {0x15452, 22866}, {0x1ADA6, 18041}, {0x1F421, 0x400}};

TEST(NibbleLzChain, StartsBeforeTheCopyrightAndHoldsTheTableInItsSecondModule) {
  Bytes first = bytesOf(packedCopyright + afterCopyright);
  const Bytes code = nibbleLzEncode(codeLikeBytes(0x4000, 64));
  first.insert(first.end(), code.begin(), code.end());
  Bytes upper = codeLikeBytes(0x8000, 65);
  std::fill(upper.begin() + 0x3000, upper.end(), 0);
  place(upper, 0x6401, atTypeTable(47));
  const std::vector<Bytes> packed{
      filledTo(first, realChain[0].length, 66), filledTo(nibbleLzEncode(upper), realChain[1].length, 67),
      filledTo({}, realChain[2].length, 68), filledTo({}, realChain[3].length, 69)};
  Bytes image(0x40000, 0xFF);
  put(image, 0, codeLikeBytes(realChain[0].at, 70));
  for (std::size_t i = 0; i < packed.size(); ++i) {
    putWord(image, realChain[i].at, static_cast<std::uint32_t>(packed[i].size()));
    put(image, realChain[i].at + 2, packed[i]);
    if (i + 1 < packed.size()) {
      ASSERT_EQ(realChain[i].at + 2 + packed[i].size(), realChain[i + 1].at);
    }
  }

  const auto result = firmware::unpackFirmware(image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.modules[i].format, firmware::ContainerFormat::nibbleLz);
    EXPECT_EQ(result.modules[i].module, std::to_string(i));
    EXPECT_EQ(result.modules[i].fileOffset, realChain[i].at);
    EXPECT_EQ(result.modules[i].bytes, *decodeNibbleLz(packed[i], 0x100000));
  }
  EXPECT_EQ(asString(Bytes(result.modules[0].bytes.begin(), result.modules[0].bytes.begin() + 45)),
            plainCopyright);
  EXPECT_EQ(Bytes(result.modules[1].bytes.begin(), result.modules[1].bytes.begin() + 0x8000), upper);
  EXPECT_EQ(*result.modules[1].loadAddress + findBytes(result.modules[1].bytes, tableBytes()).value(),
            0xFE401u);

  // An image cut inside the last module: one note, and the modules before it kept.
  image.resize(realChain[3].at + 100);
  const auto broken = firmware::unpackFirmware(image);
  EXPECT_EQ(broken.notes, std::vector<std::string>{"nibble-LZ module 3 at 1F421h: packed data past the end "
                                                   "of the file"});
  EXPECT_EQ(broken.modules.size(), 3u);
}

TEST(NibbleLzChain, EndsAtALengthOfZeroOrFFFFh) {
  for (const std::uint32_t end : {0x0000u, 0xFFFFu}) {
    SCOPED_TRACE(end);
    Bytes image(0x8000, 0xFF);
    Bytes chain;
    const Bytes first = bytesOf(packedCopyright + afterCopyright);
    appendWord(chain, static_cast<std::uint32_t>(first.size()));
    chain.insert(chain.end(), first.begin(), first.end());
    appendWord(chain, end);
    appendWord(chain, 3);  // a module the chain never reaches
    chain.insert(chain.end(), {0x30, 'a', 'b'});
    put(image, 0x100, chain);
    const auto result = firmware::unpackFirmware(image);
    EXPECT_TRUE(result.notes.empty());
    ASSERT_EQ(result.modules.size(), 1u);
    EXPECT_EQ(asString(result.modules[0].bytes), plainCopyright + afterCopyright);
  }
}

// A module stores no size: its controls give it, so that the room the thread shares with others
// is asked for the module's bytes before they are made, and for as many as it decodes.
TEST(NibbleLzChain, AModuleIsAskedForBeforeItIsDecoded) {
  Bytes first = bytesOf(packedCopyright + afterCopyright);
  const Bytes zeros = nibbleLzEncode(Bytes(0x40000, 0));
  first.insert(first.end(), zeros.begin(), zeros.end());
  ASSERT_LT(first.size(), 0xFFFFu);
  Bytes image(0x20000, 0xFF);
  putWord(image, 0x100, static_cast<std::uint32_t>(first.size()));
  put(image, 0x102, first);
  WatchingRoom room;
  const auto result = firmware::unpackFirmware(image);
  const std::vector<std::size_t> past = room.allocationsPastAsks(64 * 1024);
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].bytes.size(), plainCopyright.size() + afterCopyright.size() + 0x40000);
  ASSERT_EQ(room.asks.size(), 1u);
  EXPECT_EQ(room.asks[0].bytes, result.modules[0].bytes.size());
  EXPECT_EQ(past, std::vector<std::size_t>{})
      << "an allocation of " << room.asks[0].largestBefore << " bytes before the room was asked";
}

}  // namespace
}  // namespace fdpt::test
