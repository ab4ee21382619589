/*
 * Builds the ends of a disk image from fuzz bytes, lets diskFromImage read a disk from them, and
 * throws when the answer breaks an invariant. A refusal by DiskImageError is a valid outcome and
 * ends the check. Otherwise checkDisk tests the disk against the image's size, and checkFit then
 * matches the same disk with the drive types of the built-in AT. That table is walked once and
 * kept for later inputs.
 */
#include "fuzz/disk_image_check.h"

#include <algorithm>
#include <string>

#include "bios/disk_image.h"
#include "bios/drive_table.h"
#include "bios/machines.h"
#include "fuzz/fuzz_check.h"

namespace fdpt::fuzz {

namespace {

const std::vector<DriveEntryBytes>& builtInAtTypes() {
  static const std::vector<DriveEntryBytes> types = [] {
    SparseMemory machine = builtInAtMachine();
    return walkDriveTable(machine, builtInAtTable.linear(), EntryLayout::at);
  }();
  return types;
}

std::uint64_t cylinderBytes(const DiskGeometry& geometry) {
  // Widened to 64 bits before multiplying, so the product is not cut to the width of the
  // geometry's fields.
  return std::uint64_t{geometry.heads} * geometry.sectorsPerTrack * diskSectorBytes;
}

// What a disk read from an image must be, whatever the image: a geometry of a real disk that the
// image (or the VHD's disk) holds, or only the size when there is none.
void checkDisk(const DiskToFit& disk, const DiskImageEnds& ends) {
  FUZZ_REQUIRE(disk.bytes.has_value(), "an image's disk has a size");
  FUZZ_REQUIRE(disk.checksumOk.has_value() == (disk.source == DiskSource::vhd), "a checksum only for a VHD");
  FUZZ_REQUIRE(!disk.precompensation, "no precompensation from an image");
  if (disk.source == DiskSource::size) {
    FUZZ_REQUIRE(!disk.geometry && *disk.bytes == ends.size, "the size alone is the image's size");
    return;
  }
  FUZZ_REQUIRE(disk.geometry.has_value(), "a VHD or a partition table gives a geometry");
  const DiskGeometry& geometry = *disk.geometry;
  FUZZ_REQUIRE(geometry.cylinders > 0 && geometry.heads > 0 && geometry.sectorsPerTrack > 0,
               "a geometry of a disk");
  FUZZ_REQUIRE(geometry.cylinders * cylinderBytes(geometry) <= *disk.bytes, "the geometry fits in the disk");
  if (disk.source == DiskSource::mbr) {
    FUZZ_REQUIRE(*disk.bytes == ends.size, "a partitioned image's disk is the image");
    FUZZ_REQUIRE(geometry.sectorsPerTrack <= 63, "a CHS sector number has 6 bits");
    // The two checks on size above keep this subtraction from wrapping. With 16 heads and 63
    // sectors a cylinder is 516096 bytes, so an image of 1000000 bytes must give 1 cylinder,
    // leaving 483904.
    FUZZ_REQUIRE(ends.size - geometry.cylinders * cylinderBytes(geometry) < cylinderBytes(geometry),
                 "the cylinders are all the whole ones of the image");
  }
}

// The fit of such a disk to the built-in AT: exact types have its geometry, usable ones are
// smaller and come largest first.
void checkFit(const DiskToFit& disk) {
  const std::vector<DriveEntryBytes>& types = builtInAtTypes();
  const TableFit fit = fitTable(disk, types, EntryLayout::at);
  // Type numbers start at 1 and table indexes at 0; at() throws when the fit names a type outside
  // the table.
  for (int type : fit.exact) {
    const DiskGeometry geometry =
        entryGeometry(types.at(static_cast<std::size_t>(type - 1)), EntryLayout::at);
    FUZZ_REQUIRE(!disk.geometry || geometry == *disk.geometry, "an exact type has the disk's geometry");
  }
  FUZZ_REQUIRE(fit.usable.empty() || disk.geometry.has_value(), "a size alone is never usable");
  for (std::size_t index = 0; index < fit.usable.size(); ++index) {
    FUZZ_REQUIRE(fit.usable[index].unusedBytes > 0, "a usable type leaves some of the disk unused");
    // The order is strict, so a type listed twice fails as well: its unused bytes tie and its
    // number is not smaller.
    if (index > 0)
      FUZZ_REQUIRE(fit.usable[index - 1].unusedBytes < fit.usable[index].unusedBytes ||
                       (fit.usable[index - 1].unusedBytes == fit.usable[index].unusedBytes &&
                        fit.usable[index - 1].type < fit.usable[index].type),
                   "usable types largest first, ties by type number");
  }
}

}  // namespace

void checkDiskImage(const std::uint8_t* data, std::size_t size) {
  ByteReader input{data, size};
  DiskImageEnds ends;
  // Five bytes, low first, keep the size below 1 TiB: 00 02 00 00 00 is 512.
  for (int shift = 0; shift < 40; shift += 8) ends.size |= std::uint64_t{input.take()} << shift;
  const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(ends.size, diskSectorBytes));
  for (std::size_t index = 0; index < part; ++index) ends.first.push_back(input.take());
  // The two ends are taken separately, so for a small image they may disagree about the same
  // bytes.
  for (std::size_t index = 0; index < part; ++index) ends.last.push_back(input.take());
  DiskToFit disk;
  try {
    // Only DiskImageError counts as a refusal; any other exception leaves the check.
    disk = diskFromImage(ends);
  } catch (const DiskImageError& refused) {
    FUZZ_REQUIRE(std::string(refused.what()).find('\n') == std::string::npos, "a refusal is one line");
    return;
  }
  checkDisk(disk, ends);
  checkFit(disk);
}

}  // namespace fdpt::fuzz
