#pragma once
// The signals a run takes over. The break signal (SIGINT) only sets breakPending; SIGPIPE is
// ignored so that a closed output shows as a failed write. With a full-screen terminal, every
// signal that ends or stops the process first gives the terminal back as it was found, and the
// terminal is taken again when the process continues.
#include <termios.h>

#include <csignal>
#include <string>

namespace fdpt {

// What the handlers need to give the terminal back and to take it again. It is all prepared
// before the handlers are installed, because a handler may only call write() and tcsetattr().
struct TerminalHandover {
  int inputFd = -1;      // the terminal whose modes the run changes
  int outputFd = -1;     // where the screen's sequences go
  termios found{};       // the modes found at start
  termios run{};         // the modes of the run (raw)
  std::string giveBack;  // sequences that undo the run's terminal settings
  std::string takeOver;  // sequences that set them
};

// Set when the screen must be drawn again from the model: the process continued after a stop,
// or the terminal changed size. The renderer draws and clears it.
extern volatile std::sig_atomic_t redrawPending;
// The row (1..25) where the cursor is left when the terminal is given back, so that what the
// shell writes next appears below the run's text. The renderer keeps it up to date.
extern volatile std::sig_atomic_t giveBackRow;

// Installs the run's handlers; `terminal` (may be null for a plain stream) must stay valid
// until restoreRunSignals. Signals that were ignored at start stay ignored.
void installRunSignals(const TerminalHandover* terminal);
// Puts back the handlers found by installRunSignals.
void restoreRunSignals();

// The read end of a pipe that becomes readable whenever a run signal arrives (-1 when none is
// installed): a key wait polls it with the terminal, so that no signal is missed between a
// test of breakPending and the wait. Drain it with drainSignalWake.
int signalWakeFd();
void drainSignalWake();

// Both are async-signal-safe and do nothing while another process group holds the terminal.
// giveBackTerminal leaves the cursor at column 1 of giveBackRow.
void giveBackTerminal(const TerminalHandover& terminal);
void takeTerminal(const TerminalHandover& terminal);

}  // namespace fdpt
