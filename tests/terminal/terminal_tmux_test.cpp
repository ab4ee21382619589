// The full-screen terminal in a real terminal: the screen driver runs inside a private tmux
// server, keys go in through send-keys, and what the terminal shows comes back through
// capture-pane and tmux's view of the terminal's modes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/tmux_session.h"
#include "terminal/cp437.h"

namespace {

using fdpt::test::linesOf;
using fdpt::test::readTextFile;
using fdpt::test::waitUntil;

// The screen model as the driver left it at its last key wait.
struct Model {
  std::vector<std::string> rows;  // 25
  int cursorRow = 0;
  int cursorColumn = 0;
  bool cursorVisible = false;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fdpt::test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  }

  // The driver run from a plain shell that has no job control and so never touches the modes:
  // the modes before and after, the exit status, and a line written after the driver.
  void startDriver(const std::string& mode, int columns = 80, int rows = 25) {
    const std::string state = session.stateDir().string();
    session.start(columns, rows,
                  session.recordModes("before") + "; echo BEFORE; " + SCREEN_DRIVER + " " + mode + " " +
                      state + "; " + session.recordExitStatus("exit") + "; " + session.recordModes("after") +
                      "; echo AFTER; exec sleep 600");
  }

  std::optional<Model> model() {
    const std::optional<std::string> text = readTextFile(session.stateDir() / "model");
    if (!text) return std::nullopt;
    std::vector<std::string> lines = linesOf(*text);
    if (lines.size() != 26) return std::nullopt;
    Model result;
    std::istringstream cursor(lines.back());
    std::string word;
    int visible = 0;
    cursor >> word >> result.cursorRow >> result.cursorColumn >> visible;
    result.cursorVisible = visible != 0;
    lines.pop_back();
    result.rows = lines;
    return result;
  }

  // The terminal shows the model's 25 rows at its top left, the rest blank, and its cursor
  // stands where the model's does, visible as the model says.
  bool showsModel() {
    const std::optional<Model> expected = model();
    if (!expected) return false;
    const std::vector<std::string> rows = session.capture();
    if (rows.size() < 25) return false;
    for (std::size_t row = 0; row < rows.size(); ++row)
      if (rows[row] != (row < 25 ? expected->rows[row] : "")) return false;
    return session.cursor() ==
           fdpt::test::PaneCursor{expected->cursorRow, expected->cursorColumn, expected->cursorVisible};
  }

  pid_t driverPid() { return session.pid("pid"); }

  // Waits for the driver's end and checks that the terminal is as it was found: the same
  // modes, the cursor visible, autowrap on, the whole screen as the scroll region; and that
  // the shell's next line comes `shellRow` rows below the run's last text (one more after a
  // normal end, which writes a last line end).
  void expectGivenBack(const std::string& status, const std::string& lastText, int shellRow) {
    ASSERT_TRUE(waitUntil([&] { return session.exitStatus().has_value(); })) << "the driver did not end";
    EXPECT_EQ(session.exitStatus(), status);
    ASSERT_TRUE(waitUntil([&] {
      return readTextFile(session.stateDir() / "after").has_value() && session.findRow("AFTER") > 0;
    }));
    EXPECT_NE(session.modes("before"), "");
    EXPECT_EQ(session.modes("before"), session.modes("after"));
    EXPECT_EQ(session.display("#{cursor_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"),
              "1 1 0 " + std::to_string(std::stoi(session.display("#{pane_height}")) - 1));
    const int last = session.findRow(lastText);
    ASSERT_GT(last, 0) << "the run's text is gone";
    const std::vector<std::string> rows = session.capture();
    for (int row = last + 1; row < last + shellRow; ++row)
      EXPECT_EQ(rows.at(static_cast<std::size_t>(row - 1)), "");
    EXPECT_NE(rows.at(static_cast<std::size_t>(last + shellRow - 1)), "") << "the shell wrote elsewhere";
  }

  fdpt::test::TmuxSession session;
};

std::string glyphs(const std::string& codes) {
  std::string text;
  for (char c : codes) text += fdpt::glyphUtf8(static_cast<std::uint8_t>(c));
  return text;
}

std::string sizeName(const ::testing::TestParamInfo<std::pair<int, int>>& info) {
  return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}
std::string signalName(const ::testing::TestParamInfo<int>& info) {
  return info.param == SIGTERM ? "Term" : "Hup";
}
std::string breakName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "KillInt" : "CtrlC"; }

