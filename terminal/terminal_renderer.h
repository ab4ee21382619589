#pragma once
// Draws the console's Screen on a full-screen, xterm-compatible terminal. The run owns the
// terminal's top-left 25 rows and lineWidth columns; row 25 is never written, and only rows 1
// to 24 scroll. Output is held until a key wait or a tone; a failed write throws OutputClosed
// (EPIPE) or OutputFailed (terminal/output_buffer.h), after which nothing more is written.
//
// The whole screen is drawn again from the model whenever the terminal may have lost it: after
// a stop, a resize, or a wait for the foreground (nothing is written while another job holds
// the terminal). While the terminal is smaller than the screen it shows only a notice of the
// size needed; the model goes on as before, and is drawn whole once the terminal is large
// enough again.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/screen.h"
#include "terminal/held_terminal.h"
#include "terminal/output_buffer.h"
#include "terminal/terminal_keyboard.h"
#include "terminal/terminal_size.h"

namespace fdpt {

class TerminalRenderer final : public ScreenListener {
 public:
  // Draws the model at once. A tone waits on `keyboard`, so that a break typed meanwhile acts.
  TerminalRenderer(Screen& screen, HeldTerminal& terminal, TerminalKeyboard& keyboard);
  // A last flush (its failure is dropped), and the cursor left below the run's text.
  ~TerminalRenderer() override;
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  // Sends what is held, drawing the whole screen first if a redraw is pending.
  void flush();

  void cellWritten(int row, int column, std::uint8_t code) override;
  void textScrolled() override;
  void screenCleared() override;
  void cursorShapeChanged(const CursorShape& shape) override;
  void videoModeSet(int mode, int lineWidth) override;
  void tonePlayed(const Tone& tone) override;
  void aboutToWaitForKey() override;

 private:
  using Clock = std::chrono::steady_clock;

  void moveTo(int row, int column);
  void showCursorState(bool force);
  void placeCursor();
  void redraw();
  void showSizeNotice(TerminalSize size);
  void showLastRowsInPlaceOfTheNotice();
  void updateGiveBackRow();

  Screen& screen_;
  HeldTerminal& terminal_;
  TerminalKeyboard& keyboard_;
  OutputBuffer out_;
  // The terminal is too small for the screen: only the size notice is shown.
  bool tooSmall_ = false;
  // Where the terminal's cursor stands, as far as it is known (0: not known).
  int terminalRow_ = 0;
  int terminalColumn_ = 0;
  // The cursor state last sent: visible, and the tall (insert) shape.
  std::optional<bool> shownVisible_;
  std::optional<bool> shownTall_;
  Clock::time_point toneEnds_{};
};

}  // namespace fdpt
