// The decoder keeps a 64-bit buffer of the next bits, so that a whole match (its length's code,
// its distance's code and extra bits, 44 bits at most) is read after one refill, and looks codes
// up in a table of their first bits; the few codes longer than the table are found by their
// canonical order.
#include "firmware/lh5.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>

namespace fdpt::firmware {
namespace {

constexpr std::size_t literalLengthSymbols = 510;  // 256 literals, then lengths 3..256
constexpr std::size_t codeLengthSymbols = 19;
constexpr std::size_t distanceSymbols = 14;  // up to 2^13: the 8 KiB window
constexpr unsigned maxCodeLength = 16;
constexpr unsigned firstMatchSymbol = 256;
constexpr unsigned matchLengthBias = 253;  // symbol 256 is a match of 3
constexpr std::uint16_t noSymbol = 0xFFFF;

// Bits most significant first. Past the end of the bytes it reads zeros, and says by bitsUsed()
// whether the stream took more bits than there are.
class BitReader {
 public:
  explicit BitReader(Bytes bytes) : bytes_(bytes) {}

  // At least 57 bits in the buffer afterwards.
  void refill() {
    if (next_ + 8 <= bytes_.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes_.data() + next_, sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      // The bytes past the whole ones taken land below the count and are ORed in again, the
      // same bits, at the next refill.
      buffer_ |= word >> count_;
      next_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      zerosRead_ |= next_ >= bytes_.size();
      const std::uint64_t byte = next_ < bytes_.size() ? bytes_[next_] : 0;
      buffer_ |= byte << (56 - count_);
      ++next_;
      count_ += 8;
    }
  }

  std::uint32_t peek(unsigned count) const {
    return count == 0 ? 0 : static_cast<std::uint32_t>(buffer_ >> (64 - count));
  }
  void skip(unsigned count) {
    buffer_ <<= count;
    count_ -= count;
  }
  std::uint32_t take(unsigned count) {
    const std::uint32_t value = peek(count);
    skip(count);
    return value;
  }

  unsigned available() const { return count_; }
  std::size_t bitsUsed() const { return next_ * 8 - count_; }
  bool overrun() const { return zerosRead_ && bitsUsed() > bytes_.size() * 8; }

