#pragma once
// The glyphs of the PC's text screen (code page 437) as Unicode, for renderers that write UTF-8,
// and the way back for typed UTF-8 input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fdpt {

// The code point shown for a cell code. Codes 0..31 and 127 are the screen's pictures (smileys,
// arrows, the house), never control characters; code 0 shows as U+0020 and code FF as U+00A0,
// both blank as on the screen.
char32_t glyphCodePoint(std::uint8_t code);

// The same glyph as UTF-8, precomputed: no allocation, valid for the life of the program.
std::string_view glyphUtf8(std::uint8_t code);

// Whether a code is printable ASCII (20..7E), whose glyph is the code itself and so its own
// UTF-8.
constexpr bool isAsciiGlyph(int code) { return code >= 0x20 && code < 0x7F; }

// How many codes at the start of `codes` are printable ASCII. Inline: the stream renderer asks
// it for every run of text.
inline std::size_t asciiGlyphCount(std::string_view codes) {
  std::size_t count = 0;
  while (count < codes.size() && isAsciiGlyph(static_cast<unsigned char>(codes[count]))) ++count;
  return count;
}

// The cell code whose glyph is this code point, if code page 437 holds it. U+0020 gives 20
// (not 0), and the ASCII controls 0..31 and 127 give nothing: they are not glyphs.
std::optional<std::uint8_t> codeForCodePoint(char32_t codePoint);

}  // namespace fdpt
