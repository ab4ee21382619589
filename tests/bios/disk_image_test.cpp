// The geometry of disk images made here byte by byte: VHD footers (both copies, broken
// checksums, contradictions), master boot records whose CHS addresses agree with their LBA
// fields or not, and images known only by their size.
#include "bios/disk_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"

namespace fdpt {
namespace {

using Sector = std::vector<std::uint8_t>;

// Stores the low `size` bytes of `value`, highest first: 0x00010000 in 4 bytes becomes 00 01 00
// 00. `size` may be at most 8, or the shift would reach past the 64 bits. The caller must leave
// room, as nothing here checks the bounds.
void putBigEndian(Sector& bytes, std::size_t at, std::uint64_t value, std::size_t size) {
  for (std::size_t index = 0; index < size; ++index)
    bytes[at + index] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - index)));
}

// Plain numbers under the hood, so a case can also hand `vhdFooter` a type outside this list, as
// DiskType5 does.
enum : std::uint32_t { fixedDisk = 2, dynamicDisk = 3 };

// A VHD footer as the format lays it out; `checksumOk` false stores a checksum one off.
Sector vhdFooter(DiskGeometry geometry, std::uint64_t size, std::uint32_t type, bool checksumOk = true) {
  Sector footer(512, 0);
  const std::string cookie = "conectix";
  std::copy(cookie.begin(), cookie.end(), footer.begin());
  putBigEndian(footer, 12, 0x00010000, 4);  // format version
  // A fixed disk has no further header to point at and stores all ones; the other types point at
  // byte 512, just past the footer copy that opens the file.
  putBigEndian(footer, 16, type == fixedDisk ? ~0ull : 512, 8);
  putBigEndian(footer, 40, size, 8);
  putBigEndian(footer, 48, size, 8);
  putBigEndian(footer, 56, geometry.cylinders, 2);
  footer[58] = geometry.heads;
  footer[59] = geometry.sectorsPerTrack;
  putBigEndian(footer, 60, type, 4);
  // The sum has to come after every other field is written and while bytes 64 to 67 are still
  // zero, because the checksum does not count itself. A field filled in later would break it.
  std::uint32_t sum = 0;
  for (std::uint8_t byte : footer) sum += byte;
  putBigEndian(footer, 64, ~sum + (checksumOk ? 0 : 1), 4);
  return footer;
}

// Holds the plain numbers in the order cylinder, head, sector. On disk the order is head, sector,
// cylinder, with two cylinder bits packed into the sector byte; `putChs` does that conversion.
struct Chs {
  unsigned cylinder, head, sector;
};

// The members stand in the order of the 16-byte table entry, so a braced list reads like the
// record: status at 0, start at 1, type at 4, end at 5, first sector at 8, sector count at 12.
struct PartitionEntry {
  std::uint8_t status;
  Chs start;
  std::uint8_t type;
  Chs end;
  std::uint32_t firstSector, sectors;
};

// Bits 8 and 9 of the cylinder go into the top of the sector byte. Cylinder 614 (266h), head 3,
// sector 17 gives 03 91 66: 614 >> 2 is 99h, masked to 80h, joined with 11h. Ten bits are all
// there is, so 1023 is the highest cylinder that survives.
void putChs(Sector& bytes, std::size_t at, Chs chs) {
  bytes[at] = static_cast<std::uint8_t>(chs.head);
  bytes[at + 1] = static_cast<std::uint8_t>((chs.sector & 0x3F) | (chs.cylinder >> 2 & 0xC0));
  bytes[at + 2] = static_cast<std::uint8_t>(chs.cylinder & 0xFF);
}

// Takes at most four entries: a fifth would start at byte 510 and run past the sector. Entries not
// given stay zero, so an empty list makes a signed sector with an empty table.
Sector masterBootRecord(const std::vector<PartitionEntry>& entries) {
  Sector sector(512, 0x90);  // code before the table
  std::fill(sector.begin() + 446, sector.end(), 0);
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const std::size_t at = 446 + 16 * index;
    const PartitionEntry& entry = entries[index];
    sector[at] = entry.status;
    putChs(sector, at + 1, entry.start);
    sector[at + 4] = entry.type;
    putChs(sector, at + 5, entry.end);
    // These two fields are stored low byte first, unlike the numbers of a VHD footer. The 41,803
    // sectors of `wholeType2Disk` (A34Bh) become 4B A3 00 00.
    for (int byte = 0; byte < 4; ++byte) {
      sector[at + 8 + static_cast<std::size_t>(byte)] =
          static_cast<std::uint8_t>(entry.firstSector >> (8 * byte));
      sector[at + 12 + static_cast<std::size_t>(byte)] =
          static_cast<std::uint8_t>(entry.sectors >> (8 * byte));
    }
  }
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

