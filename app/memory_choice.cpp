#include "app/memory_choice.h"

#include <cstdio>

#include "bios/machines.h"
#include "bios/memory_sources.h"
#include "bios/rom.h"

namespace fdpt {

namespace {

std::string addressText(FarAddress address) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(address.segment),
                static_cast<unsigned>(address.offset));
  return text;
}

ChosenMemory openRom(const Options& options) {
  std::vector<std::uint8_t> rom = loadRomImage(options.path);
  ChosenMemory chosen;
  FarAddress table;
  if (options.table) {
    table = *options.table;
    if (!tableInsideRom(table, rom.size()))
      refuseFile(options.path,
                 "--table " + addressText(table) + " lies outside the ROM, which spans " +
                     addressText(romPointer(static_cast<std::uint32_t>(romEnd - rom.size()))) +
                     " to F000:FFFF");
  } else {
    const auto found = scanForDriveTable(rom);
    if (!found)
      refuseFile(options.path, "no drive type table found (give its address with --table SEG:OFF)");
    table = romPointer(*found);
    chosen.notice = "fdpt: " + fileNameInMessage(options.path) +
                    ": a scan found a drive type table at " + addressText(table) +
                    " (entry 1); give --table SEG:OFF to use another address";
  }
  chosen.source = std::make_unique<SimulatedMemory>(romMachine(std::move(rom), table));
  return chosen;
}

ChosenMemory openDevice(const std::string& path) {
  auto device = std::make_unique<MappedDeviceMemory>(path);
  ChosenMemory chosen;
  chosen.device = device.get();
  chosen.source = std::move(device);
  return chosen;
}

}  // namespace

ChosenMemory openChosenMemory(const Options& options) {
  switch (options.memory) {
    case MemoryChoice::builtInXt:
      return ChosenMemory{std::make_unique<SimulatedMemory>(builtInXtMachine()), {}};
    case MemoryChoice::imageFile:
      if (isCharacterDevice(options.path)) return openDevice(options.path);
      return ChosenMemory{std::make_unique<ImageFileMemory>(options.path), {}};
    case MemoryChoice::romFile:
      return openRom(options);
    case MemoryChoice::builtInAt:
      break;
  }
  return ChosenMemory{std::make_unique<SimulatedMemory>(builtInAtMachine()), {}};
}

}  // namespace fdpt
