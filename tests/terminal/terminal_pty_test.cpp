// The terminal renderer on a pseudo-terminal: the bytes it sends, the modes it sets and gives
// back, and the keys it reads from what is typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/lifecycle.h"
#include "console/line_entry.h"
#include "console/screen.h"
#include "support/scripted_keyboard.h"
#include "terminal/cp437.h"
#include "terminal/output_buffer.h"
#include "terminal/signals.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_size.h"

namespace fdpt {
namespace {

using namespace std::chrono_literals;
using keys::backspace;
using keys::esc;
using keys::left;

class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(slave_, TIOCSWINSZ, &size);
  }
  ~Pty() {
    closeMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int slave() const { return slave_; }

  // All the renderer has sent so far: read until the line stays quiet for a moment.
  std::string output() {
    std::string bytes;
    char chunk[4096];
    pollfd ready{master_, POLLIN, 0};
    while (::poll(&ready, 1, 60) > 0) {
      const ssize_t count = ::read(master_, chunk, sizeof chunk);
      if (count <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // True once `count` typed bytes wait to be read on the terminal's side.
  bool waitUntilReadable(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int waiting = 0;
    while (::ioctl(slave_, FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// What reaches the screen once the sequences are taken out (ESC [ ... final, ESC and one byte).
std::string withoutSequences(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      text += bytes[i];
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) ++i;
    } else {
      ++i;
    }
  }
  return text;
}

class TerminalOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pty_.ok()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_EQ(::tcgetattr(pty_.slave(), &found_), 0);
    takeBreak();
  }

  // Waits for keys, as line entry does, until `count` came or a second passed.
  std::vector<Key> readKeys(TerminalConsole& terminal, std::size_t count) {
    std::vector<Key> keys;
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (terminal.keyboard.keyAvailable())
        keys.push_back(terminal.keyboard.readKey());
      else
        terminal.keyboard.waitForKey();
    }
    return keys;
  }

  Pty pty_;
  termios found_{};
  Console console_;
};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST_F(TerminalOnPty, TakesTheTerminalAndGivesItBackAsFound) {
  {
    TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
    EXPECT_EQ(console_.screen.listener, &terminal.renderer);
    EXPECT_EQ(console_.keyboard, &terminal.keyboard);
    termios run{};
    ASSERT_EQ(::tcgetattr(pty_.slave(), &run), 0);
    EXPECT_EQ(run.c_lflag & (ICANON | ECHO | ISIG), 0u);
    const std::string start = pty_.output();
    EXPECT_NE(start.find("\x1b[?7l"), std::string::npos) << "autowrap stays on";
    EXPECT_NE(start.find("\x1b[1;24r"), std::string::npos) << "no scroll region";
    EXPECT_NE(start.find("\x1b[?25l"), std::string::npos) << "cursor not hidden";
    EXPECT_NE(start.find("\x1b[2J"), std::string::npos) << "screen not cleared";
    putCell(console_.screen, 3, 5, 'X');
    setCursor(console_.screen, 3, 6);
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty_.slave(), &after), 0);
  EXPECT_TRUE(sameModes(found_, after));
  EXPECT_EQ(console_.screen.listener, nullptr);
  EXPECT_EQ(console_.keyboard, nullptr);
  // The last of it: the cell, then the settings undone, and the cursor below the text on row 3.
  const std::string end = pty_.output();
  EXPECT_NE(end.find("X"), std::string::npos);
  EXPECT_TRUE(end.ends_with("\x1b[r\x1b[?7h\x1b[0 q\x1b[?25h\x1b[4;1H")) << end;
}

TEST_F(TerminalOnPty, EveryCellCodeArrivesAsItsGlyph) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  pty_.output();
  std::string glyphs;
  for (int code = 0; code < 256; ++code) {
    putCell(console_.screen, 1 + code / 64, 1 + code % 64, static_cast<std::uint8_t>(code));
    glyphs += glyphUtf8(static_cast<std::uint8_t>(code));
  }
  terminal.renderer.flush();
  const std::string text = withoutSequences(pty_.output());
  EXPECT_EQ(text, glyphs);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte " << int{byte} << " at " << i;
  }
}

