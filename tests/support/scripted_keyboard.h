#pragma once
// A keyboard that plays back a fixed list of keys, then reports the input as ended.
#include <deque>
#include <initializer_list>
#include <string_view>

#include "console/keyboard.h"

namespace fdpt::test {

class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  ScriptedKeyboard(std::initializer_list<Key> keys) : keys_(keys) {}

  // Each byte of the text as a plain key.
  ScriptedKeyboard& type(std::string_view text) {
    for (char c : text) keys_.push_back(keys::character(static_cast<std::uint8_t>(c)));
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
