/*
 * Writes the compressed streams and archive members that the firmware decoders are tested with.
 * ringTokens cuts the input into literals and matches for all four formats; the encoders differ in
 * window, longest match and how they write a token. LH5 and LZARI go through BitWriter, whose
 * finish must come last since it pads the final byte. lhaMember wraps the data, packed or stored,
 * in a header whose checksum is set once its other fields stand.
 */
#include "support/firmware_encoders.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace fdpt::test {
namespace {

// Bits written most significant first, as LH5 reads them.
struct BitWriter {
  Bytes out;
  std::uint32_t pending = 0;
  int count = 0;
  // Writes the low `bits` bits of `value`, highest first; higher bits are ignored and 0 bits write
  // nothing. put(5, 3) writes 1, 0, 1.
  void put(std::uint32_t value, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) {
      pending = pending << 1 | ((value >> bit) & 1);
      if (++count == 8) {
        out.push_back(static_cast<std::uint8_t>(pending));
        pending = 0;
        count = 0;
      }
    }
  }
  Bytes finish() {
    if (count != 0) put(0, 8 - count);
    return out;
  }
};

struct Code {
  std::vector<std::uint32_t> bits;
  std::vector<int> lengths;
};

// Canonical codes: by increasing length, equal lengths by increasing symbol.
Code canonical(const std::vector<int>& lengths) {
  Code code{std::vector<std::uint32_t>(lengths.size()), lengths};
  std::uint32_t next = 0;
  // Lengths {2, 1, 2} give symbol 1 the code 0, then symbols 0 and 2 the codes 10 and 11. Lengths
  // that claim too many codes are not rejected: `next` outgrows the length, and put writes only
  // its low bits.
  for (int length = 1; length <= 16; ++length) {
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
      if (lengths[symbol] == length) code.bits[symbol] = next++;
    next <<= 1;
  }
  return code;
}

void putSymbol(BitWriter& writer, const Code& code, std::size_t symbol) {
  writer.put(code.bits[symbol], code.lengths[symbol]);
}

// A 3-bit length, 7 and up as 7 and a run of 1 bits ended by a 0.
void putSmallLength(BitWriter& writer, int length) {
  if (length < 7) return writer.put(static_cast<std::uint32_t>(length), 3);
  writer.put(7, 3);
  for (int more = length - 7; more > 0; --more) writer.put(1, 1);
  writer.put(0, 1);
}

int bitLength(std::uint32_t value) {
  int length = 0;
  while (value) ++length, value >>= 1;
  return length;
}

// Greedy matches of up to `longest` bytes at most `window` back, found through the last place of
// each 3-byte string; {0, byte} for a literal, else {length, distance}.
std::vector<LzToken> ringTokens(const Bytes& data, std::size_t window, int longest) {
  std::vector<LzToken> result;
  std::vector<std::ptrdiff_t> last(1 << 16, -1);
  // The hash only proposes a candidate. Different strings can share a slot, but the bytes are
  // compared below, so a clash costs at most a match.
  auto hash = [&](std::size_t at) { return (data[at] << 8 ^ data[at + 1] << 4 ^ data[at + 2]) & 0xFFFF; };
  std::size_t at = 0;
  while (at < data.size()) {
    int best = 0;
    std::size_t distance = 0;
    if (at + 3 <= data.size()) {
      const std::ptrdiff_t from = last[static_cast<std::size_t>(hash(at))];
      if (from >= 0 && at - static_cast<std::size_t>(from) <= window) {
        int length = 0;
        // The match may run past `at` into bytes it produces itself, as a decoder copies byte by
        // byte: five equal bytes become a literal and a match of 4 at distance 1.
        while (length < longest && at + static_cast<std::size_t>(length) < data.size() &&
               data[static_cast<std::size_t>(from) + static_cast<std::size_t>(length)] ==
                   data[at + static_cast<std::size_t>(length)])
          ++length;
        if (length >= 3) best = length, distance = at - static_cast<std::size_t>(from);
      }
    }
    const std::size_t step = best ? static_cast<std::size_t>(best) : 1;
    result.push_back(best ? LzToken{best, static_cast<std::uint32_t>(distance)} : LzToken{0, data[at]});
    for (std::size_t i = 0; i < step; ++i)
      if (at + i + 3 <= data.size())
        last[static_cast<std::size_t>(hash(at + i))] = static_cast<std::ptrdiff_t>(at + i);
    at += step;
  }
  return result;
}

