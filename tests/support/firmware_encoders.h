#pragma once
// Small encoders for the tests of the firmware containers: each writes a stream the matching
// decoder must read back, in the plainest form the format allows.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fdpt::test {

using Bytes = std::vector<std::uint8_t>;

// An LH5 stream with no archive header: greedy matches in the 8 KiB window, blocks of fixed
// complete codes (literal/length codes of 8 and 9 bits, distance codes of 3 and 4).
Bytes lh5Encode(const Bytes& data);

// A literal (length 0, the byte in `value`) or a match of `length` bytes `value` back.
struct LzToken {
  int length = 0;
  std::uint32_t value = 0;
};

// The code lengths of an LH5 block: the code-length code's 19, the literal/length code's 510,
// the distance code's 14 (0: no code).
struct Lh5Codes {
  std::vector<int> codeLengths, literalLengths, distanceLengths;
};
Lh5Codes lh5FixedCodes();  // the codes of lh5Encode

// `tokens` as LH5 in blocks of at most `perBlock` symbols, each block with `codes` written as
// they are given, also where they are no prefix code.
Bytes lh5EncodeTokens(const std::vector<LzToken>& tokens, const Lh5Codes& codes,
                      std::size_t perBlock = 16384);

// LZSS over a 4096-byte ring of spaces written from 4078: flag bytes from their least
// significant bit, 1 a literal, 0 a 12-bit ring position and a length of 3..18. Greedy matches.
Bytes lzssEncode(const Bytes& data);

// LZARI over the same ring written from 4036, matches 3..60, coded arithmetically: an adaptive
// model for literals and lengths, a fixed one for positions. With `ringSpaces` (3..60), the
// stream starts with a match of that many bytes 4096 back, from the ring's 60 bytes past where
// writing starts, which only the ring's initial spaces fill; `data` follows.
Bytes lzariEncode(const Bytes& data, std::size_t ringSpaces = 0);

// Nibble-coded LZ: literals in runs of 1..16 (control n-1 << 4), greedy copies of 3..16 bytes
// (lo = n-1; hi and a byte the distance less one, up to 4096 back).
Bytes nibbleLzEncode(const Bytes& data);

// An LHA level-1 member with the given method ("-lh5-" or "-lh0-"), id and name.
Bytes lhaMember(const Bytes& data, std::uint16_t id, const std::string& name, bool stored = false);

// The member's header checksum made right again after a change to its header.
void setLhaHeaderChecksum(Bytes& member);

// CRC-16 with the reflected polynomial A001h, initial 0.
std::uint16_t crc16(const Bytes& bytes);

// Where `what` first lies in `bytes`.
std::optional<std::size_t> findBytes(const Bytes& bytes, const Bytes& what);

void putWord(Bytes& bytes, std::size_t at, std::uint32_t value);
void putDword(Bytes& bytes, std::size_t at, std::uint32_t value);
void appendWord(Bytes& bytes, std::uint32_t value);
void appendDword(Bytes& bytes, std::uint32_t value);
void appendText(Bytes& bytes, const std::string& text);

}  // namespace fdpt::test
