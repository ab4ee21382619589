// The program as a user runs it in a terminal: fdpt started from a shell inside a private tmux
// server, answered through send-keys, and what the terminal shows compared at every prompt with
// the screen that the stream transcript of the same answers describes (a stream writes one line
// per screen row, so the screen at a prompt is the last 24 lines written so far).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/tmux_session.h"

namespace fdpt {
namespace {

using namespace std::chrono_literals;
using test::PaneCursor;
using test::shellQuoted;
using test::waitUntil;

constexpr int textRows = 24;
constexpr std::string_view promptEnd = "? ";

// The built-in AT, drive 0 of type 2, and Enter at each of the 15 pauses (the dump's and one
// after each of the 14 entries).
std::vector<std::string> atAnswers() {
  std::vector<std::string> answers = {"Y", "0", "2"};
  answers.resize(answers.size() + 15);
  return answers;
}

// The answers of tests/app/transcripts/at_builtin_40: drive 1 of type 9.
std::vector<std::string> at40Answers() {
  std::vector<std::string> answers = {"Y", "1", "9"};
  answers.resize(answers.size() + 15);
  return answers;
}

std::string readSourceFile(const std::string& path) {
  return test::readTextFile(std::string(FDPT_SOURCE_DIR) + "/" + path).value_or("");
}

// What `fdpt --stream` writes for these answers; input ending early ends the run with *Break*.
std::string streamTranscript(std::vector<std::string> arguments, const std::vector<std::string>& answers) {
  std::string input;
  for (const std::string& answer : answers) input += answer + "\n";
  arguments.push_back("--stream");
  return test::runProgram(FDPT_BINARY, arguments, input).out;
}

// Where each prompt of a transcript ends: just after its question mark and blank, the place
// where the program waits for the answer. Only prompts hold a question mark and a blank.
std::vector<std::size_t> promptEnds(const std::string& transcript) {
  std::vector<std::size_t> ends;
  for (std::size_t at = transcript.find(promptEnd); at != std::string::npos;
       at = transcript.find(promptEnd, at + 1))
    ends.push_back(at + promptEnd.size());
  return ends;
}

std::size_t glyphCount(const std::string& utf8) {
  std::size_t count = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The screen that a stream text leaves: its last 24 lines on rows 1 to 24 (the last one, not
// ended, where the cursor stands), row 25 and everything right of the text blank.
struct ExpectedScreen {
  std::vector<std::string> rows;  // 25, as capture-pane gives them
  PaneCursor cursor;
};

ExpectedScreen screenAfter(const std::string& streamText) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = streamText.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(streamText.substr(start, end - start));
  lines.push_back(streamText.substr(start));
  if (lines.size() > textRows) lines.erase(lines.begin(), lines.end() - textRows);
  ExpectedScreen screen;
  for (const std::string& line : lines) screen.rows.push_back(withoutTrailingBlanks(line));
  screen.cursor = {static_cast<int>(lines.size()), static_cast<int>(glyphCount(lines.back())) + 1, true};
  screen.rows.resize(textRows + 1);
  return screen;
}

// The row where the shell goes on when the run gives the terminal back: the cursor's row when
// it stands at the start of an empty row, else the row below.
int giveBackRow(const ExpectedScreen& screen) {
  const bool atStartOfEmptyRow =
      screen.cursor.column == 1 && screen.rows[static_cast<std::size_t>(screen.cursor.row - 1)].empty();
  return atStartOfEmptyRow ? screen.cursor.row : screen.cursor.row + 1;
}

std::string describe(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t row = 0; row < rows.size(); ++row)
    text += std::to_string(row + 1) + "|" + rows[row] + "\n";
  return text;
}

std::string sizeName(const ::testing::TestParamInfo<std::pair<int, int>>& info) {
  return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class FdptTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  }

  // The command line a user types, with what the test needs recorded before it: the modes and
  // the program's process id.
  std::string programLine(const std::vector<std::string>& arguments, const std::string& redirect = "") const {
    std::string command = shellQuoted(FDPT_BINARY);
    for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
    return session.recordModes("before") + "; " + session.recordPidAndExec("pid", command + redirect);
  }

  // Recorded after the program: its exit status and the modes.
  std::string recordsAfter() const {
    return session.recordExitStatus("exit") + "; " + session.recordModes("after");
  }

  static std::string interactiveShell() { return "exec env PS1='$ ' HISTFILE= bash --norc --noprofile -i"; }

  void startShell(int columns, int rows) {
    session.start(columns, rows, interactiveShell());
    ASSERT_TRUE(waitUntil([&] { return session.rowIs(1, "$"); })) << describe(session.capture());
  }

  // Typed at the prompt of an interactive shell with job control, as a user runs it.
  void startAtShell(int columns, int rows, const std::vector<std::string>& arguments) {
    startShell(columns, rows);
    session.sendText(programLine(arguments) + "; " + recordsAfter());
    session.sendKeys("Enter");
  }

