// Writes the listing's sources into a folder for the page's test: `web_fixtures FOLDER`.
#include <cstdio>
#include <fstream>
#include <string>

#include "bios/image_files.h"
#include "support/firmware_encoders.h"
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
  // Cut to a machine's conventional memory, the drive entry of vector 41h still inside it, and a
  // byte shorter: the page reads the first as a memory image, the second as a ROM dump.
  Bytes conventional = memoryImage(true);
  conventional.resize(fdpt::conventionalMemoryBytes);
  write(folder + "memory640k.bin", conventional);
  conventional.pop_back();
  write(folder + "memory640k-short.bin", conventional);
  write(folder + "bare.bin", Bytes(2048, 0));
  write(folder + "code.rom", codeLikeBytes(64 * 1024, 3));  // no table in it
  write(folder + "short.rom", codeLikeBytes(100, 5));       // too small for a ROM
  Bytes system = codeLikeBytes(64 * 1024, 7);  // a system BIOS by its start-up jump, no table in it
  system[system.size() - 16] = 0xEA;
  write(folder + "system.rom", system);
  // A 1 MiB flash image, of a memory image's size: its table at F000:E401 as it ends at FFFFFh.
  Bytes flash = codeLikeBytes(1024 * 1024, 13);
  auto table = atTypeTable(47);
  table.push_back(fdpt::DriveEntryBytes{});
  place(flash, 0xFE401, table);
  write(folder + "flash1m.rom", flash);
  // The system BIOS as an LH5-packed LHA member, its table inside it.
  Bytes runtime = packableRuntime(3);
  place(runtime, 0x16A01, atTypeTable(46));
  write(folder + "packed.bin", lhaMemberImage(runtime));
  // The same runtime in a member that is not the system BIOS, so that its table has no place in
  // the first megabyte: --list lists it, the dialogue cannot read it.
  Bytes unplaced = lhaMember(runtime, 0x4001, "option.rom");
  unplaced.resize(0x20000, 0xFF);
  write(folder + "unplaced.bin", unplaced);
  // A flash recovery set of two pieces, the second named by the first.
  Bytes top = codeLikeBytes(0x10000, 12);
  place(top, 0xE401, atTypeTable(47));
  write(folder + "1007.BIO", recoverySetPiece(0x20000, 0, false, "1007.BI1", codeLikeBytes(0x10000, 13)));
  write(folder + "1007.BI1", recoverySetPiece(0x20000, 0x10000, true, "", top));
  return 0;
}
