#pragma once
// The system's LHA library as an independent decoder of LH5 data with no archive header, for
// the tests and fuzz checks that hold the program's own decoder against it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fdpt::test {

// Exactly `unpackedSize` bytes decoded from `packed`; nothing when the library gives fewer.
std::optional<std::vector<std::uint8_t>> lhasaDecode(std::span<const std::uint8_t> packed,
                                                     std::size_t unpackedSize);

// As many bytes as the library decodes from `packed`, up to `limit`.
std::vector<std::uint8_t> lhasaDecodePrefix(std::span<const std::uint8_t> packed, std::size_t limit);

}  // namespace fdpt::test
