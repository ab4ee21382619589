#include <string>

#include "listing/fit.h"
#include "listing/json_writer.h"

namespace fdpt {

namespace {

std::string numbers(const std::vector<int>& values) {
  std::string text = "[";
  for (std::size_t index = 0; index < values.size(); ++index)
    text += (index > 0 ? ", " : "") + std::to_string(values[index]);
  return text + "]";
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

std::string diskJson(const ListedFit& fit) {
  const DiskToFit& disk = fit.disk;
  std::string text = "{";
  if (disk.geometry)
    text += "\"cylinders\": " + std::to_string(disk.geometry->cylinders) +
            ", \"heads\": " + std::to_string(disk.geometry->heads) +
            ", \"sectors_per_track\": " + std::to_string(disk.geometry->sectorsPerTrack);
  else
    text += "\"cylinders\": null, \"heads\": null, \"sectors_per_track\": null";
  text += ", \"precompensation\": " +
          (disk.precompensation ? std::to_string(*disk.precompensation) : std::string("null"));
  text += ", \"source\": \"" + std::string(sourceName(disk.source)) + "\"";
  text += ", \"file\": " + (fit.file.empty() ? std::string("null") : jsonString(fit.file));
  text += ", \"bytes\": " + (disk.bytes ? std::to_string(*disk.bytes) : std::string("null"));
  text += ", \"checksum_ok\": " + std::string(!disk.checksumOk   ? "null"
                                              : *disk.checksumOk ? "true"
                                                                 : "false");
  return text + "}";
}

}  // namespace

std::string fitJson(const ListedFit& fit, bool compact) {
  const std::string next = compact ? ", " : ",\n    ";
  std::string text = (compact ? "{" : "{\n    ") + std::string("\"disk\": ") + diskJson(fit);
  text += next + "\"exact\": " + numbers(fit.table.exact);
  text += next + "\"usable\": [";
  for (std::size_t index = 0; index < fit.table.usable.size(); ++index)
    text += std::string(index > 0 ? ", " : "") +
            "{\"type\": " + std::to_string(fit.table.usable[index].type) +
            ", \"unused_bytes\": " + std::to_string(fit.table.usable[index].unusedBytes) + "}";
  text += "]" + next + "\"precompensation_differs\": " + numbers(fit.table.precompensationDiffers);
  text += next + "\"free\": " + numbers(fit.table.free);
  text += next + "\"drives\": [";
  for (std::size_t index = 0; index < fit.drives.size(); ++index) {
    const DriveFit& drive = fit.drives[index];
    text += std::string(index > 0 ? ", " : "") + "{\"drive\": " + std::to_string(drive.drive) +
            ", \"fit\": \"" + fitName(drive.fit.kind) + "\", \"unused_bytes\": " +
            (drive.fit.kind == EntryFit::usable ? std::to_string(drive.fit.unusedBytes) : "null") + "}";
  }
  return text + (compact ? "]}" : "]\n  }");
}

}  // namespace fdpt
