/*
 * Runs each container reader in turn over the same file and gathers their modules and notes in one
 * shared Unpacking. The modules are then put in file order, and a file that is a complete recovery
 * set by itself has its joined contents added at the end. The two name functions supply the texts
 * for formats and compressions.
 */
#include "firmware/firmware.h"

#include <algorithm>

#include "firmware/unpacking.h"

namespace fdpt::firmware {

std::string_view containerFormatName(ContainerFormat format) {
  switch (format) {
    case ContainerFormat::lhaMembers:
      return "lha-members";
    case ContainerFormat::biosDirectory:
      return "bios-directory";
    case ContainerFormat::datedChain:
      return "dated-chain";
    case ContainerFormat::datedDirectory:
      return "dated-directory";
    case ContainerFormat::lh5Streams:
      return "lh5-streams";
    case ContainerFormat::bcp:
      return "bcp";
    case ContainerFormat::bcpSegments:
      return "bcp-segments";
    case ContainerFormat::recoverySet:
      return "recovery-set";
    case ContainerFormat::nibbleLz:
      return "nibble-lz";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

std::string_view compressionName(Compression compression) {
  switch (compression) {
    case Compression::stored:
      return "stored";
    case Compression::lh5:
      return "LH5";
    case Compression::lzss:
      return "LZSS";
    case Compression::lzari:
      return "LZARI";
    case Compression::nibbleLz:
      return "nibble LZ";
  }
  return "";
}

UnpackResult unpackFirmware(std::span<const std::uint8_t> file) {
  Unpacking unpacking;
  unpacking.file = file;
  readLhaMembers(unpacking);
  readModuleDirectories(unpacking);
  readBcp(unpacking);
  readNibbleLz(unpacking);
  readLh5Streams(unpacking);
  // The sort is stable, so modules at the same offset keep the order in which the readers ran.
  std::stable_sort(
      unpacking.result.modules.begin(), unpacking.result.modules.end(),
      [](const FirmwareModule& a, const FirmwareModule& b) { return a.fileOffset < b.fileOffset; });
  // A piece that is a whole set on its own is joined here; the first of several is left to the
  // caller, who opens the others.
  if (const auto piece = readRecoveryPiece(file); piece && piece->last && piece->nextFile.empty()) {
    // Added after the sort because these offsets count within the joined image, not this file.
    UnpackResult joined = unpackRecoverySet(std::span(&*piece, 1), false);
    for (auto& module : joined.modules) unpacking.result.modules.push_back(std::move(module));
    for (auto& note : joined.notes) unpacking.result.notes.push_back(std::move(note));
  }
  // `result` is a member, so a plain return would copy every decoded module.
  return std::move(unpacking.result);
}

}  // namespace fdpt::firmware