  // Run by a plain shell without job control, which never touches the terminal's modes itself,
  // so that what a signal's end leaves is the program's doing. A line is written before, and an
  // interactive shell follows, whose prompt shows where the terminal was given back. The shell
  // is the session's own command, so the program's process group is an orphaned one, in which
  // the kernel drops every stop. No core files: some of the signals sent below would leave one.
  void startPlain(int columns, int rows, const std::vector<std::string>& arguments,
                  const std::string& redirect = "") {
    session.start(columns, rows,
                  "ulimit -c 0; echo BEFORE; " + programLine(arguments, redirect) + "; " + recordsAfter() +
                      "; " + interactiveShell());
  }

  // The program as a job of the interactive shell, and what that shell says of its jobs.
  void startJob(const std::string& suffix = "") {
    startShell(80, 25);
    session.sendText(programLine({}) + suffix);
    session.sendKeys("Enter");
  }
  bool jobIs(const std::string& state) {
    return waitUntil([&] {
      session.sendText("jobs");
      session.sendKeys("Enter");
      return waitUntil([&] { return session.shows("]+  " + state); }, 300ms);
    });
  }

  // The terminal's rows are the expected ones, everything below them blank, and its cursor
  // where expected.
  bool shows(const ExpectedScreen& expected) {
    std::vector<std::string> rows = session.capture();
    if (rows.size() < expected.rows.size()) return false;
    for (std::size_t row = 0; row < rows.size(); ++row)
      if (rows[row] != (row < expected.rows.size() ? expected.rows[row] : "")) return false;
    return session.cursor() == expected.cursor;
  }

  bool waitForScreen(const ExpectedScreen& expected, const std::string& what,
                     std::chrono::milliseconds limit = 30s) {
    if (waitUntil([&] { return shows(expected); }, limit)) return true;
    const PaneCursor cursor = session.cursor();
    ADD_FAILURE() << what << ": the terminal shows\n"
                  << describe(session.capture()) << "cursor " << cursor.row << " " << cursor.column << " "
                  << cursor.visible << "\nexpected\n"
                  << describe(expected.rows) << "cursor " << expected.cursor.row << " "
                  << expected.cursor.column;
    return false;
  }

  // Answers prompts `from` to `to` (exclusive) of a run whose stream transcript is given, each
  // once the terminal shows the screen the transcript has at that prompt.
  bool answerPrompts(const std::string& transcript, const std::vector<std::string>& answers, std::size_t from,
                     std::size_t to) {
    const std::vector<std::size_t> ends = promptEnds(transcript);
    if (ends.size() != answers.size()) {
      ADD_FAILURE() << answers.size() << " answers for this transcript:\n" << transcript;
      return false;
    }
    for (std::size_t prompt = from; prompt < to; ++prompt) {
      if (!waitForScreen(screenAfter(transcript.substr(0, ends[prompt])),
                         "prompt " + std::to_string(prompt + 1)))
        return false;
      if (!answers[prompt].empty()) session.sendText(answers[prompt]);
      session.sendKeys("Enter");
    }
    return true;
  }

  ExpectedScreen atPrompt(const std::string& transcript, std::size_t prompt, const std::string& typed = "") {
    return screenAfter(transcript.substr(0, promptEnds(transcript).at(prompt)) + typed);
  }

  // The terminal shows `finalScreen` with the shell's lines and then its prompt from the row
  // where the run gave the terminal back, the cursor visible after the prompt.
  bool showsTheShellAfter(const ExpectedScreen& finalScreen, std::vector<std::string> shellLines = {}) {
    ExpectedScreen expected = finalScreen;
    shellLines.push_back("$");
    const auto first = static_cast<std::size_t>(giveBackRow(finalScreen) - 1);
    expected.rows.resize(std::max(expected.rows.size(), first + shellLines.size()));
    std::copy(shellLines.begin(), shellLines.end(), expected.rows.begin() + static_cast<long>(first));
    expected.cursor = {static_cast<int>(first + shellLines.size()), 3, true};
    return waitForScreen(expected, "after the end");
  }

  // The run ended with `status`, and the modes, autowrap and scroll region are as they were.
  void expectStatusAndModes(const std::string& status) {
    ASSERT_TRUE(waitUntil([&] {
      return session.exitStatus().has_value() && !session.modes("after").empty();
    })) << "the program did not end\n"
        << describe(session.capture());
    EXPECT_EQ(session.exitStatus(), status);
    EXPECT_NE(session.modes("before"), "");
    EXPECT_EQ(session.modes("before"), session.modes("after"));
    EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"),
              "1 0 " + std::to_string(std::stoi(session.display("#{pane_height}")) - 1));
  }

  void expectEnded(const std::string& status, const ExpectedScreen& finalScreen,
                   const std::vector<std::string>& shellLines = {}) {
    showsTheShellAfter(finalScreen, shellLines);
    expectStatusAndModes(status);
  }

  test::TmuxSession session;
};

// The README's run: `./build/fdpt` with no options, answered through to the normal end.
class WholeRunTest : public FdptTerminalTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(WholeRunTest, EveryPromptShowsTheStreamsScreenAndTheEndGivesTheTerminalBack) {
  const auto [columns, rows] = GetParam();
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  ASSERT_EQ(promptEnds(transcript).size(), 18u) << transcript;
  startAtShell(columns, rows, {});
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, answers.size()));
  // The last 23 lines of the report on rows 1 to 23, the shell's prompt on row 24.
  expectEnded("0", screenAfter(transcript));
}

