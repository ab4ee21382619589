#pragma once
// Decimal and hexadecimal digits written into a buffer or a string: the one writer of each, for
// numbers on the screen, in messages, in listings and in the sequences a signal handler sends
// (the buffer writers allocate nothing and call nothing, so a handler may use them).
#include <cstdint>
#include <string>

namespace fdpt {

// Writes the decimal digits of v, most significant first, without leading zeros ("0" for
// zero), and returns how many there are (at most 10). Inline: the number item's text calls it
// for every number it writes.
inline int writeDecimal(char* out, std::uint32_t v) {
  char reversed[10];
  int length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = 0; i < length; ++i) out[i] = reversed[length - 1 - i];
  return length;
}

enum class HexLetters { upper, lower };

// Writes the lowest `digits` hexadecimal digits of v, most significant first, zeros included.
inline void writeHex(char* out, std::uint64_t v, int digits, HexLetters letters = HexLetters::upper) {
  const char* const alphabet = letters == HexLetters::upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int at = digits - 1; at >= 0; --at, v >>= 4) out[at] = alphabet[v & 0xF];
}

// The hexadecimal digits of v in upper case, without leading zeros but at least
// `minimumDigits` of them: hexDigits(0x1F) is "1F", hexDigits(0x1F, 4) is "001F".
std::string hexDigits(std::uint64_t v, int minimumDigits = 1);

}  // namespace fdpt
