#pragma once
// The LZ decoders of BCP images, both over a 4096-byte ring filled with spaces, each giving
// exactly `unpackedSize` bytes or nothing when the packed bytes end first; and nibble-coded LZ.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "firmware/bytes.h"

namespace fdpt::firmware {

// LZSS: a flag byte read from its least significant bit, 1 a literal, 0 a ring position of 12
// bits and a length of 3..18; writing from 4078.
std::optional<std::vector<std::uint8_t>> decodeLzss(Bytes packed, std::size_t unpackedSize);

// LZARI: the same ring written from 4036, literals and match lengths 3..60 coded by an adaptive
// arithmetic coder, match positions by a fixed model.
std::optional<std::vector<std::uint8_t>> decodeLzari(Bytes packed, std::size_t unpackedSize);

// Nibble-coded LZ: control bytes whose low nibble is 0 for the high nibble + 1 literals, else
// the length less one of a copy from up to 4096 bytes back (the high nibble and the next byte);
// bytes before the start of the output read as FFh. All of `packed` decoded; nothing when the
// data ends inside a control or the output would pass `limit`.
std::optional<std::vector<std::uint8_t>> decodeNibbleLz(Bytes packed, std::size_t limit);

// What decodeNibbleLz would decode, counted from the controls alone: the bytes (those before
// the control it fails at, when it fails), and whether all of `packed` decodes within `limit`.
// It stores no size of its own; so this is its size, known before a byte is decoded.
struct NibbleLzSize {
  std::size_t bytes = 0;
  bool decodes = false;
};
NibbleLzSize nibbleLzSize(Bytes packed, std::size_t limit);

}  // namespace fdpt::firmware
