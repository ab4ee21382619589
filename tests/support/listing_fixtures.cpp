/*
 * Builds ROM and memory images by laying drive tables and signature bytes over filler at fixed
 * offsets. The filler has to come first, since a later fill would wipe out the tables. Each image
 * is returned by value, so a test may alter its own copy.
 */
#include "support/listing_fixtures.h"

#include <algorithm>

namespace fdpt::test {

Bytes fortySevenTypeRom() {
  Bytes rom = codeLikeBytes(64 * 1024, 11);
  auto table = atTypeTable(47);
  table.push_back(DriveEntryBytes{});
  DriveEntryBytes code;
  code.fill(0x90);
  table.push_back(code);
  place(rom, 0xE401, table);
  return rom;
}

Bytes summedToZero(Bytes rom) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : rom) sum = static_cast<std::uint8_t>(sum + byte);
  // The sum wraps at 256, so taking it off one byte brings the total to 0: with a sum of 30h, a
  // byte of 90h becomes 60h. The ROM must be longer than 8000h bytes.
  rom[0x8000] = static_cast<std::uint8_t>(rom[0x8000] - sum);
  return rom;
}

std::pair<Bytes, Bytes> splitIntoChips(const Bytes& rom) {
  Bytes even, odd;
  for (std::size_t at = 0; at < rom.size(); ++at) (at % 2 ? odd : even).push_back(rom[at]);
  return {even, odd};
}

Bytes xtAdapterRom() {
  Bytes rom = codeLikeBytes(8 * 1024, 21);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = 8 * 1024 / 512;
  place(rom, 0x256, xtAdapterTable());
  return rom;
}

Bytes xtAdapterRomWithLandingZones(int types) {
  constexpr std::size_t size = 4 * 1024;
  Bytes rom = codeLikeBytes(size, 23);
  rom[0] = 0x55;
  rom[1] = 0xAA;
  rom[2] = size / 512;
  struct Drive {
    std::uint16_t cylinders;
    std::uint8_t heads;
  };
  const Drive drives[] = {{306, 4}, {612, 4}, {306, 8}, {612, 2}, {375, 8}, {820, 6}, {615, 6}, {640, 6},
                          {733, 5}, {805, 4}, {306, 6}, {612, 6}, {680, 4}, {750, 6}, {1024, 8}};
  std::vector<DriveEntryBytes> table;
  // `types` may be at most 15, the number of drives listed above.
  for (int index = 0; index < types; ++index) {
    const Drive& drive = drives[index];
    DriveEntryBytes entry =
        encodeXtEntry({drive.cylinders, drive.heads, drive.cylinders, 0, 0x0B, 0x05, 0x10, 0xC0, 0x28});
    setField(entry, entryField::landingZone, drive.cylinders);
    setField(entry, entryField::sectorsPerTrack, 17);
    table.push_back(entry);
  }
  place(rom, realAdapterTableOffset, table);
  return rom;
}

Bytes memoryImage(bool checksumOk) {
  Bytes image(0x100000, 0);
  std::fill(image.begin() + 0xF0000, image.end(), 0x90);
  place(image, 0xFE401, atTypeTable(15));
  place(image, 0x9FC00, {translatedEntry({1024, 255, 63}, {16383, 16, 63}, checksumOk)});
  setVector(image, 0x41, 0x9FC0, 0x0000);
  // F000:E411 is FE411h, 16 bytes past the table's start at FE401h and so its second entry;
  // 9FC0:0000 above is 9FC00h, the translated entry.
  setVector(image, 0x46, 0xF000, 0xE411);
  return image;
}

}  // namespace fdpt::test
