#pragma once
// Turns the bytes an xterm-compatible terminal sends into the keys of the PC keyboard: the
// editing and function keys arrive as escape sequences, typed text as UTF-8. Which sequence or
// byte is which key is data, in the tables of key_decoder.cpp; the decoder itself only finds
// where the bytes of each key end.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"

namespace fdpt {

// The key a whole escape sequence names, given the bytes after its ESC ("[1;5D", "OP", "[[A");
// the refused key (keys::unknown) when no key sends it.
Key keyOfSequence(std::string_view afterEscape);
// The key of one byte below 80h other than ESC, typed outside any sequence. The terminal's
// erase character is Backspace.
Key keyOfByte(std::uint8_t byte, std::uint8_t eraseCharacter);

// The keys one byte completes, or a flush gives: none, one, or two (a bad sequence refused and
// the key its last byte starts), held in place so that decoding a byte allocates nothing.
class DecodedKeys {
 public:
  using value_type = Key;
  using iterator = const Key*;
  using const_iterator = const Key*;

  void push_back(Key key) { keys_[size_++] = key; }
  const Key* begin() const { return keys_.data(); }
  const Key* end() const { return keys_.data() + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // For a caller that keeps them.
  operator std::vector<Key>() const { return std::vector<Key>(begin(), end()); }
  friend bool operator==(const DecodedKeys& a, const std::vector<Key>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::array<Key, 2> keys_{};
  std::size_t size_ = 0;
};

// An incremental decoder. Bytes go in one at a time and keys come out as soon as they are
// complete. An Esc byte may be the Esc key or the start of a sequence: only time tells, so
// while `pending()` is true the caller waits a short while (escapeWaitMilliseconds) for more
// bytes and calls `flushPending()` if none come.
class KeyDecoder {
 public:
  static constexpr int escapeWaitMilliseconds = 50;

  // `eraseCharacter` is the terminal's erase character (VERASE), which is the Backspace key.
  explicit KeyDecoder(std::uint8_t eraseCharacter = 0x7F) : erase_(eraseCharacter) {}

  // The keys this byte completes (none, one, or two when it ends a bad sequence and then
  // starts a key of its own).
  DecodedKeys feed(std::uint8_t byte);
  // True while the bytes seen so far begin a sequence or a character that is not complete.
  bool pending() const { return state_ != State::ground; }
  // No more bytes came: a lone Esc is the Esc key; any other incomplete sequence is refused.
  DecodedKeys flushPending();

 private:
  enum class State { ground, escape, sequence, linuxFunction, utf8 };

  void feedGround(std::uint8_t byte, DecodedKeys& keys);
  void feedUtf8(std::uint8_t byte, DecodedKeys& keys);
  void startUtf8(std::uint8_t lead, bool withAlt, DecodedKeys& keys);

  std::uint8_t erase_;
  State state_ = State::ground;
  std::string sequence_;    // the bytes after ESC, as far as any key's sequence goes
  bool tooLong_ = false;    // the sequence went on beyond any a key sends
  char32_t codePoint_ = 0;  // UTF-8 character being assembled
  int continuationsLeft_ = 0;
  int sequenceLength_ = 0;     // of the UTF-8 character being assembled
  bool altCharacter_ = false;  // Esc before a UTF-8 character: an Alt combination
};

// All keys of a byte string, with the wait after it expired (for tests and tools).
std::vector<Key> decodeKeys(const std::string& bytes, std::uint8_t eraseCharacter = 0x7F);

}  // namespace fdpt