INSTANTIATE_TEST_SUITE_P(Sizes, WholeRunTest, ::testing::Values(std::pair{80, 25}, std::pair{120, 40}),
                         sizeName);

// 40 columns, chosen by --width or by a terminal narrower than 80: the same rows as the
// hand-written stream transcript, where the location line's offset has a row of its own.
struct NarrowCase {
  const char* name;
  int columns;
  std::vector<std::string> arguments;
};

void PrintTo(const NarrowCase& c, std::ostream* out) { *out << c.name; }

class NarrowRunTest : public FdptTerminalTest, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowRunTest, FortyColumnsAsTheTranscriptShows) {
  const NarrowCase& c = GetParam();
  const std::vector<std::string> answers = at40Answers();
  const std::string transcript = readSourceFile("tests/app/transcripts/at_builtin_40.out");
  ASSERT_EQ(promptEnds(transcript).size(), answers.size());
  startAtShell(c.columns, 25, c.arguments);
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, 2));
  // At the drive-type question the whole dialogue so far is on the screen.
  ASSERT_TRUE(waitForScreen(atPrompt(transcript, 2), "the drive-type question"));
  EXPECT_EQ(session.findRow("THE DRIVE DESCRIPTOR TABLE IS AT F000:"), 4);
  EXPECT_EQ(session.findRow("E481"), 5);
  ASSERT_TRUE(answerPrompts(transcript, answers, 2, answers.size()));
  expectEnded("0", screenAfter(transcript));
}

INSTANTIATE_TEST_SUITE_P(Widths, NarrowRunTest,
                         ::testing::Values(NarrowCase{"WidthOption", 80, {"--width", "40"}},
                                           NarrowCase{"NarrowTerminal", 50, {}}),
                         caseName<NarrowCase>);

// A resize at a prompt, with a half-typed answer: the screen is drawn again from the model at
// the size the run started with, and the run goes on to its end.
struct ResizeCase {
  const char* name;
  int columns;
  std::vector<std::string> arguments;
  std::vector<std::string> streamArguments;  // the same line width in a stream
  std::vector<std::string> answers;
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class ResizeTest : public FdptTerminalTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, LayoutStaysAndTheRunGoesOn) {
  const ResizeCase& c = GetParam();
  constexpr std::size_t resizedAt = 6;  // a pause on row 24, the text scrolled
  std::vector<std::string> answers = c.answers;
  answers[resizedAt] = "AB";  // a pause's answer is not used; only its echo shows
  const std::string transcript = streamTranscript(c.streamArguments, answers);
  startAtShell(c.columns, 25, c.arguments);
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, resizedAt));
  const ExpectedScreen halfTyped = atPrompt(transcript, resizedAt, "A");
  ASSERT_EQ(halfTyped.cursor.row, textRows);
  ASSERT_TRUE(waitForScreen(atPrompt(transcript, resizedAt), "the pause"));
  session.sendText("A");
  ASSERT_TRUE(waitForScreen(halfTyped, "before the resize"));

  session.resize(100, 30);
  ASSERT_TRUE(waitUntil([&] { return session.display("#{pane_width} #{pane_height}") == "100 30"; }));
  ASSERT_TRUE(waitForScreen(halfTyped, "at 100x30"));
  session.resize(c.columns, 25);
  ASSERT_TRUE(waitUntil(
      [&] { return session.display("#{pane_width} #{pane_height}") == std::to_string(c.columns) + " 25"; }));
  ASSERT_TRUE(waitForScreen(halfTyped, "back at the first size"));

  session.sendText("B");
  session.sendKeys("Enter");
  ASSERT_TRUE(answerPrompts(transcript, answers, resizedAt + 1, answers.size()));
  expectEnded("0", screenAfter(transcript));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeTest,
                         ::testing::Values(ResizeCase{"EightyColumns", 80, {}, {}, atAnswers()},
                                           ResizeCase{
                                               "FortyColumns", 50, {}, {"--width", "40"}, at40Answers()}),
                         caseName<ResizeCase>);

// Refused before anything is drawn: the line written before the run is still there, the
// program wrote nothing to the terminal, one line on stderr, status 1.
struct RefusedCase {
  const char* name;
  int columns;
  int rows;
  std::vector<std::string> arguments;
  std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedTerminalTest : public FdptTerminalTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTerminalTest, OneLineOnStderrAndNothingDrawn) {
  const RefusedCase& c = GetParam();
  startPlain(c.columns, c.rows, c.arguments, " 2> " + shellQuoted(session.statePath("err")));
  ExpectedScreen screen{{"BEFORE"}, {2, 1, true}};
  screen.rows.resize(static_cast<std::size_t>(c.rows));
  expectEnded("1", screen);
  EXPECT_EQ(test::readTextFile(session.stateDir() / "err"), c.message + "\n");
}

std::string tooSmall(const std::string& size) {
  return "fdpt: terminal too small: need at least 40 columns and 25 rows, have " + size;
}

const std::string width80In60 = "fdpt: --width 80 needs a terminal of 80 columns; this one has 60";

