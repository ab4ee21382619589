#pragma once
// LH5 data with no archive header, decoded through the system's LHA library.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "firmware/bytes.h"

namespace fdpt::firmware {

struct Lh5Output {
  std::vector<std::uint8_t> bytes;
  std::uint16_t crc = 0;  // CRC-16 of the bytes
};

// Exactly `unpackedSize` bytes decoded from `packed`; nothing when the stream ends or stops
// parsing before that.
std::optional<Lh5Output> decodeLh5(Bytes packed, std::size_t unpackedSize);

// As many bytes as `packed` decodes to, up to `limit`: for streams whose size is stored nowhere,
// which end where a block header no longer parses. With `consumed`, the packed bytes are fed a
// few at a time and their count taken is given there: the stream's end, give or take what the
// decoder had read ahead.
std::vector<std::uint8_t> decodeLh5Prefix(Bytes packed, std::size_t limit, std::size_t* consumed = nullptr);

}  // namespace fdpt::firmware
