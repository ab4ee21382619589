#pragma once
// The full-screen terminal: the screen model drawn on an xterm-compatible terminal, and its
// keyboard. The run owns the terminal's top-left 25 rows and lineWidth columns; row 25 is never
// written, and only rows 1 to 24 scroll.
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "terminal/key_decoder.h"
#include "terminal/signals.h"

namespace fdpt {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

// The size of the terminal on fd; nothing when fd is no terminal or reports no size.
std::optional<TerminalSize> terminalSize(int fd);
// Nothing when the screen fits (25 rows, 40 columns); else the one-line reason.
std::optional<std::string> terminalSizeProblem(TerminalSize size);
// The video mode the run starts from on such a terminal: 80-column colour text (3) when it is
// at least 80 columns wide, else 40-column colour text (1).
int videoModeForTerminal(TerminalSize size);

// Draws the console's Screen and reads its keys. The constructor takes the terminal over (raw
// mode on inputFd, autowrap off, the scroll region of rows 1 to 24, the run's signals),
// installs itself as console.screen.listener and console.keyboard, and draws the model; the
// destructor gives everything back as it was found and leaves the cursor below the run's text.
// Output is held in a buffer until a key wait or a tone; a failed write throws OutputClosed
// (EPIPE) or OutputFailed (terminal/output_writer.h), after which nothing more is written.
// Throws std::system_error when inputFd is no terminal.
class TerminalRenderer final : public ScreenListener, public Keyboard {
 public:
  TerminalRenderer(Console& console, int inputFd, int outputFd);
  ~TerminalRenderer() override;
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  // Sends what is buffered, drawing the whole screen first if a redraw is pending.
  void flush();

  // ScreenListener
  void cellWritten(int row, int column, std::uint8_t code) override;
  void textScrolled() override;
  void screenCleared() override;
  void cursorShapeChanged(const CursorShape& shape) override;
  void videoModeSet(int mode, int lineWidth) override;
  void tonePlayed(const Tone& tone) override;
  void aboutToWaitForKey() override;

  // Keyboard
  bool keyAvailable() override;
  Key readKey() override;
  bool inputEnded() override;
  void waitForKey() override;

 private:
  using Clock = std::chrono::steady_clock;

  void append(std::string_view bytes);
  void moveTo(int row, int column);
  void showCursorState(bool force);
  void placeCursor();
  void redraw();
  void readInput();
  void expireEscape();
  void updateGiveBackRow();

  Console& console_;
  TerminalHandover handover_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  bool inputEnded_ = false;
  Clock::time_point lastByte_{};
  std::string buffer_;
  bool broken_ = false;
  // Where the terminal's cursor stands, as far as it is known (0: not known).
  int terminalRow_ = 0;
  int terminalColumn_ = 0;
  // The cursor state last sent: visible, and the tall (insert) shape.
  std::optional<bool> shownVisible_;
  std::optional<bool> shownTall_;
  Clock::time_point toneEnds_{};
};

}  // namespace fdpt
