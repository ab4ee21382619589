// Nibble-coded LZ modules: a chain of modules, each a word length and that many packed bytes,
// that starts with the module whose packed data begins with the copyright text.
#include <algorithm>
#include <string>

#include "firmware/lz_decoders.h"
#include "firmware/signatures.h"
#include "firmware/unpacking.h"

namespace fdpt::firmware {

namespace {

// What a copy reaching before the start of the output gives: the erased flash it was packed
// against.
constexpr std::uint8_t beforeStart = 0xFF;

// Decodes all of `packed` into `out`; false when the data ends inside a control or `out` would
// pass `limit`.
bool decodeInto(Bytes packed, std::size_t limit, std::vector<std::uint8_t>& out) {
  std::size_t next = 0;
  while (next < packed.size()) {
    const std::uint8_t control = packed[next++];
    const std::size_t low = control & 0x0Fu, high = control >> 4;
    if (low == 0) {
      const std::size_t count = high + 1;
      if (!fits(packed, next, count) || out.size() + count > limit) return false;
      out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(next),
                 packed.begin() + static_cast<std::ptrdiff_t>(next + count));
      next += count;
      continue;
    }
    if (next >= packed.size()) return false;
    const std::size_t count = low + 1, distance = high * 256 + packed[next++] + 1;
    if (out.size() + count > limit) return false;
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(distance > out.size() ? beforeStart : out[out.size() - distance]);
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeNibbleLz(Bytes packed, std::size_t limit,
                                                        std::size_t* produced) {
  std::vector<std::uint8_t> out;
  const bool decoded = decodeInto(packed, limit, out);
  if (produced != nullptr) *produced = out.size();
  if (!decoded) return std::nullopt;
  return out;
}

namespace {

constexpr std::size_t lengthSize = 2;
constexpr std::size_t upperHalf = 1;  // the second module: F800:0000..FFFF
constexpr std::uint32_t upperHalfAddress = 0xF8000;

bool endsChain(std::uint16_t length) { return length == 0 || length == 0xFFFF; }

void readChain(Unpacking& unpacking, std::size_t start) {
  const Bytes file = unpacking.file;
  std::size_t index = 0;
  for (std::size_t at = start; fits(file, at, lengthSize) && !unpacking.full(); ++index) {
    const std::uint16_t length = *word(file, at);
    if (endsChain(length)) return;
    FirmwareModule module;
    module.format = ContainerFormat::nibbleLz;
    module.compression = Compression::nibbleLz;
    module.module = std::to_string(index);
    module.id = static_cast<std::uint32_t>(index);
    module.fileOffset = at;
    if (index == upperHalf) module.loadAddress = upperHalfAddress;
    const std::string what = "nibble-LZ module " + module.module;
    if (!fits(file, at + lengthSize, length))
      return unpacking.skip(what, at, "packed data past the end of the file");
    const Bytes packed = file.subspan(at + lengthSize, length);
    unpacking.claimed.claim(at, at + lengthSize + length);
    at += lengthSize + length;
    // No size is stored: the decoding is counted once done, whether it succeeded or not.
    const std::size_t limit = std::min(maxModuleSize, unpacking.budget.workLeft);
    std::size_t produced = 0;
    auto bytes = decodeNibbleLz(packed, limit, &produced);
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
  for (std::size_t text = findFrom(file, 0, nibbleLzCopyright); text < file.size();
       text = findFrom(file, text + 1, nibbleLzCopyright))
    if (text >= lengthSize) readChain(unpacking, text - lengthSize);
}

}  // namespace fdpt::firmware