 private:
  Bytes bytes_;
  std::size_t next_ = 0;  // past the end when zeros were read
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
  bool zerosRead_ = false;  // past the end: only then can the stream have taken too many bits
};

// A canonical code over `Symbols` symbols: codes by increasing length, equal lengths by
// increasing symbol. Codes of at most `LookupBits` are found in one look at the table; longer
// ones (and bits no code has) are marked there and found by length.
template <std::size_t Symbols, unsigned LookupBits>
class HuffmanCode {
 public:
  // False unless the lengths make a complete prefix code, as an encoder's Huffman code always
  // is: with more codes than fit it is no prefix code, and one with room left would leave bits
  // that no code starts with, which decoders read each their own way.
  bool build(const std::array<std::uint8_t, Symbols>& lengths) {
    count_.fill(0);
    for (const std::uint8_t length : lengths) ++count_[length];
    count_[0] = 0;
    std::uint32_t code = 0, index = 0;
    for (unsigned length = 1; length <= maxCodeLength; ++length) {
      first_[length] = code;
      offset_[length] = index;
      code = (code + count_[length]) << 1;
      index += count_[length];
      if (first_[length] + count_[length] > (1u << length)) return false;
    }
    if (code != 1u << (maxCodeLength + 1)) return false;
    std::array<std::uint32_t, maxCodeLength + 1> place = offset_;
    for (std::size_t symbol = 0; symbol < Symbols; ++symbol)
      if (lengths[symbol] != 0) sorted_[place[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    lookup_.fill(longer);
    for (unsigned length = 1; length <= LookupBits; ++length)
      for (std::uint32_t k = 0; k < count_[length]; ++k) {
        const std::uint32_t start = (first_[length] + k) << (LookupBits - length);
        const auto entry = static_cast<std::uint16_t>(unsigned{sorted_[offset_[length] + k]} << 5 | length);
        std::fill_n(lookup_.begin() + start, std::size_t{1} << (LookupBits - length), entry);
      }
    return true;
  }

  // Every symbol decodes to `symbol` and takes no bits.
  void buildSingle(std::uint16_t symbol) {
    count_.fill(0);
    lookup_.fill(static_cast<std::uint16_t>(symbol << 5));
  }

  // The next symbol, its bits taken; noSymbol for bits no code starts with. Needs 16 bits in
  // the buffer.
  std::uint16_t decode(BitReader& bits) const {
    const std::uint16_t entry = lookup_[bits.peek(LookupBits)];
    if (entry != longer) {
      bits.skip(entry & 31u);
      return static_cast<std::uint16_t>(entry >> 5);
    }
    const std::uint32_t next = bits.peek(maxCodeLength);
    for (unsigned length = LookupBits + 1; length <= maxCodeLength; ++length) {
      const std::uint32_t rank = (next >> (maxCodeLength - length)) - first_[length];
      const std::size_t index = std::size_t{offset_[length]} + rank;
      if (rank < count_[length] && index < Symbols) {
        bits.skip(length);
        return sorted_[index];
      }
    }
    return noSymbol;
  }

 private:
  static constexpr std::uint16_t longer = 0xFFFF;                     // a symbol and length no entry has
  std::array<std::uint16_t, std::size_t{1} << LookupBits> lookup_{};  // symbol << 5 | length
  std::array<std::uint32_t, maxCodeLength + 1> count_{}, first_{}, offset_{};
  std::array<std::uint16_t, Symbols> sorted_{};
};

using CodeLengthCode = HuffmanCode<codeLengthSymbols, 8>;
using LiteralLengthCode = HuffmanCode<literalLengthSymbols, 12>;
using DistanceCode = HuffmanCode<distanceSymbols, 8>;

// A length of 3 bits, 7 and more told by the 1 bits that follow, up to a 0 bit.
bool readLength(BitReader& bits, std::uint8_t& length) {
  unsigned value = bits.take(3);
  if (value == 7)
    while (bits.take(1) == 1)
      if (++value > maxCodeLength) return false;
  length = static_cast<std::uint8_t>(value);
  return true;
}

// Every code starts with the count of its lengths; a count of 0 is followed instead by the one
// symbol that every code word stands for, and the code is built from it here. The count (0 once
// built), or nothing where the count or that symbol lies past the alphabet.
template <std::size_t Symbols, unsigned LookupBits>
std::optional<std::size_t> readLengthCount(BitReader& bits, HuffmanCode<Symbols, LookupBits>& code,
                                           unsigned countBits) {
  bits.refill();
  const std::size_t count = bits.take(countBits);
  if (count > Symbols) return std::nullopt;
  if (count == 0) {
    const std::uint32_t symbol = bits.take(countBits);
    if (symbol >= Symbols) return std::nullopt;
    code.buildSingle(static_cast<std::uint16_t>(symbol));
  }
  return count;
}

// The code-length code (`zeroRunAfter` 3: a 2-bit count of zero lengths after the third) or the
// distance code (no zero run): a count, then each length; a count of 0 gives one symbol.
template <std::size_t Symbols, unsigned LookupBits>
bool readSmallCode(BitReader& bits, HuffmanCode<Symbols, LookupBits>& code, unsigned countBits,
                   std::size_t zeroRunAfter) {
  const std::optional<std::size_t> count = readLengthCount(bits, code, countBits);
  if (!count) return false;
  if (*count == 0) return true;
  std::array<std::uint8_t, Symbols> lengths{};
  for (std::size_t i = 0; i < *count;) {
    bits.refill();
    if (!readLength(bits, lengths[i++])) return false;
    if (i == zeroRunAfter) i += bits.take(2);
  }
  return code.build(lengths);
}

// The literal/length code's lengths, read through the code-length code: 0 one zero length,
// 1 and 2 a run of 3..18 and 20..531 zero lengths, k >= 3 the length k - 2.
bool readLiteralLengthCode(BitReader& bits, const CodeLengthCode& codeLengths, LiteralLengthCode& code) {
  const std::optional<std::size_t> count = readLengthCount(bits, code, 9);
  if (!count) return false;
  if (*count == 0) return true;
  std::array<std::uint8_t, literalLengthSymbols> lengths{};
  for (std::size_t i = 0; i < *count;) {
    bits.refill();
    const std::uint16_t symbol = codeLengths.decode(bits);
    if (symbol == noSymbol) return false;
    if (symbol > 2) {
      lengths[i++] = static_cast<std::uint8_t>(symbol - 2);
      continue;
    }
    const std::size_t zeros = symbol == 0 ? 1 : symbol == 1 ? bits.take(4) + 3 : bits.take(9) + 20;
    if (zeros > literalLengthSymbols - i) return false;
    i += zeros;
  }
  return code.build(lengths);
}

struct BlockCodes {
  CodeLengthCode codeLengths;
  LiteralLengthCode literalLengths;
  DistanceCode distances;
};

// A block header: the count of its symbols (not 0), then its three codes.
std::size_t readBlockHeader(BitReader& bits, BlockCodes& codes) {
  bits.refill();
  const std::size_t symbols = bits.take(16);
  if (symbols == 0 || !readSmallCode(bits, codes.codeLengths, 5, 3) ||
      !readLiteralLengthCode(bits, codes.codeLengths, codes.literalLengths) ||
      !readSmallCode(bits, codes.distances, 4, SIZE_MAX))
    return 0;
  return symbols;
}

// `length` bytes from `distance` back to `to`. A copy that overlaps what it writes repeats the
// last `distance` bytes; once they are written twice over, the repeat holds for twice the
// distance, so each piece copied may be as long as everything copied so far.
void copyMatch(std::uint8_t* to, std::size_t distance, std::size_t length) {
  for (std::size_t span = distance; length != 0; span *= 2) {
    const std::size_t piece = std::min(span, length);
    std::memcpy(to, to - span, piece);
    to += piece;
    length -= piece;
  }
}

Lh5Result decode(Bytes packed, std::size_t size, bool exact) {
  Lh5Result result;
  result.bytes.resize(size);
  std::uint8_t* const out = result.bytes.data();
  std::size_t done = 0;
  BitReader bits(packed);
  BlockCodes codes;
  std::size_t blockLeft = 0;
  std::size_t symbolStart = 0;  // in bits: where the stream ends when the next symbol fails
  const auto stop = [&](Lh5Fault fault) {
    result.fault = bits.overrun() ? Lh5Fault::shortInput : fault;
    result.bytes.resize(done);
    result.consumed = (symbolStart + 7) / 8;
    return std::move(result);
  };
  while (done < size) {
    symbolStart = bits.bitsUsed();
    if (blockLeft == 0) {
      blockLeft = readBlockHeader(bits, codes);
      if (blockLeft == 0 || bits.overrun()) return stop(Lh5Fault::badCode);
    }
    --blockLeft;
    bits.refill();
    std::uint16_t symbol = codes.literalLengths.decode(bits);
    // Literals one after another while the buffer holds another code: most of a stream.
    while (symbol < firstMatchSymbol) {
      if (bits.overrun()) return stop(Lh5Fault::shortInput);
      out[done++] = static_cast<std::uint8_t>(symbol);
      if (done == size || blockLeft == 0 || bits.available() < maxCodeLength) break;
      symbolStart = bits.bitsUsed();
      --blockLeft;
      symbol = codes.literalLengths.decode(bits);
    }
    if (symbol >= firstMatchSymbol) {
      if (symbol == noSymbol) return stop(Lh5Fault::badCode);
      std::size_t length = symbol - matchLengthBias;
      bits.refill();
      const std::uint16_t slot = codes.distances.decode(bits);
      if (slot == noSymbol) return stop(Lh5Fault::badCode);
      const std::size_t distance =
          (slot <= 1 ? slot : (std::size_t{1} << (slot - 1)) + bits.take(slot - 1u)) + 1;
      if (bits.overrun()) return stop(Lh5Fault::shortInput);
      if (distance > done) return stop(Lh5Fault::beforeStart);
      if (length > size - done) {
        if (exact) return stop(Lh5Fault::pastSize);
        length = size - done;
      }
      copyMatch(out + done, distance, length);
      done += length;
    }
  }
  result.consumed = (bits.bitsUsed() + 7) / 8;
  return result;
}

}  // namespace

Lh5Result decodeLh5(Bytes packed, std::size_t unpackedSize) { return decode(packed, unpackedSize, true); }

Lh5Result decodeLh5Prefix(Bytes packed, std::size_t limit) { return decode(packed, limit, false); }

}  // namespace fdpt::firmware
