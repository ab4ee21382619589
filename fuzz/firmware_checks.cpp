#include "fuzz/firmware_checks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/lh5.h"
#include "firmware/lz_decoders.h"
#include "firmware/unpacking.h"
#include "fuzz/fuzz_check.h"
#include "support/lhasa_oracle.h"

namespace fdpt::fuzz {
namespace {

using firmware::Bytes;
using Output = std::optional<std::vector<std::uint8_t>>;

// The size asked for from the first two bytes, the packed data after them.
std::size_t askedSize(Bytes& input) {
  // Too short for a size: 0 is asked for and the input stays whole.
  if (input.size() < 2) return 0;
  // Low byte first: 34 12 is 1234h = 4660, so 18640 bytes are asked for.
  const std::size_t asked = input[0] | std::size_t{input[1]} << 8;
  input = input.subspan(2);
  return asked * 4;  // up to 256 KiB, more than the inputs unpack to but within reason
}

// A sized decoder gives exactly the size asked for, and what it gives for fewer bytes is the
// start of it: a decoder that read past its input or wrote past its output breaks one of these.
template <typename Decode>
void checkSizedDecoder(const std::uint8_t* data, std::size_t size, Decode decode) {
  Bytes packed(data, size);
  const std::size_t asked = askedSize(packed);
  const Output whole = decode(packed, asked);
  // A refusal of the full size ends the check, but once that size has decoded, half of it must
  // decode too.
  if (!whole) return;
  FUZZ_REQUIRE(whole->size() == asked, "a decoder gave another size than asked");
  const std::size_t shorter = asked / 2;
  const Output part = decode(packed, shorter);
  FUZZ_REQUIRE(part && std::equal(part->begin(), part->end(), whole->begin()),
               "fewer bytes asked for are not the start of the whole");
}

void checkModules(const firmware::Unpacking& unpacking, firmware::ContainerFormat format) {
  std::size_t total = 0;
  for (const firmware::FirmwareModule& module : unpacking.result.modules) {
    FUZZ_REQUIRE(module.format == format, "a reader gave a module of another format");
    FUZZ_REQUIRE(module.fileOffset < unpacking.file.size(), "a module starts past the file");
    FUZZ_REQUIRE(module.bytes.size() <= firmware::maxModuleSize, "a module passes the bound");
    total += module.bytes.size();
  }
  FUZZ_REQUIRE(total <= firmware::maxUnpackedTotal, "the modules pass the bound of the file");
  FUZZ_REQUIRE(total + unpacking.budget.workLeft <= firmware::maxUnpackedTotal,
               "what is left of the bound does not count what was decoded");
  for (const std::string& note : unpacking.result.notes)
    FUZZ_REQUIRE(note.find(" at ") != std::string::npos && note.find(": ") != std::string::npos,
                 "a note does not name where and why: " + note);
}

// For readers that give modules of a single format; those with several formats have checks of
// their own below.
template <typename Reader>
void checkReader(const std::uint8_t* data, std::size_t size, Reader read, firmware::ContainerFormat format) {
  firmware::Unpacking unpacking;
  unpacking.file = Bytes(data, size);
  read(unpacking);
  checkModules(unpacking, format);
}

// A one-piece recovery set: its header (128 bytes, the last piece, no next name), then `data`.
std::vector<std::uint8_t> onePieceSet(std::uint32_t area, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> piece(0x80 + data.size(), 0);
  const auto putDword = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      piece[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  piece[0x20] = 1;
  putDword(0x21, area);
  putDword(0x54, static_cast<std::uint32_t>(data.size()));
  piece[0x58] = 1;
  piece[0x59] = 0xFF;
  std::copy_n("FLASH", 5, piece.begin() + 0x5A);
  std::copy(data.begin(), data.end(), piece.begin() + 0x80);
  return piece;
}

std::vector<std::uint8_t> onePieceSet(std::uint32_t area, Bytes data) {
  return onePieceSet(area, std::vector<std::uint8_t>(data.begin(), data.end()));
}

}  // namespace

void checkLzss(const std::uint8_t* data, std::size_t size) {
  checkSizedDecoder(data, size, firmware::decodeLzss);
}

void checkLzari(const std::uint8_t* data, std::size_t size) {
  checkSizedDecoder(data, size, firmware::decodeLzari);
}

// Our decoder against the LHA library: what ours decodes, the library decodes the same. Ours
// refuses more (codes that are no prefix code, copies from before the start or past the size),
// so where it stops the library may go on, but not otherwise.
void checkLh5(const std::uint8_t* data, std::size_t size) {
  Bytes packed(data, size);
  const std::size_t asked = askedSize(packed);
  const firmware::Lh5Result whole = firmware::decodeLh5(packed, asked);
  if (whole.ok()) {
    FUZZ_REQUIRE(whole.bytes.size() == asked, "the decoder gave another size than asked");
    FUZZ_REQUIRE(test::lhasaDecode(packed, asked) == whole.bytes,
                 "the LHA library decodes the stream otherwise");
  }
  const firmware::Lh5Result prefix = firmware::decodeLh5Prefix(packed, asked);
  FUZZ_REQUIRE(prefix.bytes.size() <= asked && prefix.consumed <= packed.size(),
               "an unsized stream passed its bounds");
  FUZZ_REQUIRE(!whole.ok() || prefix.bytes == whole.bytes, "the unsized stream differs from the sized one");
  const std::vector<std::uint8_t> library = test::lhasaDecodePrefix(packed, asked);
  FUZZ_REQUIRE(library.size() >= prefix.bytes.size() &&
                   std::equal(prefix.bytes.begin(), prefix.bytes.end(), library.begin()),
               "the LHA library decodes the start of the stream otherwise");
  // Fewer bytes asked for are the start of the whole.
  const firmware::Lh5Result half = firmware::decodeLh5Prefix(packed, prefix.bytes.size() / 2);
  FUZZ_REQUIRE(half.ok() && std::equal(half.bytes.begin(), half.bytes.end(), prefix.bytes.begin()),
               "fewer bytes asked for are not the start of the whole");
  // The stream ends where the decoder says: its bytes decode from that many packed bytes, and
  // not from one fewer.
  if (prefix.bytes.empty()) return;
  FUZZ_REQUIRE(firmware::decodeLh5Prefix(packed.first(prefix.consumed), asked).bytes == prefix.bytes,
               "the stream needs more bytes than it said it took");
  FUZZ_REQUIRE(
      firmware::decodeLh5Prefix(packed.first(prefix.consumed - 1), asked).bytes.size() < prefix.bytes.size(),
      "the stream ends before where it said");
}

void checkNibbleLzDecoder(const std::uint8_t* data, std::size_t size) {
  const Bytes packed(data, size);
  const Output whole = firmware::decodeNibbleLz(packed, 1 << 20);
  // Its size, counted from the controls, is what it decodes: the room is asked for that.
  const firmware::NibbleLzSize counted = firmware::nibbleLzSize(packed, 1 << 20);
  FUZZ_REQUIRE(counted.decodes == whole.has_value(),
               "the count and the decoding disagree on whether it decodes");
  if (!whole) return;
  FUZZ_REQUIRE(counted.bytes == whole->size(), "the count is not the size decoded");
  FUZZ_REQUIRE(firmware::decodeNibbleLz(packed, whole->size()) == whole,
               "the exact bound refused the output");
  if (!whole->empty())
    FUZZ_REQUIRE(!firmware::decodeNibbleLz(packed, whole->size() - 1), "an output passed its bound");
}

void checkLhaMembers(const std::uint8_t* data, std::size_t size) {
  checkReader(data, size, firmware::readLhaMembers, firmware::ContainerFormat::lhaMembers);
}

void checkLh5Streams(const std::uint8_t* data, std::size_t size) {
  checkReader(data, size, firmware::readLh5Streams, firmware::ContainerFormat::lh5Streams);
}

void checkNibbleLzModules(const std::uint8_t* data, std::size_t size) {
  checkReader(data, size, firmware::readNibbleLz, firmware::ContainerFormat::nibbleLz);
}

void checkModuleDirectories(const std::uint8_t* data, std::size_t size) {
  firmware::Unpacking unpacking;
  unpacking.file = Bytes(data, size);
  firmware::readModuleDirectories(unpacking);
  for (const auto& module : unpacking.result.modules)
    FUZZ_REQUIRE(module.format == firmware::ContainerFormat::biosDirectory ||
                     module.format == firmware::ContainerFormat::datedChain ||
                     module.format == firmware::ContainerFormat::datedDirectory,
                 "a directory gave a module of another format");
  std::size_t total = 0;
  for (const auto& module : unpacking.result.modules) total += module.bytes.size();
  FUZZ_REQUIRE(total + unpacking.budget.workLeft <= firmware::maxUnpackedTotal,
               "the bound does not count it all");
}

void checkBcp(const std::uint8_t* data, std::size_t size) {
  firmware::Unpacking unpacking;
  unpacking.file = Bytes(data, size);
  firmware::readBcp(unpacking);
  std::size_t total = 0;
  for (const auto& module : unpacking.result.modules) {
    FUZZ_REQUIRE(module.format == firmware::ContainerFormat::bcp ||
                     module.format == firmware::ContainerFormat::bcpSegments,
                 "a BCP image gave a module of another format");
    FUZZ_REQUIRE(module.fileOffset < size, "a module starts past the file");
    total += module.bytes.size();
  }
  FUZZ_REQUIRE(total + unpacking.budget.workLeft <= firmware::maxUnpackedTotal,
               "the bound does not count it all");
}

// The input as the first piece; with a second piece in its tail after a 0 byte, both.
void checkRecoverySet(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, size);
  const auto piece = firmware::readRecoveryPiece(input);
  // What a folder's walk reads from the first bytes alone says the same of the piece.
  const auto header = firmware::readRecoveryPieceHeader(
      input.first(std::min<std::size_t>(size, firmware::recoveryHeaderBytes)), size);
  FUZZ_REQUIRE(!header || piece, "a header read alone where the whole file holds no piece");
  if (piece && piece->headerOffset + piece->headerLength <= firmware::recoveryHeaderBytes)
    FUZZ_REQUIRE(header && header->nextFile == piece->nextFile && header->last == piece->last &&
                     header->dataLength == piece->dataLength && header->data.empty(),
                 "a header read alone that names another piece, or none");
  if (!piece) return;
  FUZZ_REQUIRE(
      piece->data.data() >= input.data() && piece->data.data() + piece->data.size() <= input.data() + size,
      "a piece's data lies outside its file");
  std::vector<firmware::RecoveryPiece> pieces{*piece};
  const std::size_t tail = piece->headerOffset + piece->headerLength + piece->dataLength;
  if (const auto second = firmware::readRecoveryPiece(input.subspan(tail))) pieces.push_back(*second);
  const auto result = firmware::unpackRecoverySet(pieces);
  FUZZ_REQUIRE(!result.modules.empty() || result.notes.size() == 1, "a set neither joined nor refused once");
  if (!result.modules.empty()) {
    const std::size_t joined = result.modules.front().bytes.size();
    FUZZ_REQUIRE(joined != 0 && (joined & (joined - 1)) == 0 && joined <= firmware::maxModuleSize,
                 "a joined set that is not a power of two within the bound");
  }
}

// The input as the data of a one-piece set, itself inside such a piece: whatever the inner set
// holds, sets inside it included, the file's one budget bounds what it gives.
void checkNestedRecoverySets(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, size);
  // The area from the first 3 bytes: up to 16 MiB, and past it.
  const std::uint32_t area = input.size() < 3 ? 0x10000u
                                              : std::uint32_t{input[0]} | std::uint32_t{input[1]} << 8 |
                                                    std::uint32_t{input[2]} << 16;
  std::vector<std::uint8_t> file = onePieceSet(area, onePieceSet(area, input));
  const auto result = firmware::unpackFirmware(file);
  std::size_t total = 0;
  for (const auto& module : result.modules) {
    FUZZ_REQUIRE(module.bytes.size() <= firmware::maxModuleSize, "a module passes the bound");
    total += module.bytes.size();
  }
  FUZZ_REQUIRE(total <= firmware::maxUnpackedTotal, "what was kept passes the file's bound");
  FUZZ_REQUIRE(result.modules.size() <= firmware::maxModules, "more modules than the bound");
  FUZZ_REQUIRE(result.notes.size() <= firmware::maxNotes + 2, "more notes than the bound");
  std::size_t sets = 0;
  for (const auto& module : result.modules) sets += module.format == firmware::ContainerFormat::recoverySet;
  FUZZ_REQUIRE(sets <= 1, "a set inside a joined set was joined");
}

}  // namespace fdpt::fuzz