constexpr std::uint64_t type2Disk = 615ull * 4 * 17 * 512;  // 21,411,840 bytes
constexpr std::uint64_t bigCylinder = 255ull * 63 * 512;    // 8,225,280 bytes

// The size is stated apart from the sectors, so a case can describe an image of 2000 large
// cylinders, over 16 GB, while holding only 1024 bytes. Without a `last`, the image ends in a zero
// sector and so has no footer there.
DiskImageEnds ends(std::uint64_t size, Sector first, Sector last = Sector(512, 0)) {
  return DiskImageEnds{size, std::move(first), std::move(last)};
}

struct ImageCase {
  const char* name;
  DiskImageEnds image;
  DiskSource source;
  std::optional<DiskGeometry> geometry;
  // Without a footer there is no checksum to judge, and the value is absent, which is not the same
  // as false.
  std::optional<bool> checksumOk;
  const char* noteHas;  // empty when there is no note
};

class DiskImage : public ::testing::TestWithParam<ImageCase> {};

// Compares the whole result, so a case also fixes what must be absent: an image known by its size
// alone must give no geometry.
TEST_P(DiskImage, GivesTheDisk) {
  const ImageCase& test = GetParam();
  const DiskToFit disk = diskFromImage(test.image);
  EXPECT_EQ(disk.source, test.source);
  EXPECT_EQ(disk.geometry, test.geometry);
  EXPECT_EQ(disk.checksumOk, test.checksumOk);
  // A VHD's disk size comes from its footer and not from the file: DynamicVhd is a file of 3584
  // bytes with a disk of 21,411,840. The VHD cases all share that disk; one of another size would
  // need its own expected value here.
  EXPECT_EQ(disk.bytes, test.source == DiskSource::vhd ? type2Disk : test.image.size);
  // An empty text needs its own branch, because `find("")` succeeds in any string and would let an
  // unwanted note pass.
  if (*test.noteHas == '\0')
    EXPECT_EQ(disk.note, "");
  else
    EXPECT_NE(disk.note.find(test.noteHas), std::string::npos) << disk.note;
}

// The geometry fills the stated size exactly, 615 * 4 * 17 * 512 bytes. One cylinder more, as in
// GeometryPastTheSize, is 34,816 bytes too many.
const Sector fixedFooter = vhdFooter({615, 4, 17}, type2Disk, fixedDisk);
const Sector dynamicFooter = vhdFooter({615, 4, 17}, type2Disk, dynamicDisk);
// Differs from `dynamicFooter` in the checksum field alone, so which copy was taken shows only in
// `checksumOk` and the note.
const Sector brokenDynamicFooter = vhdFooter({615, 4, 17}, type2Disk, dynamicDisk, false);
const Sector blank(512, 0);
// One partition over the whole 615/4/17 disk but its first track, as a formatter of the time
// wrote it; the ending head and sector give the geometry.
const PartitionEntry wholeType2Disk{0x80, {0, 1, 1}, 0x04, {614, 3, 17}, 17, 615 * 4 * 17 - 17};

