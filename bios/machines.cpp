/*
 * Builds two simulated PCs in memory, so that code which reads drive tables through a MemorySource
 * can run without a real image. Each builder encodes its type list into 16-byte entries, joins
 * them into one table, places that at a ROM address and points interrupt vectors into it. The
 * table and the vectors are ordinary placed ranges, which a read searches before falling back to
 * the plain machine's RAM or open-bus value.
 */
#include "bios/machines.h"

namespace fdpt {

namespace {

constexpr std::uint32_t conventionalMemoryEnd = 0xA0000;

// The AT's fixed disk types 1 to 14 as they are widely documented; more than 8 heads needs the
// control byte's bit 3.
struct AtType {
  std::uint16_t cylinders;
  std::uint8_t heads;
  std::uint16_t writePrecompensation;
  std::uint16_t landingZone;
};
constexpr std::array<AtType, 14> atTypes{{
    {306, 4, 128, 305},
    {615, 4, 300, 615},
    {615, 6, 300, 615},
    {940, 8, 512, 940},
    {940, 6, 512, 940},
    {615, 4, noPrecompensation, 615},
    {462, 8, 256, 511},
    {733, 5, noPrecompensation, 733},
    {900, 15, noPrecompensation, 901},
    {820, 3, noPrecompensation, 820},
    {855, 5, noPrecompensation, 855},
    {855, 7, noPrecompensation, 855},
    {306, 8, 128, 319},
    {733, 7, noPrecompensation, 733},
}};

// A fixed disk adapter of the XT era: four drive types selected by jumpers.
constexpr std::array<XtDriveEntry, 4> xtTypes{{
    {306, 4, 306, 0, 0x0B, 0x05, 0x0C, 0xB4, 0x28},
    {375, 8, 375, 375, 0x0B, 0x05, 0x0C, 0xB4, 0x28},
    {306, 6, 128, 256, 0x0B, 0x05, 0x0C, 0xB4, 0x28},
    {306, 2, 306, 0, 0x0B, 0x05, 0x0C, 0xB4, 0x28},
}};

std::vector<std::uint8_t> concatenated(const std::vector<DriveEntryBytes>& entries) {
  std::vector<std::uint8_t> bytes;
  for (const auto& entry : entries) bytes.insert(bytes.end(), entry.begin(), entry.end());
  return bytes;
}

// Only the offset moves, and it wraps at 64 KiB while the segment stays. `index` counts from 0:
// type 9 of the AT table is index 8, so F000:E401 becomes F000:E481.
FarAddress entryAddress(FarAddress table, int index) {
  return FarAddress{table.segment, static_cast<std::uint16_t>(table.offset + 16 * index)};
}

}  // namespace

void SparseMemory::place(std::uint32_t linear, std::vector<std::uint8_t> bytes) {
  ranges_.emplace_back(linear, std::move(bytes));
}

// A vector is four bytes at interrupt * 4, offset before segment and each low byte first: vector
// 41h to F000:E411 puts 11 E4 00 F0 at 104h.
void SparseMemory::setVector(int interrupt, FarAddress target) {
  place(static_cast<std::uint32_t>(interrupt) * 4,
        {static_cast<std::uint8_t>(target.offset & 0xFF), static_cast<std::uint8_t>(target.offset >> 8),
         static_cast<std::uint8_t>(target.segment & 0xFF), static_cast<std::uint8_t>(target.segment >> 8)});
}

std::uint8_t SparseMemory::readByte(FarAddress address) {
  const std::uint32_t linear = address.linear();
  // Newest first, so that a later range covers an earlier one.
  for (auto range = ranges_.rbegin(); range != ranges_.rend(); ++range) {
    const auto& [start, bytes] = *range;
    // The first test keeps the unsigned subtraction from wrapping; an empty range matches nothing.
    if (linear >= start && linear - start < bytes.size()) return bytes[linear - start];
  }
  return withRam_ && linear < conventionalMemoryEnd ? 0x00 : 0xFF;
}

DriveEntryBytes atDriveEntry(std::uint16_t cylinders, std::uint8_t heads, std::uint16_t writePrecompensation,
                             std::uint16_t landingZone, std::uint8_t sectorsPerTrack) {
  // Zeroed first, so that bytes no field below sets read 0.
  DriveEntryBytes entry{};
  setField(entry, entryField::cylinders, cylinders);
  setField(entry, entryField::heads, heads);
  setField(entry, entryField::writePrecompensation, writePrecompensation);
  setField(entry, entryField::control, heads > 8 ? 0x08 : 0x00);
  setField(entry, entryField::landingZone, landingZone);
  setField(entry, entryField::sectorsPerTrack, sectorsPerTrack);
  return entry;
}

SparseMemory builtInAtMachine() {
  std::vector<DriveEntryBytes> entries;
  for (const auto& type : atTypes)
    entries.push_back(
        atDriveEntry(type.cylinders, type.heads, type.writePrecompensation, type.landingZone, 17));
  // Placed as zeros, since unplaced bytes at this address would read FFh.
  entries.push_back(DriveEntryBytes{});  // type 15 is reserved
  SparseMemory memory;
  memory.place(builtInAtTable.linear(), concatenated(entries));
  // Types count from 1 and entries from 0, hence the - 1.
  memory.setVector(driveVectors[0].vector, entryAddress(builtInAtTable, builtInAtDrive0Type - 1));
  memory.setVector(driveVectors[1].vector, entryAddress(builtInAtTable, builtInAtDrive1Type - 1));
  return memory;
}

SparseMemory builtInXtMachine() {
  std::vector<DriveEntryBytes> entries;
  for (const auto& type : xtTypes) entries.push_back(encodeXtEntry(type));
  SparseMemory memory;
  memory.place(builtInXtTable.linear(), concatenated(entries));
  // Only drive 0 gets a vector; drive 1's lies in unplaced RAM and reads 0000:0000.
  memory.setVector(driveVectors[0].vector, builtInXtTable);
  return memory;
}

}  // namespace fdpt
