#pragma once
// The sources the listing is tried on, built here: a BIOS ROM with 47 types, its two chips, an
// XT adapter's option ROM and a machine's first megabyte with a translated drive.
#include <utility>

#include "support/bios_images.h"

namespace fdpt::test {

// A 64 KiB BIOS ROM with 47 types at F000:E401 (type 15 reserved), then the reserved type 48
// that the walk drops, then code.
Bytes fortySevenTypeRom();

// The even and the odd bytes of a ROM, as its two chips hold them.
std::pair<Bytes, Bytes> splitIntoChips(const Bytes& rom);

// An 8 KiB adapter ROM (55h AAh first) with the XT table at offset 256h, for --base C800.
Bytes xtAdapterRom();

// A machine's first megabyte: drive 0's vector designates a translated entry the BIOS built in
// RAM, drive 1's the entry of type 2 in the BIOS's table.
Bytes memoryImage(bool checksumOk);

}  // namespace fdpt::test
