/*
 * Runs the lhasa library's LH5 decoder over bytes in memory, which the library pulls in through a
 * callback. Both public functions share one read loop and differ in what they make of a short
 * result: one answers with nothing, the other hands back what came out. The packed span is only
 * borrowed, so its bytes must stay in place during the call.
 */
#include "support/lhasa_oracle.h"

#include <lha_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace fdpt::test {
namespace {

struct Input {
  std::span<const std::uint8_t> packed;
  std::size_t next = 0;
};

// Gives the library what is left of the packed bytes; 0 at their end, which it takes as the end.
std::size_t readPacked(void* buffer, std::size_t length, void* user) {
  auto& input = *static_cast<Input*>(user);
  const std::size_t count = std::min(length, input.packed.size() - input.next);
  // An empty span may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (count != 0) std::memcpy(buffer, input.packed.data() + input.next, count);
  input.next += count;
  return count;
}

struct DecoderFree {
  void operator()(LHADecoder* decoder) const { lha_decoder_free(decoder); }
};

// Reads until `length` bytes or the library gives nothing more.
std::vector<std::uint8_t> decodeUpTo(std::span<const std::uint8_t> packed, std::size_t length) {
  static char method[] = "-lh5-";
  // Declared before the decoder and so destroyed after it, since the decoder is given this address
  // for its callbacks.
  Input input{packed};
  const std::unique_ptr<LHADecoder, DecoderFree> decoder(
      lha_decoder_new(lha_decoder_for_name(method), readPacked, &input, length));
  std::vector<std::uint8_t> out(length);
  std::size_t done = 0;
  // One read may give fewer bytes than asked for, hence the loop; without a decoder the result is
  // empty.
  while (decoder && done < length) {
    const std::size_t got = lha_decoder_read(decoder.get(), out.data() + done, length - done);
    if (got == 0) break;
    done += got;
  }
  out.resize(done);
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> lhasaDecode(std::span<const std::uint8_t> packed,
                                                     std::size_t unpackedSize) {
  std::vector<std::uint8_t> out = decodeUpTo(packed, unpackedSize);
  if (out.size() != unpackedSize) return std::nullopt;
  return out;
}

std::vector<std::uint8_t> lhasaDecodePrefix(std::span<const std::uint8_t> packed, std::size_t limit) {
  return decodeUpTo(packed, limit);
}

}  // namespace fdpt::test
