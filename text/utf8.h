#pragma once
// Well-formed UTF-8: what a lead byte begins and which code points a sequence may hold, for the
// reader of whole texts here (file names in messages, strings in the JSON listing) and for the
// terminal's key decoder, which reads a byte at a time.
#include <cstddef>
#include <string_view>

namespace fdpt {

// The length of the sequence a byte begins: 1 for ASCII, 2 to 4 for a lead byte, 0 for one that
// begins none (a continuation byte, C0 and C1, which only overlong forms begin, and F5h to FFh,
// which would pass U+10FFFF).
constexpr int utf8LengthOf(unsigned lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

constexpr bool isUtf8Continuation(unsigned byte) { return (byte & 0xC0) == 0x80; }

// The bits of the code point that a lead byte of a `length`-byte sequence carries.
constexpr char32_t utf8LeadBits(unsigned lead, int length) { return lead & (0x7Fu >> length); }

// Whether a code point read from a sequence of `length` bytes is one that sequence may encode:
// not in fewer bytes (no overlong form), no surrogate, nothing past U+10FFFF.
constexpr bool isUtf8CodePoint(char32_t codePoint, int length) {
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  return codePoint >= smallest[length] && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

// How many bytes of a well-formed UTF-8 sequence start at `at` (1 to 4), or, when the bytes
// there are ill-formed, as a negative number the length of the part to replace (the maximal
// ill-formed subpart, so that each becomes one replacement character).
constexpr int utf8Sequence(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(at);
  const int length = utf8LengthOf(lead);
  if (length == 0) return -1;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead == 0xE0) low = 0xA0;      // no overlong forms
  if (lead == 0xED) high = 0x9F;     // no surrogates
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  for (int k = 1; k < length; ++k) {
    const std::size_t i = at + static_cast<std::size_t>(k);
    if (i >= bytes.size()) return -k;
    const unsigned next = byte(i);
    const bool fits = k == 1 ? next >= low && next <= high : isUtf8Continuation(next);
    if (!fits) return -k;
  }
  return length;
}

}  // namespace fdpt
