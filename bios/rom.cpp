#include "bios/rom.h"

#include <cstring>

#include "bios/memory_sources.h"

namespace fdpt {

namespace {

constexpr std::size_t entryBytes = 16;
// A table must show this many plausible entries in a row, most of them real drive types, before
// the scan believes it: a wrong guess shown as fact is worse than none.
constexpr int entriesInARow = 8;
constexpr int realTypesAmongThem = 6;

std::uint16_t wordAt(const std::uint8_t* entry, std::size_t at) {
  return static_cast<std::uint16_t>(entry[at] | (entry[at + 1] << 8));
}

bool isReserved(const std::uint8_t* entry) {
  for (std::size_t i = 0; i < entryBytes; ++i)
    if (entry[i] != 0) return false;
  return true;
}

// A drive type as AT BIOSes list them: period geometry, no precompensation or one inside the
// disk, a landing zone at or just past the last cylinder, the XT-only bytes clear.
bool isDriveType(const std::uint8_t* entry) {
  const unsigned cylinders = wordAt(entry, 0);
  const unsigned heads = entry[2];
  const unsigned precompensation = wordAt(entry, 5);
  const unsigned landingZone = wordAt(entry, 12);
  const unsigned sectors = entry[14];
  if (cylinders < 100 || cylinders > 4096) return false;
  if (heads < 1 || heads > 16) return false;
  if (sectors < 17 || sectors > 63) return false;
  if (precompensation != 0xFFFF && precompensation > cylinders + 1) return false;
  if (landingZone + 8 < cylinders || landingZone > cylinders + 128) return false;
  if ((entry[8] & 0x37) != 0) return false;  // only the head-count and retry bits
  return entry[7] == 0 && entry[9] == 0 && entry[10] == 0 && entry[11] == 0;
}

bool looksLikeTableAt(const std::vector<std::uint8_t>& rom, std::size_t start) {
  if (start + entriesInARow * entryBytes > rom.size()) return false;
  if (!isDriveType(&rom[start])) return false;
  int realTypes = 0;
  for (int index = 0; index < entriesInARow; ++index) {
    const std::uint8_t* entry = &rom[start + static_cast<std::size_t>(index) * entryBytes];
    if (isDriveType(entry))
      ++realTypes;
    else if (!isReserved(entry))
      return false;
  }
  return realTypes >= realTypesAmongThem;
}

bool entryOneIsTheUsualType(const std::vector<std::uint8_t>& rom, std::size_t start) {
  return wordAt(&rom[start], 0) == 306 && rom[start + 2] == 4;
}

}  // namespace

std::vector<std::uint8_t> loadRomImage(const std::string& path) {
  const ReadOnlyFile file(path);
  if (!file.isRegular()) refuseFile(path, "is not a regular file");
  const auto refuseSize = [&](const std::string& size) {
    refuseFile(path, "is " + size + "; a ROM image is a multiple of 2 KiB from 2 KiB to 256 KiB");
  };
  std::vector<std::uint8_t> rom;
  int error = 0;
  if (const auto size = file.size()) {
    if (*size % romSizeStep != 0 || *size > romMaxSize) refuseSize(byteCount(*size));
    rom.resize(static_cast<std::size_t>(*size));
    if (!file.readAt(0, rom.data(), rom.size(), error))
      refuseFile(path, error ? std::string("cannot read: ") + std::strerror(error)
                             : std::string("shorter than its size"));
    return rom;
  }
  // No size reported, as by the files of /proc: read to the end to learn it.
  rom.resize(romMaxSize + 1);
  rom.resize(file.readSome(0, rom.data(), rom.size(), error));
  if (error) refuseFile(path, std::string("cannot read: ") + std::strerror(error));
  if (rom.empty()) refuseFile(path, "is empty");
  if (rom.size() > romMaxSize) refuseSize("more than 256 KiB");
  if (rom.size() % romSizeStep != 0) refuseSize(byteCount(rom.size()));
  return rom;
}

std::optional<std::uint32_t> scanForDriveTable(const std::vector<std::uint8_t>& rom) {
  std::optional<std::size_t> first;
  for (std::size_t start = 0; start + entryBytes <= rom.size(); ++start) {
    if (!looksLikeTableAt(rom, start)) continue;
    // Entry 1 is most often 306 cylinders and 4 heads: prefer such a start, else the first.
    if (entryOneIsTheUsualType(rom, start)) {
      first = start;
      break;
    }
    if (!first) first = start;
  }
  if (!first) return std::nullopt;
  return static_cast<std::uint32_t>(romEnd - rom.size() + *first);
}

FarAddress romPointer(std::uint32_t linear) {
  return FarAddress{static_cast<std::uint16_t>((linear >> 16) << 12),
                    static_cast<std::uint16_t>(linear & 0xFFFF)};
}

bool tableInsideRom(FarAddress table, std::size_t romSize) {
  const std::uint32_t linear = table.linear();
  return linear >= romEnd - romSize && linear + entryBytes <= romEnd;
}

SimulatedMemory romMachine(std::vector<std::uint8_t> rom, FarAddress table) {
  SimulatedMemory memory(false);
  memory.place(0, std::vector<std::uint8_t>(vectorTableBytes, 0));
  memory.setVector(0x41, table);
  memory.setVector(0x46, table);
  const auto base = static_cast<std::uint32_t>(romEnd - rom.size());
  memory.place(base, std::move(rom));
  return memory;
}

}  // namespace fdpt
