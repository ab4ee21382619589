// The command line parsed: one rule for every repeated option, the end of options, the short
// forms, what --json and --layout imply, and a usage text that fits a terminal.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace fdpt {
namespace {

// Builds the argument vector main would get, program name first. Its pointers go into `arguments`,
// which is taken by value and so outlives the call.
Options parse(std::vector<std::string> arguments) {
  std::vector<const char*> argv{"fdpt"};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The text "(accepted)" stands for no error, so a single comparison shows both a wrong message and
// a missing refusal. Other exceptions pass through and fail the test.
std::string usageError(const std::vector<std::string>& arguments) {
  try {
    parse(arguments);
  } catch (const UsageError& error) {
    return error.what();
  }
  return "(accepted)";
}

// Each option with a value it accepts, and what else it needs to be accepted once.
const std::vector<std::vector<std::string>> everyOptionOnce{{"--machine", "xt"},
                                                            {"--memory", "m"},
                                                            {"--rom", "r"},
                                                            {"--rom-odd", "o", "--rom", "r"},
                                                            {"--base", "C800", "--rom", "r"},
                                                            {"--table", "F000:0", "--rom", "r"},
                                                            {"--list"},
                                                            {"--json"},
                                                            {"--layout", "xt", "--list"},
                                                            {"--width", "40"},
                                                            {"--stream"},
                                                            {"--help"},
                                                            {"--version"}};

TEST(CommandLine, EveryOptionIsAcceptedOnceAndRefusedTwice) {
  for (const auto& once : everyOptionOnce) {
    EXPECT_EQ(usageError(once), "(accepted)") << once[0];
    std::vector<std::string> twice = once;
    // Appends only the option under test: two words when the second is its value, one for a flag.
    // So --rom-odd o --rom r gains --rom-odd o, and not a second --rom that might be reported
    // instead.
    twice.insert(twice.end(), once.begin(), once.begin() + (once.size() > 1 && once[1][0] != '-' ? 2 : 1));
    EXPECT_EQ(usageError(twice), "option " + once[0] + " is given more than once");
  }
  // The short and the long form count as one option, and the message names the long form whichever
  // came second.
  EXPECT_EQ(usageError({"-h", "--help"}), "option --help is given more than once");
  EXPECT_EQ(usageError({"--version", "-V"}), "option --version is given more than once");
  EXPECT_EQ(usageError({"--width=40", "--width", "40"}), "option --width is given more than once");
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  EXPECT_EQ(parse({"--machine", "xt", "--"}).memory, SourceKind::builtInXt);
  EXPECT_EQ(usageError({"--", "--list"}),
            "unexpected argument '--list' (files are named with --memory or --rom)");
  // The first -- ends the options, so the second is an operand like any other word.
  EXPECT_EQ(usageError({"--", "--"}), "unexpected argument '--' (files are named with --memory or --rom)");
  EXPECT_EQ(parse({"--memory", "--"}).path, "--");  // a value, not the end
  EXPECT_EQ(usageError({"-"}), "unexpected argument '-' (files are named with --memory or --rom)");
}

TEST(CommandLine, ShortFormsAndValuesAfterAnEqualsSign) {
  EXPECT_TRUE(parse({"-V"}).version);
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_EQ(usageError({"-v"}), "unknown option '-v'");
  EXPECT_EQ(usageError({"-V=1"}), "unknown option '-V=1'");
  // The escape byte must come back as the four characters \x1b, or the message itself would clear
  // the user's screen.
  EXPECT_EQ(usageError({"--width", "4\x1b[2J"}), "--width takes 40 or 80, not '4\\x1b[2J'");
  const Options options = parse({"--rom=a=b", "--base=c800", "--table=e000:0100"});
  // Only the first equals sign separates; the rest belongs to the value.
  EXPECT_EQ(options.path, "a=b");
  EXPECT_EQ(options.base, std::optional<std::uint16_t>(0xC800));
  EXPECT_EQ(options.table, (std::optional<FarAddress>(FarAddress{0xE000, 0x0100})));
}

TEST(CommandLine, JsonImpliesListAndTheLayoutFollowsTheMachine) {
  EXPECT_TRUE(parse({"--json"}).list);
  EXPECT_FALSE(parse({}).list);
  EXPECT_EQ(parse({"--list"}).layout, EntryLayout::at);
  EXPECT_EQ(parse({"--list", "--machine", "xt"}).layout, EntryLayout::xt);
  // An explicit --layout wins over the one the machine implies.
  EXPECT_EQ(parse({"--list", "--machine", "xt", "--layout", "at"}).layout, EntryLayout::at);
  EXPECT_EQ(parse({"--json", "--rom", "r", "--layout", "xt"}).layout, EntryLayout::xt);
  EXPECT_EQ(parse({"--list", "--memory", "m", "--table", "F000:E401"}).table,
            (std::optional<FarAddress>(FarAddress{0xF000, 0xE401})));
}

TEST(CommandLine, AddressesAndSegmentsAreOneToFourHexDigits) {
  EXPECT_EQ(parseFarAddress("0:0"), (std::optional<FarAddress>(FarAddress{0, 0})));
  EXPECT_EQ(parseFarAddress("ffff:FFFF"), (std::optional<FarAddress>(FarAddress{0xFFFF, 0xFFFF})));
  // Neither part may be empty, longer than four digits, signed or followed by a blank.
  for (const char* bad :
       {"", ":", "F000", "F000:", ":E401", "10000:0", "F000:10000", "F000:E40G", "-1:0", "F000 :0"})
    EXPECT_EQ(parseFarAddress(bad), std::nullopt) << bad;
  EXPECT_EQ(parseSegment("c800"), std::optional<std::uint16_t>(0xC800));
  // 0xC8 has four characters, but x is no hex digit.
  for (const char* bad : {"", "C8000", "C80G", "0xC8", "C800:0"})
    EXPECT_EQ(parseSegment(bad), std::nullopt) << bad;
}

TEST(CommandLine, UsageAndHelpFitInEightyColumns) {
  for (const std::string& text : {usageText(), helpText()}) {
    std::istringstream lines(text);
    // getline drops the newline, so a line has at most 79 characters and leaves the last of 80
    // columns free, where some terminals would wrap.
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  }
  // usageOfHelp in fdpt_run_test.cpp takes the help up to its first empty line as the usage, which
  // holds only while the help begins this way.
  EXPECT_EQ(helpText().rfind(usageText() + "\n", 0), 0u);
}

}  // namespace
}  // namespace fdpt
