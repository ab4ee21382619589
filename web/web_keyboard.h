#pragma once
// The keyboard of a run in the page. The page turns each key event into the bytes an
// xterm-compatible terminal sends for it, and the terminal's key decoder makes them the PC's
// keys, so that every key means in the page what it means in a terminal. As on a terminal,
// Ctrl+C (byte 03) is the break key: it sets the break at once and drops the keys typed
// before it. A wait for a key gives control back to the page until its next key event.
#include <deque>
#include <string_view>

#include "console/keyboard.h"
#include "terminal/key_decoder.h"

namespace fdpt {

class WebKeyboard final : public Keyboard {
 public:
  bool keyAvailable() override { return !keys_.empty(); }
  Key readKey() override;
  bool inputEnded() override { return false; }  // the page can always type more
  void waitForKey() override;

  // The bytes of one key event: a whole key, so an Esc alone is the Esc key.
  void take(std::string_view bytes);

 private:
  KeyDecoder decoder_;
  std::deque<Key> keys_;
};

}  // namespace fdpt
