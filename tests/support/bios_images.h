#pragma once
// Drive tables, ROMs and memory images built by the tests: code-like filler, the usual AT types
// and their later extensions, and the translated entries later BIOSes build in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "bios/drive_entry.h"

namespace fdpt::test {

using Bytes = std::vector<std::uint8_t>;

// Bytes with the look of machine code: a fixed seed, so every run sees the same image.
Bytes codeLikeBytes(std::size_t size, unsigned seed = 7);

// `count` AT drive types: the usual 14, the reserved type 15 (16 zero bytes), then made-up
// later types, all of them drive types by the scan's rule.
std::vector<DriveEntryBytes> atTypeTable(int count);

// The four entries of an XT fixed disk adapter's table (the built-in XT's).
std::vector<DriveEntryBytes> xtAdapterTable();

// A translated entry; the checksum byte makes all 16 add up to 0 unless `checksumOk` is false.
DriveEntryBytes translatedEntry(DiskGeometry logical, DiskGeometry physical, bool checksumOk = true);

// 128 KiB of a system BIOS as packers see one: stretches of code-like bytes among repeated ones.
Bytes packableRuntime(unsigned seed);

// A 256 KiB image of LHA members: a stored microcode member at 0, the LH5-packed system BIOS
// module 'original.tmp' (id 5000h, loaded at E0000h) at 20000h, FFh padding.
Bytes lhaMemberImage(const Bytes& runtime);

// A 128 KiB image whose LH5-packed system BIOS member (id 5000h, its table at F000:E401)
// crosses from the lower 64 KiB into the upper: cut into two pieces of a recovery set, only the
// layout they were cut in decodes it.
Bytes memberAcrossHalves();

// A piece of a flash recovery set: a 128-byte header (area size, where its data goes, whether
// it is the last, the next piece's file name), then `data`.
Bytes recoverySetPiece(std::uint32_t areaSize, std::uint32_t destination, bool last,
                       const std::string& nextFile, const Bytes& data);

// A 128 KiB image with a module directory (marker, 4-digit version, a chain of 20-byte headers)
// holding an LH5-packed runtime module (id 02h) that loads at F000:8000, 47 types at F000:E401.
Bytes moduleDirectoryImage();

// A 256 KiB image of two `BC D6 F1` segments packed with LZARI or LZSS, the second (segment
// 6800h, the top of F000) holding 47 types at 401h.
Bytes bcpSegmentImage(bool lzari);

void place(Bytes& image, std::size_t at, const std::vector<DriveEntryBytes>& entries);

// The bytes of `atTypeTable(count)` one after another, as a scan looks for them in an image.
Bytes atTypeTableBytes(int count);
void setVector(Bytes& image, int interrupt, std::uint16_t segment, std::uint16_t offset);
std::string asString(const Bytes& bytes);

}  // namespace fdpt::test
