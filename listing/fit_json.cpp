/*
 * Writes the answer to "which type fits this disk" as one JSON object inside a listing.
 * writeFitJson puts the disk first, then the type lists taken from the table fit, then one object
 * per drive. The helpers append to the caller's JsonText, whose stack of open brackets settles the
 * commas, so every open needs its close in the same order. A value the disk lacks is written as
 * null, so the keys stay the same for every source.
 */
#include <string>

#include "listing/fit.h"
#include "listing/json_text.h"

namespace fdpt {

namespace {

// The elements stay on one line, and an empty list gives []. The values must not be negative,
// since the cast would turn -1 into 2^64 - 1.
void writeNumbers(JsonText& json, const std::vector<int>& values) {
  json.open('[');
  for (const int value : values) json.member().number(static_cast<std::uint64_t>(value));
  json.close(']');
}

const char* sourceName(DiskSource source) {
  switch (source) {
    case DiskSource::given:
      return "given";
    case DiskSource::vhd:
      return "vhd";
    case DiskSource::mbr:
      return "mbr";
    case DiskSource::size:
      break;
  }
  return "size";
}

const char* fitName(EntryFit fit) {
  switch (fit) {
    case EntryFit::exact:
      return "exact";
    case EntryFit::usable:
      return "usable";
    case EntryFit::none:
      break;
  }
  return "none";
}

void writeDisk(JsonText& json, const ListedFit& fit) {
  const DiskToFit& disk = fit.disk;
  json.open('{');
  if (disk.geometry)
    json.key("cylinders").number(disk.geometry->cylinders).key("heads").number(disk.geometry->heads);
  else
    json.key("cylinders").literal("null").key("heads").literal("null");
  json.key("sectors_per_track");
  if (disk.geometry)
    json.number(disk.geometry->sectorsPerTrack);
  else
    json.literal("null");
  json.key("precompensation");
  if (disk.precompensation)
    json.number(*disk.precompensation);
  else
    json.literal("null");
  json.key("source").string(sourceName(disk.source)).key("file");
  if (fit.file.empty())
    json.literal("null");
  else
    json.string(fit.file);
  json.key("bytes");
  if (disk.bytes)
    json.number(*disk.bytes);
  else
    json.literal("null");
  // Three-valued: null when there is no checksum result, otherwise whether it held.
  json.key("checksum_ok").literal(!disk.checksumOk ? "null" : *disk.checksumOk ? "true" : "false");
  json.close('}');
}

}  // namespace

void writeFitJson(JsonText& json, const ListedFit& fit) {
  // Keys that start a line are literals after member(4), because key() calls member() itself and
  // would add a second comma.
  json.open('{').member(4).literal("\"disk\": ");
  writeDisk(json, fit);
  json.member(4).literal("\"exact\": ");
  writeNumbers(json, fit.table.exact);
  json.member(4).literal("\"usable\": ").open('[');
  for (const auto& usable : fit.table.usable) {
    json.member().open('{').key("type").number(static_cast<std::uint64_t>(usable.type));
    json.key("unused_bytes").number(usable.unusedBytes).close('}');
  }
  json.close(']').member(4).literal("\"precompensation_differs\": ");
  writeNumbers(json, fit.table.precompensationDiffers);
  json.member(4).literal("\"free\": ");
  writeNumbers(json, fit.table.free);
  json.member(4).literal("\"drives\": ").open('[');
  for (const DriveFit& drive : fit.drives) {
    json.member().open('{').key("drive").number(static_cast<std::uint64_t>(drive.drive));
    json.key("fit").string(fitName(drive.fit.kind)).key("unused_bytes");
    // An exact fit gets null here too, not 0.
    if (drive.fit.kind == EntryFit::usable)
      json.number(drive.fit.unusedBytes);
    else
      json.literal("null");
    json.close('}');
  }
  json.close(']').newline(2).close('}');
}

}  // namespace fdpt
