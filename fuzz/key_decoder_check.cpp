#include "fuzz/key_decoder_check.h"

#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "terminal/key_decoder.h"

namespace fdpt::fuzz {

namespace {

std::string byteName(std::uint8_t byte) { return std::to_string(int{byte}); }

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

  auto flush = [&] {
    const bool wasPending = decoder.pending();
    const std::vector<Key> keys = decoder.flushPending();
    requireRealKeys(keys);
    FUZZ_REQUIRE(!decoder.pending(), "still pending after the escape wait");
    // An incomplete sequence gives exactly one key (Esc or a refused one); nothing gives none.
    FUZZ_REQUIRE(keys.size() == (wasPending ? 1u : 0u),
            std::to_string(keys.size()) + " keys from the escape wait, pending " + std::to_string(wasPending));
    keysOut += keys.size();
  };

  while (!input.atEnd()) {
    const std::uint8_t byte = input.take();
    if (byte == timeoutMarker) {
      flush();
      continue;
    }
    const bool wasPending = decoder.pending();
    const std::vector<Key> keys = decoder.feed(byte);
    ++bytesFed;
    requireRealKeys(keys);
    FUZZ_REQUIRE(keys.size() <= 2, std::to_string(keys.size()) + " keys from byte " + byteName(byte));
    // A byte either completes keys or is held in a sequence that is not complete yet.
    FUZZ_REQUIRE(!keys.empty() || decoder.pending(), "byte " + byteName(byte) + " vanished");
    keysOut += keys.size();
    FUZZ_REQUIRE(keysOut <= bytesFed, std::to_string(keysOut) + " keys from " + std::to_string(bytesFed) + " bytes");
    if (!wasPending && byte >= 0x20 && byte < 0x7F && byte != erase) {
      // Typed text outside any sequence is its own key.
      FUZZ_REQUIRE(keys.size() == 1 && (keys[0] == keys::character(byte)), "typed byte " + byteName(byte) + " changed");
    }
  }
  flush();
  FUZZ_REQUIRE(keysOut <= bytesFed, std::to_string(keysOut) + " keys from " + std::to_string(bytesFed) + " bytes");
}

}  // namespace fdpt::fuzz
