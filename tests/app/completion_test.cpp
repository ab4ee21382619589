// The bash completion (completions/fdpt.bash) as bash uses it: sourced by a non-interactive
// bash, its function (the one `complete -p fdpt` names) called with the words of a command
// line, its answers read back from COMPREPLY.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace fdpt {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Answers = std::set<std::string>;

const std::string completion = std::string(FDPT_SOURCE_DIR) + "/completions/fdpt.bash";

// Sources the completion in `folder` and completes the last of `words` (those after "fdpt").
Answers complete(const Words& words, const fs::path& folder) {
  const std::string script =
      "set -u; source \"$1\"; cd \"$2\"; shift 2\n"
      "function=$(complete -p fdpt | sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p')\n"
      "[ -n \"$function\" ] || { echo 'no complete -F for fdpt' >&2; exit 1; }\n"
      "COMP_WORDS=(fdpt \"$@\"); COMP_CWORD=$#\n"
      "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
      "\"$function\" fdpt \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  Words arguments{"--norc", "--noprofile", "-c", script, "bash", completion, folder.string()};
  arguments.insert(arguments.end(), words.begin(), words.end());
  const test::ProcessResult run = test::runProgram("/bin/bash", arguments, "");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Answers answers;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) answers.insert(line);
  return answers;
}

// A folder with a few files and a folder in it, as the file names offered.
class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fdpt-completion-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    for (const char* name : {"at.bin", "even.rom", "odd.rom"}) std::ofstream(folder_ / name) << "x";
    fs::create_directory(folder_ / "dumps");
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

struct CompletionCase {
  Words words;  // after "fdpt"; the last is the word being completed
  Answers answers;
};

TEST_F(Completion, OptionsTheirValuesAndFileNames) {
  const Answers files{"at.bin", "even.rom", "odd.rom", "dumps"};
  const std::vector<CompletionCase> cases{
      {{"--ma"}, {"--machine"}},
      {{"--l"}, {"--list", "--layout"}},
      {{"--machine", ""}, {"at", "xt"}},
      {{"--machine", "x"}, {"xt"}},
      {{"--machine", "="}, {"at", "xt"}},  // "--machine=" as bash splits it
      {{"--machine", "=", "a"}, {"at"}},   // "--machine=a"
      {{"--list", "--layout", ""}, {"at", "xt"}},
      {{"--width", ""}, {"40", "80"}},
      {{"--rom", ""}, files},
      {{"--rom", "e"}, {"even.rom"}},
      {{"--rom", "even.rom", "--rom-odd", "o"}, {"odd.rom"}},
      {{"--memory", "a"}, {"at.bin"}},
      {{"--memory", "=", "d"}, {"dumps"}},
      {{"--fit-image", ""}, files},
      {{"--list", ""}, files},
      {{"--list", "--json", "d"}, {"dumps"}},
      {{"--json", ""}, files},
      {{"--base", ""}, {}},
      {{"--rom", "even.rom", "--table", ""}, {}},
      {{"--machine", "xt", "--m"}, {"--memory"}},  // each option is taken once
      {{"--list", "--", "--j"}, {}},               // no options after --
  };
  for (const CompletionCase& c : cases) {
    std::string line = "fdpt";
    for (const std::string& word : c.words) line += " " + word;
    EXPECT_EQ(complete(c.words, folder_), c.answers) << "completing \"" << line << "\"";
  }
}

// The options offered are the options the program describes, so that an option added to the
// program and not to the completion, or one left there after it went, fails here.
TEST_F(Completion, OffersEveryOptionOfTheHelpAndNoOther) {
  const test::ProcessResult help = test::runProgram(FDPT_BINARY, {"--help"}, "");
  ASSERT_EQ(help.exitStatus, 0);
  // Each word of the help that starts with "-" or "--" and a letter (not "two-chip" or "--").
  Answers described;
  const std::string& text = help.out;
  const auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '-' ||
        (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-')))
      continue;
    std::size_t end = at + (text.compare(at, 2, "--") == 0 ? 2 : 1);
    if (end >= text.size() || !isLetter(text[end])) continue;
    while (end < text.size() && (isLetter(text[end]) || text[end] == '-')) ++end;
    described.insert(text.substr(at, end - at));
    at = end;
  }
  ASSERT_TRUE(described.count("--machine") && described.count("-V")) << help.out;
  EXPECT_EQ(complete({"-"}, folder_), described);
}

}  // namespace
}  // namespace fdpt
