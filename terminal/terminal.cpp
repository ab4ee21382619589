#include "terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "terminal/cp437.h"
#include "terminal/output_writer.h"
#include "console/lifecycle.h"

namespace fdpt {

namespace {

constexpr std::size_t flushThreshold = 1 << 16;

// DECSCUSR: the blinking underline is the normal cursor, the blinking block the insert one.
constexpr std::string_view underlineCursor = "\x1b[3 q";
constexpr std::string_view blockCursor = "\x1b[1 q";
constexpr std::string_view showCursor = "\x1b[?25h";
constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view clearAll = "\x1b[H\x1b[2J";
constexpr std::string_view index = "\x1b" "D";

// Normal attributes, autowrap off (the model alone wraps), rows 1 to 24 as the scroll region,
// cursor hidden.
constexpr std::string_view takeOverSequences = "\x1b[0m\x1b[?7l\x1b[1;24r\x1b[?25l";
// Scroll region reset, autowrap on, the terminal's own cursor style, cursor shown.
constexpr std::string_view giveBackSequences = "\x1b[r\x1b[?7h\x1b[0 q\x1b[?25h";

// The UTF-8 of each cell code, checked once: a glyph that would reach the terminal as a
// control character (C0, DEL or C1) is shown as "?" instead.
const std::array<std::string, 256>& glyphs() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> result;
    for (int code = 0; code < 256; ++code) {
      std::string glyph(glyphUtf8(static_cast<std::uint8_t>(code)));
      bool safe = !glyph.empty();
      for (std::size_t i = 0; i < glyph.size(); ++i) {
        const auto byte = static_cast<unsigned char>(glyph[i]);
        if (byte < 0x20 || byte == 0x7F) safe = false;
        if (byte == 0xC2 && i + 1 < glyph.size() && static_cast<unsigned char>(glyph[i + 1]) < 0xA0)
          safe = false;
      }
      result[static_cast<std::size_t>(code)] = safe ? glyph : "?";
    }
    return result;
  }();
  return table;
}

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

// The terminal's erase character is the Backspace key; anything odd falls back to DEL.
std::uint8_t eraseCharacter(const termios& found) {
  const auto erase = static_cast<std::uint8_t>(found.c_cc[VERASE]);
  if (erase == _POSIX_VDISABLE || (erase >= 0x20 && erase != 0x7F)) return 0x7F;
  return erase;
}