TEST_F(TerminalOnPty, ScrollsRows1To24ByAnIndexOnRow24) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  pty_.output();
  scrollText(console_.screen);
  terminal.renderer.flush();
  EXPECT_NE(pty_.output().find("\x1b[24;1H\x1b"
                               "D"),
            std::string::npos);
}

TEST_F(TerminalOnPty, CursorShapesAndVisibility) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  pty_.output();
  struct Case {
    int first, last;
    bool visible;
    std::string sent;
  };
  const Case cases[] = {
      {6, 7, true, "\x1b[3 q\x1b[?25h"},    // normal: underline
      {4, 7, true, "\x1b[1 q"},             // insert: block, already visible
      {4, 7, false, "\x1b[?25l"},           // hidden
      {11, 12, true, "\x1b[3 q\x1b[?25h"},  // the monochrome normal cursor
      {4, 12, true, "\x1b[1 q"},            // and its insert cursor
  };
  for (const Case& c : cases) {
    setCursorShape(console_.screen, c.first, c.last, c.visible);
    terminal.renderer.aboutToWaitForKey();
    EXPECT_NE(pty_.output().find(c.sent), std::string::npos) << c.first << "-" << c.last;
  }
}

TEST_F(TerminalOnPty, ATonesWaitsForThePreviousOneOnly) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  pty_.output();
  const auto start = std::chrono::steady_clock::now();
  playTone(console_.screen, 1000, 1);
  playTone(console_.screen, 500, 1);  // waits for the first tick-long tone
  EXPECT_GE(std::chrono::steady_clock::now() - start, 54ms);
  playTone(console_.screen, 800, 100);  // waits one tick more, not for its own 5.5 s
  // Short of the 5.5 seconds the wait would take, with room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  terminal.renderer.flush();
  const std::string sent = pty_.output();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 3);
}

TEST_F(TerminalOnPty, TypedBytesBecomeKeys) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  pty_.type("AB\x1b[D\x7f");  // the pty's erase character is DEL
  EXPECT_EQ(readKeys(terminal, 4),
            (std::vector<Key>{keys::character('A'), keys::character('B'), left, backspace}));
  // The suspend character of a terminal that is no controlling terminal: no job to stop.
  pty_.type("\x1a");
  EXPECT_EQ(readKeys(terminal, 1), (std::vector<Key>{keys::ctrl('Z')}));
}

// Keys typed before the run takes the terminal went through the line discipline under the
// modes found then: they read as the keys typed, and what is typed afterwards is read raw.
TEST_F(TerminalOnPty, KeysTypedAheadAreTheKeysTyped) {
  using keys::character;
  using keys::ctrlJ;
  using keys::enter;
  struct Case {
    const char* name;
    tcflag_t iflag;  // of the input modes that change CR and LF
    bool canonical;
    std::string typed;
    std::size_t queued;  // bytes the line discipline keeps of it
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"cooked: Enter became LF",
       ICRNL,
       true,
       "Y\r0\r2\r",
       6,
       {character('Y'), enter, character('0'), enter, character('2'), enter}},
      {"nothing changed", 0, false, "\r\n", 2, {enter, ctrlJ}},
      {"CR and LF swapped", ICRNL | INLCR, false, "\r\n", 2, {enter, ctrlJ}},
      {"CR dropped", ICRNL | IGNCR, false, "\r\n", 1, {ctrlJ}},
      {"LF became CR, as CR is", INLCR, false, "\r\n", 2, {enter, enter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    termios modes = found_;
    modes.c_iflag = (modes.c_iflag & ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR)) | c.iflag;
    if (!c.canonical) modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    ASSERT_EQ(::tcsetattr(pty_.slave(), TCSANOW, &modes), 0);
    pty_.type(c.typed);
    ASSERT_TRUE(pty_.waitUntilReadable(c.queued));
    {
      TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
      EXPECT_EQ(readKeys(terminal, c.keys.size()), c.keys);
      pty_.type("\n\r");
      EXPECT_EQ(readKeys(terminal, 2), (std::vector<Key>{ctrlJ, enter}));
    }
    pty_.output();
  }
}

