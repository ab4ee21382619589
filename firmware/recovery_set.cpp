// Flash recovery sets: the system BIOS area split over several files, each with a header naming
// where its data goes and which file comes next.
#include <algorithm>
#include <bit>

#include "firmware/unpacking.h"

namespace fdpt::firmware {
namespace {

constexpr std::size_t signatureAt = 0x5A;
constexpr std::size_t prefixLength = 0x200;
constexpr std::size_t versionAt = 0x70;

std::optional<std::size_t> headerOffsetOf(Bytes bytes) {
  for (const std::size_t offset : {std::size_t{0}, prefixLength})
    if (matchesAt(bytes, offset + signatureAt, "FLASH")) return offset;
  return std::nullopt;
}

}  // namespace

std::optional<RecoveryPiece> readRecoveryPiece(std::span<const std::uint8_t> bytes) {
  const auto offset = headerOffsetOf(bytes);
  if (!offset || !fits(bytes, *offset, versionAt)) return std::nullopt;
  const Bytes header = bytes.subspan(*offset);
  RecoveryPiece piece;
  piece.headerOffset = *offset;
  // The version runs to a NUL; the header is 112 bytes plus the version and its NUL, rounded
  // up to 32.
  std::size_t versionEnd = versionAt;
  while (versionEnd < header.size() && header[versionEnd] != 0) ++versionEnd;
  if (versionEnd == header.size()) return std::nullopt;
  piece.version = nameText(header.subspan(versionAt, versionEnd - versionAt));
  piece.headerLength = (112 + (versionEnd - versionAt) + 1 + 31) / 32 * 32;
  piece.areaSize = *dword(header, 0x21);
  piece.destination = *dword(header, 0x50);
  piece.dataLength = *dword(header, 0x54);
  piece.last = header[0x59] == 0xFF;
  piece.nextFile = nameText(header.subspan(0x60, 16));
  if (!fits(header, piece.headerLength, piece.dataLength)) return std::nullopt;
  piece.data = header.subspan(piece.headerLength, piece.dataLength);
  return piece;
}

std::vector<std::uint8_t> joinRecoveryPieces(std::span<const RecoveryPiece> pieces, bool halvesSwapped) {
  if (pieces.empty()) return {};
  auto placeOf = [&](const RecoveryPiece& piece) -> std::uint64_t {
    return halvesSwapped ? piece.destination ^ 0x10000u : piece.destination;
  };
  std::uint64_t areaSize = pieces.front().areaSize;
  for (const RecoveryPiece& piece : pieces) areaSize = std::max(areaSize, placeOf(piece) + piece.data.size());
  if (areaSize == 0 || areaSize > maxModuleSize) return {};
  const std::uint64_t imageSize = std::bit_ceil(areaSize);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(imageSize), 0xFF);
  const std::uint64_t front = imageSize - areaSize;
  for (const RecoveryPiece& piece : pieces)
    std::copy(piece.data.begin(), piece.data.end(),
              image.begin() + static_cast<std::ptrdiff_t>(front + placeOf(piece)));
  return image;
}

UnpackResult unpackRecoverySet(std::span<const RecoveryPiece> pieces, bool halvesSwapped) {
  UnpackResult result;
  std::vector<std::uint8_t> joined = joinRecoveryPieces(pieces, halvesSwapped);
  if (joined.empty()) {
    result.notes.push_back("recovery set of " + std::to_string(pieces.size()) +
                           " pieces: their data lies past the sizes they give");
    return result;
  }
  result = unpackFirmware(joined);
  FirmwareModule whole;
  whole.format = ContainerFormat::recoverySet;
  whole.module = pieces.front().version.empty() ? "" : pieces.front().version;
  if (joined.size() <= 0x100000) whole.loadAddress = static_cast<std::uint32_t>(0x100000 - joined.size());
  whole.bytes = std::move(joined);
  result.modules.insert(result.modules.begin(), std::move(whole));
  return result;
}

}  // namespace fdpt::firmware