std::string moveSequence(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// One tick of the PC's clock is 1/18.2 s.
std::chrono::nanoseconds toneLength(int ticks) {
  return std::chrono::nanoseconds(static_cast<long long>(ticks) * 10'000'000'000LL / 182);
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

std::optional<TerminalSize> terminalSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

std::optional<std::string> terminalSizeProblem(TerminalSize size) {
  if (size.rows >= screenRows && size.columns >= 40) return std::nullopt;
  return "terminal too small: need at least 40 columns and 25 rows, have " + std::to_string(size.columns) +
         "x" + std::to_string(size.rows);
}

int videoModeForTerminal(TerminalSize size) { return size.columns >= maxLineWidth ? 3 : 1; }

TerminalRenderer::TerminalRenderer(Console& console, int inputFd, int outputFd) : console_(console) {
  handover_.inputFd = inputFd;
  handover_.outputFd = outputFd;
  if (::tcgetattr(inputFd, &handover_.found) != 0)
    throw std::system_error(errno, std::generic_category(), "reading the terminal's modes");
  handover_.run = rawModes(handover_.found);
  handover_.takeOver = takeOverSequences;
  handover_.giveBack = giveBackSequences;
  decoder_ = KeyDecoder(eraseCharacter(handover_.found));
  // Handlers first: a signal that comes while the terminal is being taken still gives it back.
  installRunSignals(&handover_);
  try {
    takeTerminal(handover_);
    console_.screen.listener = this;
    console_.keyboard = this;
    redrawPending = 1;
    flush();
  } catch (...) {
    giveBackTerminal(handover_);
    restoreRunSignals();
    console_.screen.listener = nullptr;
    console_.keyboard = nullptr;
    throw;
  }
}

TerminalRenderer::~TerminalRenderer() {
  try {
    flush();
  } catch (...) {
    // The output is gone; what is left is to give the modes back.
  }
  updateGiveBackRow();
  giveBackTerminal(handover_);
  restoreRunSignals();
  if (console_.screen.listener == this) console_.screen.listener = nullptr;
  if (console_.keyboard == this) console_.keyboard = nullptr;
}

void TerminalRenderer::append(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= flushThreshold) flush();
}

void TerminalRenderer::flush() {
  if (broken_) {
    buffer_.clear();
    return;
  }
  if (redrawPending) {
    buffer_.clear();  // the model holds all of it
    redraw();
  }
  placeCursor();
  try {
    writeAllOrThrow(handover_.outputFd, buffer_.data(), buffer_.size());
  } catch (...) {
    broken_ = true;
    buffer_.clear();
    throw;
  }
  buffer_.clear();
  updateGiveBackRow();
}

void TerminalRenderer::moveTo(int row, int column) {
  if (row == terminalRow_ && column == terminalColumn_) return;
  append(moveSequence(row, column));
  terminalRow_ = row;
  terminalColumn_ = column;
}

void TerminalRenderer::cellWritten(int row, int column, std::uint8_t code) {
  if (row < 1 || row > textRows || column < 1 || column > console_.screen.lineWidth) return;
  moveTo(row, column);
  append(glyphs()[code]);
  // Only plain ASCII is surely one column wide everywhere; after anything else the next cell
  // is placed explicitly. Past the last column the cursor stays put (autowrap is off).
  if (code >= 0x20 && code < 0x7F && column < console_.screen.lineWidth) {
    terminalColumn_ = column + 1;
  } else {
    terminalRow_ = 0;
    terminalColumn_ = 0;
  }
}

void TerminalRenderer::textScrolled() {
  // An index on the last row of the scroll region moves rows 1 to 24 only.
  moveTo(textRows, 1);
  append(index);
}

void TerminalRenderer::screenCleared() {
  append(clearAll);
  terminalRow_ = 1;
  terminalColumn_ = 1;
}

void TerminalRenderer::videoModeSet(int, int) { screenCleared(); }

void TerminalRenderer::cursorShapeChanged(const CursorShape&) { showCursorState(false); }

void TerminalRenderer::showCursorState(bool force) {
  const CursorShape& shape = console_.screen.cursorShape;
  if (!shape.visible) {
    if (force || shownVisible_ != false) append(hideCursor);
    shownVisible_ = false;
    return;
  }
  // The insert cursor is the taller one (from scan line 4 down), the normal one two lines.
  const bool tall = shape.lastScanLine - shape.firstScanLine > 1;
  if (force || shownTall_ != tall) append(tall ? blockCursor : underlineCursor);
  shownTall_ = tall;
  if (force || shownVisible_ != true) append(showCursor);
  shownVisible_ = true;
}

void TerminalRenderer::placeCursor() {
  const Screen& screen = console_.screen;
  if (screen.cursorRow >= 1 && screen.cursorRow <= textRows) moveTo(screen.cursorRow, screen.cursorColumn);
}

void TerminalRenderer::redraw() {
  redrawPending = 0;
  // The modes again as well: a stop or a resize may have reset them.
  append(handover_.takeOver);
  append(clearAll);
  terminalRow_ = 1;
  terminalColumn_ = 1;
  const Screen& screen = console_.screen;
  for (int row = 1; row <= textRows; ++row) {
    int last = screen.lineWidth;
    while (last > 0 && cellAt(screen, row, last) == blankCode) --last;
    for (int column = 1; column <= last; ++column) cellWritten(row, column, cellAt(screen, row, column));
  }
  showCursorState(true);
}

void TerminalRenderer::updateGiveBackRow() {
  // Below the run's text: the cursor's row when the cursor stands at the start of an empty
  // row, else the row after it.
  const Screen& screen = console_.screen;
  int row = screen.cursorRow;
  if (screen.cursorColumn != 1 || !rowText(screen, row).empty()) ++row;
  giveBackRow = row < screenRows ? row : screenRows;
}

void TerminalRenderer::tonePlayed(const Tone& tone) {
  if (tone.ticks <= 0) return;
  if (Clock::now() < toneEnds_) {
    // The previous tone is still sounding. A break stops it; the caller acts on the break.
    flush();
    while (!breakPending()) {
      const int left = millisecondsUntil(toneEnds_);
      if (left <= 0) break;
      ::poll(nullptr, 0, left);
    }
  }
  append("\a");
  toneEnds_ = Clock::now() + toneLength(tone.ticks);
}

void TerminalRenderer::aboutToWaitForKey() { flush(); }

void TerminalRenderer::readInput() {
  std::array<std::uint8_t, 256> bytes{};
  while (!inputEnded_) {
    pollfd ready{handover_.inputFd, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) return;
    if ((ready.revents & POLLIN) == 0) {
      if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) inputEnded_ = true;
      break;
    }
    const ssize_t count = ::read(handover_.inputFd, bytes.data(), bytes.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) {
      inputEnded_ = true;  // readable with nothing to read: end of file, or the line hung up
      break;
    }
    lastByte_ = Clock::now();
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
      for (Key key : decoder_.feed(bytes[i])) keys_.push_back(key);
  }
  if (inputEnded_)
    for (Key key : decoder_.flushPending()) keys_.push_back(key);
}

void TerminalRenderer::expireEscape() {
  if (!decoder_.pending()) return;
  if (Clock::now() - lastByte_ < std::chrono::milliseconds(KeyDecoder::escapeWaitMilliseconds)) return;
  for (Key key : decoder_.flushPending()) keys_.push_back(key);
}

bool TerminalRenderer::keyAvailable() {
  readInput();
  expireEscape();
  return !keys_.empty();
}

Key TerminalRenderer::readKey() {
  if (keys_.empty()) return keys::unknown;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TerminalRenderer::inputEnded() { return inputEnded_ && keys_.empty(); }

void TerminalRenderer::waitForKey() {
  if (!keys_.empty() || inputEnded_) return;
  if (redrawPending) flush();
  int timeout = -1;
  if (decoder_.pending())
    timeout = millisecondsUntil(lastByte_ + std::chrono::milliseconds(KeyDecoder::escapeWaitMilliseconds));
  std::array<pollfd, 2> ready{pollfd{handover_.inputFd, POLLIN, 0}, pollfd{signalWakeFd(), POLLIN, 0}};
  const nfds_t count = ready[1].fd >= 0 ? 2 : 1;
  // A signal (a break, a continue, a resize) ends the wait early, through EINTR or the pipe.
  if (::poll(ready.data(), count, timeout) > 0 && count == 2 && (ready[1].revents & POLLIN) != 0)
    drainSignalWake();
}

}  // namespace fdpt
