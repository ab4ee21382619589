#include "terminal/signals.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "console/lifecycle.h"
#include "text/digits.h"

namespace fdpt {

volatile std::sig_atomic_t redrawPending = 0;
volatile std::sig_atomic_t giveBackRow = 1;
volatile std::sig_atomic_t sizeNoticeShown = 0;
volatile std::sig_atomic_t inPlaceLineShown = 0;

namespace {

// Signals whose default action ends the process and that come from outside (kill, a timer, a
// limit): the terminal is given back first. Those ignored at start stay ignored, as nohup
// and the like expect. The real-time signals belong here too.
constexpr std::array endingSignals{
    SIGHUP,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// The faults, which end the process whatever was set before it started.
constexpr std::array faultSignals{SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
// Signals that stop the process: given back while stopped, taken again afterwards.
constexpr std::array stoppingSignals{SIGTSTP, SIGTTIN, SIGTTOU};

struct Saved {
  int signal = 0;
  struct sigaction action {};
};

// Every signal installRunSignals may touch: the break, the pipe, the ending, real-time, fault
// and stopping ones, SIGCONT and SIGWINCH.
constexpr std::size_t maxSaved = 128;
std::array<Saved, maxSaved> saved{};
std::size_t savedCount = 0;

const TerminalHandover* handover = nullptr;
// The type-ahead setRunModes counted, until takeTypeAhead takes it.
volatile std::sig_atomic_t typeAheadCounted = 0;
volatile std::sig_atomic_t typeAheadBytes = 0;
volatile std::sig_atomic_t typeAheadLfWasCr = 0;
volatile std::sig_atomic_t typeAheadCrWasLf = 0;
int inPlaceLineFd = -1;
int wakePipe[2] = {-1, -1};

// All signals a run may take, as one set: each handler runs with the others held back, so
// that their writes to the terminal never interleave, and the end holds them all back.
const sigset_t& runSignalSet() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGPIPE, SIGCONT, SIGWINCH}) sigaddset(&signals, signal);
    for (int signal : endingSignals) sigaddset(&signals, signal);
    for (int signal : faultSignals) sigaddset(&signals, signal);
    for (int signal : stoppingSignals) sigaddset(&signals, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&signals, signal);
    return signals;
  }();
  return set;
}

// write() until the bytes are out, as a signal handler may: no allocation, no exception, and at
// most 100 tries on a full or interrupted descriptor; a failure gives up silently.
void writeFromHandler(int fd, const char* bytes, std::size_t size) {
  int attempts = 0;
  while (size > 0 && attempts++ < 100) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

void wake() {
  if (wakePipe[1] < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}

void askForRedraw() {
  redrawPending = 1;
  wake();
}

void onBreak(int) {
  const int savedErrno = errno;
  requestBreak();
  wake();
  errno = savedErrno;
}

// Only the modes are set here: the sequences and the screen are drawn by the renderer, which
// may be in the middle of a write of its own.
void onContinue(int) {
  const int savedErrno = errno;
  if (handover) setRunModes(*handover);
  askForRedraw();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  askForRedraw();
  errno = savedErrno;
}

void catchSignal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No SA_RESTART: a key wait must wake at once.
  action.sa_mask = runSignalSet();
  sigdelset(&action.sa_mask, signal);
  action.sa_flags = 0;
  ::sigaction(signal, &action, nullptr);
}

// The signal's own default action, now: the process dies or stops as it would have.
void actByDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

void onEnding(int signal) {
  if (handover) giveBackTerminal(*handover);
  actByDefault(signal);
}

void onEndingWithInPlaceLine(int signal) {
  if (inPlaceLineShown)
    writeFromHandler(inPlaceLineFd, eraseInPlaceLine, std::string_view(eraseInPlaceLine).size());
  actByDefault(signal);
}

void onStop(int signal) {
  const int savedErrno = errno;
  if (handover) giveBackTerminal(*handover);
  // Stopped here. In an orphaned process group (the program as a session's own command) the
  // kernel drops the stop and this returns at once; either way the run takes the terminal again.
  actByDefault(signal);
  catchSignal(signal, onStop);
  if (handover) setRunModes(*handover);
  askForRedraw();
  errno = savedErrno;
}

// Saves the current action and installs `handler` (or SIG_IGN), unless the signal was
// ignored when the program started and `respectIgnored` says to leave it so.
void takeSignal(int signal, void (*handler)(int), bool respectIgnored) {
  if (savedCount == maxSaved) return;
  Saved& entry = saved[savedCount];
  if (::sigaction(signal, nullptr, &entry.action) != 0) return;
  if (respectIgnored && entry.action.sa_handler == SIG_IGN) return;
  entry.signal = signal;
  ++savedCount;
  if (handler == SIG_IGN) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal, &ignore, nullptr);
  } else {
    catchSignal(signal, handler);
  }
}