INSTANTIATE_TEST_SUITE_P(Sizes, RefusedTerminalTest,
                         ::testing::Values(RefusedCase{"Small", 30, 20, {}, tooSmall("30x20")},
                                           RefusedCase{"OneRowShort", 80, 24, {}, tooSmall("80x24")},
                                           RefusedCase{"OneColumnShort", 39, 30, {}, tooSmall("39x30")},
                                           RefusedCase{
                                               "WidthOptionTooWide", 60, 25, {"--width", "80"}, width80In60}),
                         caseName<RefusedCase>);

// Stopped at a prompt and continued with fg: the shell's messages are wiped by a redraw from the
// model, and typing goes on to the end of the run. The program is the shell's job by itself, as
// when a user types its name, and the records after it are typed once it has ended. The stop
// comes from outside (SIGTSTP) or from Ctrl+Z typed at the prompt.
struct StopCase {
  const char* name;
  bool byCtrlZ;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StopTest : public FdptTerminalTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  void stop() {
    if (GetParam().byCtrlZ)
      session.sendKeys("C-z");
    else
      ASSERT_EQ(::kill(session.pid(), SIGTSTP), 0);
  }
};

TEST_P(StopTest, ForegroundRedrawsAndTheRunGoesOn) {
  constexpr std::size_t stoppedAt = 8;
  std::vector<std::string> answers = atAnswers();
  answers[stoppedAt] = "AB";
  const std::string transcript = streamTranscript({}, answers);
  startJob();
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, stoppedAt));
  ASSERT_TRUE(waitForScreen(atPrompt(transcript, stoppedAt), "the pause"));
  session.sendText("A");
  const ExpectedScreen halfTyped = atPrompt(transcript, stoppedAt, "A");
  ASSERT_TRUE(waitForScreen(halfTyped, "before the stop"));

  // A second stop gives the terminal back as the first did: the stop is caught again each time.
  for (const std::string round : {"first", "second"}) {
    stop();
    ASSERT_TRUE(waitUntil([&] { return session.shows("Stopped"); })) << round << describe(session.capture());
    EXPECT_EQ(session.display("#{cursor_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"),
              "1 1 0 24")
        << round;
    // While stopped, the terminal's modes are the shell's own.
    session.sendText(session.recordModes("stopped-" + round));
    session.sendKeys("Enter");
    ASSERT_TRUE(waitUntil([&] { return !session.modes("stopped-" + round).empty(); })) << round;
    EXPECT_EQ(session.modes("stopped-" + round), session.modes("before")) << round;

    session.sendKeys("f g Enter");
    ASSERT_TRUE(waitForScreen(halfTyped, "after fg, " + round));
    EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"), "0 0 23")
        << round;
  }
  session.sendText("B");
  session.sendKeys("Enter");
  ASSERT_TRUE(answerPrompts(transcript, answers, stoppedAt + 1, answers.size()));
  ASSERT_TRUE(showsTheShellAfter(screenAfter(transcript)));
  session.sendText(recordsAfter());  // $? is the status of the job fg waited for
  session.sendKeys("Enter");
  expectStatusAndModes("0");
}

INSTANTIATE_TEST_SUITE_P(Stops, StopTest,
                         ::testing::Values(StopCase{"KillTstp", false}, StopCase{"CtrlZ", true}),
                         caseName<StopCase>);

// Where no stop can happen (the program's group is orphaned: a plain shell as the session's
// command, as with `tmux new-session fdpt` or `ssh -t host fdpt`), the run takes the terminal
// back at once and draws the screen again: the keys typed next are read as before.
class OrphanedStopTest : public StopTest {};

TEST_P(OrphanedStopTest, TakesTheTerminalBackAndTheRunGoesOn) {
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  startPlain(80, 25, {});
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, 1));
  session.sendText("0");
  const ExpectedScreen halfTyped = atPrompt(transcript, 1, "0");
  ASSERT_TRUE(waitForScreen(halfTyped, "before the stop"));
  stop();
  ASSERT_TRUE(waitForScreen(halfTyped, "after the stop that did not happen"));
  EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"), "0 0 23");
  session.sendKeys("Enter");  // a carriage return, which the terminal's own modes would change
  ASSERT_TRUE(answerPrompts(transcript, answers, 2, answers.size()));
  expectEnded("0", screenAfter(transcript));
}

INSTANTIATE_TEST_SUITE_P(Stops, OrphanedStopTest,
                         ::testing::Values(StopCase{"KillTstp", false}, StopCase{"CtrlZ", true}),
                         caseName<StopCase>);

// Started in the background, the run stops before it writes anything, as a full-screen program
// does (SIGTTOU): the shell keeps its terminal as it was. Once brought to the foreground the
// dialogue starts as usual.
TEST_F(FdptTerminalTest, BackgroundStartStopsUntilBroughtToTheForeground) {
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  startJob(" &");
  ASSERT_TRUE(jobIs("Stopped")) << describe(session.capture());
  EXPECT_FALSE(session.shows("IF YOU WANT HARDCOPY")) << describe(session.capture());
  EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"), "1 0 24");

  session.sendKeys("f g Enter");
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, answers.size()));
  ASSERT_TRUE(showsTheShellAfter(screenAfter(transcript)));
  session.sendText(recordsAfter());
  session.sendKeys("Enter");
  expectStatusAndModes("0");
}

