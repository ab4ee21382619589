/*
 * Checks the code page 437 tables both ways: from a code to its glyph, as a code point and as
 * UTF-8, and from a code point back to a code. Loops over the codes test the rules the tables must
 * keep, and a short list pins known glyphs. decodeWhole is a decoder of the test's own, so that
 * the UTF-8 is compared with the code point independently.
 */
#include "terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fdpt {
namespace {

// Decodes one UTF-8 sequence that must fill the whole view.
char32_t decodeWhole(std::string_view s) {
  auto u = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1 && u(0) < 0x80) return u(0);
  if (s.size() == 2 && (u(0) & 0xE0) == 0xC0 && (u(1) & 0xC0) == 0x80) {
    // C3 A9 gives (3 << 6) | 29 = E9 in hex; a result below 80 would have fitted one byte, so such
    // an overlong form falls through to the error value.
    char32_t c = ((u(0) & 0x1F) << 6) | (u(1) & 0x3F);
    if (c >= 0x80) return c;
  }
  if (s.size() == 3 && (u(0) & 0xF0) == 0xE0 && (u(1) & 0xC0) == 0x80 && (u(2) & 0xC0) == 0x80) {
    char32_t c = ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
    if (c >= 0x800) return c;
  }
  // Above the last code point, 10FFFF, so it equals no real character and a malformed or four-byte
  // sequence fails the comparison.
  return 0xFFFFFFFF;
}

TEST(Cp437, EveryCodeIsWellFormedUtf8OfItsCodePoint) {
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(decodeWhole(glyphUtf8(c)), glyphCodePoint(c)) << code;
  }
}

TEST(Cp437, NoGlyphIsAControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    char32_t c = glyphCodePoint(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << code;
    for (char b : glyphUtf8(static_cast<std::uint8_t>(code))) {
      auto byte = static_cast<unsigned char>(b);
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << code;
    }
  }
}

TEST(Cp437, EveryCodeButZeroRoundTrips) {
  // Starts at 1 because codes 0 and 20 hex both show a space, which can map back to only one of
  // them.
  for (int code = 1; code < 256; ++code) {
    auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(codeForCodePoint(glyphCodePoint(c)), c) << code;
  }
  // Code 0 is drawn as a blank; a typed space is the blank, code 20.
  EXPECT_EQ(glyphCodePoint(0), U' ');
  EXPECT_EQ(codeForCodePoint(U' '), 0x20);
}

TEST(Cp437, GlyphsAreDistinctApartFromTheBlankAtZero) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) seen.insert(glyphCodePoint(static_cast<std::uint8_t>(code)));
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t code;
    const char* utf8;
  };
  const Case cases[] = {
      {0x01, "\u263A"}, {0x07, "\u2022"}, {0x0D, "\u266A"}, {0x1B, "\u2190"},
      {0x1F, "\u25BC"}, {'A', "A"},       {0x7F, "\u2302"}, {0x80, "\u00C7"},
      {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xC9, "\u2554"}, {0xDB, "\u2588"},
      {0xE1, "\u00DF"}, {0xE6, "\u00B5"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(glyphUtf8(c.code), std::string_view(c.utf8)) << int{c.code};
}

TEST(Cp437, CodePointsOutsideTheSetHaveNoCode) {
  for (char32_t c : {U'\0', U'\x01', U'\t', U'\n', U'\x7F', U'\u0080', U'\u00C0', U'\u20AC', U'\U0001F600',
                     char32_t{0x110000}})
    EXPECT_FALSE(codeForCodePoint(c).has_value()) << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace fdpt
