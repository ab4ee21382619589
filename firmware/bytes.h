#pragma once
// Little-endian fields read from a span with their bounds checked, and the texts of notes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fdpt::firmware {

using Bytes = std::span<const std::uint8_t>;

// Whether `count` bytes from `at` lie inside `bytes` (no overflow for any values).
inline bool fits(Bytes bytes, std::size_t at, std::size_t count) {
  return at <= bytes.size() && count <= bytes.size() - at;
}

inline std::optional<std::uint16_t> word(Bytes bytes, std::size_t at) {
  if (!fits(bytes, at, 2)) return std::nullopt;
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::optional<std::uint32_t> dword(Bytes bytes, std::size_t at) {
  if (!fits(bytes, at, 4)) return std::nullopt;
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

inline bool matchesAt(Bytes bytes, std::size_t at, std::string_view signature) {
  if (!fits(bytes, at, signature.size())) return false;
  for (std::size_t i = 0; i < signature.size(); ++i)
    if (bytes[at + i] != static_cast<std::uint8_t>(signature[i])) return false;
  return true;
}

// The first place at or after `from` where `signature` starts, or bytes.size().
std::size_t findFrom(Bytes bytes, std::size_t from, std::string_view signature);

// The same by a way of searching: a byte search for the signature's first byte, on every target,
// or 64 places at once tested for its first two where the processor has the 512-bit vector
// extensions (the widest the machine has is what findFrom takes). Each way gives the same places.
enum class SearchWay { firstByte, lanes64 };
std::vector<SearchWay> searchWaysHere();
std::size_t findFrom(Bytes bytes, std::size_t from, std::string_view signature, SearchWay way);

// "16A01h": offsets and ids in notes and module names, as the listing writes them.
std::string hexText(std::uint64_t value, int minDigits = 1);

// A name field as text: up to the first NUL, bytes outside printable ASCII as '?'.
std::string nameText(Bytes field);

}  // namespace fdpt::firmware