TEST_F(TerminalTest, TwentyFourRowsWrapAndScrollAndRow25StaysBlank) {
  startDriver("wrap");
  ASSERT_TRUE(waitUntil([&] { return showsModel(); })) << "the terminal does not show the model";
  // 30 lines, the glyph line and a 100-character line scrolled the text: rows 1 to 20 hold
  // lines 11 to 30, the long line wrapped after 80 characters, the prompt is on row 24.
  const std::vector<std::string> rows = session.capture();
  EXPECT_EQ(rows[0], "LINE 11");
  EXPECT_EQ(rows[19], "LINE 30");
  EXPECT_EQ(rows[20], "GLYPHS " + glyphs("\x01\x02\x0b\x0e\x1b\x7f\xb0\xdb\xe1\xff."));
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += static_cast<char>('0' + i % 10);
  EXPECT_EQ(rows[21], eighty);
  EXPECT_EQ(rows[22], "01234567890123456789");
  EXPECT_EQ(rows[23], "P?");
  EXPECT_EQ(rows[24], "");
  // During the run the terminal's autowrap is off and only rows 1 to 24 scroll.
  EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"), "0 0 23");

  session.sendKeys("E N D Enter");
  expectGivenBack("0", "<END>", 2);
}

// A resize is followed by a redraw from the model with the run's modes set again: here the
// terminal is first reset to a blank screen with its default modes.
TEST_F(TerminalTest, ResizeRedrawsFromTheModel) {
  startDriver("wrap");
  ASSERT_TRUE(waitUntil([&] { return showsModel(); }));
  session.tmux("send-keys -R -t run");
  ASSERT_TRUE(waitUntil([&] { return session.rowIs(1, ""); }));
  session.resize(90, 30);
  ASSERT_TRUE(waitUntil([&] { return showsModel(); })) << "no redraw after the resize";
  EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"), "0 0 23");
  session.sendKeys("E N D Enter");
  expectGivenBack("0", "<END>", 2);
}

class TerminalSizeTest : public TerminalTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

// The run uses the top-left 25 rows and 80 or 40 columns of any terminal large enough.
TEST_P(TerminalSizeTest, ShowsTheModelAtTheTopLeft) {
  const auto [columns, rows] = GetParam();
  startDriver("wrap", columns, rows);
  ASSERT_TRUE(waitUntil([&] { return showsModel(); })) << "the terminal does not show the model";
  const int lineWidth = columns >= 80 ? 80 : 40;
  const Model shown = *model();
  EXPECT_EQ(shown.rows[21].size(), static_cast<std::size_t>(lineWidth));  // a wrapped part
  session.sendKeys("E N D Enter");
  expectGivenBack("0", "<END>", 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizeTest,
                         ::testing::Values(std::pair{80, 25}, std::pair{40, 25}, std::pair{100, 30}),
                         sizeName);

class TerminalEndSignalTest : public TerminalTest, public ::testing::WithParamInterface<int> {};

// Killed at a prompt with a half-typed line: the terminal is given back, and the process dies
// of the signal (the shell sees 128 + the signal's number).
TEST_P(TerminalEndSignalTest, GivesTheTerminalBackAndDiesOfTheSignal) {
  const int signal = GetParam();
  startDriver("echo");
  ASSERT_TRUE(waitUntil([&] { return showsModel() && session.findRow("P?") > 0; }));
  session.sendKeys("A B");
  ASSERT_TRUE(waitUntil([&] { return session.findRow("P? AB") > 0 && showsModel(); }));
  ASSERT_EQ(::kill(driverPid(), signal), 0);
  expectGivenBack(std::to_string(128 + signal), "P? AB", 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalEndSignalTest, ::testing::Values(SIGTERM, SIGHUP), signalName);

class TerminalBreakTest : public TerminalTest, public ::testing::WithParamInterface<bool> {};

// Ctrl+C typed (a byte, since the terminal's signals are off) and SIGINT sent from outside both
// break the prompt: "*Break*" on the next row, a normal exit.
TEST_P(TerminalBreakTest, BreakAtThePrompt) {
  const bool bySignal = GetParam();
  startDriver("echo");
  ASSERT_TRUE(waitUntil([&] { return showsModel() && session.findRow("P?") > 0; }));
  const int promptRow = session.findRow("P?");
  if (bySignal)
    ASSERT_EQ(::kill(driverPid(), SIGINT), 0);
  else
    session.sendKeys("C-c");
  expectGivenBack("0", "*Break*", 1);
  EXPECT_EQ(session.findRow("*Break*"), promptRow + 1);
}

INSTANTIATE_TEST_SUITE_P(Break, TerminalBreakTest, ::testing::Bool(), breakName);

// The editing keys as the terminal sends them. Each case is typed at a fresh prompt; a step
// list lets Esc stand alone, since Esc followed at once by a letter is an Alt combination.
struct EditCase {
  std::vector<std::string> steps;  // send-keys arguments; each step is waited for
  std::string answer;
};

TEST_F(TerminalTest, EditingKeysFromRealKeySequences) {
  const EditCase cases[] = {
      {{"A B C BSpace Enter"}, "AB"},
      {{"A B C Left Left X Enter"}, "AXC"},
      {{"A B C Left Left IC X Enter"}, "AXBC"},
      {{"A B C Left Left IC X Right Y Enter"}, "AXBY"},
      {{"A B C Left Left DC Enter"}, "AC"},
      {{"A B C Left Left C-End Enter"}, "A"},
      {{"A B C Left Left End D Enter"}, "ABCD"},
      {{"Q R Home S Enter"}, "QRS"},  // Home is refused and changes nothing
      {{"A B C", "Escape", "X Y Enter"}, "XY"},
  };
  startDriver("echo");
  ASSERT_TRUE(waitUntil([&] { return showsModel() && session.findRow("P?") > 0; }));
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.answer);
    for (std::size_t step = 0; step + 1 < c.steps.size(); ++step) {
      const int before = session.cursorRow();
      session.sendKeys(c.steps[step]);
      // Each step but the last changes the prompt row; Esc leaves it as the bare prompt.
      const bool erases = c.steps[step] == "Escape";
      ASSERT_TRUE(waitUntil([&] {
        const std::string row = session.capture().at(static_cast<std::size_t>(before - 1));
        return erases ? row == "P?" : row != "P?";
      }));
    }
    session.sendKeys(c.steps.back());
    ASSERT_TRUE(waitUntil([&] { return session.findRow("<" + c.answer + ">") > 0 && showsModel(); }));
  }
  session.sendKeys("E N D Enter");
  expectGivenBack("0", "<END>", 2);
}