// An MBR geometry is the highest ending head plus one and the highest ending sector, with
// cylinders from the image size. It must turn each CHS address into its LBA sector. In
// MbrChsDisagrees the end 1/102/37 suggests 103 heads and 37 sectors, but the start 0/32/33 then
// falls on 32 * 37 + 32 = 1216 and not on 2048, so only the size is kept.
INSTANTIATE_TEST_SUITE_P(
    Images, DiskImage,
    ::testing::Values(
        ImageCase{"FixedVhd", ends(type2Disk + 512, blank, fixedFooter), DiskSource::vhd,
                  DiskGeometry{615, 4, 17}, true, ""},
        ImageCase{"DynamicVhd", ends(3584, dynamicFooter, dynamicFooter), DiskSource::vhd,
                  DiskGeometry{615, 4, 17}, true, ""},
        ImageCase{"BrokenChecksumIsSaid",
                  ends(type2Disk + 512, blank, vhdFooter({615, 4, 17}, type2Disk, fixedDisk, false)),
                  DiskSource::vhd, DiskGeometry{615, 4, 17}, false, "checksum fails"},
        ImageCase{"DynamicCopyTakenForABrokenEnd", ends(3584, dynamicFooter, brokenDynamicFooter),
                  DiskSource::vhd, DiskGeometry{615, 4, 17}, true, "the copy at its start"},
        ImageCase{"DynamicCopyTakenForAMissingEnd", ends(3584, dynamicFooter, blank), DiskSource::vhd,
                  DiskGeometry{615, 4, 17}, true, "the copy at its start"},
        ImageCase{"BothCopiesBroken", ends(3584, brokenDynamicFooter, brokenDynamicFooter), DiskSource::vhd,
                  DiskGeometry{615, 4, 17}, false, "checksum fails"},
        ImageCase{"MbrOfType2", ends(type2Disk, masterBootRecord({wholeType2Disk})), DiskSource::mbr,
                  DiskGeometry{615, 4, 17}, std::nullopt, ""},
        // A fixed VHD's data holds the same partition table: the footer is read.
        ImageCase{"MbrInsideAFixedVhd",
                  ends(type2Disk + 512, masterBootRecord({wholeType2Disk}), fixedFooter), DiskSource::vhd,
                  DiskGeometry{615, 4, 17}, true, ""},
        // Two partitions: the largest head is the first's, the largest sector the second's.
        ImageCase{"MbrTwoPartitions",
                  ends(type2Disk, masterBootRecord({{0x80, {0, 1, 1}, 0x04, {99, 3, 16}, 17, 6782},
                                                    {0x00, {99, 3, 17}, 0x06, {614, 2, 17}, 6799, 35004}})),
                  DiskSource::mbr, DiskGeometry{615, 4, 17}, std::nullopt, ""},
        ImageCase{"MbrPastCylinder1023",
                  ends(2000 * bigCylinder,
                       masterBootRecord({{0x00, {0, 1, 1}, 0x83, {1023, 254, 63}, 63, 2000 * 16065 - 63}})),
                  DiskSource::mbr, DiskGeometry{2000, 255, 63}, std::nullopt, ""},
        ImageCase{"MbrSizePastWholeCylinders",
                  ends(3 * bigCylinder + 4096,
                       masterBootRecord({{0x00, {0, 32, 33}, 0x83, {2, 254, 63}, 2048, 3 * 16065 - 2048}})),
                  DiskSource::mbr, DiskGeometry{3, 255, 63}, std::nullopt, ""},
        // Ends that are not at the end of a cylinder give a geometry the LBA fields refute.
        ImageCase{"MbrChsDisagrees",
                  ends(39062 * 512, masterBootRecord({{0x00, {0, 32, 33}, 0x83, {1, 102, 37}, 2048, 20480}})),
                  DiskSource::size, std::nullopt, std::nullopt, "not their LBA sectors"},
        ImageCase{"MbrWithoutChs",
                  ends(type2Disk, masterBootRecord({{0x00, {0, 0, 0}, 0x83, {0, 0, 0}, 17, 1000}})),
                  DiskSource::size, std::nullopt, std::nullopt, "not their LBA sectors"},
        ImageCase{"MbrEndingAtHead255",
                  ends(type2Disk, masterBootRecord({{0x00, {0, 0, 2}, 0xEE, {1023, 255, 63}, 1, 41819}})),
                  DiskSource::size, std::nullopt, std::nullopt, "not their LBA sectors"},
        // A volume's boot sector ends in 55h AAh too, but holds code where the status bytes are.
        ImageCase{"BootSectorOfAVolume",
                  ends(type2Disk,
                       [] {
                         // The bytes from 446 on stay 90h, which is neither status 00h nor 80h, so
                         // the closing signature alone does not make a partition table.
                         Sector s(512, 0x90);
                         s[510] = 0x55;
                         s[511] = 0xAA;
                         return s;
                       }()),
                  DiskSource::size, std::nullopt, std::nullopt, "no VHD footer and no partition table"},
        ImageCase{"EmptyPartitionTable", ends(type2Disk, masterBootRecord({})), DiskSource::size,
                  std::nullopt, std::nullopt, "no VHD footer and no partition table"},
        ImageCase{"RawImage", ends(type2Disk, blank), DiskSource::size, std::nullopt, std::nullopt,
                  "no VHD footer and no partition table"},
        ImageCase{"OneSector", ends(512, blank, blank), DiskSource::size, std::nullopt, std::nullopt,
                  "no VHD footer and no partition table"}),
    test::nameOfCase);

