/*
 * Puts the fit of a disk into the lines a person reads below the table. fitSummaryText sets the
 * order: the disk and its source, its note, the types that fit exactly, the precompensation, the
 * usable types, or the reason nothing fits, and last the drives. The helpers return finished text
 * with its line ends and keep no state. Several of them read an optional value without testing it,
 * so they rely on the tests their callers make first.
 */
#include <algorithm>
#include <string>

#include "bios/image_files.h"
#include "listing/fit.h"
#include "listing/text_writer.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

// "type 2", "types 2 and 6", "types 2, 6 and 10".
std::string typesText(const std::vector<int>& types) {
  // An empty list would give a bare "types ", so callers test for one first.
  std::string text = types.size() == 1 ? "type " : "types ";
  for (std::size_t index = 0; index < types.size(); ++index) {
    // For 2, 6 and 10, index 1 takes the comma, as 2 is not the size 3, and index 2 takes "and".
    if (index > 0) text += index + 1 == types.size() ? " and " : ", ";
    text += std::to_string(types[index]);
  }
  return text;
}

std::string bytesText(std::uint64_t bytes) {
  return commaGrouped(bytes) + " bytes (" + megabytes(bytes) + " MB)";
}

// Where the geometry came from, and what a disk of it formats to.
std::string sourceLines(const ListedFit& fit) {
  // The geometry must be set: headLines returns before calling this for a disk known by size
  // alone.
  const DiskToFit& disk = fit.disk;
  const std::string formats = "; it formats to " +
                              bytesText(formattedCapacity(disk.geometry->cylinders, disk.geometry->heads,
                                                          disk.geometry->sectorsPerTrack)) +
                              "\n";
  switch (disk.source) {
    case DiskSource::given:
      return "  given" + formats;
    case DiskSource::vhd:
      return "  from its VHD footer" + formats;
    case DiskSource::mbr: {
      // Starting with a 64-bit factor keeps the whole product in 64 bits. With 4 heads and 17
      // sectors a cylinder is 68 sectors, so an image of 140 sectors is two cylinders and 4
      // sectors over. Heads and sectors must not be zero, as the product is the divisor below.
      const std::uint64_t cylinder =
          std::uint64_t{disk.geometry->heads} * disk.geometry->sectorsPerTrack * bytesPerSector;
      const std::uint64_t over = disk.bytes.value_or(0) % cylinder;
      return "  from its partition table's CHS addresses and its size" + formats + "  its " +
             commaGrouped(disk.bytes.value_or(0)) + " bytes are " +
             (over == 0 ? std::string("a whole number of cylinders")
                        : "whole cylinders and " + commaGrouped(over) + " bytes more") +
             "\n";
    }
    case DiskSource::size:
      break;
  }
  return formats;
}

std::string headLines(const ListedFit& fit) {
  const DiskToFit& disk = fit.disk;
  std::string text = "Disk to fit: ";
  if (!fit.file.empty()) text += fileNameInMessage(fit.file) + ": ";
  // Ends here because the lines below all need a geometry.
  if (!disk.geometry) return text + "known by its size alone, " + bytesText(disk.bytes.value_or(0)) + "\n";
  const DiskGeometry& geometry = *disk.geometry;
  return text + geometryText(geometry.cylinders, geometry.heads, geometry.sectorsPerTrack) + "\n" +
         sourceLines(fit);
}

// Why nothing fits, without guessing which free type a BIOS would let the user fill in.
std::string nothingFits(const ListedFit& fit) {
  // The missing geometry is tested first, since both other reasons read it. The sector reason
  // comes before the general one, because under the XT layout no choice of heads or cylinders
  // would help a disk with another sector count.
  const DiskToFit& disk = fit.disk;
  std::string text = "  nothing fits: ";
  if (!disk.geometry)
    text += "no type's capacity is the image's size, or leaves at most one of its cylinders over";
  else if (fit.table.sectorsRuleOut)
    text +=
        "the XT layout has 17 sectors per track, the disk " + std::to_string(disk.geometry->sectorsPerTrack);
  else
    text += "no type has " + countOf(disk.geometry->heads, "head") + " and " +
            countOf(disk.geometry->sectorsPerTrack, "sector") + " per track with at most " +
            countOf(disk.geometry->cylinders, "cylinder");
  text += "\n";
  if (fit.table.free.empty()) return text + "  this table keeps no type reserved or free\n";
  return text + "  reserved or free in this table: " + typesText(fit.table.free) +
         "\n  (where a setup lets the user enter a geometry, it is usually one of these)\n";
}

// Called only when the disk gives a precompensation and some type fits exactly. The exact types
// are split into those that agree and those that differ: with exact 2, 6 and 10 and differing 6,
// the line says it agrees with types 2 and 10, not with type 6.
std::string precompensationLines(const ListedFit& fit) {
  const auto& differs = fit.table.precompensationDiffers;
  std::vector<int> agree;
  for (int type : fit.table.exact)
    if (std::find(differs.begin(), differs.end(), type) == differs.end()) agree.push_back(type);
  std::string text = "  precompensation " + std::to_string(*fit.disk.precompensation) + ": ";
  if (!agree.empty()) text += "agrees with " + typesText(agree);
  if (!agree.empty() && !differs.empty()) text += ", ";
  // With no differing type the line ends here, without the advice about another precompensation.
  if (differs.empty()) return text + "\n";
  return text + "not with " + typesText(differs) +
         "\n  (another precompensation works, but writes the inner cylinders less reliably)\n";
}

std::string driveLine(const DriveFit& drive) {
  std::string text = "  drive " + std::to_string(drive.drive);
  text += drive.type ? " (type " + std::to_string(*drive.type) + "): " : ": ";
  switch (drive.fit.kind) {
    case EntryFit::exact:
      return text + "its entry fits exactly\n";
    case EntryFit::usable:
      return text + "its entry is usable, " + bytesText(drive.fit.unusedBytes) + " unused\n";
    case EntryFit::none:
      break;
  }
  return text + "its entry does not fit\n";
}

}  // namespace

std::string fitSummaryText(const ListedFit& fit) {
  std::string text = headLines(fit);
  if (!fit.disk.note.empty()) text += "  note: " + fit.disk.note + "\n";
  if (!fit.withTable) {
    // A BIOS that builds each drive's entry in RAM may keep no table; the drives still fit or not.
    text += "  no drive type table to fit it to\n";
    for (const DriveFit& drive : fit.drives) text += driveLine(drive);
    return text;
  }
  const TableFit& table = fit.table;
  // Without a geometry a match rests on capacity alone, so the label says "by size" and not
  // "exact".
  if (!table.exact.empty())
    text += std::string(fit.disk.geometry ? "  exact: " : "  by size: ") + typesText(table.exact) + "\n";
  if (!table.exact.empty() && fit.disk.precompensation) text += precompensationLines(fit);
  // Only the first usable type carries the label; the later ones get ten blanks, its width, so the
  // types line up.
  for (std::size_t index = 0; index < table.usable.size(); ++index)
    text += std::string(index == 0 ? "  usable: " : "          ") + "type " +
            std::to_string(table.usable[index].type) + ", " + bytesText(table.usable[index].unusedBytes) +
            " unused\n";
  // The reason appears only if both lists are empty; one usable type is enough to leave it out.
  if (table.exact.empty() && table.usable.empty()) text += nothingFits(fit);
  // A drive is judged by its own entry, so its line appears even when no type in the table fits.
  for (const DriveFit& drive : fit.drives) text += driveLine(drive);
  return text;
}

}  // namespace fdpt