// Stopped with SIGTSTP at a prompt, the terminal is the shell's again; after fg the run takes
// it back, draws the whole screen from the model and reads keys as before.
TEST_F(TerminalTest, StopAndContinueRedrawsTheScreen) {
  const std::string state = session.stateDir().string();
  session.start(80, 25, "exec env PS1='$ ' HISTFILE= bash --norc --noprofile -i");
  ASSERT_TRUE(waitUntil([&] { return session.findRow("$") > 0; }));
  session.sendText(std::string(SCREEN_DRIVER) + " echo " + state);
  session.sendKeys("Enter");
  ASSERT_TRUE(waitUntil([&] { return showsModel() && session.findRow("P?") > 0; }));
  session.sendKeys("A B");
  ASSERT_TRUE(waitUntil([&] { return session.findRow("P? AB") > 0 && showsModel(); }));

  ASSERT_EQ(::kill(driverPid(), SIGTSTP), 0);
  ASSERT_TRUE(waitUntil([&] { return session.shows("Stopped"); })) << "the driver did not stop";
  EXPECT_EQ(session.display("#{cursor_flag} #{wrap_flag} #{scroll_region_upper} #{scroll_region_lower}"),
            "1 1 0 24");

  session.sendKeys("f g Enter");
  ASSERT_TRUE(waitUntil([&] { return showsModel() && session.findRow("P? AB") > 0; }))
      << "no redraw after fg";
  EXPECT_EQ(session.display("#{wrap_flag} #{scroll_region_lower}"), "0 23");
  session.sendKeys("C Enter");
  ASSERT_TRUE(waitUntil([&] { return session.findRow("<ABC>") > 0 && showsModel(); }));
  session.sendKeys("E N D Enter");
  ASSERT_TRUE(waitUntil(
      [&] { return session.findRow("<END>") > 0 && session.findRow("$") > session.findRow("<END>"); }));
  EXPECT_EQ(session.display("#{cursor_flag} #{wrap_flag} #{scroll_region_lower}"), "1 1 24");
}

class TerminalTooSmallTest : public TerminalTest,
                             public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TerminalTooSmallTest, IsRefusedBeforeAnythingIsDrawn) {
  const auto [columns, rows] = GetParam();
  const std::string state = session.stateDir().string();
  session.start(columns, rows,
                "echo BEFORE; " + std::string(SCREEN_DRIVER) + " echo " + state +
                    " 2>&1; echo EXIT=$?; exec sleep 600");
  ASSERT_TRUE(waitUntil([&] { return session.findRow("EXIT=1") > 0; }));
  const std::vector<std::string> screen = session.capture();
  EXPECT_EQ(screen[0], "BEFORE");
  const std::string reason =
      "screen_driver: terminal too small: need at least 40 columns and 25 rows, have " +
      std::to_string(columns) + "x" + std::to_string(rows);
  // The reason may wrap on a narrow terminal, and the capture drops a row's last blanks: the
  // texts are compared without their blanks.
  const auto withoutBlanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  std::string shown;
  for (std::size_t row = 1; row < screen.size() && screen[row] != "EXIT=1"; ++row) shown += screen[row];
  EXPECT_EQ(withoutBlanks(shown), withoutBlanks(reason));
  EXPECT_FALSE(model().has_value());
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalTooSmallTest, ::testing::Values(std::pair{80, 24}, std::pair{39, 30}),
                         sizeName);

}  // namespace
