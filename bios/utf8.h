#pragma once
// Well-formed UTF-8, for the file names that messages and the JSON listing write.
#include <cstddef>
#include <string_view>

namespace fdpt {

// How many bytes of a well-formed UTF-8 sequence start at `at` (1 to 4), or, when the bytes
// there are ill-formed, as a negative number the length of the part to replace (the maximal
// ill-formed subpart, so that each becomes one replacement character).
constexpr int utf8Sequence(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    const std::size_t i = at + static_cast<std::size_t>(k);
    if (i >= bytes.size()) return -k;
    const unsigned next = byte(i);
    const bool fits = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
    if (!fits) return -k;
  }
  return length;
}

}  // namespace fdpt
