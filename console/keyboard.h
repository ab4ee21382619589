#pragma once
// The keyboard as line entry sees it: keys of a character code and a scan code, in order, and
// the names of the keys that this program makes or reads.
#include <cstdint>

namespace fdpt {

struct Key {
  std::uint8_t character = 0;  // 0 marks an extended key, named by its scan code
  std::uint8_t scan = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the extended keys (character code 0).
namespace scan {
constexpr std::uint8_t left = 0x4B, right = 0x4D, up = 0x48, down = 0x50;
constexpr std::uint8_t home = 0x47, end = 0x4F, pageUp = 0x49, pageDown = 0x51;
constexpr std::uint8_t ins = 0x52, del = 0x53;
constexpr std::uint8_t ctrlLeft = 0x73, ctrlRight = 0x74, ctrlEnd = 0x75, ctrlPageDown = 0x76;
constexpr std::uint8_t ctrlHome = 0x77, ctrlPageUp = 0x84;
constexpr std::uint8_t ctrlUp = 0x8D, ctrlDown = 0x91, ctrlIns = 0x92, ctrlDel = 0x93;
constexpr std::uint8_t enter = 0x1C;            // without a character code: Ctrl+Enter
constexpr std::uint8_t f1 = 0x3B;               // F1..F10 are 3B..44
constexpr std::uint8_t f11 = 0x85, f12 = 0x86;  // F12 is one above F11, with any modifier
constexpr std::uint8_t shiftF11 = 0x87, ctrlF11 = 0x89, altF11 = 0x8B;
constexpr std::uint8_t shiftF1 = 0x54, ctrlF1 = 0x5E, altF1 = 0x68;
constexpr std::uint8_t shiftTab = 0x0F;
constexpr std::uint8_t ctrlSpace = 0x03;  // byte 0, the PC's Ctrl+2
// A sequence a decoder does not know, an Alt combination, or a character code page 437 lacks:
// no key of line entry has this scan code, so it is refused.
constexpr std::uint8_t unknown = 0xFF;
}  // namespace scan

// The character code of Ctrl and a letter or one of @ [ \ ] ^ _: Ctrl+A is 01, Ctrl+_ is 1F.
constexpr std::uint8_t controlCode(char c) { return static_cast<std::uint8_t>(c & 0x1F); }

namespace keys {
// A key of that character code, as typed text and the control characters of a stream give it.
constexpr Key character(std::uint8_t code) { return Key{code, 0}; }
constexpr Key ctrl(char letter) { return character(controlCode(letter)); }
constexpr Key extended(std::uint8_t scanCode) { return Key{0, scanCode}; }

// The keys with a character code of their own, with the scan code the PC gives them.
constexpr Key enter{0x0D, 0x1C}, backspace{0x08, 0x0E}, esc{0x1B, 0x01}, tab{0x09, 0x0F};
constexpr Key ctrlC{0x03, 0x2E};  // the break key
constexpr Key ctrlJ{0x0A, 0x24};  // a line feed
constexpr Key ctrlBackspace{0x7F, 0x0E};

constexpr Key left = extended(scan::left), right = extended(scan::right);
constexpr Key up = extended(scan::up), down = extended(scan::down);
constexpr Key home = extended(scan::home), end = extended(scan::end);
constexpr Key pgUp = extended(scan::pageUp), pgDn = extended(scan::pageDown);
constexpr Key ins = extended(scan::ins), del = extended(scan::del);
constexpr Key ctrlLeft = extended(scan::ctrlLeft), ctrlRight = extended(scan::ctrlRight);
constexpr Key ctrlHome = extended(scan::ctrlHome), ctrlEnd = extended(scan::ctrlEnd);
constexpr Key ctrlPgUp = extended(scan::ctrlPageUp), ctrlPgDn = extended(scan::ctrlPageDown);
constexpr Key ctrlEnter = extended(scan::enter);
constexpr Key f1 = extended(scan::f1), shiftTab = extended(scan::shiftTab);
constexpr Key ctrlSpace = extended(scan::ctrlSpace);
constexpr Key unknown = extended(scan::unknown);
}  // namespace keys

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
