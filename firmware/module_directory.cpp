// The module-directory images: a marker of 8 letters followed either by a 4-digit version (a
// chain of module headers at segment:offset addresses) or by a date (a chain of length-prefixed
// LH5 modules, or a directory of such modules).
#include <set>
#include <string>

#include "firmware/module_decoding.h"
#include "firmware/signatures.h"
#include "firmware/unpacking.h"

namespace fdpt::firmware {
namespace {

constexpr std::size_t maxDatedEntries = 64;

bool isDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// MM/DD/YY
bool isDate(Bytes file, std::size_t at) {
  if (!fits(file, at, 8)) return false;
  for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (!isDigit(file[at + i])) return false;
  return file[at + 2] == '/' && file[at + 5] == '/';
}

bool isVersion(Bytes file, std::size_t at) {
  if (!fits(file, at, 4)) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!isDigit(file[at + i])) return false;
  return true;
}

// A segment:offset pair as a file offset, the image ending at FFFFFh.
std::optional<std::size_t> fileOffsetOf(Bytes file, std::uint16_t segment, std::uint16_t offset) {
  const std::int64_t linear = std::int64_t{segment} * 16 + offset;
  const std::int64_t at = linear - (std::int64_t{firstMegabyteEnd} - static_cast<std::int64_t>(file.size()));
  if (at < 0 || at >= static_cast<std::int64_t>(file.size())) return std::nullopt;
  return static_cast<std::size_t>(at);
}

FirmwareModule moduleOf(ContainerFormat format, Compression compression, std::string name, std::size_t at) {
  FirmwareModule module;
  module.format = format;
  module.compression = compression;
  module.module = std::move(name);
  module.fileOffset = at;
  return module;
}

// The chain of 20-byte module headers (12 for a stored module).
void readVersionedDirectory(Unpacking& unpacking, std::size_t marker, std::set<std::size_t>& chainsRead) {
  const Bytes file = unpacking.file;
  const std::string directory = "module directory";
  std::uint16_t nextOffset = *word(file, marker + 18), nextSegment = *word(file, marker + 20);
  auto next = fileOffsetOf(file, nextSegment, nextOffset);
  // A marker repeated elsewhere in the image leads to a chain read already.
  if (next && !chainsRead.insert(*next).second) return;
  std::set<std::size_t> visited;
  while (!(nextOffset == 0xFFFF && nextSegment == 0xFFFF) && !unpacking.full()) {
    if (!next || !fits(file, *next, 12))
      return unpacking.skip(directory, marker, "a module header past the file");
    if (!visited.insert(*next).second) return unpacking.skip(directory, marker, "its chain of modules loops");
    const std::size_t at = *next;
    nextOffset = *word(file, at);
    nextSegment = *word(file, at + 2);
    next = fileOffsetOf(file, nextSegment, nextOffset);
    const std::uint8_t id = file[at + 6];
    const bool stored = (file[at + 7] & 0x80) != 0 || id == 0x40 || id == 0x60;
    const std::uint16_t loadOffset = *word(file, at + 8);
    const std::uint16_t loadSegment = *word(file, at + 10);
    FirmwareModule module = moduleOf(ContainerFormat::biosDirectory,
                                     stored ? Compression::stored : Compression::lh5, hexText(id, 2), at);
    module.id = id;
    // Ids 20h and 21h keep a device id and a language code there.
    if (id != 0x20 && id != 0x21) module.loadAddress = std::uint32_t{loadSegment} * 16 + loadOffset;
    const std::string what = "module-directory module " + module.module;
    if (stored) {
      const std::uint16_t size = *word(file, at + 4);
      if (!fits(file, at + 12, size)) {
        unpacking.skip(what, at, "stored data past the end of the file");
        continue;
      }
      decode(unpacking, std::move(module), file.subspan(at + 12, size), size, what);
      continue;
    }
    const auto packedSize = dword(file, at + 12), unpackedSize = dword(file, at + 16);
    if (!unpackedSize || !fits(file, at + 20, *packedSize)) {
      unpacking.skip(what, at, "packed data past the end of the file");
      continue;
    }
    decode(unpacking, std::move(module), file.subspan(at + 20, *packedSize), *unpackedSize, what);
  }
}

// A dated module: a dword total length (with these 8 bytes), a dword unpacked size, LH5 data.
struct DatedModule {
  std::uint32_t length = 0;
  std::uint32_t unpackedSize = 0;
};

std::optional<DatedModule> datedModuleAt(Bytes file, std::size_t at) {
  const auto length = dword(file, at), unpacked = dword(file, at + 4);
  if (!length || !unpacked) return std::nullopt;
  return DatedModule{*length, *unpacked};
}

// The modules after the date, each starting where the one before ends.
void readDatedChain(Unpacking& unpacking, std::size_t marker) {
  const Bytes file = unpacking.file;
  std::size_t at = marker + 16;
  for (int index = 1; !unpacking.full(); ++index) {
    const auto header = datedModuleAt(file, at);
    if (!header || (header->length & 0xFFFF) == 0 || (header->unpackedSize & 0xFFFF) == 0) return;
    const std::string what = "dated-chain module " + std::to_string(index);
    if (header->length < 8 || !fits(file, at, header->length))
      return unpacking.skip(what, at, "packed data past the end of the file");
    FirmwareModule module =
        moduleOf(ContainerFormat::datedChain, Compression::lh5, std::to_string(index), at);
    // The third module is the top of F000.
    if (index == 3 && header->unpackedSize <= 0x10000)
      module.loadAddress = startEndingAtFirstMegabyteEnd(header->unpackedSize);
    decode(unpacking, std::move(module), file.subspan(at + 8, header->length - 8), header->unpackedSize,
           what);
    at += header->length;
  }
}

// After the date: a word count, a word, then per module a word offset from the marker, an id and
// flags.
bool isDatedDirectory(Bytes file, std::size_t marker) {
  const auto count = word(file, marker + 16), kind = word(file, marker + 18);
  if (!count || !kind || (*kind != 0x81 && *kind != 0x01)) return false;
  if (*count < 1 || *count > maxDatedEntries || !fits(file, marker + 20, *count * 4u)) return false;
  for (std::size_t entry = 1; entry < *count; ++entry) {
    const std::size_t at = marker + 20 + entry * 4;
    if (file[at + 3] & 0x80) continue;
    const auto header = datedModuleAt(file, marker + *word(file, at));
    if (!header || header->length < 8) return false;
  }
  return true;
}

void readDatedDirectory(Unpacking& unpacking, std::size_t marker) {
  const Bytes file = unpacking.file;
  const std::size_t count = *word(file, marker + 16);
  // Entry 0 is raw code, and stored entries are raw in the file as well.
  for (std::size_t entry = 1; entry < count && !unpacking.full(); ++entry) {
    const std::size_t field = marker + 20 + entry * 4;
    const std::uint8_t id = file[field + 2];
    if (file[field + 3] & 0x80) continue;
    const std::size_t at = marker + *word(file, field);
    const DatedModule header = *datedModuleAt(file, at);
    const std::string what = "dated-directory module " + hexText(id, 2);
    if (!fits(file, at, header.length)) {
      unpacking.skip(what, at, "packed data past the end of the file");
      continue;
    }
    FirmwareModule module = moduleOf(ContainerFormat::datedDirectory, Compression::lh5, hexText(id, 2), at);
    module.id = id;
    // Entry 2 is the top of F000.
    if (entry == 2 && header.unpackedSize <= 0x10000)
      module.loadAddress = startEndingAtFirstMegabyteEnd(header.unpackedSize);
    decode(unpacking, std::move(module), file.subspan(at + 8, header.length - 8), header.unpackedSize, what);
  }
}

}  // namespace

void readModuleDirectories(Unpacking& unpacking) {
  const Bytes file = unpacking.file;
  std::set<std::size_t> chainsRead;
  for (std::size_t marker = findFrom(file, 0, directoryMarker); marker < file.size() && !unpacking.full();
       marker = findFrom(file, marker + 1, directoryMarker)) {
    if (isDate(file, marker + 8)) {
      if (isDatedDirectory(file, marker))
        readDatedDirectory(unpacking, marker);
      else
        readDatedChain(unpacking, marker);
    } else if (isVersion(file, marker + 8) && fits(file, marker, 22)) {
      readVersionedDirectory(unpacking, marker, chainsRead);
    }
  }
}

}  // namespace fdpt::firmware
