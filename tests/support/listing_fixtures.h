#pragma once
// The sources the listing is tried on, built here: a BIOS ROM with 47 types, its two chips, an
// XT adapter's option ROM and a machine's first megabyte with a translated drive.
#include <utility>

#include "support/bios_images.h"

namespace fdpt::test {

// A 64 KiB BIOS ROM with 47 types at F000:E401 (type 15 reserved), then the reserved type 48
// that the walk drops, then code.
Bytes fortySevenTypeRom();

// `rom` with one byte of its code (at 8000h) changed so that all its bytes add up to 0 modulo
// 256, as a BIOS's do.
Bytes summedToZero(Bytes rom);

// The even and the odd bytes of a ROM, as its two chips hold them.
std::pair<Bytes, Bytes> splitIntoChips(const Bytes& rom);

// An 8 KiB adapter ROM (55h AAh and its length first) with the XT table at offset 256h, placed
// at C800 as an option ROM.
Bytes xtAdapterRom();

// A 4 KiB adapter ROM as one of 1985 keeps its table: 55h AAh, its length in 512-byte units, and
// `types` entries (4 or up to 15) at 03FFh holding a landing zone and 17 sectors in bytes 12 to
// 14, the first `32 01 04 32 01 00 00 0B 05 10 C0 28 32 01 11 00`.
Bytes xtAdapterRomWithLandingZones(int types);
constexpr std::size_t realAdapterTableOffset = 0x3FF;

// A machine's first megabyte: drive 0's vector designates a translated entry the BIOS built in
// RAM, drive 1's the entry of type 2 in the BIOS's table.
Bytes memoryImage(bool checksumOk);

}  // namespace fdpt::test
