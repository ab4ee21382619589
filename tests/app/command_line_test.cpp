// The command line parsed: one rule for every repeated option, the end of options, the short
// forms, what --json, --fit and --layout imply, the forms forgiven, the close option named for
// an unknown one, and a usage text that fits a terminal.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace fdpt {
namespace {

// Runs the parser as main would, on words given as a list. A UsageError is not caught here, so a
// test that calls this directly fails if its arguments are refused.
Options parse(std::vector<std::string> arguments) {
  // The parser gets a name in the place of argv[0], so parse({}) passes a count of 1, not 0.
  std::vector<const char*> argv{"fdpt"};
  // The pointers borrow from the strings in `arguments`, which live until the return. The loop
  // variable has to be a reference: c_str() of a copy would dangle after its turn.
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Turns either outcome into text, so that acceptance and each exact message are checked with the
// same EXPECT_EQ. An exception of another type passes through and fails the test.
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

// The first word of each row is the option under test; words after its value are there only
// because the option is refused without them.
TEST(CommandLine, EveryOptionIsAcceptedOnceAndRefusedTwice) {
  for (const auto& once : everyOptionOnce) {
    EXPECT_EQ(usageError(once), "(accepted)") << once[0];
    std::vector<std::string> twice = once;
    // Appends the option again with its value, if it has one, and none of what it needs.
    // {"--rom-odd", "o", "--rom", "r"} gains "--rom-odd", "o", while {"--list"} gains one word.
    // Repeating the whole row would give --rom twice too, and the message could then name either
    // option.
    twice.insert(twice.end(), once.begin(), once.begin() + (once.size() > 1 && once[1][0] != '-' ? 2 : 1));
    EXPECT_EQ(usageError(twice), "option " + once[0] + " is given more than once");
  }
  // The short and the long form count as one option, and the message gives the long name whichever
  // of them came second.
  EXPECT_EQ(usageError({"-h", "--help"}), "option --help is given more than once");
  EXPECT_EQ(usageError({"--version", "-V"}), "option --version is given more than once");
  EXPECT_EQ(usageError({"--width=40", "--width", "40"}), "option --width is given more than once");
}

TEST(CommandLine, DoubleDashEndsTheOptions) {
  // Nothing has to follow the "--": it is accepted as the last word, and the options before it
  // keep their effect.
  EXPECT_EQ(parse({"--machine", "xt", "--"}).memory, SourceKind::builtInXt);
  EXPECT_EQ(usageError({"--", "--list"}),
            "unexpected argument '--list' (files are named with --memory or --rom)");
  // Only the first "--" ends the options; the second is already an operand, and operands are
  // refused.
  EXPECT_EQ(usageError({"--", "--"}), "unexpected argument '--' (files are named with --memory or --rom)");
  EXPECT_EQ(parse({"--memory", "--"}).path, "--");  // a value, not the end
  EXPECT_EQ(usageError({"-"}), "unexpected argument '-' (files are named with --memory or --rom)");
}

TEST(CommandLine, ShortFormsAndValuesAfterAnEqualsSign) {
  EXPECT_TRUE(parse({"-V"}).version);
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_EQ(usageError({"-v"}), "unknown option '-v'");
  // A short form takes no "=": the whole word is looked up and reported as unknown, whereas a long
  // flag such as --list=yes is told that it takes no value.
  EXPECT_EQ(usageError({"-V=1"}), "unknown option '-V=1'");
  // The escape byte comes back as the four characters \x1b, so a message that quotes the user's
  // input cannot send a control sequence to the terminal.
  EXPECT_EQ(usageError({"--width", "4\x1b[2J"}), "--width takes 40 or 80, not '4\\x1b[2J'");
  // The word is split at its first "=" only, so --rom=a=b names the file "a=b".
  const Options options = parse({"--rom=a=b", "--base=c800", "--table=e000:0100"});
  EXPECT_EQ(options.path, "a=b");
  EXPECT_EQ(options.base, std::optional<std::uint16_t>(0xC800));
  EXPECT_EQ(options.table, (std::optional<FarAddress>(FarAddress{0xE000, 0x0100})));
}

TEST(CommandLine, JsonImpliesListAndTheLayoutFollowsTheMachine) {
  EXPECT_TRUE(parse({"--json"}).list);
  EXPECT_FALSE(parse({}).list);
  // With no --machine given, the layout falls back to the AT's.
  EXPECT_EQ(parse({"--list"}).layout, EntryLayout::at);
  EXPECT_EQ(parse({"--list", "--machine", "xt"}).layout, EntryLayout::xt);
  // An explicit --layout wins over the one that the machine implies.
  EXPECT_EQ(parse({"--list", "--machine", "xt", "--layout", "at"}).layout, EntryLayout::at);
  // --layout is refused without a listing, so its acceptance here also shows that --json counts as
  // --list when the combinations are checked.
  EXPECT_EQ(parse({"--json", "--rom", "r", "--layout", "xt"}).layout, EntryLayout::xt);
  EXPECT_EQ(parse({"--list", "--memory", "m", "--table", "F000:E401"}).table,
            (std::optional<FarAddress>(FarAddress{0xF000, 0xE401})));
}

// What a user types and means: values in any case, a segment written as in the PC's own
// notations, options that can only mean the listing.
struct ForgivenCase {
  std::vector<std::string> arguments;
  SourceKind memory;
  EntryLayout layout;
  bool list;
  // Empty where no --base is given, which differs from a base of 0.
  std::optional<std::uint16_t> base;
};

TEST(CommandLine, ForgivesCaseNotationAndAnImpliedList) {
  const std::optional<std::uint16_t> none;
  for (const ForgivenCase& c : std::vector<ForgivenCase>{
           {{"--machine", "AT"}, SourceKind::builtInAt, EntryLayout::at, false, none},
           {{"--machine=Xt"}, SourceKind::builtInXt, EntryLayout::xt, false, none},
           {{"--list", "--layout", "XT"}, SourceKind::builtInAt, EntryLayout::xt, true, none},
           {{"--fit", "820X6X17"}, SourceKind::builtInAt, EntryLayout::at, true, none},
           {{"--fit-image", "disk.vhd", "--machine", "xt"},
            SourceKind::builtInXt,
            EntryLayout::xt,
            true,
            none},
           {{"--rom", "r", "--base", "C800"}, SourceKind::rom, EntryLayout::at, false, 0xC800},
           {{"--rom", "r", "--base", "c800h"}, SourceKind::rom, EntryLayout::at, false, 0xC800},
           {{"--rom", "r", "--base", "0xC800"}, SourceKind::rom, EntryLayout::at, false, 0xC800},
           {{"--rom", "r", "--base=0XE000"}, SourceKind::rom, EntryLayout::at, false, 0xE000},
           {{"--rom", "r", "--base", "E00H"}, SourceKind::rom, EntryLayout::at, false, 0x0E00},
       }) {
    // The words joined again, so that a failure shows which command line it belongs to.
    std::string line;
    for (const std::string& argument : c.arguments) line += argument + " ";
    Options options;
    // `options` is declared outside the macro because the checks below read it. ASSERT stops the
    // test at a refusal, since those checks would otherwise compare default values.
    ASSERT_NO_THROW(options = parse(c.arguments)) << line;
    EXPECT_EQ(options.memory, c.memory) << line;
    EXPECT_EQ(options.layout, c.layout) << line;
    EXPECT_EQ(options.list, c.list) << line;
    EXPECT_EQ(options.base, c.base) << line;
  }
  // The extra parentheses keep the commas between the braces from splitting the macro's arguments.
  // The loop above compares no geometry, so this line alone shows that the capital X separates the
  // numbers.
  EXPECT_EQ(parse({"--fit", "820X6X17"}).fit->geometry, (DiskGeometry{820, 6, 17}));
}

// An unknown option is named, with the one option it was close to: one it starts, or one a
// key or two away; nothing where two are as close or none is.
TEST(CommandLine, UnknownOptionGetsTheOneCloseOption) {
  // The nearest option wins: "--lst" is one key from --list and two from --fit, so --list is
  // named. "--mach" lacks three letters of --machine and is found only as its beginning. For
  // "--widht=40" the name before the "=" is compared, but the message quotes the whole word.
  for (const auto& [argument, said] : std::vector<std::pair<std::string, std::string>>{
           {"--lst", "unknown option '--lst'; did you mean --list?"},
           {"--lsit", "unknown option '--lsit'; did you mean --list?"},
           {"--mach", "unknown option '--mach'; did you mean --machine?"},
           {"--widht=40", "unknown option '--widht=40'; did you mean --width?"},
           {"--rom-od", "unknown option '--rom-od'; did you mean --rom-odd?"},
           {"--fitimage", "unknown option '--fitimage'; did you mean --fit-image?"},
           {"--versoin", "unknown option '--versoin'; did you mean --version?"},
           {"--ro", "unknown option '--ro'"},  // --rom and --rom-odd alike
           {"--fi", "unknown option '--fi'"},  // --fit and --fit-image
           {"--frobnicate", "unknown option '--frobnicate'"},
           {"--x", "unknown option '--x'"},
           {"-l", "unknown option '-l'"},
       })
    EXPECT_EQ(usageError({argument}), said);
}

// Values refused, each in one line that names what is taken.
TEST(CommandLine, RefusedValuesNameWhatIsTaken) {
  // The prefix and the suffix are alternatives, so "0xC800h" with both is refused, as are "0x" and
  // "h", which have no digits. In the last row --fit implies the listing, so --width is refused
  // with a message naming --list, which was not typed.
  for (const auto& [arguments, said] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--machine", "pc"}, "--machine takes at or xt, not 'pc'"},
           {{"--list", "--layout", "ps2"}, "--layout takes at or xt, not 'ps2'"},
           {{"--rom", "r", "--base", "0x"},
            "--base takes a segment in hexadecimal (1 to 4 digits, e.g. C800, C800h or 0xC800), not '0x'"},
           {{"--rom", "r", "--base", "0xC800h"},
            "--base takes a segment in hexadecimal (1 to 4 digits, e.g. C800, C800h or 0xC800), not "
            "'0xC800h'"},
           {{"--rom", "r", "--base", "h"},
            "--base takes a segment in hexadecimal (1 to 4 digits, e.g. C800, C800h or 0xC800), not 'h'"},
           {{"--fit", "615x4x17", "--width", "40"}, "--width is for the dialogue, not for --list"},
       })
    EXPECT_EQ(usageError(arguments), said);
}

TEST(CommandLine, AddressesAndSegmentsAreOneToFourHexDigits) {
  EXPECT_EQ(parseFarAddress("0:0"), (std::optional<FarAddress>(FarAddress{0, 0})));
  EXPECT_EQ(parseFarAddress("ffff:FFFF"), (std::optional<FarAddress>(FarAddress{0xFFFF, 0xFFFF})));
  // Both halves are needed, each with at most four digits: "10000:0" and "F000:10000" have five on
  // one side. A sign or a blank is refused too, which a lenient number parser might let through.
  for (const char* bad :
       {"", ":", "F000", "F000:", ":E401", "10000:0", "F000:10000", "F000:E40G", "-1:0", "F000 :0"})
    EXPECT_EQ(parseFarAddress(bad), std::nullopt) << bad;
  EXPECT_EQ(parseSegment("c800"), std::optional<std::uint16_t>(0xC800));
  // Short values are not padded on the right: 0xC8 is segment 00C8, not C800.
  EXPECT_EQ(parseSegment("0xC8"), std::optional<std::uint16_t>(0xC8));
  // The limit counts digits without the notation: "0xC800" is taken with its six characters, but
  // "0x10000" and "10000h" have five digits and are refused.
  for (const char* bad : {"", "C8000", "C80G", "0x", "h", "0xC800h", "0x10000", "10000h", "C800:0", "x12"})
    EXPECT_EQ(parseSegment(bad), std::nullopt) << bad;
}

TEST(CommandLine, UsageAndHelpFitInEightyColumns) {
  for (const std::string& text : {usageText(), helpText()}) {
    std::istringstream lines(text);
    // getline drops the line feed, so the size is that of the visible text; at most 79 characters
    // leaves the last column free.
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  }
  // rfind from position 0 can match only at the start, so this checks that the help begins with
  // the usage text and a line feed.
  EXPECT_EQ(helpText().rfind(usageText() + "\n", 0), 0u);
}

}  // namespace
}  // namespace fdpt
