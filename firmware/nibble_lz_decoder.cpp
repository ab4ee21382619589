// Nibble-coded LZ: each control byte's low nibble 0 for literals, else a copy from up to 4096
// bytes back, packed against erased flash.
#include <algorithm>

#include "firmware/lz_decoders.h"

namespace fdpt::firmware {

namespace {

// What a copy reaching before the start of the output gives: the erased flash it was packed
// against.
constexpr std::uint8_t beforeStart = 0xFF;

// The most a packed byte gives: a copy of 16 bytes takes 2.
constexpr std::size_t mostPerPackedByte = 8;

// Walks all of `packed`, handing each run of literals and each copy to `out`, which counts
// them or writes them; false when the data ends inside a control or the output would pass
// `limit`.
template <class Output>
bool walkControls(Bytes packed, std::size_t limit, Output& out) {
  std::size_t next = 0;
  while (next < packed.size()) {
    const std::uint8_t control = packed[next++];
    const std::size_t low = control & 0x0Fu, high = control >> 4;
    if (low == 0) {
      const std::size_t count = high + 1;
      if (!fits(packed, next, count) || out.size() + count > limit) return false;
      out.literals(packed.subspan(next, count));
      next += count;
      continue;
    }
    if (next >= packed.size()) return false;
    const std::size_t count = low + 1, distance = high * 256 + packed[next++] + 1;
    if (out.size() + count > limit) return false;
    out.copy(distance, count);
  }
  return true;
}

struct Counter {
  std::size_t bytes = 0;
  std::size_t size() const { return bytes; }
  void literals(Bytes run) { bytes += run.size(); }
  void copy(std::size_t /*distance*/, std::size_t count) { bytes += count; }
};

struct Writer {
  std::vector<std::uint8_t>& out;
  std::size_t size() const { return out.size(); }
  void literals(Bytes run) { out.insert(out.end(), run.begin(), run.end()); }
  void copy(std::size_t distance, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(distance > out.size() ? beforeStart : out[out.size() - distance]);
  }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeNibbleLz(Bytes packed, std::size_t limit) {
  std::vector<std::uint8_t> out;
  out.reserve(std::min(limit, packed.size() * mostPerPackedByte));
  Writer writer{out};
  if (!walkControls(packed, limit, writer)) return std::nullopt;
  return out;
}

NibbleLzSize nibbleLzSize(Bytes packed, std::size_t limit) {
  Counter counter;
  const bool decodes = walkControls(packed, limit, counter);
  return {counter.bytes, decodes};
}

}  // namespace fdpt::firmware