// The adaptive model of LZARI's literals and lengths, and its arithmetic encoder.
constexpr std::uint32_t lzariSymbols = 314;
constexpr std::uint32_t q1 = 1u << 15, q2 = 2 * q1, q3 = 3 * q1, q4 = 4 * q1;

// Symbols are kept in order of falling frequency. cum[s] sums the frequencies of the symbols after
// s, so cum[0] is the total; toChar and toSym map between characters and their changing places. A
// decoder has to make the same updates in step.
struct LzariEncoder {
  std::vector<std::uint32_t> freq = std::vector<std::uint32_t>(lzariSymbols + 1, 1);
  std::vector<std::uint32_t> cum = std::vector<std::uint32_t>(lzariSymbols + 1, 0);
  std::vector<std::uint32_t> toChar = std::vector<std::uint32_t>(lzariSymbols + 1, 0);
  std::vector<std::uint32_t> toSym = std::vector<std::uint32_t>(lzariSymbols, 0);
  std::vector<std::uint32_t> positionCum = std::vector<std::uint32_t>(4097, 0);
  std::uint64_t low = 0, high = q4;
  int shifts = 0;
  BitWriter out;

  LzariEncoder() {
    freq[0] = 0;
    for (std::uint32_t s = lzariSymbols; s >= 1; --s) {
      toSym[s - 1] = s;
      toChar[s] = s - 1;
      cum[s - 1] = cum[s] + 1;
    }
    // Near positions get the larger share: weight 10000 / 201 = 49 for position 0, down to 10000 /
    // 4296 = 2 for position 4095.
    for (std::uint32_t i = 4096; i >= 1; --i) positionCum[i - 1] = positionCum[i] + 10000 / (i + 200);
  }
  // Writes a settled bit and then the bits held back, which are its opposite: with `shifts` at 2,
  // bit(1) writes 1, 0, 0.
  void bit(std::uint32_t b) {
    out.put(b, 1);
    for (; shifts > 0; --shifts) out.put(!b, 1);
  }
  void code(std::uint64_t above, std::uint64_t from, std::uint64_t total) {
    const std::uint64_t range = high - low;
    // `high` comes first, since it needs the old `low`. The loop below leaves a range wider than
    // q1, and totals stay below q1, so no symbol's interval is empty.
    high = low + range * above / total;
    low += range * from / total;
    while (true) {
      if (high <= q2) {
        bit(0);
      } else if (low >= q2) {
        bit(1);
        low -= q2, high -= q2;
      } else if (low >= q1 && high <= q3) {
        // The interval straddles the middle, so the next bit is not known yet, only that the one
        // after it will be its opposite.
        ++shifts;
        low -= q1, high -= q1;
      } else {
        break;
      }
      low += low, high += high;
    }
  }
  void update(std::uint32_t sym) {
    // Halving keeps the total below q1; rounding up keeps each frequency at least 1, and the
    // falling order survives.
    if (cum[0] >= q1 - 1) {
      std::uint32_t c = 0;
      for (std::uint32_t i = lzariSymbols; i > 0; --i) {
        cum[i] = c;
        c += (freq[i] = (freq[i] + 1) >> 1);
      }
      cum[0] = c;
    }
    // Swaps places with the first symbol of equal frequency, so that the increment keeps the
    // order. At the very first symbol all frequencies are 1: character 65 moves from 66 to 1, and
    // character 0 takes 66. The 0 in freq[0] stops the search.
    std::uint32_t i = sym;
    while (freq[i] == freq[i - 1]) --i;
    if (i < sym) {
      const std::uint32_t a = toChar[i], b = toChar[sym];
      toChar[i] = b, toChar[sym] = a;
      toSym[a] = sym, toSym[b] = i;
    }
    ++freq[i];
    while (i-- > 0) ++cum[i];
  }
  void character(std::uint32_t c) {
    const std::uint32_t sym = toSym[c];
    code(cum[sym - 1], cum[sym], cum[0]);
    update(sym);
  }
  void position(std::uint32_t p) { code(positionCum[p], positionCum[p + 1], positionCum[0]); }
  Bytes finish() {
    // At least two more bits, 01 or 10, name a quarter that lies wholly inside the interval,
    // whatever bits follow.
    ++shifts;
    bit(low < q1 ? 0 : 1);
    return out.finish();
  }
};

}  // namespace

