#pragma once
// The keyboard of a run on a full-screen terminal: the bytes typed on it, decoded into the PC's
// keys (terminal/key_decoder.h).
#include <chrono>
#include <cstdint>
#include <deque>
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
  void queue(const std::vector<Key>& keys);
  void expireEscape();

  HeldTerminal& terminal_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  bool inputEnded_ = false;
  Clock::time_point lastByte_{};
};

}  // namespace fdpt
