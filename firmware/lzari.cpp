// LZARI: LZ77 over a ring of spaces, its literals and match lengths coded by an adaptive
// arithmetic coder with 17-bit registers, its match positions by a fixed model that favours
// near ones.
#include <algorithm>
#include <array>
#include <bit>

#include "firmware/lz_decoders.h"
#include "firmware/lz_ring.h"

namespace fdpt::firmware {
namespace {

constexpr std::size_t ringSize = LzRing::size;
constexpr std::size_t longestMatch = 60;
constexpr std::size_t symbolCount = 256 - 2 + longestMatch;  // literals, then lengths 3..60
constexpr std::uint32_t quarter = 1u << 15;
constexpr std::uint32_t half = 2 * quarter, threeQuarters = 3 * quarter, whole = 4 * quarter;
constexpr std::uint32_t maxCumulative = quarter - 1;

// Bits most significant first; past the end 0, up to a few bytes, then the stream is over.
struct BitReader {
  Bytes bytes;
  std::size_t bit = 0;
  std::uint32_t take() {
    const std::size_t byte = bit / 8;
    const std::uint32_t value = byte < bytes.size() ? (std::uint32_t{bytes[byte]} >> (7 - bit % 8)) & 1u : 0u;
    ++bit;
    return value;
  }
  // The coder reads 17 bits ahead of what it has decoded; more than that is past the stream.
  bool overrun() const { return bit > bytes.size() * 8 + 24; }
};

// Symbols 1..symbolCount, kept in order of falling frequency, each standing for a character;
// above(i) is the total of the frequencies of symbols 1..i's complement, those after i. The
// frequencies are summed in a Fenwick tree and the run of equal frequencies is found by binary
// search, so that each symbol costs steps logarithmic in the alphabet, not a walk along it.
class CharacterModel {
 public:
  CharacterModel() {
    frequency_.fill(1);
    for (std::size_t symbol = 1; symbol <= symbolCount; ++symbol)
      characterOf_[symbol] = static_cast<std::uint16_t>(symbol - 1);
    rebuildSums();
  }

  std::uint32_t total() const { return total_; }
  std::uint32_t above(std::size_t symbol) const { return total_ - prefix(symbol); }
  std::uint16_t characterOf(std::size_t symbol) const { return characterOf_[symbol]; }

  // The symbol whose range holds `target` (below the total): the first with above() <= target.
  std::size_t symbolAt(std::uint32_t target) const {
    if (target >= total_) return 1;        // a target past the model's range, only in broken data
    std::uint32_t rest = total_ - target;  // the first symbol whose prefix sum reaches it
    std::size_t at = 0;
    for (std::size_t step = topStep; step != 0; step >>= 1)
      if (at + step <= symbolCount && sums_[at + step] < rest) {
        at += step;
        rest -= sums_[at];
      }
    return at + 1;
  }

  // `symbol` seen once more: counts halved when the total would pass its bound; then the first
  // symbol of its frequency takes its character and counts it.
  void update(std::size_t symbol) {
    if (total_ >= maxCumulative) {
      for (std::size_t i = 1; i <= symbolCount; ++i) frequency_[i] = (frequency_[i] + 1) >> 1;
      rebuildSums();
    }
    const std::uint32_t count = frequency_[symbol];
    const std::size_t first = static_cast<std::size_t>(
        std::partition_point(frequency_.begin() + 1, frequency_.begin() + static_cast<std::ptrdiff_t>(symbol),
                             [&](std::uint32_t f) { return f > count; }) -
        frequency_.begin());
    std::swap(characterOf_[first], characterOf_[symbol]);
    ++frequency_[first];
    ++total_;
    for (std::size_t i = first; i <= symbolCount; i += i & (~i + 1)) ++sums_[i];
  }

 private:
  static constexpr std::size_t topStep = std::bit_floor(symbolCount);

  std::uint32_t prefix(std::size_t symbol) const {
    std::uint32_t sum = 0;
    for (std::size_t i = symbol; i != 0; i &= i - 1) sum += sums_[i];
    return sum;
  }

