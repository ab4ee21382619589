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

std::string_view setLayoutName(SetLayout layout) {
  return layout == SetLayout::straight ? "straight" : "halves-swapped";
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

void unpackInto(Unpacking& unpacking) {
  // Every reader claims the packed range of each module it finds; the search for bare LH5
  // streams, which have no header of their own, comes last and skips what is claimed, so that
  // it never reads a container's data a second time as a stream. The others find their
  // containers by signatures of their own and do not look at claims: their order among
  // themselves orders the notes, and says whose modules come first when an input gives more
  // than its bound.
  constexpr void (*readers[])(Unpacking&) = {readLhaMembers, readModuleDirectories, readBcp, readNibbleLz,
                                             readLh5Streams};
  for (const auto read : readers) read(unpacking);
  std::stable_sort(
      unpacking.result.modules.begin(), unpacking.result.modules.end(),
      [](const FirmwareModule& a, const FirmwareModule& b) { return a.fileOffset < b.fileOffset; });
  // A piece that is a whole set on its own is joined here; the first of several is left to the
  // caller, who opens the others.
  const auto piece = readRecoveryPiece(unpacking.file);
  if (!piece || !piece->last || !piece->nextFile.empty()) return;
  if (unpacking.insideSet)
    return unpacking.skip("recovery set", 0, "a set inside a joined recovery set is not joined");
  joinRecoverySetInto(unpacking, std::span(&*piece, 1));
}

UnpackResult finishUnpacking(Unpacking& unpacking) {
  if (unpacking.budget.notesPast != 0)
    unpacking.result.notes.push_back("and " + std::to_string(unpacking.budget.notesPast) + " more like it");
  return std::move(unpacking.result);
}

UnpackResult unpackFirmware(std::span<const std::uint8_t> file) {
  Unpacking unpacking;
  unpacking.file = file;
  unpackInto(unpacking);
  return finishUnpacking(unpacking);
}

}  // namespace fdpt::firmware
