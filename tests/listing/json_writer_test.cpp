// The JSON writer's strings: escapes and the replacement of ill-formed UTF-8, checked case by
// case and against a real JSON parser and UTF-8 decoder on many random byte strings.
#include "listing/json_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/process.h"
#include "support/python.h"

namespace fdpt {
namespace {

// `bytes` may hold NUL and ill-formed UTF-8; `json` is the whole expected output, with its
// surrounding quotes.
struct StringCase {
  const char* name;
  std::string bytes;
  std::string json;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of dumping
// the raw object.
void PrintTo(const StringCase& c, std::ostream* out) { *out << c.name; }

class JsonStringForm : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStringForm, EscapedAndReplacedAsUtf8Requires) {
  EXPECT_EQ(jsonString(GetParam().bytes), GetParam().json);
}

// U+FFFD, the replacement character, in UTF-8.
const std::string fffd = "\xEF\xBF\xBD";

// One U+FFFD stands for each longest piece that could still have begun a character. E2 82 at the
// end is such a piece and gives one; in E0 80 AF the 80 may not follow E0, so the three bytes give
// three. C1 controls are escaped though well formed, while C2 A0, just past them, is kept.
// OtherControls passes its length because the literal starts with NUL.
INSTANTIATE_TEST_SUITE_P(
    Strings, JsonStringForm,
    ::testing::Values(
        StringCase{"Plain", "bios.rom", "\"bios.rom\""}, StringCase{"Empty", "", "\"\""},
        StringCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        StringCase{"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        StringCase{"OtherControls", std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        StringCase{"C1Controls", "a\xC2\x80\xC2\x9B[31m\xC2\x9F\xC2\xA0",
                   "\"a\\u0080\\u009b[31m\\u009f\xC2\xA0\""},
        StringCase{"SlashAsItIs", "/tmp/x", "\"/tmp/x\""},
        StringCase{"WellFormedKept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                   "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        StringCase{"LoneContinuation", "a\x80z", "\"a" + fffd + "z\""},
        StringCase{"InvalidLeads", "\xC0\xC1\xF5\xFF", "\"" + fffd + fffd + fffd + fffd + "\""},
        StringCase{"OverlongTwoBytes", "\xC0\xAF", "\"" + fffd + fffd + "\""},
        StringCase{"OverlongThreeBytes", "\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},
        StringCase{"Surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
        StringCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
        StringCase{"TruncatedAtTheEnd", "x\xE2\x82", "\"x" + fffd + "\""},
        StringCase{"TruncatedBeforeAscii", "\xF0\x9F\x98\"", "\"" + fffd + "\\\"\""}),
    test::nameOfCase);

// Byte strings drawn mostly from the bytes where UTF-8 goes wrong.
std::vector<std::string> randomByteStrings(int count) {
  // Mostly the edges of the UTF-8 ranges: 80, 8F, 90, 9F, A0 and BF bound the second bytes that
  // E0, ED, F0 and F4 allow. The rest are characters that JSON must escape and a few plain ones.
  const std::vector<unsigned char> interesting{0x00, 0x09, 0x0A, 0x1F, 0x22, 0x5C, 0x41, 0x7F, 0x80, 0x8F,
                                               0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
                                               0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  // The seed is fixed and the standard defines this generator's output, so a failure comes back on
  // the next run.
  std::mt19937 random(42);
  std::vector<std::string> strings;
  for (int i = 0; i < count; ++i) {
    std::string bytes;
    // Lengths run from 0 to 11, so empty strings occur too.
    const auto length = random() % 12;
    // About one byte in four is drawn from all 256 values, the others from the list above.
    for (unsigned k = 0; k < length; ++k)
      bytes +=
          static_cast<char>(random() % 4 == 0 ? random() % 256 : interesting[random() % interesting.size()]);
    strings.push_back(bytes);
  }
  return strings;
}

// Two lower-case digits per byte, high half first, as Python's bytes.fromhex reads them: FFh
// becomes "ff".
std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    // Plain char may be signed; without the cast FFh would be -1 and the shift below would index
    // before the digits.
    const auto c = static_cast<unsigned char>(byte);
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Each pair in the document holds the writer's string and the same bytes in hex. Python decodes
// the hex with its own replacing decoder and compares, so the expected value never passes through
// the writer.
TEST(JsonString, AJsonParserReadsBackWhatAUtf8DecoderMakesOfTheBytes) {
  if (!test::python3Installed()) GTEST_SKIP() << "python3 is not installed";
  const std::vector<std::string> strings = randomByteStrings(5000);
  std::string document = "[";
  for (std::size_t i = 0; i < strings.size(); ++i)
    document += (i ? ",\n[" : "[") + jsonString(strings[i]) + ", \"" + hexOf(strings[i]) + "\"]";
  document += "]";
  // Standard input is decoded strictly, so ill-formed UTF-8 left in the output raises an error
  // instead of being replaced a second time. Up to three wrong pairs are printed to show what
  // differed.
  const test::TemporaryFile script(
      "import json, sys\n"
      "pairs = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
      "bad = [(s, h) for s, h in pairs if s != bytes.fromhex(h).decode('utf-8', 'replace')]\n"
      "print(len(pairs), 'strings', len(bad), 'wrong', bad[:3])\n");
  const test::ProcessResult result = test::runPython(script.path(), {}, document);
  // Checked first, since a Python traceback here explains why the line below does not match.
  EXPECT_EQ(result.err, "");
  // The count shows that no pair was lost on the way to the parser.
  EXPECT_EQ(result.out, "5000 strings 0 wrong []\n");
}

}  // namespace
}  // namespace fdpt
