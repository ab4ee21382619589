// How a file's name appears in the one line that says why the file cannot be used, or in a
// listing.
#include "text/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace fdpt {
namespace {

// Checks fileNameInMessage against pairs of a path and the text expected for it. A name of
// printable characters comes back unchanged, quotes and backslashes included. One control
// character or ill-formed byte puts the whole name between single quotes, and only then are its
// own quotes and backslashes escaped.
struct NameCase {
  const char* name;
  std::string path;
  std::string shown;
};

class FileNameInMessage : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameInMessage, StaysOneLineWithoutTerminalSequences) {
  EXPECT_EQ(fileNameInMessage(GetParam().path), GetParam().shown);
}

// The C1 case is split into two literals because a hex escape takes in every hex digit after it,
// here the 2. Its bytes C2 9B are well-formed UTF-8 for U+009B, yet still count as a control
// character.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameInMessage,
    ::testing::Values(NameCase{"PlainAsItIs", "/tmp/mem.bin", "/tmp/mem.bin"},
                      NameCase{"BlanksQuotesAndBackslashesAsTheyAre", "my dump's \\copy", "my dump's \\copy"},
                      NameCase{"Utf8AsItIs", "/tmp/m\xC3\xA9moire \xE2\x82\xAC \xF0\x9F\x92\xBE",
                               "/tmp/m\xC3\xA9moire \xE2\x82\xAC \xF0\x9F\x92\xBE"},
                      NameCase{"LineFeed", "a\nb", "'a\\nb'"},
                      NameCase{"TabAndCarriageReturn", "a\tb\rc", "'a\\tb\\rc'"},
                      NameCase{"EscapeSequence", "x\x1B[2Jy", "'x\\x1b[2Jy'"},
                      NameCase{"Delete", "x\x7F", "'x\\x7f'"},
                      NameCase{"C1ControlInUtf8",
                               "x\xC2\x9B"
                               "2J",
                               "'x\\xc2\\x9b2J'"},
                      NameCase{"NoUtf8", "x\xFF\xC3", "'x\\xff\\xc3'"},
                      NameCase{"OverlongUtf8", "x\xC0\xAF", "'x\\xc0\\xaf'"},
                      NameCase{"QuotedNameEscapesQuoteAndBackslash", "it's\\\n", "'it\\'s\\\\\\n'"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace fdpt
