// LHA level-1 members laid end to end with no directory: each found by its method string, its
// header accepted only with the right level and checksum.
#include <cstdint>
#include <string>

#include "firmware/module_decoding.h"

namespace fdpt::firmware {
namespace {

constexpr std::uint16_t systemBiosId = 0x5000;

struct MemberHeader {
  std::size_t start = 0;
  bool stored = false;
  std::uint32_t packedSize = 0;
  std::uint32_t unpackedSize = 0;
  std::uint16_t id = 0;
  std::string name;
  std::uint16_t crc = 0;
  std::size_t dataStart = 0;
  std::uint16_t extensionSize = 0;  // of the first extension header, 0 for none
};

// Extension headers follow the header and count in the packed size: each ends with the size of
// the next. The packed data starts after the last; false when they pass the packed size.
bool skipExtensions(Bytes file, MemberHeader& header) {
  std::size_t size = header.extensionSize;
  while (size != 0) {
    if (size < 3 || size > header.packedSize || !fits(file, header.dataStart, size)) return false;
    const std::size_t next = *word(file, header.dataStart + size - 2);
    header.dataStart += size;
    header.packedSize -= static_cast<std::uint32_t>(size);
    size = next;
  }
  return true;
}

// The header whose method string is at `method`, when its level and checksum are right.
std::optional<MemberHeader> headerAt(Bytes file, std::size_t method) {
  if (method < 2) return std::nullopt;
  const std::size_t start = method - 2;
  const std::size_t length = file[start];
  if (length < 25 || !fits(file, start + 2, length) || file[start + 20] != 1) return std::nullopt;
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += file[start + 2 + i];
  if ((sum & 0xFF) != file[start + 1]) return std::nullopt;
  const std::size_t nameLength = file[start + 21];
  if (25 + nameLength > length) return std::nullopt;
  MemberHeader header;
  header.start = start;
  header.stored = file[start + 5] == '0';
  header.packedSize = *dword(file, start + 7);
  header.unpackedSize = *dword(file, start + 11);
  header.id = *word(file, start + 17);
  header.name = nameText(file.subspan(start + 22, nameLength));
  header.crc = *word(file, start + 22 + nameLength);
  header.dataStart = start + 2 + length;
  header.extensionSize = *word(file, start + 25 + nameLength);
  return header;
}

std::string memberName(const MemberHeader& header) {
  return header.name.empty() ? hexText(header.id) : header.name;
}

// The system BIOS member of 64 or 128 KiB covers the top of the first megabyte.
std::optional<std::uint32_t> memberLoadAddress(const MemberHeader& header) {
  if (header.id == systemBiosId && (header.unpackedSize == 0x10000 || header.unpackedSize == 0x20000))
    return startEndingAtFirstMegabyteEnd(header.unpackedSize);
  return std::nullopt;
}

}  // namespace

void readLhaMembers(Unpacking& unpacking) {
  const Bytes file = unpacking.file;
  std::size_t from = 0;
  while (!unpacking.full()) {
    const std::size_t method = findFrom(file, from, "-lh");
    if (method >= file.size()) return;
    from = method + 1;
    if (!matchesAt(file, method, "-lh5-") && !matchesAt(file, method, "-lh0-")) continue;
    auto header = headerAt(file, method);
    if (!header) continue;
    const std::string what = "LHA member '" + memberName(*header) + "'";
    if (!skipExtensions(file, *header)) {
      unpacking.skip(what, header->start, "extension headers past its packed size");
      continue;
    }
    if (!fits(file, header->dataStart, header->packedSize)) {
      unpacking.skip(what, header->start, "packed data past the end of the file");
      continue;
    }
    from = header->dataStart + header->packedSize;
    if (header->stored && header->unpackedSize != header->packedSize) {
      unpacking.claimed.claim(header->start, from);
      unpacking.skip(what, header->start, "stored member whose sizes differ");
      continue;
    }
    FirmwareModule module;
    module.format = ContainerFormat::lhaMembers;
    module.compression = header->stored ? Compression::stored : Compression::lh5;
    module.module = memberName(*header);
    module.id = header->id;
    module.loadAddress = memberLoadAddress(*header);
    module.fileOffset = header->start;
    decode(unpacking, std::move(module), file.subspan(header->dataStart, header->packedSize),
           header->unpackedSize, what, header->crc);
  }
}

}  // namespace fdpt::firmware
