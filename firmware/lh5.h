#pragma once
// LH5 data with no archive header: LZ77 over an 8 KiB window, its literals, match lengths and
// distances in canonical Huffman codes that change block by block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "firmware/bytes.h"

namespace fdpt::firmware {

enum class Lh5Fault {
  none,
  shortInput,   // the packed bytes end inside the stream
  badCode,      // a block header that does not parse: a count past its alphabet, or lengths
                // that are no complete prefix code
  beforeStart,  // a copy from before the first byte
  pastSize,     // a copy that would pass the size asked for
};

struct Lh5Result {
  std::vector<std::uint8_t> bytes;  // what was decoded before any fault
  // The packed bytes the stream's bits took, up to the last symbol decoded: where it ends.
  std::size_t consumed = 0;
  Lh5Fault fault = Lh5Fault::none;
  bool ok() const { return fault == Lh5Fault::none; }
};

// Exactly `unpackedSize` bytes, or a fault.
Lh5Result decodeLh5(Bytes packed, std::size_t unpackedSize);

// As many bytes as `packed` decodes to, at most `limit`: for streams whose size is stored
// nowhere, which end where a block header no longer parses. A copy that crosses the limit is
// cut there, and a fault is no failure here: the bytes before it are the stream.
Lh5Result decodeLh5Prefix(Bytes packed, std::size_t limit);

}  // namespace fdpt::firmware
