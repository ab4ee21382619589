#include "app/memory_choice.h"

#include "bios/image_files.h"
#include "bios/machines.h"
#include "bios/rom.h"

namespace fdpt {

namespace {

ChosenMemory openRom(const Options& options) {
  RomImage rom = loadRom(romFilesOf(options));
  const TableLocation table = locateRomTable(rom, options.path, options.table, EntryLayout::at);
  ChosenMemory chosen;
  if (table.found == TableFound::scan) {
    chosen.notice = "fdpt: " + fileNameInMessage(options.path) + ": a scan found a drive type table at " +
                    farAddressText(table.address) + " (entry 1); give --table SEG:OFF to use another address";
  }
  chosen.source = std::make_unique<SparseMemory>(romMachine(rom, table.address));
  return chosen;
}

}  // namespace

ChosenMemory openMemoryImage(const std::string& path) {
  ChosenMemory chosen;
  if (isCharacterDevice(path)) {
    chosen.source = std::make_unique<MappedDeviceMemory>(path);
  } else {
    chosen.source = std::make_unique<ImageFileMemory>(path);
  }
  return chosen;
}

RomFiles romFilesOf(const Options& options) { return RomFiles{options.path, options.oddPath, options.base}; }

ChosenMemory openChosenMemory(const Options& options) {
  switch (options.memory) {
    case MemoryChoice::builtInXt:
      return ChosenMemory{std::make_unique<SparseMemory>(builtInXtMachine()), {}};
    case MemoryChoice::imageFile:
      return openMemoryImage(options.path);
    case MemoryChoice::romFile:
      return openRom(options);
    case MemoryChoice::builtInAt:
      break;
  }
  return ChosenMemory{std::make_unique<SparseMemory>(builtInAtMachine()), {}};
}

}  // namespace fdpt
