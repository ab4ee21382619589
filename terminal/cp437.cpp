/*
 * Translates between one-byte character codes and Unicode in both directions. A single mapping
 * from code to code point feeds two tables built at compile time: the UTF-8 bytes of each code,
 * and the code points sorted for the way back. The public functions only read these constants, so
 * they need no set-up and no order of calls. Control codes count as the pictures they show, so
 * code 10 is U+25D9 and not a line feed.
 */
#include "terminal/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace fdpt {
namespace {

// Codes 0..31, 127 and 128..255; 32..126 are ASCII.
constexpr std::array<char32_t, 32> lowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr char32_t houseGlyph = 0x2302;

constexpr std::array<char32_t, 128> highGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Expects 0 to 255: the last return takes whatever the earlier tests leave, 128 and up, and the
// index is unchecked.
constexpr char32_t codePointOf(int code) {
  if (isAsciiGlyph(code)) return static_cast<char32_t>(code);
  if (code < 32) return lowGlyphs[static_cast<std::size_t>(code)];
  if (code == 127) return houseGlyph;
  return highGlyphs[static_cast<std::size_t>(code - 128)];
}

// Up to three UTF-8 bytes (every glyph lies below U+10000) and their count.
struct Utf8Glyph {
  std::array<char, 4> bytes{};
  std::size_t size = 0;
};

constexpr Utf8Glyph encode(char32_t c) {
  Utf8Glyph g;
  auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
  if (c < 0x80) {
    g.bytes[0] = byte(c);
    g.size = 1;
  } else if (c < 0x800) {
    g.bytes[0] = byte(0xC0 | (c >> 6));
    g.bytes[1] = byte(0x80 | (c & 0x3F));
    g.size = 2;
  } else {
    // U+2592 (code B1h) splits into 2h, 16h and 12h, giving the bytes E2 96 92.
    g.bytes[0] = byte(0xE0 | (c >> 12));
    g.bytes[1] = byte(0x80 | ((c >> 6) & 0x3F));
    g.bytes[2] = byte(0x80 | (c & 0x3F));
    g.size = 3;
  }
  return g;
}

// One entry for each value of a std::uint8_t, so a look-up by code needs no range check.
constexpr std::array<Utf8Glyph, 256> utf8Table = [] {
  std::array<Utf8Glyph, 256> table{};
  for (int code = 0; code < 256; ++code) table[static_cast<std::size_t>(code)] = encode(codePointOf(code));
  return table;
}();

// Code points in order, for the reverse look-up by binary search. Code 0 shares U+0020 with the
// blank and is left out, so that a typed space is the blank.
using ReverseEntry = std::pair<char32_t, std::uint8_t>;
constexpr std::array<ReverseEntry, 255> reverseTable = [] {
  std::array<ReverseEntry, 255> table{};
  for (int code = 1; code < 256; ++code)
    table[static_cast<std::size_t>(code - 1)] = {codePointOf(code), static_cast<std::uint8_t>(code)};
  // Pairs order by code point first, which the binary search relies on; a code added or changed
  // above is sorted in by itself.
  std::sort(table.begin(), table.end());
  return table;
}();

}  // namespace

char32_t glyphCodePoint(std::uint8_t code) { return codePointOf(code); }

std::string_view glyphUtf8(std::uint8_t code) {
  // Bound by reference because the returned view points into the table and so stays valid for the
  // whole run; a local copy would leave it dangling.
  const Utf8Glyph& g = utf8Table[code];
  return {g.bytes.data(), g.size};
}

std::optional<std::uint8_t> codeForCodePoint(char32_t codePoint) {
  auto it = std::lower_bound(reverseTable.begin(), reverseTable.end(), codePoint,
                             [](const ReverseEntry& e, char32_t c) { return e.first < c; });
  // The search stops at the first entry not below the code point, so a miss lands on a neighbour
  // or the end: U+20AC stops at U+2190 and gives nullopt, while U+00E9 matches and gives 82h. The
  // end test must come first, as the end cannot be dereferenced.
  if (it == reverseTable.end() || it->first != codePoint) return std::nullopt;
  return it->second;
}

}  // namespace fdpt
