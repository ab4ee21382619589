/*
 * Works out a disk's geometry from an image's size and its first and last sectors.
 * diskFromImageFile and imageEnds fill a DiskImageEnds, and diskFromImage then tries a VHD footer,
 * then a partition table, then falls back to the size alone. Contradictions inside a footer or a
 * partition table are thrown as DiskImageError, which the file route turns into an error naming
 * the path. Partitions whose CHS and LBA fields disagree are no error: the result then carries
 * only the size and a note.
 */
#include "bios/disk_image.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "bios/image_files.h"
#include "text/digits.h"

namespace fdpt {

namespace {

[[noreturn]] void refuse(const std::string& reason) { throw DiskImageError(reason); }

std::uint64_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t index = 0; index < size; ++index) value = value << 8 | bytes[at + index];
  return value;
}

// The top byte is cast before its shift: as a promoted int, 80h or more shifted by 24 would reach
// the sign bit.
std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::string hex8(std::uint32_t value) { return hexDigits(value, 8) + "h"; }

// The VHD footer's fields, big-endian.
constexpr std::size_t vhdCurrentSize = 48;
constexpr std::size_t vhdGeometry = 56;
constexpr std::size_t vhdDiskType = 60;
constexpr std::size_t vhdChecksum = 64;
constexpr std::uint32_t vhdFixed = 2;
constexpr std::uint32_t vhdDynamic = 3;
constexpr std::uint32_t vhdDifferencing = 4;

// The size test comes before the compare and also covers the later reads of footer fields: a part
// shorter than a full sector is never taken for a footer.
bool hasVhdCookie(const std::vector<std::uint8_t>& sector) {
  return sector.size() == diskSectorBytes && std::memcmp(sector.data(), "conectix", 8) == 0;
}

// The one's complement of the sum of the footer's bytes without its checksum field.
std::uint32_t vhdChecksumOf(const std::vector<std::uint8_t>& footer) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < footer.size(); ++at)
    if (at < vhdChecksum || at >= vhdChecksum + 4) sum += footer[at];
  // A sum of 1000h gives FFFFEFFFh. The field itself is left out of the sum, since it is filled
  // from the result.
  return ~sum;
}

bool vhdChecksumHolds(const std::vector<std::uint8_t>& footer) {
  return vhdChecksumOf(footer) == bigEndian(footer, vhdChecksum, 4);
}

// Needs a cookie in at least one of the two sectors, which diskFromImage has checked; with none at
// the end, the first sector is taken as the footer unasked.
DiskToFit diskFromVhd(const DiskImageEnds& ends) {
  const bool atEnd = hasVhdCookie(ends.last);
  // In a file of exactly one sector, first and last are the same bytes, so the cookie counts as
  // the one at the end.
  const bool atStart = ends.size > diskSectorBytes && hasVhdCookie(ends.first);
  // The copy at the start is the dynamic disk's; taken when the one at the end is missing or
  // fails its checksum where the copy holds.
  const bool useStart = !atEnd || (!vhdChecksumHolds(ends.last) && atStart && vhdChecksumHolds(ends.first));
  const std::vector<std::uint8_t>& footer = useStart ? ends.first : ends.last;
  DiskToFit disk;
  disk.source = DiskSource::vhd;
  const bool checksumOk = vhdChecksumHolds(footer);
  disk.checksumOk = checksumOk;
  const std::uint32_t diskType = static_cast<std::uint32_t>(bigEndian(footer, vhdDiskType, 4));
  if (diskType != vhdFixed && diskType != vhdDynamic && diskType != vhdDifferencing)
    refuse("a VHD footer of disk type " + std::to_string(diskType) +
           ", which is none of 2 (fixed), 3 (dynamic) and 4 (differencing)");
  if (useStart && diskType == vhdFixed)
    refuse("a VHD footer of a fixed disk at the start of the file and none at its end");
  // Reached with the end footer chosen and both checksums holding, so neither copy can be
  // preferred. A fixed disk is exempt: its first sector is the disk's own content, not a copy of
  // the footer.
  if (atEnd && atStart && !useStart && diskType != vhdFixed && vhdChecksumHolds(ends.first) && checksumOk &&
      ends.first != ends.last)
    refuse("the two VHD footers, at the start and at the end, differ");
  const DiskGeometry geometry{static_cast<std::uint16_t>(bigEndian(footer, vhdGeometry, 2)),
                              footer[vhdGeometry + 2], footer[vhdGeometry + 3]};
  const std::uint64_t size = bigEndian(footer, vhdCurrentSize, 8);
  const std::string chs = std::to_string(geometry.cylinders) + "/" + std::to_string(geometry.heads) + "/" +
                          std::to_string(geometry.sectorsPerTrack);
  if (geometry.cylinders == 0 || geometry.heads == 0 || geometry.sectorsPerTrack == 0)
    refuse("a VHD footer whose geometry " + chs + " has no disk");
  // Widened before multiplying: the largest geometry, 65535/255/255, holds about 2.18 million
  // million bytes, far past 32 bits. Holding less than the size is accepted, as whole cylinders
  // need not fill a disk.
  const std::uint64_t held =
      std::uint64_t{geometry.cylinders} * geometry.heads * geometry.sectorsPerTrack * diskSectorBytes;
  if (held > size)
    refuse("a VHD footer whose geometry " + chs + " holds " + byteCount(held) + ", more than its disk's " +
           byteCount(size));
  // A disk of 10653696 bytes needs a file of 10654208. The other two types are not held to this,
  // since their files store blocks as they are used.
  if (diskType == vhdFixed && ends.size != size + diskSectorBytes)
    refuse("a fixed VHD of " + byteCount(size) + " in a file of " + byteCount(ends.size) + ", not " +
           byteCount(size + diskSectorBytes));
  disk.geometry = geometry;
  disk.bytes = size;
  if (useStart) disk.note = "the footer at its end is missing or broken; the copy at its start is read";
  // A failed checksum does not refuse the disk; it is told through checksumOk and this note, which
  // replaces the one about the copy at the start.
  if (!checksumOk)
    disk.note = "the footer's checksum fails: it holds " +
                hex8(static_cast<std::uint32_t>(bigEndian(footer, vhdChecksum, 4))) + ", its bytes give " +
                hex8(vhdChecksumOf(footer));
  return disk;
}