// Killed while it waits in the background, the run ends without having touched the terminal.
TEST_F(FdptTerminalTest, BackgroundRunKilledLeavesTheTerminalAlone) {
  startJob(" &");
  ASSERT_TRUE(jobIs("Stopped")) << describe(session.capture());
  const pid_t program = session.pid();
  ASSERT_NE(program, 0);
  session.sendText("kill %1");
  session.sendKeys("Enter");
  // The process itself is the witness: the shell's own report of the job may come late (a
  // loaded machine has left it saying Stopped with the process already dead and unreaped).
  ASSERT_TRUE(waitUntil([&] { return test::hasEnded(program); }, 60s)) << describe(session.capture());
  session.sendText(session.recordModes("after"));
  session.sendKeys("Enter");
  ASSERT_TRUE(waitUntil([&] { return !session.modes("after").empty(); }));
  EXPECT_EQ(session.modes("before"), session.modes("after"));
  EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"), "1 0 24");
  EXPECT_FALSE(session.shows("IF YOU WANT HARDCOPY")) << describe(session.capture());
}

// Stopped at a prompt and sent on in the background with bg: the run does not draw over the
// shell but stops again until fg, which draws the screen again from the model.
TEST_F(FdptTerminalTest, StoppedAndSentToTheBackgroundStaysOffTheTerminal) {
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  startJob();
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, 1));
  session.sendText("0");
  const ExpectedScreen halfTyped = atPrompt(transcript, 1, "0");
  ASSERT_TRUE(waitForScreen(halfTyped, "before the stop"));
  ASSERT_EQ(::kill(session.pid(), SIGTSTP), 0);
  ASSERT_TRUE(waitUntil([&] { return session.shows("Stopped"); })) << describe(session.capture());

  session.sendKeys("b g Enter");
  ASSERT_TRUE(waitUntil([&] { return session.shows("$ bg"); }));
  ASSERT_TRUE(jobIs("Stopped")) << describe(session.capture());
  EXPECT_TRUE(session.shows("$ bg")) << "the screen was drawn over\n" << describe(session.capture());
  EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"), "1 0 24");

  session.sendKeys("f g Enter");
  ASSERT_TRUE(waitForScreen(halfTyped, "after fg"));
  session.sendKeys("Enter");
  ASSERT_TRUE(answerPrompts(transcript, answers, 2, answers.size()));
  ASSERT_TRUE(showsTheShellAfter(screenAfter(transcript)));
  session.sendText(recordsAfter());
  session.sendKeys("Enter");
  expectStatusAndModes("0");
}

// Sent a signal whose default ends the process, at a prompt with a half-typed answer: the
// process dies of the signal at once, and leaves the terminal as it found it below the run's
// text.
struct EndSignalCase {
  const char* name;
  int signal;
};

void PrintTo(const EndSignalCase& c, std::ostream* out) { *out << c.name; }

class EndSignalTest : public FdptTerminalTest, public ::testing::WithParamInterface<EndSignalCase> {};

TEST_P(EndSignalTest, DiesOfTheSignalAndGivesTheTerminalBack) {
  const int signal = GetParam().signal;
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  startPlain(80, 25, {});
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, 1));
  ASSERT_TRUE(waitForScreen(atPrompt(transcript, 1), "the drive question"));
  session.sendText("1");
  const ExpectedScreen halfTyped = atPrompt(transcript, 1, "1");
  ASSERT_TRUE(waitForScreen(halfTyped, "before the signal"));
  ASSERT_EQ(::kill(session.pid(), signal), 0);
  // The shell reports the signal on the row below the run's text; its prompt follows.
  expectEnded(std::to_string(128 + signal), halfTyped, {::strsignal(signal)});
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest,
                         ::testing::Values(EndSignalCase{"Hup", SIGHUP}, EndSignalCase{"Term", SIGTERM},
                                           EndSignalCase{"Quit", SIGQUIT}, EndSignalCase{"Usr1", SIGUSR1},
                                           EndSignalCase{"Usr2", SIGUSR2}, EndSignalCase{"Alrm", SIGALRM},
                                           EndSignalCase{"Vtalrm", SIGVTALRM}, EndSignalCase{"Prof", SIGPROF},
                                           EndSignalCase{"Xcpu", SIGXCPU}, EndSignalCase{"Xfsz", SIGXFSZ},
                                           EndSignalCase{"Io", SIGIO}, EndSignalCase{"Pwr", SIGPWR},
                                           EndSignalCase{"Stkflt", SIGSTKFLT}, EndSignalCase{"Abrt", SIGABRT},
                                           EndSignalCase{"Segv", SIGSEGV}, EndSignalCase{"Bus", SIGBUS},
                                           EndSignalCase{"Fpe", SIGFPE}, EndSignalCase{"Ill", SIGILL},
                                           EndSignalCase{"Trap", SIGTRAP}, EndSignalCase{"Sys", SIGSYS},
                                           EndSignalCase{"RealTimeFirst", SIGRTMIN},
                                           EndSignalCase{"RealTimeLast", SIGRTMAX}),
                         caseName<EndSignalCase>);

