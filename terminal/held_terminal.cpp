#include "terminal/held_terminal.h"

#include <cerrno>
#include <system_error>

namespace fdpt {

namespace {

// Normal attributes, autowrap off (the model alone wraps), rows 1 to 24 as the scroll region,
// cursor hidden.
constexpr std::string_view runSettings = "\x1b[0m\x1b[?7l\x1b[1;24r\x1b[?25l";
// Scroll region reset, autowrap on, the terminal's own cursor style, cursor shown.
constexpr std::string_view terminalDefaults = "\x1b[r\x1b[?7h\x1b[0 q\x1b[?25h";

termios rawModes(const termios& found) {
  termios raw = found;
  // ISIG off: Ctrl+C arrives as byte 03, the break key of line entry. IXON off: Ctrl+S and
  // Ctrl+Q are characters too.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

HeldTerminal::HeldTerminal(int inputFd, int outputFd) {
  handover_.inputFd = inputFd;
  handover_.outputFd = outputFd;
  if (::tcgetattr(inputFd, &handover_.found) != 0)
    throw std::system_error(errno, std::generic_category(), "reading the terminal's modes");
  handover_.run = rawModes(handover_.found);
  handover_.takeOver = runSettings;
  handover_.giveBack = terminalDefaults;
  // Handlers first: a signal that comes while the terminal is being taken still gives it back.
  installRunSignals(&handover_);
  takeTerminal(handover_);
}

HeldTerminal::~HeldTerminal() {
  giveBackTerminal(handover_);
  restoreRunSignals();
}

}  // namespace fdpt
