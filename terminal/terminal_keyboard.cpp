#include "terminal/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "console/lifecycle.h"

namespace fdpt {

namespace {

// The terminal's erase character is the Backspace key; anything odd falls back to DEL.
std::uint8_t eraseCharacter(const termios& found) {
  const auto erase = static_cast<std::uint8_t>(found.c_cc[VERASE]);
  if (erase == _POSIX_VDISABLE || (erase >= 0x20 && erase != 0x7F)) return 0x7F;
  return erase;
}

// The terminal's suspend character, when it has one that is a control character; Ctrl+C stays
// the break key whatever it is set to.
std::optional<std::uint8_t> suspendCharacter(const termios& found) {
  const auto suspend = static_cast<std::uint8_t>(found.c_cc[VSUSP]);
  if (suspend == _POSIX_VDISABLE || suspend >= 0x20 || suspend == keys::ctrlC.character) return std::nullopt;
  return suspend;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(HeldTerminal& terminal)
    : terminal_(terminal),
      decoder_(eraseCharacter(terminal.found())),
      suspendCharacter_(suspendCharacter(terminal.found())) {}

void TerminalKeyboard::queue(const DecodedKeys& keys) {
  for (const Key& key : keys) {
    if (key == keys::ctrlC) {
      // As the PC's break key, it empties the keyboard's queue.
      requestBreak();
      keys_.clear();
    } else if (!breakPending()) {
      keys_.push_back(key);  // what comes after a break that is not yet acted on goes with it
    }
  }
}

void TerminalKeyboard::take(std::uint8_t byte) {
  // Only a job that has the terminal as its controlling terminal can be suspended; elsewhere
  // the byte is a key like any other.
  if (byte == suspendCharacter_ && controlsTerminal(terminal_.inputFd())) {
    queue(decoder_.flushPending());
    stopProcessGroup(SIGTSTP);
    return;
  }
  queue(decoder_.feed(byte));
}

void TerminalKeyboard::takeTypedInput() {
  std::array<std::uint8_t, 256> bytes{};
  while (!inputEnded_) {
    pollfd ready{terminal_.inputFd(), POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) return;
    if ((ready.revents & POLLIN) == 0) {
      if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) inputEnded_ = true;
      break;
    }
    ssize_t count = 0;
    {
      // Held back, no continue can count bytes between the count taken and the read, which
      // would then read them as they are. The read does not wait: the run's modes ask for none.
      RunSignalsHeldBack heldBack;
      takeTypeAhead(typeAhead_);
      count = ::read(terminal_.inputFd(), bytes.data(), bytes.size());
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) {
      inputEnded_ = true;  // readable with nothing to read: end of file, or the line hung up
      break;
    }
    lastByte_ = Clock::now();
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) take(asTyped(typeAhead_, bytes[i]));
  }
  if (inputEnded_) queue(decoder_.flushPending());
}

void TerminalKeyboard::expireEscape() {
  if (!decoder_.pending()) return;
  if (Clock::now() - lastByte_ < std::chrono::milliseconds(KeyDecoder::escapeWaitMilliseconds)) return;
  queue(decoder_.flushPending());
}

bool TerminalKeyboard::keyAvailable() {
  takeTypedInput();
  expireEscape();
  return !keys_.empty();
}

Key TerminalKeyboard::readKey() {
  if (keys_.empty()) return keys::unknown;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TerminalKeyboard::inputEnded() { return inputEnded_ && keys_.empty(); }

void TerminalKeyboard::waitForInput(int timeoutMilliseconds) {
  // An input that has ended stays readable: then only the signals are waited for.
  std::array<pollfd, 2> ready{pollfd{inputEnded_ ? -1 : terminal_.inputFd(), POLLIN, 0},
                              pollfd{signalWakeFd(), POLLIN, 0}};
  const nfds_t count = ready[1].fd >= 0 ? 2 : 1;
  // A signal (a break, a continue, a resize) ends the wait early, through EINTR or the pipe.
  if (::poll(ready.data(), count, timeoutMilliseconds) > 0 && count == 2 && (ready[1].revents & POLLIN) != 0)
    drainSignalWake();
}

void TerminalKeyboard::waitForKey() {
  if (!keys_.empty() || inputEnded_ || breakPending()) return;
  int timeout = -1;
  if (decoder_.pending())
    timeout = millisecondsUntil(lastByte_ + std::chrono::milliseconds(KeyDecoder::escapeWaitMilliseconds));
  waitForInput(timeout);
}

void TerminalKeyboard::waitUntil(Clock::time_point deadline) {
  while (!breakPending()) {
    const int left = millisecondsUntil(deadline);
    if (left <= 0) return;
    waitForInput(left);
    takeTypedInput();
  }
}

}  // namespace fdpt