  void rebuildSums() {
    total_ = 0;
    for (std::size_t i = 1; i <= symbolCount; ++i) {
      sums_[i] = frequency_[i];
      total_ += frequency_[i];
    }
    for (std::size_t i = 1; i <= symbolCount; ++i)
      if (const std::size_t parent = i + (i & (~i + 1)); parent <= symbolCount) sums_[parent] += sums_[i];
  }

  std::array<std::uint32_t, symbolCount + 1> frequency_{};  // [0] unused
  std::array<std::uint32_t, symbolCount + 1> sums_{};       // Fenwick tree of the frequencies
  std::array<std::uint16_t, symbolCount + 1> characterOf_{};
  std::uint32_t total_ = 0;
};

// Position i (0..4095) weighs 10000 / (i + 201); positionCumulative[i] totals those from i on.
std::array<std::uint32_t, ringSize + 1> positionCumulativeTable() {
  std::array<std::uint32_t, ringSize + 1> table{};
  for (std::size_t i = ringSize; i >= 1; --i)
    table[i - 1] = table[i] + static_cast<std::uint32_t>(10000 / (i + 200));
  return table;
}

struct ArithmeticDecoder {
  BitReader bits;
  std::uint32_t low = 0, high = whole, value = 0;

  explicit ArithmeticDecoder(Bytes packed) : bits{packed} {
    for (int i = 0; i < 17; ++i) value = 2 * value + bits.take();
  }

  // The scaled target within [low, high) for a model whose total is `total`.
  std::uint32_t target(std::uint32_t total) const {
    const std::uint64_t range = high - low;
    return static_cast<std::uint32_t>(((std::uint64_t{value - low} + 1) * total - 1) / range);
  }

  void narrow(std::uint32_t cumulativeAbove, std::uint32_t cumulativeFrom, std::uint32_t total) {
    const std::uint64_t range = high - low;
    high = low + static_cast<std::uint32_t>(range * cumulativeAbove / total);
    low += static_cast<std::uint32_t>(range * cumulativeFrom / total);
    while (true) {
      if (low >= half) {
        value -= half, low -= half, high -= half;
      } else if (low >= quarter && high <= threeQuarters) {
        value -= quarter, low -= quarter, high -= quarter;
      } else if (high > half) {
        break;
      }
      low += low, high += high;
      value = 2 * value + bits.take();
    }
  }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeLzari(Bytes packed, std::size_t unpackedSize) {
  static const std::array<std::uint32_t, ringSize + 1> positionCumulative = positionCumulativeTable();
  CharacterModel model;
  ArithmeticDecoder coder(packed);
  LzRing ring(longestMatch);
  std::vector<std::uint8_t> out;
  out.reserve(unpackedSize);
  while (out.size() < unpackedSize) {
    if (coder.bits.overrun()) return std::nullopt;
    const std::size_t symbol = model.symbolAt(coder.target(model.total()));
    coder.narrow(model.above(symbol - 1), model.above(symbol), model.total());
    const std::uint16_t character = model.characterOf(symbol);
    model.update(symbol);
    if (character < 256) {
      ring.emit(out, static_cast<std::uint8_t>(character));
      continue;
    }
    const std::uint32_t y = coder.target(positionCumulative[0]);
    std::size_t p = 1, q = ringSize;
    while (p < q) {
      const std::size_t k = (p + q) / 2;
      if (positionCumulative[k] > y)
        p = k + 1;
      else
        q = k;
    }
    const std::size_t position = p - 1;
    coder.narrow(positionCumulative[position], positionCumulative[position + 1], positionCumulative[0]);
    const std::size_t from = ring.writePosition() + ringSize - position - 1;
    const std::size_t length = character - 253u;
    for (std::size_t k = 0; k < length && out.size() < unpackedSize; ++k) ring.emit(out, ring.at(from + k));
  }
  return out;
}

}  // namespace fdpt::firmware
