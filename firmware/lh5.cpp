#include "firmware/lh5.h"

#include <lha_decoder.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace fdpt::firmware {
namespace {

struct Input {
  Bytes packed;
  std::size_t next = 0;
  std::size_t feed = SIZE_MAX;  // the most given at a time
};

// Gives the decoder what is left of the packed bytes; 0 at their end, which it takes as the end.
std::size_t readPacked(void* buffer, std::size_t length, void* user) {
  auto& input = *static_cast<Input*>(user);
  const std::size_t count = std::min({length, input.feed, input.packed.size() - input.next});
  if (count != 0) std::memcpy(buffer, input.packed.data() + input.next, count);
  input.next += count;
  return count;
}

struct DecoderFree {
  void operator()(LHADecoder* decoder) const { lha_decoder_free(decoder); }
};
using Decoder = std::unique_ptr<LHADecoder, DecoderFree>;

Decoder lh5Decoder(Input& input, std::size_t length) {
  static char method[] = "-lh5-";
  LHADecoderType* type = lha_decoder_for_name(method);
  if (type == nullptr) return nullptr;
  return Decoder(lha_decoder_new(type, readPacked, &input, length));
}

// Reads until `out` is full or the decoder gives nothing more; the count read.
std::size_t readAll(LHADecoder* decoder, std::vector<std::uint8_t>& out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t got = lha_decoder_read(decoder, out.data() + done, out.size() - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace

std::optional<Lh5Output> decodeLh5(Bytes packed, std::size_t unpackedSize) {
  Input input{packed};
  const Decoder decoder = lh5Decoder(input, unpackedSize);
  if (!decoder) return std::nullopt;
  Lh5Output output;
  output.bytes.resize(unpackedSize);
  if (readAll(decoder.get(), output.bytes) != unpackedSize) return std::nullopt;
  output.crc = lha_decoder_get_crc(decoder.get());
  return output;
}

std::vector<std::uint8_t> decodeLh5Prefix(Bytes packed, std::size_t limit, std::size_t* consumed) {
  Input input{packed};
  if (consumed != nullptr) input.feed = 2;
  const Decoder decoder = lh5Decoder(input, limit);
  if (!decoder) return {};
  std::vector<std::uint8_t> out(limit);
  out.resize(readAll(decoder.get(), out));
  if (consumed != nullptr) *consumed = input.next;
  return out;
}

}  // namespace fdpt::firmware
