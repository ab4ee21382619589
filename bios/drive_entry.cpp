#include "bios/drive_entry.h"

#include <algorithm>

namespace fdpt {

namespace {

std::uint16_t wordAt(DriveEntryView entry, std::size_t at) {
  return static_cast<std::uint16_t>(entry[at] | (entry[at + 1] << 8));
}

bool insideTheDisk(unsigned cylinder, unsigned cylinders) {
  return cylinder == noPrecompensation || cylinder <= cylinders + 1;
}

}  // namespace

std::uint64_t formattedCapacity(unsigned cylinders, unsigned heads, unsigned sectorsPerTrack) {
  const std::uint64_t usable = cylinders > 0 ? cylinders - 1 : 0;
  return usable * heads * sectorsPerTrack * bytesPerSector;
}

AtDriveEntry decodeAtEntry(DriveEntryView entry) {
  AtDriveEntry at;
  at.cylinders = wordAt(entry, 0);
  at.heads = entry[2];
  at.writePrecompensation = wordAt(entry, 5);
  at.control = entry[8];
  at.landingZone = wordAt(entry, 12);
  at.sectorsPerTrack = entry[14];
  at.capacity = formattedCapacity(at.cylinders, at.heads, at.sectorsPerTrack);
  return at;
}

XtDriveEntry decodeXtEntry(DriveEntryView entry) {
  XtDriveEntry xt;
  xt.cylinders = wordAt(entry, 0);
  xt.heads = entry[2];
  xt.reducedWriteCurrent = wordAt(entry, 3);
  xt.writePrecompensation = wordAt(entry, 5);
  xt.eccBurst = entry[7];
  xt.control = entry[8];
  xt.standardTimeout = entry[9];
  xt.formatTimeout = entry[10];
  xt.checkTimeout = entry[11];
  xt.capacity = formattedCapacity(xt.cylinders, xt.heads, xtSectorsPerTrack);
  return xt;
}

std::optional<TranslatedDriveEntry> decodeTranslatedEntry(DriveEntryView entry) {
  if (entry[3] != translatedSignature) return std::nullopt;
  TranslatedDriveEntry translated;
  translated.logical = {wordAt(entry, 0), entry[2], entry[14]};
  translated.physical = {wordAt(entry, 9), entry[11], entry[4]};
  unsigned sum = 0;
  for (std::uint8_t byte : entry) sum += byte;
  translated.checksumOk = sum % 256 == 0;
  return translated;
}

bool isReservedEntry(DriveEntryView entry) {
  return std::all_of(entry.begin(), entry.end(), [](std::uint8_t byte) { return byte == 0; });
}

// The bytes that most often rule an entry out come first: a scan asks this at every byte.
bool isAtDriveType(DriveEntryView entry) {
  if (entry[7] != 0 || entry[9] != 0 || entry[10] != 0 || entry[11] != 0) return false;
  const unsigned heads = entry[2];
  const unsigned sectors = entry[14];
  if (heads < 1 || heads > 16) return false;
  if (sectors < 17 || sectors > 63) return false;
  if ((entry[8] & 0x37) != 0) return false;  // only the head-count and retry bits
  const unsigned cylinders = wordAt(entry, 0);
  const unsigned landingZone = wordAt(entry, 12);
  if (cylinders < 100 || cylinders > 4096) return false;
  if (!insideTheDisk(wordAt(entry, 5), cylinders)) return false;
  return landingZone + 8 >= cylinders && landingZone <= cylinders + 128;
}

bool continuesAtTable(DriveEntryView entry) {
  if (isReservedEntry(entry)) return true;
  const unsigned cylinders = wordAt(entry, 0);
  const unsigned heads = entry[2];
  if (cylinders < 1 || cylinders > 4096 || heads < 1 || entry[14] > 63) return false;
  return heads <= 16 || wordAt(entry, 12) != 0;
}

bool isXtDriveType(DriveEntryView entry) {
  if (entry[12] != 0 || entry[13] != 0 || entry[14] != 0 || entry[15] != 0) return false;
  if (entry[9] == 0 || entry[10] == 0 || entry[11] == 0) return false;
  if (entry[7] < 1 || entry[7] > 15) return false;
  if ((entry[8] & 0x30) != 0) return false;  // step rate, more than 8 heads, retries
  const unsigned cylinders = wordAt(entry, 0);
  const unsigned heads = entry[2];
  if (cylinders < 100 || cylinders > 1024) return false;
  if (heads < 1 || heads > 16) return false;
  return insideTheDisk(wordAt(entry, 3), cylinders) && insideTheDisk(wordAt(entry, 5), cylinders);
}

}  // namespace fdpt
