#pragma once
// The terminal a full-screen run holds: its raw modes, the run's settings (normal attributes,
// autowrap off, rows 1 to 24 as the scroll region, cursor hidden) and the run's signals, from
// the constructor to the destructor, which gives all of it back as it was found.
#include <termios.h>

#include <string_view>

#include "terminal/signals.h"

namespace fdpt {

class HeldTerminal {
 public:
  // Throws std::system_error when inputFd is no terminal. A run started in the background
  // first waits for the foreground (waitForForeground).
  HeldTerminal(int inputFd, int outputFd);
  ~HeldTerminal();
  HeldTerminal(const HeldTerminal&) = delete;
  HeldTerminal& operator=(const HeldTerminal&) = delete;

  int inputFd() const { return handover_.inputFd; }
  int outputFd() const { return handover_.outputFd; }
  // The modes found at start, with the terminal's erase and suspend characters.
  const termios& found() const { return handover_.found; }
  // What sets the run's settings again, ahead of a redraw.
  std::string_view takeOverSequences() const { return handover_.takeOver; }
  // The run's modes again, after a stop or the shell may have changed them; what was typed
  // meanwhile is counted for takeTypeAhead (terminal/signals.h).
  void setRunModes() { fdpt::setRunModes(handover_); }

  // Returns once this process group holds the terminal as its foreground, so that nothing is
  // written to a terminal that another job holds. In the background the group stops as the
  // terminal would stop any program that changes it from there (SIGTTOU); where no stop can
  // happen (an orphaned process group, SIGTTOU ignored), it waits. True when it had to, and
  // the screen is then to be drawn again.
  bool waitForForeground();

 private:
  TerminalHandover handover_;
};

}  // namespace fdpt
