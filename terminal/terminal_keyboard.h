#pragma once
// The keyboard of a run on a full-screen terminal: the bytes typed on it, decoded into the PC's
// keys (terminal/key_decoder.h). The terminal's suspend character (Ctrl+Z, stty susp) is no key:
// it stops the run's process group, as it does for any full-screen program, and the screen is
// drawn again when the run goes on.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "console/keyboard.h"
#include "terminal/held_terminal.h"
#include "terminal/key_decoder.h"

namespace fdpt {

class TerminalKeyboard final : public Keyboard {
 public:
  explicit TerminalKeyboard(HeldTerminal& terminal);

  bool keyAvailable() override;
  Key readKey() override;
  bool inputEnded() override;
  void waitForKey() override;

 private:
  using Clock = std::chrono::steady_clock;

  void takeTypedInput();
  void take(std::uint8_t byte);
  void queue(const std::vector<Key>& keys);
  void expireEscape();

  HeldTerminal& terminal_;
  KeyDecoder decoder_;
  std::optional<std::uint8_t> suspendCharacter_;
  std::deque<Key> keys_;
  bool inputEnded_ = false;
  Clock::time_point lastByte_{};
};

}  // namespace fdpt
