// Nibble-coded LZ: each control byte's low nibble 0 for literals, else a copy from up to 4096
// bytes back, packed against erased flash.
#include "firmware/lz_decoders.h"

namespace fdpt::firmware {

namespace {

// What a copy reaching before the start of the output gives: the erased flash it was packed
// against.
constexpr std::uint8_t beforeStart = 0xFF;

// Decodes all of `packed` into `out`; false when the data ends inside a control or `out` would
// pass `limit`.
bool decodeInto(Bytes packed, std::size_t limit, std::vector<std::uint8_t>& out) {
  std::size_t next = 0;
  while (next < packed.size()) {
    const std::uint8_t control = packed[next++];
    const std::size_t low = control & 0x0Fu, high = control >> 4;
    if (low == 0) {
      const std::size_t count = high + 1;
      if (!fits(packed, next, count) || out.size() + count > limit) return false;
      out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(next),
                 packed.begin() + static_cast<std::ptrdiff_t>(next + count));
      next += count;
      continue;
    }
    if (next >= packed.size()) return false;
    const std::size_t count = low + 1, distance = high * 256 + packed[next++] + 1;
    if (out.size() + count > limit) return false;
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(distance > out.size() ? beforeStart : out[out.size() - distance]);
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeNibbleLz(Bytes packed, std::size_t limit,
                                                        std::size_t* produced) {
  std::vector<std::uint8_t> out;
  const bool decoded = decodeInto(packed, limit, out);
  if (produced != nullptr) *produced = out.size();
  if (!decoded) return std::nullopt;
  return out;
}

}  // namespace fdpt::firmware
