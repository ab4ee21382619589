// The shell completions as the shells use them: completions/fdpt.bash sourced by a
// non-interactive bash, its function (the one `complete -p fdpt` names) called with the words
// of a command line and its answers read back from COMPREPLY; completions/_fdpt in an
// interactive zsh, with the command line and Tab typed in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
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

const std::string completions = std::string(FDPT_SOURCE_DIR) + "/completions";

Answers linesOf(const test::ProcessResult& run) {
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Answers answers;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) answers.insert(line);
  return answers;
}

// The words bash makes of a command line for its completion: split at blanks and around "=",
// which is in COMP_WORDBREAKS ("--machine=a" is "--machine", "=", "a"); a line that ends in a
// blank ends in an empty word.
Words bashWords(const std::string& line) {
  Words words;
  std::istringstream blanks(line);
  for (std::string word; blanks >> word;) {
    for (std::size_t equals; (equals = word.find('=')) != std::string::npos; word.erase(0, equals + 1)) {
      if (equals > 0) words.push_back(word.substr(0, equals));
      words.emplace_back("=");
    }
    if (!word.empty()) words.push_back(word);
  }
  if (line.ends_with(' ')) words.emplace_back();
  return words;
}

// Sources completions/fdpt.bash in a non-interactive bash working in `folder`, and calls the
// function `complete -p fdpt` names for the last word of `line`.
Answers completeInBash(const std::string& line, const fs::path& folder) {
  const std::string script =
      "set -u; source \"$1\"; cd \"$2\"; shift 2\n"
      "function=$(complete -p fdpt | sed -n 's/.* -F \\([^ ]*\\) .*/\\1/p')\n"
      "[ -n \"$function\" ] || { echo 'no complete -F for fdpt' >&2; exit 1; }\n"
      "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
      "COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}\n"
      "\"$function\" fdpt \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  Words arguments{"--norc", "--noprofile", "-c", script, "bash", completions + "/fdpt.bash", folder.string()};
  const Words words = bashWords(line);
  arguments.insert(arguments.end(), words.begin(), words.end());
  return linesOf(test::runProgram("/bin/bash", arguments, ""));
}

// Types each of `lines` and Tab into one interactive zsh working in `folder`, with
// completions/_fdpt on its function path (tests/support/zsh_complete.zsh), and gives the
// matches of each line.
std::vector<Answers> completeInZsh(const std::vector<std::string>& lines, const fs::path& folder) {
  Words arguments{"-f", std::string(FDPT_SOURCE_DIR) + "/tests/support/zsh_complete.zsh", completions,
                  folder.string()};
  arguments.insert(arguments.end(), lines.begin(), lines.end());
  const test::ProcessResult run = test::runProgram("/bin/zsh", arguments, "");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Each line's matches end with an empty line.
  std::vector<Answers> answers(1);
  std::istringstream out(run.out);
  for (std::string match; std::getline(out, match);) {
    if (match.empty())
      answers.emplace_back();
    else
      answers.back().insert(match);
  }
  answers.pop_back();
  return answers;
}

bool haveZsh() {
  if (::access("/bin/zsh", X_OK) == 0) return true;
  // Where the tests must all run (.ci/run, which installs zsh), its absence is a failure.
  if (std::getenv("FDPT_PACKAGE_REQUIRED") != nullptr) ADD_FAILURE() << "no /bin/zsh";
  return false;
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
  std::string line;  // the command line up to the cursor
  Answers answers;
};

const Answers files{"at.bin", "even.rom", "odd.rom", "dumps"};
const std::vector<CompletionCase> cases{
    {"fdpt --ma", {"--machine"}},
    {"fdpt --l", {"--list", "--layout"}},
    {"fdpt --machine ", {"at", "xt"}},
    {"fdpt --machine x", {"xt"}},
    {"fdpt --machine=", {"at", "xt"}},
    {"fdpt --machine=a", {"at"}},
    {"fdpt --list --layout ", {"at", "xt"}},
    {"fdpt --width ", {"40", "80"}},
    {"fdpt --rom ", files},
    {"fdpt --rom e", {"even.rom"}},
    {"fdpt --rom even.rom --rom-odd o", {"odd.rom"}},
    {"fdpt --memory a", {"at.bin"}},
    {"fdpt --memory=d", {"dumps"}},
    {"fdpt --list ", files},
    {"fdpt --list --json d", {"dumps"}},
    {"fdpt --json ", files},
    {"fdpt --base ", {}},
    {"fdpt --list --fit ", {}},
    {"fdpt --list --fit-image d", {"dumps"}},
    {"fdpt --rom even.rom --table ", {}},
    {"fdpt --machine xt --m", {"--memory"}},  // each option is taken once
    {"fdpt --list -- --j", {}},               // no options after --
};

TEST_F(Completion, BashOffersOptionsTheirValuesAndFileNames) {
  for (const CompletionCase& c : cases)
    EXPECT_EQ(completeInBash(c.line, folder_), c.answers) << "completing \"" << c.line << "\"";
}

TEST_F(Completion, ZshOffersOptionsTheirValuesAndFileNames) {
  if (!haveZsh()) GTEST_SKIP() << "no /bin/zsh";
  std::vector<std::string> lines;
  for (const CompletionCase& c : cases) lines.push_back(c.line);
  const std::vector<Answers> answers = completeInZsh(lines, folder_);
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(answers[i], cases[i].answers) << "completing \"" << cases[i].line << "\"";
}

// The options offered are the options the program describes, so that an option added to the
// program and not to a completion, or one left there after it went, fails here.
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
  EXPECT_EQ(completeInBash("fdpt -", folder_), described) << "bash";
  if (haveZsh()) {
    EXPECT_EQ(completeInZsh({"fdpt -"}, folder_), std::vector<Answers>{described}) << "zsh";
  }
}

}  // namespace
}  // namespace fdpt
