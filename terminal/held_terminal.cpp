#include "terminal/held_terminal.h"

#include <poll.h>

#include <cerrno>
#include <system_error>

namespace fdpt {

namespace {

// Normal attributes, autowrap off (the model alone wraps), rows 1 to 24 as the scroll region,
// cursor hidden.
constexpr std::string_view runSettings = "\x1b[0m\x1b[?7l\x1b[1;24r\x1b[?25l";
// Scroll region reset, autowrap on, the terminal's own cursor style, cursor shown.
constexpr std::string_view terminalDefaults = "\x1b[r\x1b[?7h\x1b[0 q\x1b[?25h";

// How often a run that cannot stop looks again whether it holds the terminal.
constexpr int foregroundPollMilliseconds = 200;

termios rawModes(const termios& found) {
  termios raw = found;
  // ISIG off: Ctrl+C arrives as byte 03, the break key of line entry, and Ctrl+Z as the
  // terminal's suspend character, which the keyboard acts on. IXON off: Ctrl+S and Ctrl+Q are
  // characters too.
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
  waitForForeground();
  takeTerminal(handover_);
}

HeldTerminal::~HeldTerminal() {
  // Held back, no signal can take the terminal again once it is given back, nor find the
  // handlers half restored; those that came meanwhile act when the handlers are the old ones.
  RunSignalsHeldBack heldBack;
  giveBackTerminal(handover_);
  restoreRunSignals();
}

bool HeldTerminal::waitForForeground() {
  if (inForeground(handover_.inputFd)) return false;
  while (!inForeground(handover_.inputFd)) {
    stopProcessGroup(SIGTTOU);
    if (inForeground(handover_.inputFd)) break;
    // No stop happened: look again shortly, or at once when a signal (SIGCONT) comes.
    pollfd wake{signalWakeFd(), POLLIN, 0};
    if (::poll(&wake, 1, foregroundPollMilliseconds) > 0) drainSignalWake();
  }
  redrawPending = 1;
  return true;
}

}  // namespace fdpt
