#include "firmware/bytes.h"

#include <cstring>

#include "text/digits.h"

namespace fdpt::firmware {

// The first byte found by memchr, the rest compared: signatures start with bytes that are rare
// in code, so memchr runs far between candidates.
std::size_t findFrom(Bytes bytes, std::size_t from, std::string_view signature) {
  if (signature.empty() || from >= bytes.size() || bytes.size() - from < signature.size())
    return bytes.size();
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* next = begin + from;
  const std::uint8_t* const last = begin + bytes.size() - signature.size();  // the last place it fits
  while (next <= last) {
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(
        next, static_cast<unsigned char>(signature[0]), static_cast<std::size_t>(last - next) + 1));
    if (found == nullptr) break;
    // The second byte first, in line: most candidates end there, without a call.
    if ((signature.size() == 1 || found[1] == static_cast<unsigned char>(signature[1])) &&
        std::memcmp(found + 1, signature.data() + 1, signature.size() - 1) == 0)
      return static_cast<std::size_t>(found - begin);
    next = found + 1;
  }
  return bytes.size();
}

std::string hexText(std::uint64_t value, int minDigits) { return hexDigits(value, minDigits) + "h"; }

std::string nameText(Bytes field) {
  std::string text;
  for (const std::uint8_t byte : field) {
    if (byte == 0) break;
    text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '?';
  }
  return text;
}

}  // namespace fdpt::firmware