// Ctrl+C typed, or SIGINT sent, at a prompt: "*Break*" on the next row and a normal exit. The
// stream shows the same when its input ends at that prompt. Once at the drive question near the
// top, once at a pause on row 24, where the break scrolls the text.
struct BreakCase {
  const char* name;
  bool bySignal;
  std::size_t prompt;
  int promptRow;
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class BreakTest : public FdptTerminalTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakTest, BreakOnTheNextRowAndStatusZero) {
  const BreakCase& c = GetParam();
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  const std::vector<std::string> answered(answers.begin(), answers.begin() + static_cast<long>(c.prompt));
  const std::string broken = streamTranscript({}, answered);
  ASSERT_NE(broken.find("? \n*Break*\n"), std::string::npos) << broken;
  startPlain(80, 25, {});
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, c.prompt));
  ASSERT_EQ(atPrompt(transcript, c.prompt).cursor.row, c.promptRow);
  ASSERT_TRUE(waitForScreen(atPrompt(transcript, c.prompt), "the prompt"));
  if (c.bySignal)
    ASSERT_EQ(::kill(session.pid(), SIGINT), 0);
  else
    session.sendKeys("C-c");
  expectEnded("0", screenAfter(broken));
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakTest,
                         ::testing::Values(BreakCase{"CtrlCAtTheDriveQuestion", false, 1, 3},
                                           BreakCase{"KillIntAtTheDriveQuestion", true, 1, 3},
                                           BreakCase{"CtrlCAtAPauseOnRow24", false, 10, 24},
                                           BreakCase{"KillIntAtAPauseOnRow24", true, 10, 24}),
                         caseName<BreakCase>);

// Ctrl+C typed behind a paste: it is the break key at once, ahead of the pasted characters
// still to be read and of the refusal tones of those a full line turns away (each plays two
// tones of a clock tick; 200 of them would take 22 seconds). Once sent at the heels of the
// paste, once while the refusals sound.
struct PasteCase {
  const char* name;
  bool waitForAFullLine;
};

void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }

class PasteBreakTest : public FdptTerminalTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(PasteBreakTest, CtrlCEndsTheRunAtOnce) {
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  startPlain(80, 25, {});
  const ExpectedScreen question = atPrompt(transcript, 0);
  ASSERT_TRUE(waitForScreen(question, "the first question"));
  session.sendText(std::string(455, 'X'));
  // The prompt's 25 columns and 255 characters end on row 5, column 40.
  if (GetParam().waitForAFullLine) {
    ASSERT_TRUE(waitUntil([&] { return session.capture()[4] == std::string(25 + 255 - 3 * 80, 'X'); }))
        << describe(session.capture());
  }
  session.sendKeys("C-c");
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitUntil([&] { return session.shows("*Break*"); })) << describe(session.capture());
  // Ahead of the refusals: well inside the 22 seconds they would take, however loaded the
  // machine is.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 10s);
  expectStatusAndModes("0");
}

INSTANTIATE_TEST_SUITE_P(Pastes, PasteBreakTest,
                         ::testing::Values(PasteCase{"BehindThePaste", false},
                                           PasteCase{"DuringTheRefusals", true}),
                         caseName<PasteCase>);

// Made smaller than the run's screen at a prompt with a half-typed answer, the terminal shows
// only the size it needs; what is typed meanwhile goes into the line, and once the terminal is
// large enough again the whole screen is drawn from the model and the run goes on.
struct ShrinkCase {
  const char* name;
  int columns;  // the terminal's width at start
  std::vector<std::string> arguments;
  std::vector<std::string> streamArguments;  // the same line width in a stream
  int smallColumns;
  int smallRows;
  std::vector<std::string> notice;
};

void PrintTo(const ShrinkCase& c, std::ostream* out) { *out << c.name; }

class ShrinkTest : public FdptTerminalTest, public ::testing::WithParamInterface<ShrinkCase> {};

TEST_P(ShrinkTest, ShowsTheSizeNeededAndRedrawsWhenLargeEnough) {
  const ShrinkCase& c = GetParam();
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript(c.streamArguments, answers);
  startAtShell(c.columns, 25, c.arguments);
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, 1));
  ASSERT_TRUE(waitForScreen(atPrompt(transcript, 1), "before the shrink"));

  session.resize(c.smallColumns, c.smallRows);
  std::vector<std::string> notice = c.notice;
  notice.resize(static_cast<std::size_t>(c.smallRows));
  ASSERT_TRUE(waitUntil([&] { return session.capture() == notice && !session.cursor().visible; }))
      << "the small terminal shows\n"
      << describe(session.capture());
  session.sendText("0");  // typed into the line, not shown

  session.resize(c.columns, 25);
  ASSERT_TRUE(waitForScreen(atPrompt(transcript, 1, "0"), "back at the first size"));
  session.sendKeys("Enter");
  ASSERT_TRUE(answerPrompts(transcript, answers, 2, answers.size()));
  expectEnded("0", screenAfter(transcript));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShrinkTest,
    ::testing::Values(
        ShrinkCase{"OneRowShort", 80, {}, {}, 80, 24, {"Terminal too small: need 80x25, have 80x24"}},
        ShrinkCase{"OneColumnShort", 80, {}, {}, 79, 30, {"Terminal too small: need 80x25, have 79x30"}},
        ShrinkCase{"Small", 80, {}, {}, 30, 10, {"need 80x25, have 30x10"}},
        ShrinkCase{"Tiny", 80, {}, {}, 10, 3, {"need 80x25", "have 10x3"}},
        ShrinkCase{"FortyColumnRun", 50, {}, {"--width", "40"}, 39, 25, {"need 40x25, have 39x25"}}),
    caseName<ShrinkCase>);

