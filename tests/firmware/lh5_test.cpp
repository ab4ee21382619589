// The LH5 decoder: held against the system's LHA library on streams of every kind of code, its
// end of a stream exact, and its refusals (short input, codes that are no prefix code, copies
// from before the start or past the size) each a module skipped with one note.
#include "firmware/lh5.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "firmware/firmware.h"
#include "firmware/signatures.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"
#include "support/lhasa_oracle.h"

namespace fdpt::test {
namespace {

using firmware::decodeLh5;
using firmware::decodeLh5Prefix;
using firmware::Lh5Fault;

Bytes repeatedText(std::size_t size) {
  Bytes bytes;
  while (bytes.size() < size)
    appendText(bytes, "Press F1 to continue, DEL to enter SETUP. Hard disk(s) fail (");
  bytes.resize(size);
  return bytes;
}

// Codes of every length up to 16 bits, longer than the decoder's first look takes: literal
// 0..14 of lengths 1..15, literal 15 and a match of 3 of 16; zero lengths and lengths 1..16
// as 1..16 bits; distance symbols 0..13 of lengths 1..13, the last 13 too.
Lh5Codes longCodes() {
  Lh5Codes codes{std::vector<int>(19, 0), std::vector<int>(510, 0), std::vector<int>(14, 0)};
  codes.codeLengths[0] = 1;
  for (int k = 0; k < 15; ++k) codes.codeLengths[static_cast<std::size_t>(3 + k)] = k + 2;
  codes.codeLengths[18] = 16;
  for (int k = 0; k < 15; ++k) codes.literalLengths[static_cast<std::size_t>(k)] = k + 1;
  codes.literalLengths[15] = codes.literalLengths[256] = 16;
  for (int k = 0; k < 13; ++k) codes.distanceLengths[static_cast<std::size_t>(k)] = k + 1;
  codes.distanceLengths[13] = 13;
  return codes;
}

struct Encoded {
  Bytes packed;
  std::size_t size = 0;
};

Encoded encoded(const std::vector<LzToken>& tokens, const Lh5Codes& codes, std::size_t perBlock = 16384) {
  std::size_t size = 0;
  for (const LzToken& token : tokens) size += token.length == 0 ? 1 : static_cast<std::size_t>(token.length);
  return {lh5EncodeTokens(tokens, codes, perBlock), size};
}

Encoded greedy(const Bytes& data) { return {lh5Encode(data), data.size()}; }

// Literals 0..15, most often the ones with the short codes, and matches of 3 from every
// distance slot, in blocks of 1000 symbols.
Encoded longCodeStream() {
  std::vector<LzToken> tokens;
  std::mt19937 random(5);
  for (std::size_t i = 0, size = 0; i < 5000; ++i) {
    if (size >= 8192 && i % 7 == 0) {
      tokens.push_back({3, 1u + static_cast<std::uint32_t>(random() % 8192u)});
      size += 3;
      continue;
    }
    std::uint32_t literal = 0;
    while (literal < 15 && random() % 2 == 0) ++literal;
    tokens.push_back({0, literal});
    ++size;
  }
  return encoded(tokens, longCodes(), 1000);
}

std::vector<LzToken> literals(const Bytes& bytes) {
  std::vector<LzToken> tokens;
  for (const std::uint8_t byte : bytes) tokens.push_back({0, byte});
  return tokens;
}

// A literal code of one 1-bit code, with room left for another.
Lh5Codes oneLiteralCode(std::uint8_t literal) {
  Lh5Codes codes = lh5FixedCodes();
  std::fill(codes.literalLengths.begin(), codes.literalLengths.end(), 0);
  codes.literalLengths[literal] = 1;
  return codes;
}

struct Stream {
  const char* name;
  Encoded (*make)();
};

const Stream streams[] = {
    {"Text", [] { return greedy(repeatedText(0x4000)); }},
    {"CodeOfARuntime", [] { return greedy(packableRuntime(3)); }},
    {"NoiseInManyBlocks", [] { return encoded(literals(codeLikeBytes(0x3000, 4)), lh5FixedCodes(), 700); }},
    {"CodesOfSixteenBits", longCodeStream},
};

class Lh5Oracle : public testing::TestWithParam<Stream> {};

// The stream decodes as the library decodes it, and ends at its last byte.
TEST_P(Lh5Oracle, DecodesAsTheLibraryAndEndsAtItsLastByte) {
  const Encoded stream = GetParam().make();
  const auto library = lhasaDecode(stream.packed, stream.size);
  ASSERT_TRUE(library);
  const firmware::Lh5Result ours = decodeLh5(stream.packed, stream.size);
  ASSERT_TRUE(ours.ok()) << static_cast<int>(ours.fault);
  EXPECT_EQ(ours.bytes, *library);
  EXPECT_EQ(ours.consumed, stream.packed.size());
  // Asked for more than it holds, it says so.
  EXPECT_NE(decodeLh5(stream.packed, stream.size + 1).fault, Lh5Fault::none);
}

INSTANTIATE_TEST_SUITE_P(Lh5, Lh5Oracle, testing::ValuesIn(streams),
                         [](const testing::TestParamInfo<Stream>& param) { return param.param.name; });

// Three literals and a copy of six from three back.
Bytes abcabc() { return {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}; }

struct Broken {
  const char* name;
  Bytes (*packed)();
  std::size_t size;
  Lh5Fault fault;
  std::size_t decodedAtLeast;  // bytes before the fault
};

const Broken brokenStreams[] = {
    {"CutShort",
     [] {
       Bytes packed = lh5Encode(repeatedText(0x2000));
       packed.resize(packed.size() / 2);
       return packed;
     },
     0x2000, Lh5Fault::shortInput, 0},
    {"LiteralCodeOversubscribed",
     [] {
       Lh5Codes codes = lh5FixedCodes();
       codes.literalLengths[2] = 8;  // three codes of 8 bits where two fit
       return lh5EncodeTokens({{0, 'a'}}, codes);
     },
     1, Lh5Fault::badCode, 0},
    {"CodeLengthOfSeventeen",
     [] {
       Lh5Codes codes = lh5FixedCodes();
       codes.codeLengths[0] = 17;
       return lh5EncodeTokens({{0, 'a'}}, codes);
     },
     1, Lh5Fault::badCode, 0},
    {"CodeLengthCountPastItsAlphabet",
     [] {
       Lh5Codes codes = lh5FixedCodes();
       codes.codeLengths.push_back(0);
       return lh5EncodeTokens({{0, 'a'}}, codes);
     },
     1, Lh5Fault::badCode, 0},
    {"DistanceCountPastItsAlphabet",
     [] {
       Lh5Codes codes = lh5FixedCodes();
       codes.distanceLengths.push_back(0);
       return lh5EncodeTokens({{0, 'a'}}, codes);
     },
     1, Lh5Fault::badCode, 0},
    {"LiteralCodeWithRoomLeft",
     [] {
       return encoded(std::vector<LzToken>(64, {0, 'a'}), oneLiteralCode('a')).packed;
     },
     64, Lh5Fault::badCode, 0},
    {"EmptyBlock", [] { return Bytes(16, 0); }, 1, Lh5Fault::badCode, 0},
    {"CopyFromBeforeTheStart",
     [] {
       return lh5EncodeTokens({{0, 'a'}, {3, 2}}, lh5FixedCodes());
     },
     4, Lh5Fault::beforeStart, 1},
    {"CopyPastTheSize", [] { return lh5Encode(abcabc()); }, 7, Lh5Fault::pastSize, 3},
};

class BrokenLh5 : public testing::TestWithParam<Broken> {};

TEST_P(BrokenLh5, IsRefusedWithTheBytesBeforeTheFault) {
  const firmware::Lh5Result result = decodeLh5(GetParam().packed(), GetParam().size);
  EXPECT_EQ(result.fault, GetParam().fault);
  EXPECT_GE(result.bytes.size(), GetParam().decodedAtLeast);
  EXPECT_LT(result.bytes.size(), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Lh5, BrokenLh5, testing::ValuesIn(brokenStreams),
                         [](const testing::TestParamInfo<Broken>& param) { return param.param.name; });

TEST(Lh5, AStreamOfNoStoredSizeIsCutAtTheLimitAndEndsAtItsLastSymbol) {
  const Bytes text = abcabc();
  const Bytes first = lh5Encode(text), second = lh5Encode(repeatedText(100));
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());
  const firmware::Lh5Result whole = decodeLh5Prefix(both, text.size());
  EXPECT_EQ(whole.bytes, text);
  EXPECT_EQ(whole.consumed, first.size());
  // A copy that crosses the limit is cut there; what it gives is the stream's start.
  const firmware::Lh5Result cut = decodeLh5Prefix(both, 7);
  EXPECT_TRUE(cut.ok());
  EXPECT_EQ(cut.bytes, Bytes(text.begin(), text.begin() + 7));
  // A fault ends the stream: the bytes before it are what it gives.
  const firmware::Lh5Result faulted = decodeLh5Prefix(first, 100);
  EXPECT_EQ(faulted.bytes, text);
  EXPECT_EQ(faulted.consumed, first.size());
}

// Through each reader: a module whose stream is no prefix code, or is cut short, is skipped with
// one note.
struct Container {
  const char* name;
  Bytes (*image)(const Bytes& packed, std::size_t unpackedSize);
  std::string note;
};

Bytes memberImage(const Bytes& packed, std::size_t unpackedSize) {
  Bytes image = lhaMember(Bytes(unpackedSize, 0), 0x4001, "m.bin");
  image.resize(2u + image[0]);
  putDword(image, 7, static_cast<std::uint32_t>(packed.size()));
  unsigned sum = 0;
  for (std::size_t i = 2; i < image.size(); ++i) sum += image[i];
  image[1] = static_cast<std::uint8_t>(sum);
  image.insert(image.end(), packed.begin(), packed.end());
  image.resize(0x10000, 0xFF);
  return image;
}

Bytes datedChainImage(const Bytes& packed, std::size_t unpackedSize) {
  Bytes image(0x100, 0xFF);
  appendText(image, std::string(firmware::directoryMarker) + "12/15/93");
  appendDword(image, static_cast<std::uint32_t>(packed.size() + 8));
  appendDword(image, static_cast<std::uint32_t>(unpackedSize));
  image.insert(image.end(), packed.begin(), packed.end());
  image.resize(0x10000, 0);
  return image;
}

const Container containers[] = {
    {"LhaMember", memberImage, "LHA member 'm.bin' at 0h: LH5 data ends before its unpacked size"},
    {"DatedChain", datedChainImage, "dated-chain module 1 at 110h: LH5 data ends before its unpacked size"},
};

class BrokenLh5Module : public testing::TestWithParam<std::tuple<Container, Broken>> {};

TEST_P(BrokenLh5Module, IsSkippedWithOneNote) {
  const auto& [container, broken] = GetParam();
  const Bytes image = container.image(broken.packed(), broken.size);
  const firmware::UnpackResult result = firmware::unpackFirmware(image);
  EXPECT_TRUE(result.modules.empty());
  EXPECT_EQ(result.notes, std::vector<std::string>{container.note});
}

INSTANTIATE_TEST_SUITE_P(Lh5, BrokenLh5Module,
                         testing::Combine(testing::ValuesIn(containers), testing::ValuesIn(brokenStreams)),
                         [](const testing::TestParamInfo<std::tuple<Container, Broken>>& param) {
                           return std::string(std::get<0>(param.param).name) + "_" +
                                  std::get<1>(param.param).name;
                         });

}  // namespace
}  // namespace fdpt::test
