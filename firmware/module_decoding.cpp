#include "firmware/module_decoding.h"

#include <algorithm>
#include <array>
#include <vector>

#include "firmware/lh5.h"
#include "firmware/lz_decoders.h"

namespace fdpt::firmware {
namespace {

using Decoded = std::optional<std::vector<std::uint8_t>>;

Decoded decodeStored(Bytes packed, std::size_t unpackedSize) {
  if (packed.size() < unpackedSize) return std::nullopt;
  return std::vector<std::uint8_t>(packed.begin(),
                                   packed.begin() + static_cast<std::ptrdiff_t>(unpackedSize));
}

Decoded decodeLh5Bytes(Bytes packed, std::size_t unpackedSize) {
  Lh5Result result = decodeLh5(packed, unpackedSize);
  if (!result.ok()) return std::nullopt;
  return std::move(result.bytes);
}

// A decoder of each compression. Sized ones give exactly the size their container states, which
// is taken from the bound before they start; nibble-coded LZ stores no size, so it decodes all
// of its packed bytes within what is left of the bound, and that work is taken once it is done.
struct ModuleDecoder {
  Compression compression;
  Decoded (*sized)(Bytes packed, std::size_t unpackedSize);
  const char* failed;  // why, when the decoder gives nothing
};

constexpr ModuleDecoder decoders[] = {
    {Compression::stored, decodeStored, "stored data shorter than its unpacked size"},
    {Compression::lh5, decodeLh5Bytes, "LH5 data ends before its unpacked size"},
    {Compression::lzss, decodeLzss, "LZSS data ends before its unpacked size"},
    {Compression::lzari, decodeLzari, "LZARI data ends before its unpacked size"},
    {Compression::nibbleLz, nullptr, "its data does not decode within its length"},
};

const ModuleDecoder& decoderOf(Compression compression) {
  return *std::find_if(std::begin(decoders), std::end(decoders),
                       [&](const ModuleDecoder& decoder) { return decoder.compression == compression; });
}

bool insideFile(const Unpacking& unpacking, Bytes packed) {
  const Bytes file = unpacking.file;
  return !file.empty() && packed.data() >= file.data() &&
         packed.data() + packed.size() <= file.data() + file.size();
}

constexpr std::array<std::uint16_t, 256> crc16Table = [] {
  std::array<std::uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[byte] = static_cast<std::uint16_t>(crc);
  }
  return table;
}();

}  // namespace

std::uint16_t crc16(Bytes bytes) {
  unsigned crc = 0;
  for (const std::uint8_t byte : bytes) crc = crc16Table[(crc ^ byte) & 0xFF] ^ crc >> 8;
  return static_cast<std::uint16_t>(crc);
}

bool decode(Unpacking& unpacking, FirmwareModule module, Bytes packed, std::size_t unpackedSize,
            const std::string& what, std::optional<std::uint16_t> crc) {
  const std::size_t at = module.fileOffset;
  const auto fail = [&](const std::string& why) {
    unpacking.skip(what, at, why);
    return false;
  };
  if (insideFile(unpacking, packed))
    unpacking.claimed.claim(at,
                            static_cast<std::size_t>(packed.data() - unpacking.file.data()) + packed.size());
  const ModuleDecoder& decoder = decoderOf(module.compression);
  Decoded bytes;
  if (decoder.sized != nullptr) {
    if (!unpacking.reserve(unpackedSize))
      return fail("unpacked size " + hexText(unpackedSize) + " too large");
    bytes = decoder.sized(packed, unpackedSize);
  } else {
    std::size_t produced = 0;
    bytes = decodeNibbleLz(packed, std::min(maxModuleSize, unpacking.budget.workLeft), &produced);
    if (!unpacking.reserve(produced)) return fail("no room left for its decoded bytes");
  }
  if (!bytes) return fail(decoder.failed);
  if (crc && crc16(*bytes) != *crc) return fail("CRC of the unpacked data is wrong");
  module.bytes = std::move(*bytes);
  return unpacking.add(std::move(module));
}

}  // namespace fdpt::firmware
