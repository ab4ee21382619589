// Nibble-coded LZ modules: a chain of modules, each a word length and that many packed bytes,
// that starts with the module whose packed data begins with the copyright text.
#include <string>

#include "firmware/module_decoding.h"
#include "firmware/signatures.h"

namespace fdpt::firmware {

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
    at += lengthSize + length;
    decode(unpacking, std::move(module), packed, 0, what);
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
