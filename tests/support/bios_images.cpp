/*
 * Builds drive tables and whole ROM images from fixed seeds and constants, so that tests know in
 * advance where each table lies. atTypeTable makes the entries, and place writes them over bytes
 * that must already exist. For the packed images the runtime is filled first and then goes through
 * the encoders of firmware_encoders, so the finished image holds it in packed form. The container
 * fields around it are written by hand, low byte first.
 */
#include "support/bios_images.h"

#include <algorithm>
#include <random>

#include "bios/machines.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {

Bytes codeLikeBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

std::vector<DriveEntryBytes> atTypeTable(int count) {
  struct Type {
    std::uint16_t cylinders;
    std::uint8_t heads;
    std::uint16_t precompensation;
    std::uint16_t landingZone;
  };
  const std::vector<Type> usual{{306, 4, 128, 305},    {615, 4, 300, 615},    {615, 6, 300, 615},
                                {940, 8, 512, 940},    {940, 6, 512, 940},    {615, 4, 0xFFFF, 615},
                                {462, 8, 256, 511},    {733, 5, 0xFFFF, 733}, {900, 15, 0xFFFF, 901},
                                {820, 3, 0xFFFF, 820}, {855, 5, 0xFFFF, 855}, {855, 7, 0xFFFF, 855},
                                {306, 8, 128, 319},    {733, 7, 0xFFFF, 733}};
  std::vector<DriveEntryBytes> table;
  for (int i = 0; i < count; ++i) {
    if (i < 14) {
      const Type& t = usual[static_cast<std::size_t>(i)];
      table.push_back(atDriveEntry(t.cylinders, t.heads, t.precompensation, t.landingZone, 17));
    } else if (i == 14) {
      table.push_back(DriveEntryBytes{});
    } else {
      // For i = 16: 612 + 592 = 1204 cylinders, 2 + 2 = 4 heads, 17 + 1 * 8 = 25 sectors. Heads
      // stay within 2 to 15; sectors go round 17, 25 and 33.
      const auto cylinders = static_cast<std::uint16_t>(612 + 37 * i);
      table.push_back(atDriveEntry(cylinders, static_cast<std::uint8_t>(2 + i % 14), 0xFFFF, cylinders,
                                   static_cast<std::uint8_t>(17 + i % 3 * 8)));
    }
  }
  return table;
}

std::vector<DriveEntryBytes> xtAdapterTable() {
  return {encodeXtEntry({306, 4, 306, 0, 0x0B, 0x05, 0x0C, 0xB4, 0x28}),
          encodeXtEntry({375, 8, 375, 375, 0x0B, 0x05, 0x0C, 0xB4, 0x28}),
          encodeXtEntry({306, 6, 128, 256, 0x0B, 0x05, 0x0C, 0xB4, 0x28}),
          encodeXtEntry({306, 2, 306, 0, 0x0B, 0x05, 0x0C, 0xB4, 0x28})};
}

DriveEntryBytes translatedEntry(DiskGeometry logical, DiskGeometry physical, bool checksumOk) {
  DriveEntryBytes entry{};
  entry[0] = static_cast<std::uint8_t>(logical.cylinders & 0xFF);
  entry[1] = static_cast<std::uint8_t>(logical.cylinders >> 8);
  entry[2] = logical.heads;
  entry[3] = translatedSignature;
  entry[4] = physical.sectorsPerTrack;
  entry[5] = 0xFF;  // no precompensation
  entry[6] = 0xFF;
  entry[8] = 0x08;
  entry[9] = static_cast<std::uint8_t>(physical.cylinders & 0xFF);
  entry[10] = static_cast<std::uint8_t>(physical.cylinders >> 8);
  entry[11] = physical.heads;
  entry[12] = entry[9];  // landing zone: the last physical cylinder
  entry[13] = entry[10];
  entry[14] = logical.sectorsPerTrack;
  unsigned sum = 0;
  for (std::size_t at = 0; at < 15; ++at) sum += entry[at];
  // The outer % 256 turns 256 into 0 when the sum is already a multiple of 256. A sum of 1F0h
  // leaves F0h, so the byte becomes 10h; the bad checksum is one more.
  entry[15] = static_cast<std::uint8_t>((256 - sum % 256) % 256 + (checksumOk ? 0 : 1));
  return entry;
}

