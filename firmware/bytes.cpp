#include "firmware/bytes.h"

#include <algorithm>
#include <functional>

namespace fdpt::firmware {

std::size_t findFrom(Bytes bytes, std::size_t from, std::string_view signature) {
  if (from >= bytes.size() || signature.empty()) return bytes.size();
  const auto* found =
      std::search(bytes.data() + from, bytes.data() + bytes.size(),
                  std::boyer_moore_horspool_searcher(
                      reinterpret_cast<const std::uint8_t*>(signature.data()),
                      reinterpret_cast<const std::uint8_t*>(signature.data()) + signature.size()));
  return static_cast<std::size_t>(found - bytes.data());
}

std::string hexText(std::uint64_t value, int minDigits) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), digits[value & 15]);
    value >>= 4;
  } while (value != 0 || static_cast<int>(text.size()) < minDigits);
  return text + "h";
}

std::string nameText(Bytes field) {
  std::string text;
  for (const std::uint8_t byte : field) {
    if (byte == 0) break;
    text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '?';
  }
  return text;
}

}  // namespace fdpt::firmware
