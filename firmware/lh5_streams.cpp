// Bare LH5 streams laid end to end, each padded to an even offset, with no sizes stored: a stream
// is known by what its first bytes unpack to, the F000 body or an option ROM, and the next one is
// looked for where the one before ends.
#include <algorithm>
#include <string>

#include "firmware/lh5.h"
#include "firmware/signatures.h"
#include "firmware/unpacking.h"

namespace fdpt::firmware {
namespace {

constexpr std::size_t searchStep = 0x1000;
constexpr std::size_t bodySize = 0x10000;
constexpr std::size_t probeSize = 16;
// The most packed bytes a block header and a few symbols can take: no more is given to the
// decoder, which could otherwise read on through bytes that happen to parse.
constexpr std::size_t probeInput = 0x600;

// More than `unpacked` bytes of LH5 can take: a literal's code is at most 16 bits, and the
// block headers are few.
std::size_t packedBound(std::size_t unpacked) { return unpacked * 2 + 4 * probeInput; }

Bytes packedFrom(Bytes file, std::size_t at, std::size_t most) {
  return file.subspan(at, std::min(most, file.size() - at));
}

struct StreamKind {
  std::string name;
  std::size_t size = 0;
  std::optional<std::uint32_t> loadAddress;
  // Two bytes 55h AAh are a guess: such a stream counts only when it decodes whole to a ROM
  // whose bytes add up to 0, and one that does not is no stream rather than a broken one.
  bool guessed = false;
};

bool sumsToZero(const std::vector<std::uint8_t>& bytes) {
  unsigned sum = 0;
  for (const std::uint8_t byte : bytes) sum += byte;
  return (sum & 0xFF) == 0;
}

// Bits most significant first from `at`, 0 past the end.
struct HeaderBits {
  Bytes bytes;
  std::size_t bit;
  unsigned take(int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i, ++bit) {
      const std::size_t byte = bit / 8;
      value = value << 1 | (byte < bytes.size() ? (unsigned{bytes[byte]} >> (7 - bit % 8)) & 1u : 0u);
    }
    return value;
  }
};

// Whether a block header can start at `at`: a symbol count that is not 0, then the code-length
// code, one symbol or at most 19 lengths of at most 16 bits that make a complete code, as the
// Huffman code of an encoder always is. Most places fail this within a few bytes, without the
// cost of a decoder.
bool mayStartBlock(Bytes file, std::size_t at) {
  constexpr unsigned codeLengthSymbols = 19;
  HeaderBits bits{file.subspan(at, std::min<std::size_t>(64, file.size() - at)), 0};
  if (bits.take(16) == 0) return false;
  const unsigned count = bits.take(5);
  if (count == 0) return bits.take(5) < codeLengthSymbols;  // one symbol only
  if (count > codeLengthSymbols) return false;
  std::uint32_t kraft = 0;  // in units of 2^-16
  for (unsigned i = 0; i < count; ++i) {
    unsigned length = bits.take(3);
    if (length == 7)
      while (bits.take(1) == 1)
        if (++length > 16) return false;
    if (length != 0) kraft += 1u << (16 - length);
    if (i == 2) i += bits.take(2);  // lengths of zero
  }
  return kraft == (1u << 16);
}

// What the stream at `at` holds, judged by its first bytes.
std::optional<StreamKind> kindOfStream(Bytes file, std::size_t at) {
  if (!mayStartBlock(file, at)) return std::nullopt;
  const std::vector<std::uint8_t> probe = decodeLh5Prefix(packedFrom(file, at, probeInput), probeSize).bytes;
  if (probe.size() < probeSize) return std::nullopt;
  if (std::equal(streamBodyStart.begin(), streamBodyStart.end(), probe.begin(),
                 [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
    return StreamKind{"F000 body", bodySize, 0xF0000, false};
  if (probe[0] == 0x55 && probe[1] == 0xAA && probe[2] != 0)
    return StreamKind{"option ROM", std::size_t{probe[2]} * 512, std::nullopt, true};
  return std::nullopt;
}

// Decodes the stream at `at` into a module; where it ended, when it could be decoded.
std::optional<std::size_t> readStream(Unpacking& unpacking, std::size_t at, const StreamKind& kind) {
  const std::string what = "LH5 stream (" + kind.name + ")";
  if (!unpacking.reserve(kind.size)) {
    unpacking.skip(what, at, "no room left for its unpacked size");
    return std::nullopt;
  }
  Lh5Result decoded = decodeLh5Prefix(packedFrom(unpacking.file, at, packedBound(kind.size)), kind.size);
  std::vector<std::uint8_t>& bytes = decoded.bytes;
  if (kind.guessed && (bytes.size() != kind.size || !sumsToZero(bytes))) return std::nullopt;
  if (bytes.size() != kind.size) {
    unpacking.skip(what, at, "it ends before " + hexText(kind.size) + " bytes");
    return std::nullopt;
  }
  // The decoder stops at the last bit of the last symbol: the stream's own end.
  const std::size_t end = at + decoded.consumed;
  FirmwareModule module;
  module.format = ContainerFormat::lh5Streams;
  module.compression = Compression::lh5;
  module.module = kind.name;
  module.loadAddress = kind.loadAddress;
  module.fileOffset = at;
  module.bytes = std::move(bytes);
  unpacking.add(std::move(module));
  unpacking.claimed.claim(at, end);
  return end;
}

// The stream after one that ends at `end`: at the next even offset, or one word either side.
std::optional<std::pair<std::size_t, StreamKind>> nextStream(Bytes file, std::size_t end) {
  const std::size_t even = end + (end & 1);
  for (const std::size_t at : {even, even - 2, even + 2})
    if (at < file.size())
      if (auto kind = kindOfStream(file, at)) return std::pair{at, *kind};
  return std::nullopt;
}

}  // namespace

void readLh5Streams(Unpacking& unpacking) {
  const Bytes file = unpacking.file;
  for (std::size_t step = 0; step < file.size() && !unpacking.full(); step += searchStep) {
    if (unpacking.claimed.contains(step)) continue;
    auto kind = kindOfStream(file, step);
    std::size_t at = step;
    while (kind && !unpacking.full()) {
      const auto end = readStream(unpacking, at, *kind);
      if (!end) break;
      const auto next = nextStream(file, *end);
      if (!next) break;
      at = next->first;
      kind = next->second;
    }
  }
}

}  // namespace fdpt::firmware
