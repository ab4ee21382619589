// Nibble-coded LZ modules: a chain of modules, each a type byte and a length, that starts with
// the module whose packed data begins with the copyright text, and ends at type FFh.
#include <algorithm>
#include <string>

#include "firmware/lz_decoders.h"
#include "firmware/signatures.h"
#include "firmware/unpacking.h"

namespace fdpt::firmware {

namespace {

// Decodes all of `packed` into `out`; false when a copy reaches before the start, the data
// ends inside a control, or `out` would pass `limit`.
bool decodeInto(Bytes packed, std::size_t limit, std::vector<std::uint8_t>& out) {
  std::size_t next = 0;
  // Both helpers test the limit before appending, so `out` never grows past it and a refused
  // control adds nothing.
  auto literals = [&](std::size_t count) {
    if (!fits(packed, next, count) || out.size() + count > limit) return false;
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(next),
               packed.begin() + static_cast<std::ptrdiff_t>(next + count));
    next += count;
    return true;
  };
  auto copy = [&](std::size_t count, std::size_t distance) {
    if (distance > out.size() || out.size() + count > limit) return false;
    // The source is looked up again for each byte, so a copy longer than its distance repeats what
    // it has just written; distance 1 spreads the last byte.
    for (std::size_t i = 0; i < count; ++i) out.push_back(out[out.size() - distance]);
    return true;
  };
  while (next < packed.size()) {
    const std::uint8_t control = packed[next++];
    const unsigned low = control & 0x0Fu, high = control >> 4;
    // Low nibble 1 to 14 copies 2 to 15 bytes from up to 4096 back: 02 04 gives length 2 + 1 = 3
    // and distance 0 * 256 + 4 + 1 = 5.
    if (low != 0 && low != 15) {
      if (next >= packed.size() || !copy(low + 1, high * 256 + packed[next++] + 1u)) return false;
    } else if (low == 15) {
      // Six bits of length and fourteen of distance: 5F 10 06 gives length (65h & 3Fh) + 2 = 39
      // and distance 1 * 256 + 16 + 1 = 273.
      if (!fits(packed, next, 2)) return false;
      const std::uint8_t a = packed[next], b = packed[next + 1];
      next += 2;
      if (!copy(((high | b * 16u) & 0x3Fu) + 2, (b >> 2) * 256u + a + 1)) return false;
    } else if (high == 14) {
      // E0h repeats the last byte 1 to 256 times, so it fails while the output is still empty.
      if (next >= packed.size() || !copy(packed[next++] + 1u, 1)) return false;
    } else if (high == 15) {
      // F0h takes 15 to 270 literals, going on from the 1 to 14 that high nibbles 0 to 13 give
      // below.
      if (next >= packed.size() || !literals(packed[next++] + 15u)) return false;
    } else if (!literals(high + 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeNibbleLz(Bytes packed, std::size_t limit,
                                                        std::size_t* produced) {
  std::vector<std::uint8_t> out;
  const bool decoded = decodeInto(packed, limit, out);
  // Set before success is tested, so that the caller can charge the work of a failed decoding too.
  // Empty input succeeds with no bytes.
  if (produced != nullptr) *produced = out.size();
  if (!decoded) return std::nullopt;
  return out;
}

namespace {

constexpr std::uint8_t lastType = 0xFF;
constexpr std::uint8_t storedType = 0x0C;
constexpr std::uint8_t upperHalfType = 0x01;  // F800:0000..FFFF

void readChain(Unpacking& unpacking, std::size_t start, std::size_t headerSize) {
  const Bytes file = unpacking.file;
  for (std::size_t at = start; fits(file, at, 1) && file[at] != lastType;) {
    const std::uint8_t type = file[at];
    if (!fits(file, at, headerSize)) return;
    const std::uint32_t length = headerSize == 5 ? *dword(file, at + 1) : *word(file, at + 1);
    FirmwareModule module;
    module.format = ContainerFormat::nibbleLz;
    module.compression = type == storedType ? Compression::stored : Compression::nibbleLz;
    module.module = hexText(type, 2);
    module.id = type;
    module.fileOffset = at;
    if (type == upperHalfType) module.loadAddress = 0xF8000;
    const std::string what = "nibble-LZ module " + module.module;
    // Without a usable length the next header cannot be found, so the whole chain ends here; the
    // failures further down lose only their own module.
    if (!fits(file, at + headerSize, length))
      return unpacking.skip(what, at, "packed data past the end of the file");
    const Bytes packed = file.subspan(at + headerSize, length);
    unpacking.claimed.emplace_back(at, at + headerSize + length);
    // Moved on before decoding, so that `continue` reaches the next header; the notes below
    // therefore use module.fileOffset.
    at += headerSize + length;
    // No size is stored: the decoding is counted once done, whether it succeeded or not.
    const std::size_t limit = std::min(maxModuleSize, unpacking.unpackedLeft);
    std::size_t produced = 0;
    auto bytes = type == storedType ? std::optional(std::vector<std::uint8_t>(packed.begin(), packed.end()))
                                    : decodeNibbleLz(packed, limit, &produced);
    if (type == storedType) produced = packed.size();
    // Decoded output already stopped at `limit`, so only a stored module can be refused here.
    if (!unpacking.reserve(produced)) {
      unpacking.skip(what, module.fileOffset, "no room left for its decoded bytes");
      continue;
    }
    if (!bytes) {
      unpacking.skip(what, module.fileOffset, "its data does not decode within its length");
      continue;
    }
    module.bytes = std::move(*bytes);
    unpacking.add(std::move(module));
  }
}

}  // namespace

void readNibbleLz(Unpacking& unpacking) {
  const Bytes file = unpacking.file;
  // The text is packed data, so its module's type byte, which must be 1, lies one header earlier.
  // The 5-byte header with a dword length is tried before the 3-byte one with a word length.
  for (std::size_t text = findFrom(file, 0, nibbleLzCopyright); text < file.size();
       text = findFrom(file, text + 1, nibbleLzCopyright)) {
    if (text >= 5 && file[text - 5] == 1)
      readChain(unpacking, text - 5, 5);
    else if (text >= 3 && file[text - 3] == 1)
      readChain(unpacking, text - 3, 3);
  }
}

}  // namespace fdpt::firmware
