/*
 * Turns the page's key events into queued keys: waitForKey suspends until an event arrives and
 * hands its bytes to take, which decodes them onto the queue that readKey empties from the front.
 */
#include "web/web_keyboard.h"

#include <emscripten.h>

#include <cstdint>

#include "console/lifecycle.h"

// Resolves with the page's next key event, as the bytes a terminal would send for it.
EM_ASYNC_JS(int, fdptNextKeyEvent, (char* buffer, int capacity), {
  const bytes = await Module.nextKeyEvent();
  const size = Math.min(bytes.length, capacity);
  HEAPU8.set(bytes.subarray(0, size), buffer);
  return size;
});

namespace fdpt {

// Needs a key in the queue, as front on an empty deque is undefined.
Key WebKeyboard::readKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void WebKeyboard::waitForKey() {
  char bytes[32];
  const int size = fdptNextKeyEvent(bytes, sizeof bytes);
  take(std::string_view(bytes, static_cast<std::size_t>(size)));
}

void WebKeyboard::take(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == keys::ctrlC.character) {
      requestBreak();
      keys_.clear();
      // Forgets a half-read sequence, so that the next event's bytes are not joined to it.
      decoder_ = KeyDecoder();
      return;
    }
    for (const Key key : decoder_.feed(byte)) keys_.push_back(key);
  }
  if (decoder_.pending())
    for (const Key key : decoder_.flushPending()) keys_.push_back(key);
}

}  // namespace fdpt