// The run ends while the terminal is too small and shows only the notice: the notice goes.
// A break leaves the last rows of its text, *Break* among them, cut at the terminal's width,
// the shell's prompt below; a signal's end leaves the terminal cleared for the shell.
struct EndWhileSmallCase {
  const char* name;
  int signal;  // 0: Ctrl+C typed
};

void PrintTo(const EndWhileSmallCase& c, std::ostream* out) { *out << c.name; }

class EndWhileSmallTest : public FdptTerminalTest, public ::testing::WithParamInterface<EndWhileSmallCase> {};

TEST_P(EndWhileSmallTest, NoStaleNoticeAboveTheShell) {
  const EndWhileSmallCase& c = GetParam();
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  startPlain(80, 25, {});
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, 1));
  ASSERT_TRUE(waitForScreen(atPrompt(transcript, 1), "the drive question"));
  constexpr int columns = 30, rows = 4;
  session.resize(columns, rows);
  ASSERT_TRUE(waitUntil([&] { return session.rowIs(1, "need 80x25, have 30x4"); }))
      << describe(session.capture());
  if (c.signal == 0) {
    session.sendKeys("C-c");
    // The last three rows of the broken run's text, each cut at 30 columns; the shell below.
    ExpectedScreen last{{"IS THIS AN IBM AT (Y/N)? Y", "DRIVE 0 OR 1?", "*Break*"}, {4, 1, true}};
    last.rows.resize(rows);
    expectEnded("0", last);
  } else {
    ASSERT_EQ(::kill(session.pid(), c.signal), 0);
    ExpectedScreen cleared{{}, {1, 1, true}};
    cleared.rows.resize(rows);
    expectEnded(std::to_string(128 + c.signal), cleared, {::strsignal(c.signal)});
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, EndWhileSmallTest,
                         ::testing::Values(EndWhileSmallCase{"CtrlC", 0}, EndWhileSmallCase{"Term", SIGTERM}),
                         caseName<EndWhileSmallCase>);

// Typed characters reach the line as their code page 437 codes and are shown as glyphs; one the
// code page lacks, keys without a meaning and escape sequences are refused and show nothing;
// control characters that a terminal in its usual modes would act on (stop, quit, end
// of file, literal next, discard) are characters too. None of it disturbs the terminal, and the
// run goes on. (Ctrl+Z suspends: see StopTest.)
TEST_F(FdptTerminalTest, TypedGlyphsAndControlKeysAreShownAsTheScreenShowsThem) {
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  startAtShell(80, 25, {});
  const ExpectedScreen question = atPrompt(transcript, 0);
  ASSERT_TRUE(waitForScreen(question, "the first question"));

  session.sendText("éü€░");
  // C-g is the bell: it goes into the line, sounds and moves nothing. C-b, C-j, Up, Home, F1,
  // PgUp and Alt+A are refused; C-\ is Right, which at the end of the line does nothing.
  for (const char* key : {"C-a", "C-g", "C-b", "C-j", "C-d", "Up", "C-q", "C-s", "Home", "F1", "C-v", "PPage",
                          "M-a", "C-o", "C-t", "C-\\"})
    session.sendKeys(shellQuoted(key));
  session.sendText("Z");
  const std::string shown = "éü░☺♦◄‼▬☼¶Z";
  const ExpectedScreen typed = atPrompt(transcript, 0, shown);
  // Each refusal sounds two tones of a clock tick, one after the other.
  ASSERT_TRUE(waitForScreen(typed, "after the typed keys", 60s));
  EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_lower}"), "0 23");

  session.sendKeys("Escape");
  ASSERT_TRUE(waitForScreen(question, "after Esc erased the line"));
  ASSERT_TRUE(answerPrompts(transcript, answers, 0, answers.size()));
  expectEnded("0", screenAfter(transcript));
}

// Keys typed before the program takes the terminal, while the line discipline still has its
// cooked modes: the shell holds the program back until the terminal has them all. They answer
// as the same keys typed at the prompts do, and their echo leaves nothing on the screen.
TEST_F(FdptTerminalTest, KeysTypedBeforeTheStartAnswerAsAtThePrompts) {
  const std::vector<std::string> answers = atAnswers();
  const std::string transcript = streamTranscript({}, answers);
  const std::string go = session.statePath("go");
  session.start(80, 25,
                "while [ ! -e " + shellQuoted(go) + " ]; do sleep 0.05; done; " + programLine({}) + "; " +
                    recordsAfter() + "; " + interactiveShell());
  session.sendKeys("Y Enter 0 Enter 2 Enter");
  const int terminal = ::open(session.display("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(terminal, 0);
  // In cooked modes the three lines count once all are in: six bytes.
  const bool typedAhead = waitUntil([&] {
    int queued = 0;
    return ::ioctl(terminal, FIONREAD, &queued) == 0 && queued == 6;
  });
  ::close(terminal);
  ASSERT_TRUE(typedAhead) << describe(session.capture());
  std::ofstream(go).put('\n');
  ASSERT_TRUE(answerPrompts(transcript, answers, 3, answers.size()));
  expectEnded("0", screenAfter(transcript));
}

}  // namespace
}  // namespace fdpt