// A continue sets the run's modes again (the handler of SIGCONT, raised here). What was typed
// while the terminal had other modes, as a stop leaves it, reads as the keys typed; what was
// typed under the run's own modes stays as it is, however many continues come.
TEST_F(TerminalOnPty, KeysTypedBeforeAContinueAreTheKeysTyped) {
  using keys::character;
  using keys::ctrlJ;
  using keys::enter;
  struct Case {
    const char* name;
    bool givenBack;  // the modes found at start set meanwhile, as a stop leaves them
    std::string typed;
    std::size_t queued;
    int continues;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"typed while given back", true, "Y\r", 2, 1, {character('Y'), enter}},
      {"two continues before the read", true, "\r", 1, 2, {enter}},
      {"typed under the run's modes", false, "\n\r", 2, 1, {ctrlJ, enter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
    if (c.givenBack) {
      ASSERT_EQ(::tcsetattr(pty_.slave(), TCSANOW, &found_), 0);
    }
    pty_.type(c.typed);
    ASSERT_TRUE(pty_.waitUntilReadable(c.queued));
    for (int i = 0; i < c.continues; ++i) ::raise(SIGCONT);
    EXPECT_EQ(readKeys(terminal, c.keys.size()), c.keys);
    pty_.type("\n\r");
    EXPECT_EQ(readKeys(terminal, 2), (std::vector<Key>{ctrlJ, enter}));
  }
  pty_.output();
}

// Ctrl+C typed behind a paste that overflows the line: the break comes before any of the paste
// is typed, and no refusal sounds.
TEST_F(TerminalOnPty, CtrlCBehindTypeAheadBreaksAtOnce) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  const std::string paste = std::string(300, 'X') + "\x03";
  pty_.type(paste);
  ASSERT_TRUE(pty_.waitUntilReadable(paste.size()));
  EXPECT_THROW(readLine(console_), ProgramEnded);
  EXPECT_EQ(rowText(console_.screen, 1), "");
  EXPECT_EQ(rowText(console_.screen, 2), "*Break*");
  EXPECT_TRUE(console_.screen.tones.empty());
}

// Ctrl+C typed while a tone waits for the one before it to end: the wait ends at once and the
// tone does not start.
TEST_F(TerminalOnPty, CtrlCTypedDuringAToneEndsItsWait) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  playTone(console_.screen, 800, 100);  // 5.5 seconds
  std::thread typist([&] {
    std::this_thread::sleep_for(50ms);
    pty_.type("\x03");
  });
  const auto start = std::chrono::steady_clock::now();
  playTone(console_.screen, 500, 1);
  typist.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(breakPending());
  takeBreak();
  terminal.renderer.flush();
  const std::string sent = pty_.output();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\a'), 1);
}

TEST_F(TerminalOnPty, LoneEscIsTheEscKeyAfterAShortWait) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  pty_.type("\x1b");
  EXPECT_EQ(readKeys(terminal, 1), (std::vector<Key>{esc}));
  pty_.type("[D");  // a new start: text, not Left
  EXPECT_EQ(readKeys(terminal, 2), (std::vector<Key>{keys::character('['), keys::character('D')}));
}

TEST_F(TerminalOnPty, TheBreakSignalEndsAKeyWait) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  std::thread breaker([] {
    std::this_thread::sleep_for(50ms);
    ::kill(::getpid(), SIGINT);
  });
  const auto start = std::chrono::steady_clock::now();
  while (!breakPending() && std::chrono::steady_clock::now() - start < 30s) terminal.keyboard.waitForKey();
  breaker.join();
  EXPECT_TRUE(breakPending());
  EXPECT_FALSE(terminal.keyboard.keyAvailable());
  takeBreak();
}

