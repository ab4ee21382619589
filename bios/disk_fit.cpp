/*
 * Reads a disk geometry typed as text and sorts the entries of a drive table by how a disk fits
 * them. fitTable walks the entries in order, sets the free ones aside through isFreeEntry and
 * gives the rest to fitEntry, which decodes each with entryGeometry. The comparison is by geometry
 * when the disk has one and by capacity when only its size is known. Type numbers come from an
 * entry's position, so entries must be passed unfiltered and in table order.
 */
#include "bios/disk_fit.h"

#include <algorithm>

#include "bios/drive_table.h"

namespace fdpt {

namespace {

// Decimal digits only, from `least` to `most`.
std::optional<unsigned> decimalIn(std::string_view text, unsigned least, unsigned most) {
  // Without this the loop would be skipped and the value 0 accepted where `least` is 0:
  // "615x4x17+" would read as precompensation 0.
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the value is at most 65535 before the next multiplication and a
    // long run of digits cannot overflow.
    if (value > most) return std::nullopt;
  }
  if (value < least) return std::nullopt;
  return value;
}

std::uint64_t capacityOf(const DiskGeometry& geometry) {
  return formattedCapacity(geometry.cylinders, geometry.heads, geometry.sectorsPerTrack);
}

// With 4 heads and 17 sectors of 512 bytes a cylinder is 34816 bytes: an image that much larger
// than the type still matches, one 35328 bytes larger does not.
bool capacityMatchesSize(const DiskGeometry& type, std::uint64_t size) {
  const std::uint64_t capacity = capacityOf(type);
  if (capacity == size) return true;
  const std::uint64_t cylinder = std::uint64_t{type.heads} * type.sectorsPerTrack * bytesPerSector;
  return size % bytesPerSector == 0 && capacity < size && size - capacity <= cylinder;
}

}  // namespace

std::optional<DiskToFit> parseDiskGeometry(std::string_view text) {
  DiskToFit disk;
  // The suffix is cut off first, so that the third part ends at the sectors. A second '+' stays in
  // the suffix and is refused by decimalIn.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    const auto precompensation = decimalIn(text.substr(plus + 1), 0, 0xFFFF);
    if (!precompensation) return std::nullopt;
    disk.precompensation = static_cast<std::uint16_t>(*precompensation);
    text = text.substr(0, plus);
  }
  // One separator holds for the whole text: "615x4/17" is split at 'x' only, lacks a second one
  // and is refused.
  const char separator = text.find('x') != std::string_view::npos ? 'x' : '/';
  std::string_view parts[3];
  for (std::size_t index = 0; index < 3; ++index) {
    const std::size_t end = index < 2 ? text.find(separator) : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    parts[index] = text.substr(0, end);
    // For the last part `end + 1` is one past what is left, and remove_prefix must not be asked
    // for more than the view holds.
    text.remove_prefix(std::min(text.size(), end + 1));
  }
  const auto cylinders = decimalIn(parts[0], 1, 65535);
  const auto heads = decimalIn(parts[1], 1, 255);
  const auto sectors = decimalIn(parts[2], 1, 255);
  if (!cylinders || !heads || !sectors) return std::nullopt;
  // The bounds given to decimalIn are the ranges of these fields, so the casts lose nothing.
  disk.geometry = DiskGeometry{static_cast<std::uint16_t>(*cylinders), static_cast<std::uint8_t>(*heads),
                               static_cast<std::uint8_t>(*sectors)};
  return disk;
}

DiskGeometry entryGeometry(DriveEntryView entry, EntryLayout layout) {
  // Low byte first: 67h 02h is 615.
  const auto cylinders = static_cast<std::uint16_t>(entry[0] | entry[1] << 8);
  const std::uint8_t sectors = layout == EntryLayout::at ? entry[14] : xtSectorsPerTrack;
  return DiskGeometry{cylinders, entry[2], sectors};
}

bool isFreeEntry(DriveEntryView entry, EntryLayout layout) {
  if (isReservedEntry(entry)) return true;
  return layout == EntryLayout::at ? !continuesAtTable(entry) : !isXtDriveType(entry);
}

OneFit fitEntry(const DiskToFit& disk, DriveEntryView entry, EntryLayout layout) {
  const DiskGeometry type = entryGeometry(entry, layout);
  // A known geometry decides alone, even when the size is known too. With neither, nothing
  // matches.
  if (!disk.geometry) {
    const bool matches = disk.bytes && capacityMatchesSize(type, *disk.bytes);
    return OneFit{matches ? EntryFit::exact : EntryFit::none, 0};
  }
  const DiskGeometry& geometry = *disk.geometry;
  if (type == geometry) return OneFit{EntryFit::exact, 0};
  // A disk of 820x6x17 can use a type of 615x6x17, leaving 205 cylinders of 102 sectors. The type
  // having fewer cylinders also keeps the subtraction from wrapping below zero.
  if (type.heads == geometry.heads && type.sectorsPerTrack == geometry.sectorsPerTrack &&
      type.cylinders < geometry.cylinders)
    return OneFit{EntryFit::usable, capacityOf(geometry) - capacityOf(type)};
  return OneFit{};
}

TableFit fitTable(const DiskToFit& disk, std::span<const DriveEntryBytes> entries, EntryLayout layout) {
  TableFit fit;
  // Each XT entry is decoded with 17 sectors, so such a disk can be neither exact nor usable; the
  // flag tells the caller why. The loop still runs to collect the free types.
  fit.sectorsRuleOut =
      layout == EntryLayout::xt && disk.geometry && disk.geometry->sectorsPerTrack != xtSectorsPerTrack;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    // Free entries use up a number as well, so the index counts all entries.
    const int type = firstTypeNumber(layout) + static_cast<int>(index);
    const DriveEntryBytes& entry = entries[index];
    if (isFreeEntry(entry, layout)) {
      fit.free.push_back(type);
      continue;
    }
    const OneFit one = fitEntry(disk, entry, layout);
    if (one.kind == EntryFit::exact) {
      fit.exact.push_back(type);
      // Also low byte first: 2Ch 01h is cylinder 300. A type that differs here stays in `exact`
      // too.
      const std::uint16_t precompensation = static_cast<std::uint16_t>(entry[5] | entry[6] << 8);
      if (disk.precompensation && *disk.precompensation != precompensation)
        fit.precompensationDiffers.push_back(type);
    } else if (one.kind == EntryFit::usable) {
      // Added in rising type number, the order the stable sort below keeps between equal
      // remainders.
      fit.usable.push_back(UsableType{type, one.unusedBytes});
    }
  }
  // The least unused capacity is the largest type.
  std::stable_sort(fit.usable.begin(), fit.usable.end(),
                   [](const UsableType& a, const UsableType& b) { return a.unusedBytes < b.unusedBytes; });
  return fit;
}

}  // namespace fdpt
