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
// of its packed bytes within what is left of the bound, the size its controls give taken first.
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

// The CRC of each byte value (table 0), and of it followed by k zero bytes (table k): eight bytes
// are then taken in one step, each through its own table, in place of one at a time, each
// waiting for the last. The tables are made at the first use, not held in the program: 4 KiB
// that barely deflate would be a fiftieth of the page.
constexpr std::size_t crcStep = 8;
using Crc16Tables = std::array<std::array<std::uint16_t, 256>, crcStep>;

Crc16Tables makeCrc16Tables() {
  Crc16Tables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    tables[0][byte] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < crcStep; ++k)
    for (unsigned byte = 0; byte < 256; ++byte) {
      const unsigned before = tables[k - 1][byte];
      tables[k][byte] = static_cast<std::uint16_t>(tables[0][before & 0xFF] ^ before >> 8);
    }
  return tables;
}

}  // namespace

std::uint16_t crc16(Bytes bytes) {
  static const Crc16Tables t = makeCrc16Tables();
  unsigned crc = 0;
  std::size_t at = 0;
  for (; bytes.size() - at >= crcStep; at += crcStep) {
    const std::uint8_t* const b = bytes.data() + at;
    crc = t[7][(b[0] ^ crc) & 0xFF] ^ t[6][b[1] ^ crc >> 8] ^ t[5][b[2]] ^ t[4][b[3]] ^ t[3][b[4]] ^
          t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]];
  }
  for (; at < bytes.size(); ++at) crc = t[0][(crc ^ bytes[at]) & 0xFF] ^ crc >> 8;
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
    // Counted from its controls first, so that its bytes are taken from the bound, and from the
    // room shared with other threads, before they are decoded, as a stated size is.
    const NibbleLzSize size = nibbleLzSize(packed, std::min(maxModuleSize, unpacking.budget.workLeft));
    if (!unpacking.reserve(size.bytes)) return fail("no room left for its decoded bytes");
    if (size.decodes) bytes = decodeNibbleLz(packed, size.bytes);
  }
  if (!bytes) return fail(decoder.failed);
  if (crc && crc16(*bytes) != *crc) return fail("CRC of the unpacked data is wrong");
  module.bytes = std::move(*bytes);
  return unpacking.add(std::move(module));
}

}  // namespace fdpt::firmware
