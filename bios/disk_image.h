#pragma once
// The geometry of a disk image, as emulators and their users hold disks: a VHD's footer, the
// CHS addresses of a master boot record's partitions, or else only the image's size.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bios/disk_fit.h"

namespace fdpt {

constexpr std::size_t diskSectorBytes = 512;

// The parts of an image that tell its geometry: its size and its first and last 512 bytes
// (all of it twice over when it is shorter).
struct DiskImageEnds {
  std::uint64_t size = 0;
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> last;
};

// Why an image says nothing to fit: it is none of the kinds above, or it contradicts itself.
class DiskImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

DiskImageEnds imageEnds(std::span<const std::uint8_t> image);

// The disk an image holds. Throws DiskImageError:
// - VHD: a footer with the cookie "conectix", at the end (fixed, dynamic or differencing) or
//   at offset 0 (its copy in a dynamic or differencing one); a copy whose checksum holds is
//   taken before one whose checksum fails, which is said. Its geometry must hold no more than
//   the disk's size, and a fixed disk's file must be that size and the footer.
// - MBR: the signature 55h AAh, every status byte 00h or 80h, and at least one partition, none
//   reaching past the image's end. Heads are the largest ending head + 1, sectors per track the
//   largest ending sector, when every partition's CHS addresses are its LBA fields under that
//   geometry (a cylinder past 1023 written as 1023); cylinders come from the size.
// - Anything else of at least one sector: the size alone.
DiskToFit diskFromImage(const DiskImageEnds& ends);

// The same for a file. Throws MemoryOpenError, one line naming the file, for a file that
// cannot be read or says nothing to fit.
DiskToFit diskFromImageFile(const std::string& path);

}  // namespace fdpt
