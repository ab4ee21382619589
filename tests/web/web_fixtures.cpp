// Writes the listing's sources into a folder for the page's test: `web_fixtures FOLDER`.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/listing_fixtures.h"

namespace {

void write(const std::string& path, const fdpt::test::Bytes& bytes) {
  std::ofstream(path, std::ios::binary) << fdpt::test::asString(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fdpt::test;
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_fixtures FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  const Bytes rom = fortySevenTypeRom();
  const auto [even, odd] = splitIntoChips(rom);
  write(folder + "bios47.rom", rom);
  write(folder + "u27-even.bin", even);
  write(folder + "u47-odd.bin", odd);
  write(folder + "adapter.bin", xtAdapterRom());
  write(folder + "memory.bin", memoryImage(true));
  write(folder + "memory-bad-checksum.bin", memoryImage(false));
  write(folder + "bare.bin", Bytes(2048, 0));
  write(folder + "code.rom", codeLikeBytes(64 * 1024, 3));  // no table in it
  write(folder + "short.rom", codeLikeBytes(1000, 5));      // of no size a ROM has
  return 0;
}