struct ChsAddress {
  unsigned cylinder, head, sector;
};

// Three packed bytes: the head, then the sector in the low six bits with cylinder bits 8 and 9
// above it, then the cylinder's low byte. 0Fh D1h FFh gives head 15, sector 17, cylinder 1023.
ChsAddress chsAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  return ChsAddress{static_cast<unsigned>((bytes[at + 1] & 0xC0) << 2 | bytes[at + 2]), bytes[at],
                    static_cast<unsigned>(bytes[at + 1] & 0x3F)};
}

struct Partition {
  int number;  // 1 to 4
  ChsAddress start, end;
  std::uint64_t firstSector, lastSector;
};

constexpr std::size_t partitionTable = 446;
constexpr unsigned lastChsCylinder = 1023;

// Whether `address` is sector `lba` under the geometry, a cylinder past the last a CHS address
// can hold written as that last one.
bool agrees(const ChsAddress& address, std::uint64_t lba, unsigned heads, unsigned sectors) {
  // Comes before the division: with zero heads or sectors no address passes, so the divisor below
  // is never zero.
  if (address.head >= heads || address.sector < 1 || address.sector > sectors) return false;
  const std::uint64_t cylinder = lba / (std::uint64_t{heads} * sectors);
  // Head and sector are not compared with the LBA here, only their ranges above.
  if (cylinder >= lastChsCylinder && address.cylinder == lastChsCylinder) return true;
  // Sectors count from 1, cylinders and heads from 0. With 4 heads and 17 sectors, 0/1/1 is (0 * 4
  // + 1) * 17 + 1 - 1 = LBA 17.
  return (std::uint64_t{address.cylinder} * heads + address.head) * sectors + address.sector - 1 == lba;
}

// The partitions of a master boot record, or nothing when the first sector holds none.
std::optional<std::vector<Partition>> partitionsOf(const DiskImageEnds& ends) {
  const std::vector<std::uint8_t>& sector = ends.first;
  if (sector.size() < diskSectorBytes || sector[510] != 0x55 || sector[511] != 0xAA) return std::nullopt;
  std::vector<Partition> partitions;
  for (int number = 1; number <= 4; ++number) {
    // Four entries of 16 bytes, the last at 494, ending right before the signature at 510. Within
    // one, the status is at 0, the type at 4, the CHS addresses at 1 and 5, the first LBA at 8 and
    // the sector count at 12.
    const std::size_t at = partitionTable + 16 * static_cast<std::size_t>(number - 1);
    if (sector[at] != 0x00 && sector[at] != 0x80) return std::nullopt;  // a volume's boot sector
    if (sector[at + 4] == 0) continue;
    const std::uint64_t first = littleEndian32(sector, at + 8);
    const std::uint64_t count = littleEndian32(sector, at + 12);
    // Also keeps the last sector, first + count - 1, from falling before the first. Both values
    // are 64 bits wide, so the sum cannot wrap.
    if (count == 0) refuse("partition " + std::to_string(number) + " has a type but no sectors");
    partitions.push_back(
        Partition{number, chsAt(sector, at + 1), chsAt(sector, at + 5), first, first + count - 1});
  }
  if (partitions.empty()) return std::nullopt;
  // Only whole sectors count. The signature test has ensured at least one, so the sectors - 1 in
  // the message cannot wrap.
  const std::uint64_t sectors = ends.size / diskSectorBytes;
  for (const Partition& partition : partitions)
    if (partition.lastSector >= sectors)
      refuse("partition " + std::to_string(partition.number) + " ends at sector " +
             std::to_string(partition.lastSector) + ", past the image's last sector " +
             std::to_string(sectors - 1));
  return partitions;
}