// Here `reason` is the complete message, where `noteHas` above is only a part of the note.
struct BadImageCase {
  const char* name;
  DiskImageEnds image;
  const char* reason;
};

class BadDiskImage : public ::testing::TestWithParam<BadImageCase> {};

TEST_P(BadDiskImage, IsRefusedWithItsReason) {
  try {
    // The returned disk does not matter. If the call comes back at all, `FAIL` ends the test, and
    // an exception of another type is not caught here and fails it too.
    diskFromImage(GetParam().image);
    FAIL() << "no error";
  } catch (const DiskImageError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().reason);
  }
}

// The numbers in the messages follow from the fixtures. A fixed VHD needs its data plus one
// footer, 21,411,840 + 512 = 21,412,352 bytes. In PartitionPastTheEnd the partition's last sector
// is 17 + 41,803 - 1 = 41,819, while an image one sector short ends at 41,818. In CopiesDiffer
// both checksums hold, so neither copy can be preferred and the image is refused.
INSTANTIATE_TEST_SUITE_P(
    Images, BadDiskImage,
    ::testing::Values(
        BadImageCase{"Empty", ends(0, {}, {}), "is empty"},
        BadImageCase{"ShorterThanASector", ends(100, Sector(100, 0), Sector(100, 0)),
                     "holds 100 bytes, less than one sector: no disk image"},
        BadImageCase{"FixedVhdOfAnotherSize", ends(type2Disk, blank, fixedFooter),
                     "a fixed VHD of 21411840 bytes in a file of 21411840 bytes, not 21412352 bytes"},
        BadImageCase{"FixedVhdFooterOnlyAtTheStart", ends(type2Disk + 512, fixedFooter, blank),
                     "a VHD footer of a fixed disk at the start of the file and none at its end"},
        BadImageCase{
            "DiskType5", ends(3584, blank, vhdFooter({615, 4, 17}, type2Disk, 5)),
            "a VHD footer of disk type 5, which is none of 2 (fixed), 3 (dynamic) and 4 (differencing)"},
        BadImageCase{"NoHeads", ends(3584, blank, vhdFooter({615, 0, 17}, type2Disk, dynamicDisk)),
                     "a VHD footer whose geometry 615/0/17 has no disk"},
        BadImageCase{
            "GeometryPastTheSize", ends(3584, blank, vhdFooter({616, 4, 17}, type2Disk, dynamicDisk)),
            "a VHD footer whose geometry 616/4/17 holds 21446656 bytes, more than its disk's 21411840 bytes"},
        BadImageCase{"CopiesDiffer",
                     ends(3584, vhdFooter({614, 4, 17}, type2Disk, dynamicDisk), dynamicFooter),
                     "the two VHD footers, at the start and at the end, differ"},
        BadImageCase{"PartitionPastTheEnd", ends(type2Disk - 512, masterBootRecord({wholeType2Disk})),
                     "partition 1 ends at sector 41819, past the image's last sector 41818"},
        BadImageCase{"PartitionWithoutSectors",
                     ends(type2Disk, masterBootRecord({{0x00, {0, 1, 1}, 0x04, {0, 1, 1}, 17, 0}})),
                     "partition 1 has a type but no sectors"}),
    test::nameOfCase);

// What a page holding the whole file passes: the ends are its first and last 512 bytes.
TEST(DiskImageBytes, TheEndsOfAWholeImage) {
  std::vector<std::uint8_t> image(4096, 0);
  std::copy(dynamicFooter.begin(), dynamicFooter.end(), image.begin());
  std::copy(dynamicFooter.begin(), dynamicFooter.end(), image.end() - 512);
  const DiskImageEnds read = imageEnds(image);
  EXPECT_EQ(read.size, 4096u);
  EXPECT_EQ(read.first, dynamicFooter);
  EXPECT_EQ(read.last, dynamicFooter);
  // With fewer than 512 bytes both ends are the whole file, neither padded nor read past its end.
  // `diskFromImage` then refuses such an image by its size.
  const std::vector<std::uint8_t> small{1, 2, 3};
  EXPECT_EQ(imageEnds(small).first, small);
  EXPECT_EQ(imageEnds(small).last, small);
}

}  // namespace
}  // namespace fdpt