TEST_F(TerminalOnPty, HangUpEndsTheInputAndFailsTheOutput) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  pty_.type("Z");
  EXPECT_EQ(readKeys(terminal, 1), (std::vector<Key>{keys::character('Z')}));
  pty_.closeMaster();
  const auto start = std::chrono::steady_clock::now();
  while (!terminal.keyboard.inputEnded() && std::chrono::steady_clock::now() - start < 30s) {
    if (!terminal.keyboard.keyAvailable()) terminal.keyboard.waitForKey();
  }
  EXPECT_TRUE(terminal.keyboard.inputEnded());
  putCell(console_.screen, 1, 1, 'A');
  EXPECT_THROW(terminal.renderer.flush(), OutputFailed);
  terminal.renderer.flush();  // after a failure nothing more is tried
}

TEST_F(TerminalOnPty, ARedrawPendingDrawsTheWholeModel) {
  TerminalConsole terminal(console_, pty_.slave(), pty_.slave());
  putCell(console_.screen, 2, 1, 'H');
  putCell(console_.screen, 2, 2, 'I');
  putCell(console_.screen, 24, 80, '!');
  terminal.renderer.flush();
  pty_.output();
  ::raise(SIGWINCH);
  EXPECT_EQ(redrawPending, 1);
  terminal.renderer.aboutToWaitForKey();
  const std::string sent = pty_.output();
  EXPECT_NE(sent.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[2;1HHI"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[24;1H" + std::string(79, ' ') + "!"), std::string::npos);
  EXPECT_EQ(redrawPending, 0);
}

TEST(TerminalSize, TooSmallIsRefusedWithItsReason) {
  EXPECT_EQ(terminalSizeProblem({25, 40}), std::nullopt);
  EXPECT_EQ(terminalSizeProblem({50, 200}), std::nullopt);
  EXPECT_EQ(terminalSizeProblem({24, 80}),
            "terminal too small: need at least 40 columns and 25 rows, have 80x24");
  EXPECT_EQ(terminalSizeProblem({30, 39}),
            "terminal too small: need at least 40 columns and 25 rows, have 39x30");
  EXPECT_EQ(videoModeForTerminal({25, 80}), 3);
  EXPECT_EQ(videoModeForTerminal({25, 79}), 1);
  EXPECT_EQ(lineWidthOfMode(videoModeForTerminal({25, 79})), 40);
}

// The size needed comes first, and nothing is cut off while a line of the terminal's width
// can hold it.
TEST(TerminalSize, NoticeFitsTheTerminalWithTheSizeNeededFirst) {
  struct Case {
    TerminalSize size;
    int lineWidth;
    std::string notice;
  };
  const Case cases[] = {
      {{24, 80}, 80, "Terminal too small: need 80x25, have 80x24"},
      {{30, 79}, 80, "Terminal too small: need 80x25, have 79x30"},
      {{25, 39}, 40, "need 40x25, have 39x25"},
      {{10, 30}, 80, "need 80x25, have 30x10"},
      {{3, 10}, 80, "need 80x25\nhave 10x3"},
      {{1, 10}, 80, "need 80x25"},
      {{2, 6}, 80, "80x25\nhave 6"},
      {{1, 3}, 80, "80x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sizeNotice(c.size, c.lineWidth), c.notice) << c.size.columns << "x" << c.size.rows;
}

TEST(TerminalSize, IsReadFromTheTerminal) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal";
  const std::optional<TerminalSize> size = terminalSize(pty.slave());
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->rows, 25);
  EXPECT_EQ(size->columns, 80);
  EXPECT_EQ(terminalSize(-1), std::nullopt);
}

}  // namespace
}  // namespace fdpt
