/*
 * Translates fixed disk table entries between their bytes and structs, and judges whether bytes
 * look like such an entry. The decoders for the AT and XT layouts take whatever they are given, so
 * plausibility rests on the separate tests. isAtDriveType and isXtDriveType are strict and suit a
 * search through unknown bytes, while continuesAtTable is looser and suits entries that follow in
 * a table already found. No entry passes both strict tests, as one wants a zero ECC burst and the
 * other a nonzero one.
 */
#include "bios/drive_entry.h"

#include <algorithm>

namespace fdpt {

namespace {

std::uint16_t wordOf(DriveEntryView entry, EntryField field) {
  return static_cast<std::uint16_t>(fieldOf(entry, field));
}
std::uint8_t byteOf(DriveEntryView entry, EntryField field) {
  return static_cast<std::uint8_t>(fieldOf(entry, field));
}

// For 615 cylinders, 0 to 616 pass, besides the value that stands for no precompensation.
bool insideTheDisk(unsigned cylinder, unsigned cylinders) {
  return cylinder == noPrecompensation || cylinder <= cylinders + 1;
}

// For 615 cylinders, landing zones 607 to 743 pass. The 8 is added on the left because cylinders -
// 8 would wrap for small unsigned counts.
bool landsAtTheLastCylinder(unsigned landing, unsigned cylinders) {
  return landing + 8 >= cylinders && landing <= cylinders + 128;
}

}  // namespace

// One cylinder is left out as kept back: 615/4/17 counts 614 * 4 * 17 = 41752 sectors. Zero
// cylinders give 0 instead of wrapping, and the 64-bit first factor keeps the product wide.
std::uint64_t formattedCapacity(unsigned cylinders, unsigned heads, unsigned sectorsPerTrack) {
  const std::uint64_t usable = cylinders > 0 ? cylinders - 1 : 0;
  return usable * heads * sectorsPerTrack * bytesPerSector;
}

AtDriveEntry decodeAtEntry(DriveEntryView entry) {
  using namespace entryField;
  AtDriveEntry at;
  at.cylinders = wordOf(entry, cylinders);
  at.heads = byteOf(entry, heads);
  at.writePrecompensation = wordOf(entry, writePrecompensation);
  at.control = byteOf(entry, control);
  at.landingZone = wordOf(entry, landingZone);
  at.sectorsPerTrack = byteOf(entry, sectorsPerTrack);
  at.capacity = formattedCapacity(at.cylinders, at.heads, at.sectorsPerTrack);
  return at;
}

XtDriveEntry decodeXtEntry(DriveEntryView entry) {
  using namespace entryField;
  XtDriveEntry xt;
  xt.cylinders = wordOf(entry, cylinders);
  xt.heads = byteOf(entry, heads);
  xt.reducedWriteCurrent = wordOf(entry, reducedWriteCurrent);
  xt.writePrecompensation = wordOf(entry, writePrecompensation);
  xt.eccBurst = byteOf(entry, eccBurst);
  xt.control = byteOf(entry, control);
  xt.standardTimeout = byteOf(entry, standardTimeout);
  xt.formatTimeout = byteOf(entry, formatTimeout);
  xt.checkTimeout = byteOf(entry, checkTimeout);
  // The XT layout has no sector count of its own, so the fixed one is used even where an adapter
  // stores a count in the entry.
  xt.capacity = formattedCapacity(xt.cylinders, xt.heads, xtSectorsPerTrack);
  return xt;
}

DriveEntryBytes encodeXtEntry(const XtDriveEntry& drive) {
  using namespace entryField;
  // Starts from zeros, so bytes without an XT field stay 0. A landing zone or sector count that an
  // adapter kept there is lost by decoding and encoding again, and the capacity is derived, not
  // stored.
  DriveEntryBytes entry{};
  setField(entry, cylinders, drive.cylinders);
  setField(entry, heads, drive.heads);
  setField(entry, reducedWriteCurrent, drive.reducedWriteCurrent);
  setField(entry, writePrecompensation, drive.writePrecompensation);
  setField(entry, eccBurst, drive.eccBurst);
  setField(entry, control, drive.control);
  setField(entry, standardTimeout, drive.standardTimeout);
  setField(entry, formatTimeout, drive.formatTimeout);
  setField(entry, checkTimeout, drive.checkTimeout);
  return entry;
}

std::optional<TranslatedDriveEntry> decodeTranslatedEntry(DriveEntryView entry) {
  using namespace entryField;
  // The signature alone decides whether there is a result; a wrong checksum still returns the
  // entry, with checksumOk false.
  if (fieldOf(entry, signature) != translatedSignature) return std::nullopt;
  TranslatedDriveEntry translated;
  translated.logical = {wordOf(entry, cylinders), byteOf(entry, heads), byteOf(entry, sectorsPerTrack)};
  translated.physical = {wordOf(entry, physicalCylinders), byteOf(entry, physicalHeads),
                         byteOf(entry, physicalSectorsPerTrack)};
  unsigned sum = 0;
  for (std::uint8_t byte : entry) sum += byte;
  // All the entry's bytes, checksum included, must add up to a multiple of 256: a sum of 200h
  // leaves 0 and holds, 2F3h leaves F3h and fails.
  translated.checksum = static_cast<std::uint8_t>(sum % 256);
  translated.checksumOk = translated.checksum == 0;
  return translated;
}

bool isReservedEntry(DriveEntryView entry) {
  return std::all_of(entry.begin(), entry.end(), [](std::uint8_t byte) { return byte == 0; });
}

// 615 cylinders, 4 heads, 17 sectors, precompensation 300 and landing zone 615 pass. An all-zero
// entry fails on its heads, so reserved entries need their own test.
bool hasPeriodGeometry(DriveEntryView entry) {
  using namespace entryField;
  const unsigned headCount = fieldOf(entry, heads);
  const unsigned sectors = fieldOf(entry, sectorsPerTrack);
  if (headCount < 1 || headCount > 16) return false;
  if (sectors < 17 || sectors > 63) return false;
  const unsigned cylinderCount = fieldOf(entry, cylinders);
  if (cylinderCount < 100 || cylinderCount > 4096) return false;
  if (!insideTheDisk(fieldOf(entry, writePrecompensation), cylinderCount)) return false;
  return landsAtTheLastCylinder(fieldOf(entry, landingZone), cylinderCount);
}

// The bytes that most often rule an entry out come first: a scan asks this at every byte.
bool isAtDriveType(DriveEntryView entry) {
  using namespace entryField;
  if (fieldOf(entry, eccBurst) != 0 || fieldOf(entry, standardTimeout) != 0 ||
      fieldOf(entry, formatTimeout) != 0 || fieldOf(entry, checkTimeout) != 0)
    return false;
  // Bits 3, 6 and 7 may be set: 08h and C0h pass, 04h does not.
  if ((fieldOf(entry, control) & 0x37) != 0) return false;  // only the head-count and retry bits
  return hasPeriodGeometry(entry);
}

bool continuesAtTable(DriveEntryView entry) {
  using namespace entryField;
  // Asked first, since a reserved entry would fail the cylinder test below.
  if (isReservedEntry(entry)) return true;
  const unsigned cylinderCount = fieldOf(entry, cylinders);
  const unsigned headCount = fieldOf(entry, heads);
  if (cylinderCount < 1 || cylinderCount > 4096 || headCount < 1 || fieldOf(entry, sectorsPerTrack) > 63)
    return false;
  // More than 16 heads are tolerated only with a landing zone set. Precompensation is not looked
  // at, and a sector count of 0 passes.
  return headCount <= 16 || fieldOf(entry, landingZone) != 0;
}

bool isXtDriveType(DriveEntryView entry) {
  using namespace entryField;
  // Bytes 12 to 15 are unused in the XT layout; some adapters keep the AT layout's landing zone
  // and sectors per track there, which their geometry must then agree with.
  if (entry[15] != 0) return false;
  const unsigned landing = fieldOf(entry, landingZone);
  const unsigned sectors = fieldOf(entry, sectorsPerTrack);
  // Both must be clear or both plausible: a landing zone of 615 with 0 sectors is refused further
  // down.
  const bool atFieldsClear = landing == 0 && sectors == 0;
  if (fieldOf(entry, standardTimeout) == 0 || fieldOf(entry, formatTimeout) == 0 ||
      fieldOf(entry, checkTimeout) == 0)
    return false;
  const unsigned ecc = fieldOf(entry, eccBurst);
  if (ecc < 1 || ecc > 15) return false;
  // The low three bits are free here, so 05h passes although isAtDriveType refuses it.
  if ((fieldOf(entry, control) & 0x30) != 0) return false;  // step rate, more than 8 heads, retries
  const unsigned cylinderCount = fieldOf(entry, cylinders);
  const unsigned headCount = fieldOf(entry, heads);
  if (cylinderCount < 100 || cylinderCount > 1024) return false;
  if (headCount < 1 || headCount > 16) return false;
  if (!atFieldsClear && (sectors < 17 || sectors > 63 || !landsAtTheLastCylinder(landing, cylinderCount)))
    return false;
  return insideTheDisk(fieldOf(entry, reducedWriteCurrent), cylinderCount) &&
         insideTheDisk(fieldOf(entry, writePrecompensation), cylinderCount);
}

}  // namespace fdpt
