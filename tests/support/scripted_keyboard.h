#pragma once
// A keyboard that plays back a fixed list of keys, then reports the input as ended.
#include <deque>
#include <initializer_list>
#include <string_view>

#include "console/keyboard.h"

namespace fdpt::test {

// Extended keys as the PC keyboard gives them (character code 0, scan code).
namespace keys {
constexpr Key left{0, 0x4B}, right{0, 0x4D}, up{0, 0x48}, down{0, 0x50};
constexpr Key home{0, 0x47}, end{0, 0x4F}, ins{0, 0x52}, del{0, 0x53};
constexpr Key ctrlLeft{0, 0x73}, ctrlRight{0, 0x74}, ctrlEnd{0, 0x75}, ctrlHome{0, 0x77};
constexpr Key ctrlPgDn{0, 0x76}, ctrlEnter{0, 0x1C}, f1{0, 0x3B}, pgUp{0, 0x49};
constexpr Key enter{0x0D, 0x1C}, backspace{0x08, 0x0E}, esc{0x1B, 0x01}, tab{0x09, 0x0F};
constexpr Key ctrlC{0x03, 0x2E};
constexpr Key ctrl(char letter) { return Key{static_cast<std::uint8_t>(letter & 0x1F), 0}; }
}  // namespace keys

class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  ScriptedKeyboard(std::initializer_list<Key> keys) : keys_(keys) {}

  // Each byte of the text as a plain key.
  ScriptedKeyboard& type(std::string_view text) {
    for (char c : text) keys_.push_back(Key{static_cast<std::uint8_t>(c), 0});
    return *this;
  }
  ScriptedKeyboard& press(Key key) {
    keys_.push_back(key);
    return *this;
  }
  // The text, then Enter.
  ScriptedKeyboard& line(std::string_view text) { return type(text).press(keys::enter); }

  bool keyAvailable() override { return !keys_.empty(); }
  Key readKey() override {
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool inputEnded() override { return keys_.empty(); }
  void waitForKey() override {}
  std::size_t remaining() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace fdpt::test
