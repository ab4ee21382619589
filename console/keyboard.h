#pragma once
// The keyboard as line entry sees it: keys of a character code and a scan code, in order.
#include <cstdint>

namespace fdpt {

struct Key {
  std::uint8_t character = 0;  // 0 marks an extended key, named by its scan code
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key is waiting; never waits.
  virtual bool keyAvailable() = 0;
  // Removes and returns the next key; only called after keyAvailable gave true.
  virtual Key readKey() = 0;
  // True when no key will ever come (the input has ended).
  virtual bool inputEnded() = 0;
  // Blocks until a key may be available, the input ends, or a signal arrives (so that a break
  // is seen at once). May return early; callers loop.
  virtual void waitForKey() = 0;
};

}  // namespace fdpt