Bytes packableRuntime(unsigned seed) {
  Bytes bytes(0x20000, 0x90);
  const Bytes code = codeLikeBytes(0x200, seed);
  // Sixteen copies, 2000h apart. That is exactly the window of lh5Encode, so it can still match a
  // copy against the one before, while lzssEncode reaches back only 4078 bytes and must pack each
  // anew.
  for (std::size_t at = 0; at + code.size() <= bytes.size(); at += 0x2000)
    std::copy(code.begin(), code.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

Bytes lhaMemberImage(const Bytes& runtime) {
  Bytes image = lhaMember(codeLikeBytes(0x800, 9), 0x4001, "cpucode.exe", true);
  // A zero where the next header's size would stand ends the member list; the padding after it is
  // FFh.
  image.push_back(0);
  image.resize(0x20000, 0xFF);
  const Bytes system = lhaMember(runtime, 0x5000, "original.tmp");
  image.insert(image.end(), system.begin(), system.end());
  image.resize(0x40000, 0xFF);
  return image;
}

Bytes memberAcrossHalves() {
  Bytes runtime = codeLikeBytes(0x10000, 22);
  // Random bytes do not pack: 4000h literals of about 9 bits take some 4800h bytes, so a member
  // placed at F000h runs past 10000h. The zeros after them pack to very little, and the member
  // ends well inside the image.
  std::fill(runtime.begin() + 0x4000, runtime.end(), 0);
  place(runtime, 0xE401, atTypeTable(47));
  Bytes image = codeLikeBytes(0x20000, 23);
  const Bytes member = lhaMember(runtime, 0x5000, "original.tmp");
  std::copy(member.begin(), member.end(), image.begin() + 0xF000);
  return image;
}

Bytes recoverySetPiece(std::uint32_t areaSize, std::uint32_t destination, bool last,
                       const std::string& nextFile, const Bytes& data) {
  Bytes piece(0x80, 0);
  const std::string release = "TEST RELEASE", area = "SYSTEM BIOS", date = "07/04/97-12:00", version = "1.0";
  std::copy(release.begin(), release.end(), piece.begin());
  piece[0x20] = 1;
  putDword(piece, 0x21, areaSize);
  piece[0x25] = piece[0x26] = piece[0x27] = 0xFF;
  std::copy(area.begin(), area.end(), piece.begin() + 0x28);
  std::copy(date.begin(), date.end(), piece.begin() + 0x40);
  putDword(piece, 0x50, destination);
  putDword(piece, 0x54, static_cast<std::uint32_t>(data.size()));
  piece[0x58] = 1;
  piece[0x59] = last ? 0xFF : 0x00;
  std::copy_n("FLASH", 5, piece.begin() + 0x5A);
  // The zero fill ends the name. It has 16 bytes: the version is written at 70h afterwards and
  // would overwrite part of a longer one.
  std::copy(nextFile.begin(), nextFile.end(), piece.begin() + 0x60);
  std::copy(version.begin(), version.end(), piece.begin() + 0x70);
  piece.insert(piece.end(), data.begin(), data.end());
  return piece;
}

namespace {

Bytes withTypes(Bytes bytes, std::size_t at) {
  place(bytes, at, atTypeTable(47));
  return bytes;
}

}  // namespace

// A 128 KiB image with a module directory (marker, a 4-digit version, the chain of 20-byte
// headers by segment:offset) holding an LH5-packed runtime that loads at F000:8000.
Bytes moduleDirectoryImage() {
  constexpr std::size_t size = 0x20000;
  constexpr std::uint32_t start = 0x100000 - size;
  Bytes image(size, 0xFF);
  // The module loads at offset 8000h, so 6401h in it becomes 8000h + 6401h = E401h in segment
  // F000. Only the first 8000h bytes of the runtime go into the module.
  const Bytes runtime = withTypes(packableRuntime(5), 0x6401);
  const Bytes module(runtime.begin(), runtime.begin() + 0x8000);
  Bytes marker;
  appendText(marker, "AMIBIOSC0627");
  appendWord(marker, 0);
  appendDword(marker, 0x12345678);
  const std::size_t first = 0x400;
  // The address as offset, then segment: E0000h + 400h = E0400h gives offset 0 and segment E040h.
  appendWord(marker, (start + first) & 0xF);
  appendWord(marker, (start + first) >> 4);
  std::copy(marker.begin(), marker.end(), image.begin() + 0x100);
  const Bytes packed = lh5Encode(module);
  Bytes header;
  // The link to a next header comes first; FFFF:FFFF ends the chain, which has this one header.
  appendWord(header, 0xFFFF);
  appendWord(header, 0xFFFF);
  appendWord(header, static_cast<std::uint32_t>(packed.size() & 0xFFFF));
  header.push_back(0x02);
  header.push_back(0x00);
  appendWord(header, 0x8000);
  appendWord(header, 0xF000);
  appendDword(header, static_cast<std::uint32_t>(packed.size()));
  appendDword(header, static_cast<std::uint32_t>(module.size()));
  header.insert(header.end(), packed.begin(), packed.end());
  std::copy(header.begin(), header.end(), image.begin() + static_cast<std::ptrdiff_t>(first));
  return image;
}

// A 256 KiB image of `BC D6 F1` segments, the top of F000 (segment 6800h) holding the table at
// 401h; LZARI (after a 4-byte size) or LZSS.
Bytes bcpSegmentImage(bool lzari) {
  Bytes image = codeLikeBytes(0x40000, 55);
  std::size_t at = 0x20000;
  for (const auto& [segment, data] :
       {std::pair<std::uint16_t, Bytes>{0x6000, packableRuntime(6)},
        std::pair<std::uint16_t, Bytes>{0x6800, withTypes(Bytes(0x2000, 0x90), 0x401)}}) {
    Bytes packed;
    // LZARI data starts with its own unpacked size, and the packed size in the header counts those
    // 4 bytes too.
    if (lzari) appendDword(packed, static_cast<std::uint32_t>(data.size()));
    const Bytes body = lzari ? lzariEncode(data) : lzssEncode(data);
    packed.insert(packed.end(), body.begin(), body.end());
    Bytes header{'B', 'C', 0xD6, 0xF1, 0x00, 0x00, 0x12, 0x04};
    appendWord(header, segment);
    appendDword(header, static_cast<std::uint32_t>(data.size()));
    appendDword(header, static_cast<std::uint32_t>(packed.size()));
    header.insert(header.end(), packed.begin(), packed.end());
    std::copy(header.begin(), header.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    at += header.size();
  }
  return image;
}

// Copies the entries one after another over what is there. The image is neither grown nor checked,
// so `at` plus 16 times the number of entries must not pass its end.
void place(Bytes& image, std::size_t at, const std::vector<DriveEntryBytes>& entries) {
  for (const auto& entry : entries) {
    std::copy(entry.begin(), entry.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    at += entry.size();
  }
}

Bytes atTypeTableBytes(int count) {
  Bytes table(static_cast<std::size_t>(count) * 16);
  place(table, 0, atTypeTable(count));
  return table;
}

void setVector(Bytes& image, int interrupt, std::uint16_t segment, std::uint16_t offset) {
  // A vector is 4 bytes, offset before segment, low byte first: interrupt 41h lies at 104h, and
  // F000:E401 is stored as 01 E4 00 F0.
  const auto at = static_cast<std::size_t>(interrupt) * 4;
  image[at] = static_cast<std::uint8_t>(offset & 0xFF);
  image[at + 1] = static_cast<std::uint8_t>(offset >> 8);
  image[at + 2] = static_cast<std::uint8_t>(segment & 0xFF);
  image[at + 3] = static_cast<std::uint8_t>(segment >> 8);
}

std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace fdpt::test
