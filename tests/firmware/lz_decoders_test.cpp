// The LZSS and LZARI decoders against streams the tests' own encoders write: texts and code
// that use the whole ring, long runs, matches reaching back into the ring's initial spaces,
// and streams cut short.
#include "firmware/lz_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {
namespace {

using Decoder = std::optional<Bytes> (*)(firmware::Bytes, std::size_t);
using Encoder = Bytes (*)(const Bytes&);

Bytes lzari(const Bytes& data) { return lzariEncode(data); }

struct Codec {
  const char* name;
  Encoder encode;
  Decoder decode;
};

const Codec codecs[] = {{"Lzss", lzssEncode, firmware::decodeLzss}, {"Lzari", lzari, firmware::decodeLzari}};

Bytes textLike(std::size_t size) {
  const std::string words[] = {"drive ", "type ",    "table ", "cylinders ",
                               "heads ", "sectors ", "\r\n",   "BIOS "};
  Bytes bytes;
  for (std::size_t i = 0; bytes.size() < size; i = i * 7 + 3) appendText(bytes, words[i % 8]);
  bytes.resize(size);
  return bytes;
}

Bytes mixed() {
  Bytes bytes = textLike(0x3000);
  const Bytes code = codeLikeBytes(0x2000, 41);
  bytes.insert(bytes.end(), code.begin(), code.end());
  bytes.insert(bytes.end(), 0x5000, 0x00);  // a run far longer than any match
  const Bytes more = textLike(0x9000);      // enough symbols for the model to halve its counts
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

class LzDecoder : public testing::TestWithParam<Codec> {};

TEST_P(LzDecoder, DecodesWhatItsEncoderWrote) {
  // Code of 72 KiB: literals enough for LZARI's model to halve its counts twice; of 384 KiB,
  // for it to halve them many times over with its order of symbols long settled.
  for (const Bytes& data : {Bytes{}, Bytes{0x41}, textLike(100), codeLikeBytes(0x1000, 42), mixed(),
                            codeLikeBytes(0x12000, 43), codeLikeBytes(0x60000, 44)}) {
    SCOPED_TRACE(data.size());
    const Bytes packed = GetParam().encode(data);
    const auto decoded = GetParam().decode(packed, data.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, data);
  }
}

TEST_P(LzDecoder, AStreamCutShortIsRefused) {
  const Bytes data = mixed();
  Bytes packed = GetParam().encode(data);
  packed.resize(packed.size() / 2);
  EXPECT_FALSE(GetParam().decode(packed, data.size()));
  EXPECT_FALSE(GetParam().decode({}, 0x10000));
}

INSTANTIATE_TEST_SUITE_P(Firmware, LzDecoder, testing::ValuesIn(codecs),
                         [](const testing::TestParamInfo<Codec>& param) { return param.param.name; });

// Streams written by hand that begin with matches into the ring's initial spaces.
TEST(LzssDecoder, TheRingStartsAsSpacesWrittenFrom4078) {
  // Flags 001b: the literal 'A' (written at 4078), a match of 3 from 4078 that copies it on as
  // it writes, then a match of 3 from ring position 0: spaces.
  // Then from 4090, past what has been written: spaces too.
  const Bytes packed{0x01, 'A', 0xEE, 0xF0, 0x00, 0x00, 0xFA, 0xF0};
  const auto decoded = firmware::decodeLzss(packed, 10);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(asString(*decoded), "AAAA      ");
}

TEST(LzariDecoder, TheWholeRingStartsAsSpaces) {
  // 60 bytes from the ring's last 60, which writing from 4036 has not reached.
  const Bytes rest = textLike(200);
  const auto decoded = firmware::decodeLzari(lzariEncode(rest, 60), 60 + rest.size());
  ASSERT_TRUE(decoded);
  Bytes expected(60 + rest.size(), 0x20);
  std::copy(rest.begin(), rest.end(), expected.begin() + 60);
  EXPECT_EQ(*decoded, expected);
}

}  // namespace
}  // namespace fdpt::test