namespace fdpt {
namespace {

// --stream in a terminal that echoes what is typed: each answer shows once, by the terminal's
// echo, so the terminal shows the pipe's transcript at every prompt and at the end. Also when
// the run ends at a prompt after an answer, by the break key or by the end of the input: the
// terminal echoes no line end then, so "*Break*" must still stand on a row of its own.
struct EchoedStreamCase {
  const char* name;
  std::size_t answered;  // of the XT run's answers; all of them end the run by themselves
  const char* end;       // at the next prompt: "C-d" typed, "INT" sent, or nothing
};

void PrintTo(const EchoedStreamCase& c, std::ostream* out) { *out << c.name; }

class EchoedStreamTest : public FdptTerminalTest, public ::testing::WithParamInterface<EchoedStreamCase> {};

TEST_P(EchoedStreamTest, ShowsThePipesTranscript) {
  const EchoedStreamCase& c = GetParam();
  const std::vector<std::string> arguments{"--machine", "xt", "--stream"};
  const std::vector<std::string> answers{"N", "", "", "", "", ""};
  ASSERT_LE(c.answered, answers.size());
  std::string input;
  for (std::size_t answer = 0; answer < c.answered; ++answer) input += answers[answer] + "\n";
  const std::string transcript = test::runProgram(FDPT_BINARY, arguments, input).out;
  const std::vector<std::size_t> ends = promptEnds(transcript);
  ASSERT_EQ(ends.size(), c.answered == answers.size() ? c.answered : c.answered + 1) << transcript;
  constexpr int rows = 60;
  // "BEFORE", then the transcript's lines up to `end`, the cursor after the last.
  const auto screenUpTo = [&](std::size_t end) {
    ExpectedScreen screen{{"BEFORE"}, {}};
    const std::string text = transcript.substr(0, end);
    std::size_t start = 0;
    for (std::size_t lineEnd; (lineEnd = text.find('\n', start)) != std::string::npos; start = lineEnd + 1)
      screen.rows.push_back(withoutTrailingBlanks(text.substr(start, lineEnd - start)));
    const std::string last = text.substr(start);
    screen.rows.push_back(withoutTrailingBlanks(last));
    screen.cursor = {static_cast<int>(screen.rows.size()), static_cast<int>(glyphCount(last)) + 1, true};
    screen.rows.resize(rows);
    return screen;
  };
  startPlain(80, rows, arguments);
  for (std::size_t prompt = 0; prompt < c.answered; ++prompt) {
    ASSERT_TRUE(waitForScreen(screenUpTo(ends[prompt]), "prompt " + std::to_string(prompt + 1)));
    if (!answers[prompt].empty()) session.sendText(answers[prompt]);
    session.sendKeys("Enter");
  }
  if (c.answered < answers.size()) {
    ASSERT_TRUE(waitForScreen(screenUpTo(ends[c.answered]), "the last prompt"));
    if (std::string(c.end) == "INT")
      ASSERT_EQ(::kill(session.pid(), SIGINT), 0);
    else
      session.sendKeys(c.end);
  }
  ExpectedScreen end = screenUpTo(transcript.size());
  end.rows.resize(rows);
  expectEnded("0", end);
}

INSTANTIATE_TEST_SUITE_P(Ends, EchoedStreamTest,
                         ::testing::Values(EchoedStreamCase{"EveryAnswerTyped", 6, ""},
                                           EchoedStreamCase{"BreakAtAPauseAfterAnAnswer", 2, "INT"},
                                           EchoedStreamCase{"InputEndedAtAPauseAfterAnAnswer", 2, "C-d"},
                                           EchoedStreamCase{"InputEndedAtTheFirstQuestion", 0, "C-d"}),
                         caseName<EchoedStreamCase>);

// The listing in a terminal is the text a pipe gets, written where the shell's cursor stood:
// no screen of its own, no question, nothing read, the terminal's modes untouched.
TEST_F(FdptTerminalTest, ListingInATerminalIsThePipesText) {
  const std::string piped = test::runProgram(FDPT_BINARY, {"--list", "--machine", "xt"}, "").out;
  ASSERT_FALSE(piped.empty());
  startPlain(80, 40, {"--list", "--machine", "xt"});
  ExpectedScreen screen{{"BEFORE"}, {}};
  for (const std::string& line : test::linesOf(piped)) screen.rows.push_back(withoutTrailingBlanks(line));
  screen.cursor = {static_cast<int>(screen.rows.size()) + 1, 1, true};
  screen.rows.resize(40);
  expectEnded("0", screen);
}

}  // namespace
}  // namespace fdpt
