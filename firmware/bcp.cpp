// BCP images: a list of records after `BCPSEGMENT` (BCPSYS gives the address of the last module
// header, BCPCMP the algorithm of the older segments), a chain of module headers walked from the
// last to the first, and the older `BC D6 F1` segments.
#include <set>
#include <string>
#include <vector>

#include "firmware/module_decoding.h"

namespace fdpt::firmware {
namespace {

constexpr std::string_view segmentListSignature = "BCPSEGMENT";
// The name is text: the letters B and C, then D6h F1h and a word 0.
constexpr std::string_view segmentSignature{"BC\xD6\xF1\x00\x00", 6};
constexpr std::uint8_t segmentHeaderSize = 0x12;
constexpr std::size_t moduleHeaderSize = 27;
constexpr std::size_t recordHeaderSize = 10;

struct Records {
  std::optional<std::size_t> system;      // BCPSYS
  std::optional<std::uint8_t> algorithm;  // BCPCMP's byte at +11
};

// The records after the list's signature: a 6-character name, two revision bytes, a word
// length of the whole record. Where the list is damaged, BCPSYS and BCPCMP found on their own.
Records recordsOf(Bytes file) {
  Records records;
  std::optional<std::size_t> list, system, compression;
  // One pass notes the first place of each name. These serve as the fallback when the walk through
  // the list below does not reach a record.
  for (std::size_t at = findFrom(file, 0, "BCP"); at < file.size(); at = findFrom(file, at + 1, "BCP")) {
    if (!list && matchesAt(file, at, segmentListSignature)) list = at;
    if (!system && matchesAt(file, at, "BCPSYS")) system = at;
    if (!compression && matchesAt(file, at, "BCPCMP") && fits(file, at, 12)) compression = at;
  }
  if (list) {
    std::size_t at = *list + segmentListSignature.size();
    std::set<std::size_t> seen;
    while (fits(file, at, recordHeaderSize) && seen.insert(at).second) {
      const std::uint16_t length = *word(file, at + 8);
      // A zero length would leave `at` where it is, so it ends the walk, as does a name that
      // starts with a zero byte.
      if (length == 0 || file[at] == 0) break;
      if (matchesAt(file, at, "BCPSYS")) records.system = at;
      // The length must pass 11 so that the byte at +11 belongs to this record and not to the one
      // after it.
      if (matchesAt(file, at, "BCPCMP") && length > 11 && fits(file, at, 12))
        records.algorithm = file[at + 11];
      at += length;
    }
  }
  // What the list itself gave wins; the places found by name fill in only what is still empty.
  if (!records.system) records.system = system;
  if (!records.algorithm && compression) records.algorithm = file[*compression + 11];
  return records;
}

// A 32-bit address near the top of the 4 GiB space as a file offset.
std::optional<std::size_t> fileOffsetOf(Bytes file, std::uint32_t address) {
  const std::uint64_t size = file.size();
  std::uint64_t at = 0;
  // With a power-of-two size the low address bits are the offset: in a 100000h-byte file,
  // FFFF6A00h gives F6A00h. Any other size is taken to end at 4 GiB: a 180000h-byte file starts at
  // FFE80000h, so FFFF0000h gives 170000h, and a lower address has no offset.
  if ((size & (size - 1)) == 0)
    at = address & (size - 1);
  else if (address >= (std::uint64_t{1} << 32) - size)
    at = address - ((std::uint64_t{1} << 32) - size);
  else
    return std::nullopt;
  return static_cast<std::size_t>(at);
}

// Type 42h with instance 0 gives "B0"; a type outside printable ASCII shows as '?'.
std::string moduleName(std::uint8_t type, std::uint8_t instance) {
  std::string name(1, (type >= 0x20 && type < 0x7F) ? static_cast<char>(type) : '?');
  return name + std::to_string(instance);
}

// A module's compression code: its decoder, and whether its data starts with a 4-byte unpacked
// size.
struct ModuleCompression {
  Compression compression;
  bool sizeFirst;
};

std::optional<ModuleCompression> moduleCompression(std::uint8_t code) {
  switch (code) {
    case 0:
      return ModuleCompression{Compression::stored, false};
    case 2:
      return ModuleCompression{Compression::lzari, true};
    case 3:
      return ModuleCompression{Compression::lzss, false};
    case 5:
      return ModuleCompression{Compression::lh5, true};
    default:
      return std::nullopt;
  }
}

// The module's packed data as it lies in the file: its first piece after the header, then each
// fragment's in turn, the fragments only up to `most` bytes in all.
std::optional<std::vector<Bytes>> packedPieces(Bytes file, std::size_t at, std::size_t most,
                                               std::string& why) {
  const std::size_t headerLength = file[at + 9];
  const std::uint32_t firstSize = *dword(file, at + 19);
  const std::uint32_t link = *dword(file, at + 23);
  if (headerLength < moduleHeaderSize || !fits(file, at + headerLength, firstSize)) {
    why = "packed data past the end of the file";
    return std::nullopt;
  }
  std::vector<Bytes> pieces{file.subspan(at + headerLength, firstSize)};
  std::size_t size = firstSize;
  std::set<std::size_t> seen;
  std::uint32_t next = (link >> 28) == 0xF ? link : 0;
  while (next != 0) {
    const auto fragment = fileOffsetOf(file, next);
    if (!fragment || !fits(file, *fragment, 9)) {
      why = "a fragment past the end of the file";
      return std::nullopt;
    }
    if (!seen.insert(*fragment).second) {
      why = "its fragments loop";
      return std::nullopt;
    }
    next = *dword(file, *fragment);
    const std::uint32_t length = *dword(file, *fragment + 5);
    if (!fits(file, *fragment + 9, length)) {
      why = "a fragment past the end of the file";
      return std::nullopt;
    }
    if (size + length > std::min(most, maxModuleSize)) {
      why = "its fragments pass the bound on decoded bytes";
      return std::nullopt;
    }
    pieces.push_back(file.subspan(*fragment + 9, length));
    size += length;
  }
  return pieces;
}

void readModule(Unpacking& unpacking, std::size_t at) {
  const Bytes file = unpacking.file;
  const std::uint8_t code = file[at + 10];
  const std::uint32_t unpackedSize = *dword(file, at + 15);
  const auto compression = moduleCompression(code);
  FirmwareModule module;
  module.format = ContainerFormat::bcp;
  module.compression = compression ? compression->compression : Compression::stored;
  module.module = moduleName(file[at + 8], file[at + 7]);
  module.id = file[at + 8];
  module.loadAddress = std::uint32_t{*word(file, at + 13)} << 16 | *word(file, at + 11);
  module.fileOffset = at;
  const std::string what = "BCP module " + module.module;
  if (!compression) return unpacking.skip(what, at, "compression " + std::to_string(code) + " unknown");
  std::string why;
  const auto pieces = packedPieces(file, at, unpacking.budget.workLeft, why);
  if (!pieces) return unpacking.skip(what, at, why);
  // The header and the first piece are the module's; the fragments are elsewhere, and joining
  // them is work of its own, taken from the bound before they are joined.
  unpacking.claimed.claim(at, at + file[at + 9] + *dword(file, at + 19));
  Bytes data = pieces->front();
  std::size_t size = 0;
  for (const Bytes piece : *pieces) size += piece.size();
  std::vector<std::uint8_t> joined;
  if (size != data.size()) {
    unpacking.reserve(size);
    joined.reserve(size);
    for (const Bytes piece : *pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    data = joined;
  }
  if (compression->sizeFirst) {
    if (data.size() < 4) return unpacking.skip(what, at, "packed data shorter than its size field");
    data = data.subspan(4);
  }
  decode(unpacking, std::move(module), data, unpackedSize, what);
}

// Besides the three marker bytes this proves that the whole fixed header lies in the file, which
// readModule and packedData depend on when they read its fields.
bool isModuleHeader(Bytes file, std::size_t at) {
  return fits(file, at, moduleHeaderSize) && file[at + 4] == 0x00 && file[at + 5] == 0x31 &&
         file[at + 6] == 0x31;
}

void readModuleChain(Unpacking& unpacking, std::size_t system) {
  const Bytes file = unpacking.file;
  if (*word(file, system + 8) < 0x7B || !fits(file, system, 0x7B)) return;
  const std::uint32_t last = *dword(file, system + 0x77);
  std::set<std::size_t> seen;
  for (std::uint32_t address = last; address != 0 && !unpacking.full();) {
    const auto at = fileOffsetOf(file, address);
    if (!at || !isModuleHeader(file, *at))
      return unpacking.skip("BCP module chain", system,
                            "a module header that is not one, at address " + hexText(address));
    if (!seen.insert(*at).second)
      return unpacking.skip("BCP module chain", system, "its chain of modules loops");
    readModule(unpacking, *at);
    address = *dword(file, *at);
  }
}

// The older segments, an 18-byte header: the signature, the header length byte (12h), a byte, a
// segment word, a dword unpacked size, a dword packed size; then the data.
void readSegments(Unpacking& unpacking, std::optional<std::uint8_t> algorithm) {
  const Bytes file = unpacking.file;
  for (std::size_t at = findFrom(file, 0, segmentSignature); at < file.size() && !unpacking.full();
       at = findFrom(file, at + 1, segmentSignature)) {
    if (!fits(file, at, segmentHeaderSize) || file[at + 6] != segmentHeaderSize) continue;
    const std::uint16_t segment = *word(file, at + 8);
    const std::uint32_t unpackedSize = *dword(file, at + 10);
    const std::uint32_t packedSize = *dword(file, at + 14);
    const std::string what = "BCP segment " + hexText(segment, 4);
    if (!fits(file, at + segmentHeaderSize, packedSize)) {
      unpacking.skip(what, at, "packed data past the end of the file");
      continue;
    }
    const Bytes data = file.subspan(at + segmentHeaderSize, packedSize);
    // Without a BCPCMP record: LZARI where the data starts with the unpacked size, else LZSS.
    const bool sizeFirst = dword(data, 0) == unpackedSize;
    const std::uint8_t code = algorithm.value_or(sizeFirst ? 1 : 0);
    // The algorithm codes of BCPCMP: LZSS, LZARI after the unpacked size, LH5 (after the size
    // when it is there).
    Compression compression = Compression::lzss;
    Bytes packed = data;
    if (code == 1 || code == 3) {
      compression = code == 1 ? Compression::lzari : Compression::lh5;
      if (code == 1 || sizeFirst) packed = data.size() >= 4 ? data.subspan(4) : data.subspan(data.size());
    } else if (code != 0) {
      unpacking.skip(what, at, "algorithm " + std::to_string(code) + " unknown");
      continue;
    }
    FirmwareModule module;
    module.format = ContainerFormat::bcpSegments;
    module.compression = compression;
    module.module = hexText(segment, 4);
    module.id = segment;
    module.fileOffset = at;
    // The segments 6800h and FE00h hold F000:E000..FFFF.
    if (segment == 0x6800 || segment == 0xFE00) module.loadAddress = 0xFE000;
    decode(unpacking, std::move(module), packed, unpackedSize, what);
  }
}

}  // namespace

// The module chain needs a BCPSYS record, but segments are searched for in any case. The BCPCMP
// algorithm applies to the segments alone, as each module header carries its own code.
void readBcp(Unpacking& unpacking) {
  const Bytes file = unpacking.file;
  const Records records = recordsOf(file);
  if (records.system) readModuleChain(unpacking, *records.system);
  readSegments(unpacking, records.algorithm);
}

}  // namespace fdpt::firmware
