#pragma once
// The signals a run takes over. The break signal (SIGINT) only requests the break; SIGPIPE is
// ignored so that a closed output shows as a failed write. With a full-screen terminal, every
// signal whose default ends the process, and every signal that stops it, first gives the
// terminal back as it was found; after a stop (or a stop the kernel dropped) the run takes the
// terminal's modes again and the screen is drawn again.
#include <termios.h>

#include <csignal>
#include <string>

#include "terminal/type_ahead.h"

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

// Set when the screen must be drawn again from the model: the process went on after a stop,
// or the terminal changed size. The renderer draws and clears it.
extern volatile std::sig_atomic_t redrawPending;
// The row (1..25) where the cursor is left when the terminal is given back, so that what the
// shell writes next appears below the run's text. The renderer keeps it up to date.
extern volatile std::sig_atomic_t giveBackRow;
// Set while the terminal shows only the notice that it is too small: given back so, it is
// cleared first, so that no stale notice stays above the shell's prompt.
extern volatile std::sig_atomic_t sizeNoticeShown;

// Installs the run's handlers; `terminal` (may be null for a plain stream) must stay valid
// until restoreRunSignals. Signals that were ignored at start stay ignored, the faults
// (SIGSEGV and its kind) excepted.
void installRunSignals(const TerminalHandover* terminal);
// Puts back the handlers found by installRunSignals.
void restoreRunSignals();

// A line drawn in place on a terminal outside the dialogue (how far a folder listing is): while
// inPlaceLineShown is set, the break and every signal that ends the process first erase it from
// `fd`, so that no half line is left above the shell's prompt. restoreRunSignals puts the
// handlers back.
extern volatile std::sig_atomic_t inPlaceLineShown;
void installInPlaceLineSignals(int fd);
// What erases it: back to column 1, and the line cleared.
constexpr const char* eraseInPlaceLine = "\r\x1b[K";

// Holds the run's signals back while it lives, so that none of their handlers runs in the
// middle of what is being done (giving the terminal back, putting the handlers back). Those
// that came meanwhile are delivered when it ends.
class RunSignalsHeldBack {
 public:
  RunSignalsHeldBack();
  ~RunSignalsHeldBack();
  RunSignalsHeldBack(const RunSignalsHeldBack&) = delete;
  RunSignalsHeldBack& operator=(const RunSignalsHeldBack&) = delete;

 private:
  sigset_t previous_;
};

// The read end of a pipe that becomes readable whenever a run signal arrives (-1 when none is
// installed): a key wait polls it with the terminal, so that no signal is missed between a
// test of the break and the wait. Drain it with drainSignalWake.
int signalWakeFd();
void drainSignalWake();

// False when another process group holds the terminal as its foreground (this one was put in
// the background): then its modes and screen are the shell's business. Async-signal-safe.
bool inForeground(int terminalFd);

// True when the terminal is this process's controlling terminal and its group the foreground,
// so that job control applies to it.
bool controlsTerminal(int terminalFd);

// Both are async-signal-safe and do nothing while another process group holds the terminal.
// giveBackTerminal leaves the cursor at column 1 of giveBackRow; takeTerminal sets the run's
// modes and sequences.
void giveBackTerminal(const TerminalHandover& terminal);
void takeTerminal(const TerminalHandover& terminal);
// The run's modes alone. Where other modes were in force (at the start, after a stop), the
// bytes still queued were taken in under those: they are counted for takeTypeAhead.
void setRunModes(const TerminalHandover& terminal);
// The type-ahead that setRunModes counted last, once (false when there is none new). Call it
// with the run's signals held back, just before reading the terminal, so that no count comes
// between the two.
bool takeTypeAhead(TypeAhead& typeAhead);

// Stops the process group, as the terminal does for its suspend character or for a write from
// the background: the run's handler gives the terminal back first. Returns when the group goes
// on, or at once when no stop happens (an orphaned process group, or the signal ignored).
void stopProcessGroup(int stopSignal);

}  // namespace fdpt
