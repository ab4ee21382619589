// Flash recovery sets: the system BIOS area split over several files, each with a header naming
// where its data goes and which file comes next.
#include <algorithm>
#include <bit>
#include <tuple>

#include "firmware/unpacking.h"

namespace fdpt::firmware {
namespace {

constexpr std::size_t signatureAt = 0x5A;
constexpr std::size_t prefixLength = 0x200;
constexpr std::size_t versionAt = 0x70;
constexpr std::size_t releaseNameLength = 0x20;

std::optional<std::size_t> headerOffsetOf(Bytes bytes) {
  // A header at the very start wins over one behind a 200h-byte prefix.
  for (const std::size_t offset : {std::size_t{0}, prefixLength})
    if (matchesAt(bytes, offset + signatureAt, "FLASH")) return offset;
  return std::nullopt;
}

}  // namespace

namespace {

// The header at the start of `bytes`, the first of a file of `fileSize` bytes; its data taken
// from `bytes` where they hold the whole file.
std::optional<RecoveryPiece> pieceHeader(std::span<const std::uint8_t> bytes, std::uint64_t fileSize) {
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
  piece.releaseName = nameText(header.first(releaseNameLength));
  piece.version = nameText(header.subspan(versionAt, versionEnd - versionAt));
  piece.headerLength = (112 + (versionEnd - versionAt) + 1 + 31) / 32 * 32;
  piece.areaSize = *dword(header, 0x21);
  piece.destination = *dword(header, 0x50);
  piece.dataLength = *dword(header, 0x54);
  piece.last = header[0x59] == 0xFF;
  piece.nextFile = nameText(header.subspan(0x60, 16));
  if (std::uint64_t{*offset} + piece.headerLength + piece.dataLength > fileSize) return std::nullopt;
  if (fits(header, piece.headerLength, piece.dataLength))
    piece.data = header.subspan(piece.headerLength, piece.dataLength);
  return piece;
}

}  // namespace

std::optional<RecoveryPiece> readRecoveryPiece(std::span<const std::uint8_t> bytes) {
  return pieceHeader(bytes, bytes.size());
}

std::optional<RecoveryPiece> readRecoveryPieceHeader(std::span<const std::uint8_t> first,
                                                     std::uint64_t fileSize) {
  auto piece = pieceHeader(first, fileSize);
  if (piece) piece->data = {};
  return piece;
}

std::vector<std::uint8_t> joinRecoveryPieces(std::span<const RecoveryPiece> pieces, SetLayout layout) {
  if (pieces.empty()) return {};
  auto placeOf = [&](const RecoveryPiece& piece) -> std::uint64_t {
    return layout == SetLayout::halvesSwapped ? piece.destination ^ 0x10000u : piece.destination;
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

namespace {

// One layout's join and what its image unpacks to, inside the input's budget.
struct JoinTrial {
  SetLayout layout = SetLayout::straight;
  UnpackResult result;  // the joined image first
  std::size_t notes = 0;
  bool startUpJump = false;  // a far jump at FFFF0h, where a system BIOS starts
  bool clean() const { return notes == 0 && result.modules.size() > 1; }
  // What tells the layout: modules that decode with nothing left over; else, for a set that
  // keeps its runtime raw and so has no modules to tell, the start-up jump where the image ends;
  // else the more modules decoded.
  auto rank() const { return std::tuple(clean(), startUpJump, result.modules.size()); }
};

std::optional<JoinTrial> tryLayout(Unpacking& outer, std::span<const RecoveryPiece> pieces,
                                   SetLayout layout) {
  std::vector<std::uint8_t> joined = joinRecoveryPieces(pieces, layout);
  if (joined.empty() || !outer.reserve(joined.size())) return std::nullopt;
  Unpacking inner;
  inner.file = joined;
  inner.budget = outer.budget;
  inner.insideSet = true;
  unpackInto(inner);
  JoinTrial trial;
  trial.layout = layout;
  trial.startUpJump = joined.size() >= 16 && joined[joined.size() - 16] == 0xEA;
  trial.notes =
      inner.budget.notesSaid + inner.budget.notesPast - outer.budget.notesSaid - outer.budget.notesPast;
  outer.budget = inner.budget;
  FirmwareModule whole;
  whole.format = ContainerFormat::recoverySet;
  whole.module = pieces.front().version;
  if (joined.size() <= firstMegabyteEnd) whole.loadAddress = startEndingAtFirstMegabyteEnd(joined.size());
  whole.bytes = std::move(joined);
  trial.result.modules.push_back(std::move(whole));
  for (FirmwareModule& module : inner.result.modules) trial.result.modules.push_back(std::move(module));
  trial.result.notes = std::move(inner.result.notes);
  for (FirmwareModule& module : trial.result.modules) module.setLayout = layout;
  return trial;
}

}  // namespace

void joinRecoverySetInto(Unpacking& unpacking, std::span<const RecoveryPiece> pieces) {
  const Budget before = unpacking.budget;
  std::optional<JoinTrial> kept = tryLayout(unpacking, pieces, SetLayout::straight);
  if (!kept || !kept->clean()) {
    const Budget afterStraight = unpacking.budget;
    std::optional<JoinTrial> swapped = tryLayout(unpacking, pieces, SetLayout::halvesSwapped);
    const bool better = swapped && (!kept || swapped->rank() > kept->rank());
    // The notes of the layout left out are not said; the work both took stays spent.
    if (better) {
      unpacking.budget.notesSaid = before.notesSaid + (unpacking.budget.notesSaid - afterStraight.notesSaid);
      unpacking.budget.notesPast = before.notesPast + (unpacking.budget.notesPast - afterStraight.notesPast);
      kept = std::move(swapped);
    } else {
      unpacking.budget.notesSaid = afterStraight.notesSaid;
      unpacking.budget.notesPast = afterStraight.notesPast;
    }
  }
  if (!kept) {
    return unpacking.skip("recovery set of " + std::to_string(pieces.size()) + " pieces", 0,
                          "their data lies past the sizes they give, or no room is left to join them");
  }
  // The joined image is one more module of the input; those inside it were counted as found.
  auto& modules = kept->result.modules;
  if (!unpacking.add(std::move(modules.front()))) return;
  for (auto module = modules.begin() + 1; module != modules.end(); ++module)
    unpacking.result.modules.push_back(std::move(*module));
  for (std::string& note : kept->result.notes) unpacking.result.notes.push_back(std::move(note));
}

UnpackResult unpackRecoverySet(std::span<const RecoveryPiece> pieces) {
  Unpacking unpacking;
  for (std::size_t index = 1; index < pieces.size(); ++index)
    if (pieces[index].releaseName != pieces.front().releaseName)
      unpacking.note("recovery set piece " + std::to_string(index + 1) + " of " +
                     std::to_string(pieces.size()) + " has the release name '" + pieces[index].releaseName +
                     "', the first piece '" + pieces.front().releaseName +
                     "': it may come from another version");
  joinRecoverySetInto(unpacking, pieces);
  return finishUnpacking(unpacking);
}

}  // namespace fdpt::firmware
