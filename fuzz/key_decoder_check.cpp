#include "fuzz/key_decoder_check.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "terminal/cp437.h"
#include "terminal/key_decoder.h"

namespace fdpt::fuzz {

namespace {

constexpr Key refused = keys::unknown;
constexpr std::uint8_t esc = 0x1B;

std::string byteName(std::uint8_t byte) { return std::to_string(int{byte}); }

std::string bytesText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) text += " " + byteName(static_cast<std::uint8_t>(c));
  return text;
}

std::string keysText(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) text += "{" + byteName(key.character) + "," + byteName(key.scan) + "}";
  return text;
}

bool isParameter(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
bool isFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// A model of the decoder: the keys of a whole run of bytes that came without a pause, read
// with lookahead instead of byte by byte. It decides where each key's bytes end; which key a
// complete sequence or a single byte is, it asks the decoder's tables.
class Model {
 public:
  Model(std::string_view bytes, std::uint8_t erase) : bytes_(bytes), erase_(erase) {}

  std::vector<Key> keys() {
    while (at_ < bytes_.size()) ground();
    return keys_;
  }

 private:
  bool more() const { return at_ < bytes_.size(); }
  std::uint8_t peek() const { return static_cast<std::uint8_t>(bytes_[at_]); }

  void ground() {
    const std::uint8_t byte = peek();
    ++at_;
    if (byte == esc)
      escape();
    else if (byte >= 0x80)
      character(byte, false);
    else
      keys_.push_back(keyOfByte(byte, erase_));
  }

  // After an ESC: another ESC, a sequence, an Alt combination, the Esc key when the bytes
  // pause, or the Esc key and the break key for Ctrl+C, which is never refused.
  void escape() {
    while (more() && peek() == esc) {
      keys_.push_back(keys::esc);
      ++at_;
    }
    if (!more()) return keys_.push_back(keys::esc);
    const std::uint8_t next = peek();
    ++at_;
    if (next == keys::ctrlC.character) {
      keys_.push_back(keys::esc);
      return keys_.push_back(keys::ctrlC);
    }
    if (next == '[' || next == 'O') return sequence(static_cast<char>(next));
    if (next >= 0x80) return character(next, true);
    keys_.push_back(refused);
  }

  // Parameter bytes up to a final byte; anything else breaks the sequence off and is read
  // afresh.
  void sequence(char introducer) {
    std::string afterEscape(1, introducer);
    if (introducer == '[' && more() && peek() == '[') {
      ++at_;
      if (more() && isFinal(peek())) {
        keys_.push_back(keyOfSequence(std::string("[[") + bytes_[at_]));
        ++at_;
      } else {
        keys_.push_back(refused);
      }
      return;
    }
    while (more() && isParameter(peek())) afterEscape += bytes_[at_++];
    if (more() && isFinal(peek())) {
      afterEscape += bytes_[at_++];
      keys_.push_back(keyOfSequence(afterEscape));
    } else {
      keys_.push_back(refused);
    }
  }

  // A UTF-8 character: its code page 437 code, or refused when it is none, is cut short, is no
  // UTF-8 at all, or came with Alt.
  void character(std::uint8_t lead, bool alt) {
    int continuations = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuations = 1, codePoint = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuations = 2, codePoint = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuations = 3, codePoint = lead & 0x07u, smallest = 0x10000;
    } else {
      return keys_.push_back(refused);
    }
    for (; continuations > 0; --continuations) {
      if (!more() || (peek() & 0xC0) != 0x80) return keys_.push_back(refused);
      codePoint = (codePoint << 6) | (peek() & 0x3Fu);
      ++at_;
    }
    const bool valid =
        codePoint >= smallest && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
    const std::optional<std::uint8_t> code = valid ? codeForCodePoint(codePoint) : std::nullopt;
    keys_.push_back(code && !alt ? keys::character(*code) : refused);
  }

  std::string_view bytes_;
  std::uint8_t erase_;
  std::size_t at_ = 0;
  std::vector<Key> keys_;
};

void requireRealKeys(const std::vector<Key>& keys) {
  for (const Key& key : keys)
    FUZZ_REQUIRE(key.character != 0 || key.scan != 0, "a key of character 0 and scan code 0");
}

}  // namespace

void checkKeyDecoder(const std::uint8_t* data, std::size_t size) {
  ByteReader input{data, size};
  const std::uint8_t erase = input.take();
  const std::uint8_t timeoutMarker = input.take();
  KeyDecoder decoder(erase);
  std::size_t bytesFed = 0;
  std::size_t keysOut = 0;
  // The bytes since the last pause, and the keys the decoder gave for them.
  std::string burst;
  std::vector<Key> burstKeys;

  auto add = [&](const std::vector<Key>& keys) {
    requireRealKeys(keys);
    burstKeys.insert(burstKeys.end(), keys.begin(), keys.end());
    keysOut += keys.size();
    FUZZ_REQUIRE(keysOut <= bytesFed,
                 std::to_string(keysOut) + " keys from " + std::to_string(bytesFed) + " bytes");
  };

  auto pause = [&] {
    const bool wasPending = decoder.pending();
    const std::vector<Key> keys = decoder.flushPending();
    FUZZ_REQUIRE(!decoder.pending(), "still pending after the escape wait");
    // An incomplete sequence gives exactly one key (Esc or a refused one); nothing gives none.
    FUZZ_REQUIRE(
        keys.size() == (wasPending ? 1u : 0u),
        std::to_string(keys.size()) + " keys from the escape wait, pending " + std::to_string(wasPending));
    add(keys);
    const std::vector<Key> expected = Model(burst, erase).keys();
    FUZZ_REQUIRE(burstKeys == expected, "bytes" + bytesText(burst) + " gave " + keysText(burstKeys) +
                                            ", the model " + keysText(expected));
    burst.clear();
    burstKeys.clear();
  };

  while (!input.atEnd()) {
    const std::uint8_t byte = input.take();
    if (byte == timeoutMarker) {
      pause();
      continue;
    }
    const bool wasPending = decoder.pending();
    burst.push_back(static_cast<char>(byte));
    ++bytesFed;
    const std::vector<Key> keys = decoder.feed(byte);
    FUZZ_REQUIRE(keys.size() <= 2, std::to_string(keys.size()) + " keys from byte " + byteName(byte));
    // A byte either completes keys or is held in a sequence that is not complete yet.
    FUZZ_REQUIRE(!keys.empty() || decoder.pending(), "byte " + byteName(byte) + " vanished");
    if (!wasPending && byte >= 0x20 && byte < 0x7F && byte != erase) {
      // Typed text outside any sequence is its own key.
      FUZZ_REQUIRE(keys.size() == 1 && (keys[0] == keys::character(byte)),
                   "typed byte " + byteName(byte) + " changed");
    }
    add(keys);
  }
  pause();
}

}  // namespace fdpt::fuzz
