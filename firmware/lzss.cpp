#include "firmware/lz_decoders.h"
#include "firmware/lz_ring.h"

namespace fdpt::firmware {

std::optional<std::vector<std::uint8_t>> decodeLzss(Bytes packed, std::size_t unpackedSize) {
  constexpr std::size_t longestMatch = 18;
  LzRing ring(longestMatch);
  std::vector<std::uint8_t> out;
  out.reserve(unpackedSize);
  std::size_t next = 0;
  while (out.size() < unpackedSize) {
    if (next >= packed.size()) return std::nullopt;
    const std::uint8_t flags = packed[next++];
    for (int bit = 0; bit < 8 && out.size() < unpackedSize; ++bit) {
      if (flags >> bit & 1) {
        if (next >= packed.size()) return std::nullopt;
        ring.emit(out, packed[next++]);
        continue;
      }
      if (next + 2 > packed.size()) return std::nullopt;
      const std::size_t position = packed[next] | std::size_t{packed[next + 1] & 0xF0u} << 4;
      const std::size_t length = (packed[next + 1] & 0x0Fu) + 3;
      next += 2;
      for (std::size_t i = 0; i < length && out.size() < unpackedSize; ++i)
        ring.emit(out, ring.at(position + i));
    }
  }
  return out;
}

}  // namespace fdpt::firmware
