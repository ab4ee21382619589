// LZARI: LZ77 over a ring of spaces, its literals and match lengths coded by an adaptive
// arithmetic coder with 17-bit registers, its match positions by a fixed model that favours
// near ones.
#include <array>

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

// Symbols 1..symbolCount, kept in order of falling frequency; cumulative[i] is the total of the
// frequencies of symbols above i.
struct CharacterModel {
  std::array<std::uint32_t, symbolCount + 1> frequency{};
  std::array<std::uint32_t, symbolCount + 1> cumulative{};
  std::array<std::uint16_t, symbolCount + 1> characterOf{};
  std::array<std::uint16_t, symbolCount> symbolOf{};

  CharacterModel() {
    cumulative[symbolCount] = 0;
    for (std::size_t symbol = symbolCount; symbol >= 1; --symbol) {
      const auto character = static_cast<std::uint16_t>(symbol - 1);
      symbolOf[character] = static_cast<std::uint16_t>(symbol);
      characterOf[symbol] = character;
      frequency[symbol] = 1;
      cumulative[symbol - 1] = cumulative[symbol] + 1;
    }
    frequency[0] = 0;  // stops the search for equal frequencies below
  }

  void update(std::size_t symbol) {
    if (cumulative[0] >= maxCumulative) {
      std::uint32_t total = 0;
      for (std::size_t i = symbolCount; i > 0; --i) {
        cumulative[i] = total;
        total += (frequency[i] = (frequency[i] + 1) >> 1);
      }
      cumulative[0] = total;
    }
    std::size_t first = symbol;
    while (frequency[first] == frequency[first - 1]) --first;
    if (first < symbol) {
      const std::uint16_t a = characterOf[first], b = characterOf[symbol];
      characterOf[first] = b;
      characterOf[symbol] = a;
      symbolOf[a] = static_cast<std::uint16_t>(symbol);
      symbolOf[b] = static_cast<std::uint16_t>(first);
    }
    ++frequency[first];
    for (std::size_t i = first; i-- > 0;) ++cumulative[i];
  }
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
    // The symbol whose cumulative range holds the target: the first with cumulative <= target.
    const std::uint32_t x = coder.target(model.cumulative[0]);
    std::size_t i = 1, j = symbolCount;
    while (i < j) {
      const std::size_t k = (i + j) / 2;
      if (model.cumulative[k] > x)
        i = k + 1;
      else
        j = k;
    }
    const std::size_t symbol = i;
    coder.narrow(model.cumulative[symbol - 1], model.cumulative[symbol], model.cumulative[0]);
    const std::uint16_t character = model.characterOf[symbol];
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
