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
  // Throws std::system_error when inputFd is no terminal.
  HeldTerminal(int inputFd, int outputFd);
  ~HeldTerminal();
  HeldTerminal(const HeldTerminal&) = delete;
  HeldTerminal& operator=(const HeldTerminal&) = delete;

  int inputFd() const { return handover_.inputFd; }
  int outputFd() const { return handover_.outputFd; }
  // The modes found at start, with the terminal's erase character.
  const termios& found() const { return handover_.found; }
  // What sets the run's settings again, ahead of a redraw.
  std::string_view takeOverSequences() const { return handover_.takeOver; }

 private:
  TerminalHandover handover_;
};

}  // namespace fdpt