Bytes lzssEncode(const Bytes& data) {
  Bytes out;
  std::size_t flagsAt = 0;
  int bit = 8;
  std::size_t write = 4096 - 18;  // the ring position of the next byte
  for (const LzToken& token : ringTokens(data, 4096 - 18, 18)) {
    if (bit == 8) {
      flagsAt = out.size();
      out.push_back(0);
      bit = 0;
    }
    if (token.length == 0) {
      out[flagsAt] = static_cast<std::uint8_t>(out[flagsAt] | 1 << bit);
      out.push_back(static_cast<std::uint8_t>(token.value));
      write = (write + 1) % 4096;
    } else {
      // The stream holds ring positions, not distances. After one literal `write` is 4079, so
      // distance 1 gives FEEh: EEh, then Fh in the upper half of the next byte, above the length
      // less 3.
      const std::size_t position = (write + 4096 - token.value) % 4096;
      out.push_back(static_cast<std::uint8_t>(position));
      out.push_back(
          static_cast<std::uint8_t>((position >> 4 & 0xF0) | static_cast<std::size_t>(token.length - 3)));
      write = (write + static_cast<std::size_t>(token.length)) % 4096;
    }
    ++bit;
  }
  return out;
}

Bytes nibbleLzEncode(const Bytes& data) {
  Bytes out;
  Bytes pending;
  auto flush = [&] {
    for (std::size_t from = 0; from < pending.size(); from += 16) {
      const std::size_t count = std::min<std::size_t>(pending.size() - from, 16);
      // The lower half 0 marks literals; a copy has its length less one there, 2 to 15, so the two
      // cannot be confused.
      out.push_back(static_cast<std::uint8_t>((count - 1) << 4));
      out.insert(out.end(), pending.begin() + static_cast<std::ptrdiff_t>(from),
                 pending.begin() + static_cast<std::ptrdiff_t>(from + count));
    }
    pending.clear();
  };
  for (const LzToken& token : ringTokens(data, 4096, 16)) {
    if (token.length == 0) {
      pending.push_back(static_cast<std::uint8_t>(token.value));
      continue;
    }
    flush();
    // Distance 300 with length 5: 299 is 12Bh, written as 14h, 2Bh.
    const std::uint32_t back = token.value - 1;
    out.push_back(static_cast<std::uint8_t>((back >> 8) << 4 | static_cast<std::uint32_t>(token.length - 1)));
    out.push_back(static_cast<std::uint8_t>(back));
  }
  flush();
  return out;
}

Bytes lzariEncode(const Bytes& data, std::size_t ringSpaces) {
  LzariEncoder encoder;
  std::vector<LzToken> all;
  if (ringSpaces != 0) all.push_back({static_cast<int>(ringSpaces), 4096});
  const std::vector<LzToken> rest = ringTokens(data, 4096 - 60, 60);
  all.insert(all.end(), rest.begin(), rest.end());
  for (const LzToken& token : all) {
    if (token.length == 0) {
      encoder.character(token.value);
    } else {
      encoder.character(static_cast<std::uint32_t>(token.length + 253));
      encoder.position(token.value - 1);
    }
  }
  return encoder.finish();
}

Lh5Codes lh5FixedCodes() {
  // Complete codes: 13 code-length symbols of 4 bits and 6 of 5; literal/length symbols 0 and 1
  // of 8 bits, the other 508 of 9; distance symbols 0 and 1 of 3 bits, the other 12 of 4.
  Lh5Codes codes{std::vector<int>(19, 4), std::vector<int>(510, 9), std::vector<int>(14, 4)};
  // The shares of each code add up to one: 13/16 + 6/32, 2/256 + 508/512 and 2/8 + 12/16.
  for (int i = 13; i < 19; ++i) codes.codeLengths[static_cast<std::size_t>(i)] = 5;
  codes.literalLengths[0] = codes.literalLengths[1] = 8;
  codes.distanceLengths[0] = codes.distanceLengths[1] = 3;
  return codes;
}