DiskToFit sizeOnly(const DiskImageEnds& ends, std::string note) {
  DiskToFit disk;
  disk.source = DiskSource::size;
  disk.bytes = ends.size;
  disk.note = std::move(note);
  return disk;
}

// Guesses the geometry from where partitions end, as they usually end on a cylinder's last head
// and sector, and keeps it only if every start and end address confirms it.
DiskToFit diskFromPartitions(const DiskImageEnds& ends, const std::vector<Partition>& partitions) {
  unsigned heads = 0, sectors = 0;
  for (const Partition& partition : partitions) {
    heads = std::max(heads, partition.end.head + 1);
    sectors = std::max(sectors, partition.end.sector);
  }
  // An ending head of 255 makes 256 heads, which the 8-bit field of DiskGeometry cannot hold.
  const bool all = heads <= 255 && sectors >= 1 &&
                   std::all_of(partitions.begin(), partitions.end(), [&](const Partition& partition) {
                     return agrees(partition.start, partition.firstSector, heads, sectors) &&
                            agrees(partition.end, partition.lastSector, heads, sectors);
                   });
  if (!all)
    return sizeOnly(ends,
                    "its partitions' CHS addresses are not their LBA sectors under the largest ending "
                    "head and sector");
  // Rounds down to whole cylinders: 10653696 bytes with 4 heads and 17 sectors make 306, and a
  // remainder is dropped.
  const std::uint64_t cylinders = ends.size / (std::uint64_t{heads} * sectors * diskSectorBytes);
  if (cylinders == 0) return sizeOnly(ends, "it is smaller than one cylinder of its partitions' geometry");
  if (cylinders > 65535) return sizeOnly(ends, "its partitions' geometry gives more than 65535 cylinders");
  DiskToFit disk;
  disk.source = DiskSource::mbr;
  disk.geometry = DiskGeometry{static_cast<std::uint16_t>(cylinders), static_cast<std::uint8_t>(heads),
                               static_cast<std::uint8_t>(sectors)};
  disk.bytes = ends.size;
  return disk;
}

}  // namespace

DiskImageEnds imageEnds(std::span<const std::uint8_t> image) {
  // Below 1024 bytes the two parts overlap; an empty image gives two empty parts.
  const std::size_t part = std::min(image.size(), diskSectorBytes);
  return DiskImageEnds{image.size(),
                       {image.begin(), image.begin() + static_cast<std::ptrdiff_t>(part)},
                       {image.end() - static_cast<std::ptrdiff_t>(part), image.end()}};
}

DiskToFit diskFromImage(const DiskImageEnds& ends) {
  if (ends.size == 0) refuse("is empty");
  // Footers are looked for before partitions: a fixed VHD begins with the disk's own first sector,
  // which may hold a partition table, and its file size includes the footer.
  if (hasVhdCookie(ends.last) || (ends.size > diskSectorBytes && hasVhdCookie(ends.first)))
    return diskFromVhd(ends);
  if (ends.size < diskSectorBytes)
    refuse("holds " + byteCount(ends.size) + ", less than one sector: no disk image");
  if (const auto partitions = partitionsOf(ends)) return diskFromPartitions(ends, *partitions);
  return sizeOnly(ends, "no VHD footer and no partition table");
}

DiskToFit diskFromImageFile(const std::string& path) {
  const ReadOnlyFile file(path);
  if (!file.isRegular()) refuseFile(path, "is not a regular file");
  DiskImageEnds ends;
  // An unknown size counts as 0 and so goes through the probe below; a file that is really empty
  // passes it and is refused by diskFromImage.
  ends.size = file.size().value_or(0);
  int error = 0;
  // A file that reports no size but holds bytes, as those of /proc do, is no disk's image.
  if (unsigned char probe = 0; ends.size == 0 && file.readSome(0, &probe, 1, error) == 1)
    refuseFile(path, "is not a regular file");
  const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(ends.size, diskSectorBytes));
  ends.first.resize(part);
  ends.last.resize(part);
  // An error of 0 with a failed read means the file gave fewer bytes than its size promised.
  if (!file.readAt(0, ends.first.data(), part, error) ||
      !file.readAt(ends.size - part, ends.last.data(), part, error))
    refuseFile(path, error != 0 ? std::strerror(error) : "ended before its size");
  try {
    return diskFromImage(ends);
  } catch (const DiskImageError& failure) {
    refuseFile(path, failure.what());
  }
}

}  // namespace fdpt
