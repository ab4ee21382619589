#pragma once
// The keyboard of a run on a full-screen terminal: the bytes typed on it, decoded into the PC's
// keys (terminal/key_decoder.h). Two bytes are not keys in the queue: Ctrl+C (byte 03), the
// break key, sets the break at once and empties the queue, so that neither type-ahead nor the
// tones of refused keys hold it up; the terminal's suspend character (Ctrl+Z, stty susp) stops
// the run's process group, as it does for any full-screen program, and the screen is drawn
// again when the run goes on.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "console/keyboard.h"
#include "terminal/held_terminal.h"
#include "terminal/key_decoder.h"
#include "terminal/type_ahead.h"

namespace fdpt {

class TerminalKeyboard final : public Keyboard {
 public:
  explicit TerminalKeyboard(HeldTerminal& terminal);

  bool keyAvailable() override;
  Key readKey() override;
  bool inputEnded() override;
  void waitForKey() override;

  // Waits until `deadline` or a break, taking the keys typed meanwhile, so that a break typed
  // while a tone sounds is seen at once.
  void waitUntil(std::chrono::steady_clock::time_point deadline);

 private:
  using Clock = std::chrono::steady_clock;

  void takeTypedInput();
  void take(std::uint8_t byte);
  void queue(const DecodedKeys& keys);
  void expireEscape();
  // Until the terminal has bytes, a signal comes or the time is up (-1: no limit).
  void waitForInput(int timeoutMilliseconds);

  HeldTerminal& terminal_;
  KeyDecoder decoder_;
  std::optional<std::uint8_t> suspendCharacter_;
  TypeAhead typeAhead_;
  std::deque<Key> keys_;
  bool inputEnded_ = false;
  Clock::time_point lastByte_{};
};

}  // namespace fdpt