void openWakePipe() {
  if (wakePipe[0] >= 0) return;
  if (::pipe(wakePipe) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
    return;
  }
  for (int fd : wakePipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void closeWakePipe() {
  for (int& fd : wakePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

void installRunSignals(const TerminalHandover* terminal) {
  restoreRunSignals();
  openWakePipe();
  handover = terminal;
  typeAheadCounted = 0;  // a count left by a terminal held before is not this one's
  takeSignal(SIGINT, onBreak, true);
  takeSignal(SIGPIPE, SIG_IGN, false);
  if (!terminal) return;
  for (int signal : endingSignals) takeSignal(signal, onEnding, true);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) takeSignal(signal, onEnding, true);
  for (int signal : faultSignals) takeSignal(signal, onEnding, false);
  for (int signal : stoppingSignals) takeSignal(signal, onStop, true);
  takeSignal(SIGCONT, onContinue, false);
  takeSignal(SIGWINCH, onResize, false);
}

void installInPlaceLineSignals(int fd) {
  restoreRunSignals();
  inPlaceLineFd = fd;
  takeSignal(SIGINT, onEndingWithInPlaceLine, true);
  for (int signal : endingSignals) takeSignal(signal, onEndingWithInPlaceLine, true);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) takeSignal(signal, onEndingWithInPlaceLine, true);
  for (int signal : faultSignals) takeSignal(signal, onEndingWithInPlaceLine, false);
}

void restoreRunSignals() {
  while (savedCount > 0) {
    const Saved& entry = saved[--savedCount];
    ::sigaction(entry.signal, &entry.action, nullptr);
  }
  handover = nullptr;
  closeWakePipe();
}

RunSignalsHeldBack::RunSignalsHeldBack() { ::sigprocmask(SIG_BLOCK, &runSignalSet(), &previous_); }

RunSignalsHeldBack::~RunSignalsHeldBack() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

int signalWakeFd() { return wakePipe[0]; }

void drainSignalWake() {
  if (wakePipe[0] < 0) return;
  char bytes[64];
  while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool inForeground(int terminalFd) {
  const pid_t group = ::tcgetpgrp(terminalFd);
  // No answer: the terminal is not this process's controlling terminal, so no job holds it.
  return group < 0 || group == ::getpgrp();
}

bool controlsTerminal(int terminalFd) { return ::tcgetpgrp(terminalFd) == ::getpgrp(); }

void giveBackTerminal(const TerminalHandover& terminal) {
  if (!inForeground(terminal.inputFd)) return;
  // CAN first: it ends any sequence a write broken off by the signal may have left open.
  char bytes[160];
  std::size_t size = 0;
  bytes[size++] = '\x18';
  for (char c : terminal.giveBack)
    if (size < sizeof bytes - 16) bytes[size++] = c;
  int row = giveBackRow;
  if (row < 1 || row > 25) row = 25;
  if (sizeNoticeShown) {
    for (char c : std::string_view("\x1b[H\x1b[2J")) bytes[size++] = c;
    row = 1;
  }
  bytes[size++] = '\x1b';
  bytes[size++] = '[';
  size += static_cast<std::size_t>(writeDecimal(bytes + size, static_cast<std::uint32_t>(row)));
  bytes[size++] = ';';
  bytes[size++] = '1';
  bytes[size++] = 'H';
  writeFromHandler(terminal.outputFd, bytes, size);
  ::tcsetattr(terminal.inputFd, TCSANOW, &terminal.found);
}

void takeTerminal(const TerminalHandover& terminal) {
  if (!inForeground(terminal.inputFd)) return;
  setRunModes(terminal);
  writeFromHandler(terminal.outputFd, terminal.takeOver.data(), terminal.takeOver.size());
}

void setRunModes(const TerminalHandover& terminal) {
  if (!inForeground(terminal.inputFd)) return;
  // A handler that comes in the middle would count the same bytes, or find half a count.
  RunSignalsHeldBack heldBack;
  termios before{};
  const bool known = ::tcgetattr(terminal.inputFd, &before) == 0;
  ::tcsetattr(terminal.inputFd, TCSANOW, &terminal.run);
  // Under the run's own modes the bytes queued were taken in raw, and a count still to be read
  // holds for them as it is.
  if (!known || (before.c_iflag == terminal.run.c_iflag && before.c_lflag == terminal.run.c_lflag)) return;
  // Counted once the modes are raw, when the line discipline gives up any unfinished line as
  // readable too. Set with TCSANOW, the type-ahead stays, as a PC's keyboard buffer keeps it.
  int queued = 0;
  if (::ioctl(terminal.inputFd, FIONREAD, &queued) != 0 || queued < 0) queued = 0;
  const TypeAhead typeAhead = typeAheadUnder(before, static_cast<std::size_t>(queued));
  typeAheadBytes = queued;
  typeAheadLfWasCr = typeAhead.lfWasCr;
  typeAheadCrWasLf = typeAhead.crWasLf;
  typeAheadCounted = 1;
}

bool takeTypeAhead(TypeAhead& typeAhead) {
  if (!typeAheadCounted) return false;
  typeAheadCounted = 0;
  typeAhead.bytes = static_cast<std::size_t>(typeAheadBytes);
  typeAhead.lfWasCr = typeAheadLfWasCr != 0;
  typeAhead.crWasLf = typeAheadCrWasLf != 0;
  return true;
}

void stopProcessGroup(int stopSignal) { ::kill(0, stopSignal); }

}  // namespace fdpt
