#pragma once
// The 16-byte entry of a fixed disk parameter table, decoded as exact integers in the AT or
// the XT layout, and the rules by which an entry looks like a real drive type.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace fdpt {

constexpr std::size_t driveEntrySize = 16;
using DriveEntryBytes = std::array<std::uint8_t, driveEntrySize>;
using DriveEntryView = std::span<const std::uint8_t, driveEntrySize>;

enum class EntryLayout { at, xt };

// Where a field of an entry lies: its first byte, and whether it is a word (two bytes, low
// first) or a byte. The one description of the layouts, which the decoding, the built-in
// machines and the dialogue's report all read; the AT and XT layouts share bytes 0 to 8.
struct EntryField {
  std::size_t offset;
  bool word;
};
namespace entryField {
constexpr EntryField cylinders{0, true};
constexpr EntryField heads{2, false};
constexpr EntryField reducedWriteCurrent{3, true};  // XT
constexpr EntryField writePrecompensation{5, true};
constexpr EntryField eccBurst{7, false};  // XT
constexpr EntryField control{8, false};
constexpr EntryField standardTimeout{9, false};   // XT
constexpr EntryField formatTimeout{10, false};    // XT
constexpr EntryField checkTimeout{11, false};     // XT
constexpr EntryField landingZone{12, true};       // AT
constexpr EntryField sectorsPerTrack{14, false};  // AT
// The translated form (AT layout with translatedSignature in byte 3).
constexpr EntryField signature{3, false};
constexpr EntryField physicalSectorsPerTrack{4, false};
constexpr EntryField physicalCylinders{9, true};
constexpr EntryField physicalHeads{11, false};
}  // namespace entryField

// The field's value, a word read unsigned.
constexpr unsigned fieldOf(DriveEntryView entry, EntryField field) {
  return field.word ? unsigned{entry[field.offset]} | unsigned{entry[field.offset + 1]} << 8
                    : entry[field.offset];
}
// Sets the field to `value` (its low byte only, for a byte field).
constexpr void setField(DriveEntryBytes& entry, EntryField field, unsigned value) {
  entry[field.offset] = static_cast<std::uint8_t>(value & 0xFF);
  if (field.word) entry[field.offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

constexpr std::uint16_t noPrecompensation = 0xFFFF;
constexpr unsigned xtSectorsPerTrack = 17;
constexpr unsigned bytesPerSector = 512;

// Words are read unsigned, low byte first.
struct AtDriveEntry {
  std::uint16_t cylinders = 0;
  std::uint8_t heads = 0;
  std::uint16_t writePrecompensation = 0;
  std::uint8_t control = 0;
  std::uint16_t landingZone = 0;
  std::uint8_t sectorsPerTrack = 0;
  std::uint64_t capacity = 0;
};

struct XtDriveEntry {
  std::uint16_t cylinders = 0;
  std::uint8_t heads = 0;
  std::uint16_t reducedWriteCurrent = 0;
  std::uint16_t writePrecompensation = 0;
  std::uint8_t eccBurst = 0;
  std::uint8_t control = 0;
  std::uint8_t standardTimeout = 0;
  std::uint8_t formatTimeout = 0;
  std::uint8_t checkTimeout = 0;
  std::uint64_t capacity = 0;  // at 17 sectors per track
};

struct DiskGeometry {
  std::uint16_t cylinders = 0;
  std::uint8_t heads = 0;
  std::uint8_t sectorsPerTrack = 0;
  friend bool operator==(const DiskGeometry&, const DiskGeometry&) = default;
};

// The form later BIOSes build in memory for a disk larger than the interface's limits: the
// geometry programs see and the one the drive has, with a checksum over all 16 bytes.
struct TranslatedDriveEntry {
  DiskGeometry logical;
  DiskGeometry physical;
  std::uint8_t checksum = 0;  // the 16 bytes added up, modulo 256
  bool checksumOk = false;    // the checksum is 0
};

constexpr std::uint8_t translatedSignature = 0xA0;  // byte 3

// What a drive of the geometry formats to: the last cylinder is kept back for diagnostics.
std::uint64_t formattedCapacity(unsigned cylinders, unsigned heads, unsigned sectorsPerTrack);

AtDriveEntry decodeAtEntry(DriveEntryView entry);
XtDriveEntry decodeXtEntry(DriveEntryView entry);
// The 16 bytes of an entry in the XT layout (its capacity is not stored); the bytes the layout
// leaves unused are 0.
DriveEntryBytes encodeXtEntry(const XtDriveEntry& drive);
// Only for an entry that carries the signature in byte 3; read in the AT layout.
std::optional<TranslatedDriveEntry> decodeTranslatedEntry(DriveEntryView entry);

// 16 zero bytes: a type the BIOS keeps free (often the user-defined one).
bool isReservedEntry(DriveEntryView entry);
// The geometry of a drive of the period: 100 to 4096 cylinders, 1 to 16 heads, 17 to 63 sectors,
// no precompensation or one inside the disk, a landing zone at or just past the last cylinder.
bool hasPeriodGeometry(DriveEntryView entry);
// A drive type as AT BIOSes list them in ROM: period geometry, the XT-only bytes clear, only the
// head-count and retry bits of the control byte set.
bool isAtDriveType(DriveEntryView entry);
// Whether an entry goes on with an AT table already found: reserved, or cylinders 1..4096, heads
// 1..255 and sectors 0..63 (real tables hold RLL and later types the strict rule refuses), but
// not more than 16 heads with landing zone 0, the controller parameter blocks some BIOSes keep in
// the slots of their last types.
bool continuesAtTable(DriveEntryView entry);
// An entry of an XT fixed disk adapter's table: period geometry, the cylinders of reduced write
// current and precompensation inside the disk (or FFFFh), an ECC burst length of 1 to 15, all
// three time-outs set, and bytes 12 to 15, which the layout leaves unused, either clear or
// holding a landing zone and sectors per track as some adapters keep them there (byte 15 clear).
bool isXtDriveType(DriveEntryView entry);

}  // namespace fdpt
