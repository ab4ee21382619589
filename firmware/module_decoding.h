#pragma once
// The one step each container reader takes for a module it has found: its packed range claimed,
// its decoding reserved against the bound, the decoder of its compression run, and the module
// added, or one note saying why not.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "firmware/bytes.h"
#include "firmware/unpacking.h"

namespace fdpt::firmware {

// `packed` decoded by the decoder of `module.compression` into `module`'s bytes, which is then
// added; `unpackedSize` is the size its container gives (nibble-coded LZ stores none: all of
// `packed` is decoded, and `unpackedSize` is not looked at). Where `packed` lies inside the
// file, the range from the module's header to its end is claimed first, whatever follows. With
// `crc`, the decoded bytes must have that CRC-16 (an LHA member's check). On failure one note
// "<what> at <module.fileOffset>: <why>", and false; false too when the module is past the
// input's bound on modules.
bool decode(Unpacking& unpacking, FirmwareModule module, Bytes packed, std::size_t unpackedSize,
            const std::string& what, std::optional<std::uint16_t> crc = std::nullopt);

// CRC-16 with the reflected polynomial A001h, initial 0, no final XOR.
std::uint16_t crc16(Bytes bytes);

}  // namespace fdpt::firmware