Bytes lh5EncodeTokens(const std::vector<LzToken>& tokens, const Lh5Codes& codes, std::size_t perBlock) {
  const Code lengthCode = canonical(codes.codeLengths);
  const Code symbolCode = canonical(codes.literalLengths);
  const Code distanceCode = canonical(codes.distanceLengths);
  BitWriter writer;
  // `perBlock` must be 1 to 65535: the count has 16 bits, and 0 would never advance. No tokens
  // give an empty stream.
  for (std::size_t first = 0; first < tokens.size(); first += perBlock) {
    const std::size_t count = std::min(perBlock, tokens.size() - first);
    writer.put(static_cast<std::uint32_t>(count), 16);
    writer.put(static_cast<std::uint32_t>(codes.codeLengths.size()), 5);
    for (std::size_t i = 0; i < codes.codeLengths.size(); ++i) {
      putSmallLength(writer, codes.codeLengths[i]);
      if (i == 2) writer.put(0, 2);  // no zero lengths skipped
    }
    writer.put(static_cast<std::uint32_t>(codes.literalLengths.size()), 9);
    // Symbols 1 and 2 stand for runs of zero lengths, so a length of 8 is symbol 10; a zero is
    // written singly as symbol 0.
    for (const int length : codes.literalLengths)
      putSymbol(writer, lengthCode, static_cast<std::size_t>(length == 0 ? 0 : length + 2));
    writer.put(static_cast<std::uint32_t>(codes.distanceLengths.size()), 4);
    for (const int length : codes.distanceLengths) putSmallLength(writer, length);
    for (std::size_t i = first; i < first + count; ++i) {
      const LzToken& token = tokens[i];
      if (token.length == 0) {
        putSymbol(writer, symbolCode, token.value);
        continue;
      }
      putSymbol(writer, symbolCode, static_cast<std::size_t>(token.length + 253));
      const std::uint32_t back = token.value - 1;  // LH5 writes a match's distance less one
      // The symbol is the bit length of `back`, and the bits under its top 1 follow: distance 301
      // gives 300, symbol 9 and the 8 bits of 44.
      const int p = back <= 1 ? static_cast<int>(back) : bitLength(back);
      putSymbol(writer, distanceCode, static_cast<std::size_t>(p));
      if (p > 1) writer.put(back & ((1u << (p - 1)) - 1), p - 1);
    }
  }
  return writer.finish();
}

Bytes lh5Encode(const Bytes& data) { return lh5EncodeTokens(ringTokens(data, 8192, 256), lh5FixedCodes()); }

std::uint16_t crc16(const Bytes& bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

std::optional<std::size_t> findBytes(const Bytes& bytes, const Bytes& what) {
  const auto found = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
  if (found == bytes.end()) return std::nullopt;
  return static_cast<std::size_t>(found - bytes.begin());
}

// Overwrites two existing bytes, low byte first; past the end, at() throws std::out_of_range.
void putWord(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void putDword(Bytes& bytes, std::size_t at, std::uint32_t value) {
  putWord(bytes, at, value & 0xFFFF);
  putWord(bytes, at + 2, value >> 16);
}

void appendWord(Bytes& bytes, std::uint32_t value) {
  bytes.resize(bytes.size() + 2);
  putWord(bytes, bytes.size() - 2, value);
}

void appendDword(Bytes& bytes, std::uint32_t value) {
  bytes.resize(bytes.size() + 4);
  putDword(bytes, bytes.size() - 4, value);
}

void appendText(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

Bytes lhaMember(const Bytes& data, std::uint16_t id, const std::string& name, bool stored) {
  const Bytes packed = stored ? data : lh5Encode(data);
  if (name.size() > 200) throw std::invalid_argument("name too long for a member header");
  Bytes header;
  // The size counts from byte 2 to the end of the header; the limit of 200 keeps 25 + 200 = 225
  // within a byte.
  header.push_back(static_cast<std::uint8_t>(25 + name.size()));
  header.push_back(0);  // checksum, below
  appendText(header, stored ? "-lh0-" : "-lh5-");
  appendDword(header, static_cast<std::uint32_t>(packed.size()));
  appendDword(header, static_cast<std::uint32_t>(data.size()));
  appendWord(header, 0);
  appendWord(header, id);
  header.push_back(0x20);
  header.push_back(1);
  header.push_back(static_cast<std::uint8_t>(name.size()));
  appendText(header, name);
  // Taken over the unpacked data, so it checks the decoder's result.
  appendWord(header, crc16(data));
  header.push_back(0x20);
  appendWord(header, 0);
  setLhaHeaderChecksum(header);
  header.insert(header.end(), packed.begin(), packed.end());
  return header;
}

// Sums the member[0] bytes from byte 2 on, so member[0] must be right beforehand; the size and
// checksum bytes themselves are left out.
void setLhaHeaderChecksum(Bytes& member) {
  unsigned sum = 0;
  for (std::size_t i = 2; i < 2u + member[0]; ++i) sum += member[i];
  member[1] = static_cast<std::uint8_t>(sum);
}

}  // namespace fdpt::test
