#include "terminal/stream.h"

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "terminal/cp437.h"
#include "terminal/signals.h"

namespace fdpt {

StreamRenderer::StreamRenderer(const Screen& screen, int fd) : screen_(screen), out_(fd) {}

StreamRenderer::~StreamRenderer() {
  try {
    out_.flush();
  } catch (...) {
    // The program's entry has already seen or will never see this failure; nothing is left to tell.
  }
}

void StreamRenderer::flush() { out_.flush(); }

void StreamRenderer::cellWritten(int, int, std::uint8_t code) {
  if (inLineEntry_) return;
  lineEndEchoed_ = false;
  out_.append(glyphUtf8(code));
}

void StreamRenderer::cellsWritten(int, int, std::string_view codes) {
  if (inLineEntry_) return;
  lineEndEchoed_ = false;
  // Text is mostly ASCII, which goes out as it stands, a stretch at a time.
  while (!codes.empty()) {
    const std::size_t ascii = asciiGlyphCount(codes);
    out_.append(codes.substr(0, ascii));
    if (ascii == codes.size()) return;
    out_.append(glyphUtf8(static_cast<std::uint8_t>(codes[ascii])));
    codes.remove_prefix(ascii + 1);
  }
}

void StreamRenderer::nextRow() {
  if (inLineEntry_) return;
  if (lineEndEchoed_) {
    lineEndEchoed_ = false;
    return;
  }
  out_.append("\n");
}

void StreamRenderer::lineEntryStarted() {
  inLineEntry_ = true;
  if (echoingKeyboard_) keysReadAtLineStart_ = echoingKeyboard_->keysRead();
}

// The echo and the edits went only to the screen; the line is written once, as it stands now,
// unless the terminal has shown it already.
void StreamRenderer::lineEntryEnded(CellPosition start, CellPosition end) {
  inLineEntry_ = false;
  if (echoingKeyboard_) {
    // The Enter of an earlier line does not count: a break or the input's end leaves the
    // terminal's cursor after the prompt.
    lineEndEchoed_ = echoingKeyboard_->keysRead() != keysReadAtLineStart_ && echoingKeyboard_->tookEnter();
    return;
  }
  CellPosition at = start;
  while (at != end && at.row <= textRows) {
    out_.append(glyphUtf8(cellAt(screen_, at.row, at.column)));
    if (++at.column > screen_.lineWidth) {
      at.column = 1;
      ++at.row;
      out_.append("\n");
    }
  }
}

void StreamRenderer::aboutToWaitForKey() { flush(); }

StreamKeyboard::StreamKeyboard(int fd) : fd_(fd) {}

bool StreamKeyboard::pending() {
  if (skipLineFeed_ && next_ < size_) {
    skipLineFeed_ = false;
    if (buffer_[next_] == '\n') ++next_;
  }
  return next_ < size_;
}

bool StreamKeyboard::readable(int timeoutMilliseconds) {
  pollfd in{fd_, POLLIN, 0};
  return ::poll(&in, 1, timeoutMilliseconds) > 0 && in.revents != 0;
}

bool StreamKeyboard::fill() {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      next_ = 0;
      size_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    ended_ = true;  // end of input, or an input that cannot be read any more
    return true;
  }
}

bool StreamKeyboard::keyAvailable() {
  // More than one read when a read brings only the line feed owed to a carriage return.
  while (!pending() && !ended_ && readable(0) && fill()) {
  }
  return pending();
}

Key StreamKeyboard::readKey() {
  const std::uint8_t byte = buffer_[next_++];
  ++keysRead_;
  tookEnter_ = byte == '\r' || byte == '\n';
  switch (byte) {
    case '\r':
      skipLineFeed_ = true;
      return keys::enter;
    case '\n':
      return keys::enter;
    case 0x03:
      return keys::ctrlC;
    default:
      return keys::character(byte);
  }
}

bool StreamKeyboard::inputEnded() { return ended_ && !pending(); }

// Only waits: keyAvailable does the reading. A signal ends the wait at once: poll is never
// restarted, and the signal wake pipe also covers a signal that came just before the wait.
void StreamKeyboard::waitForKey() {
  if (pending() || ended_) return;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  if (::poll(fds, count, -1) > 0 && count == 2 && fds[1].revents != 0) drainSignalWake();
}

bool terminalEchoesAnswers(int in, int out) {
  termios modes{};
  struct stat input {};
  struct stat output {};
  if (!::isatty(in) || !::isatty(out) || ::tcgetattr(in, &modes) != 0) return false;
  if ((modes.c_lflag & ICANON) == 0 || (modes.c_lflag & ECHO) == 0) return false;
  return ::fstat(in, &input) == 0 && ::fstat(out, &output) == 0 && input.st_rdev == output.st_rdev;
}

}  // namespace fdpt
