/*
 * Opens the memory that the options choose and returns it behind one MemorySource pointer, with a
 * notice for the user where there is something to say. Built-in machines are made in place, an
 * image is read from a file or device, and a ROM is loaded, searched for its table and placed in a
 * simulated machine.
 */
#include "app/memory_choice.h"

#include <sys/stat.h>

#include "app/messages.h"
#include "bios/image_files.h"
#include "bios/machines.h"
#include "bios/rom.h"
#include "bios/rom_scan.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

ChosenMemory openRom(const Options& options) {
  RomImage rom = loadRom(romFilesOf(options));
  // The AT layout is fixed here, since --layout is accepted with --list alone.
  const RomDialogueTable table = locateRomTable(rom, romFilesOf(options), options.table, EntryLayout::at);
  ChosenMemory chosen;
  // One message a line: sayMessage writes the prefix of the first, messageText those after it.
  const auto say = [&](const std::string& line) {
    const std::string text = fileNameInMessage(options.path) + ": " + line;
    chosen.notice += chosen.notice.empty() ? text : "\n" + messageText(text);
  };
  for (const std::string& note : table.notes) say(note);
  // A table address that came from the scan is a finding rather than the user's choice, so it is
  // announced along with the option that overrides it.
  if (table.location.found == TableFound::scan) {
    const std::string where =
        table.found && table.found->module ? " in the " + tableModuleText(*table.found->module) : "";
    say("a scan found a drive type table at " + farAddressText(table.location.address) + " (entry 1)" +
        where + "; give --table SEG:OFF to use another address");
  }
  // A table in a module with a load address needs that module's bytes in the machine too, at that
  // address; otherwise the ROM alone is enough.
  if (table.module && table.module->loadAddress)
    chosen.source = std::make_unique<SparseMemory>(
        romMachine(rom, table.location.address, table.module->bytes, *table.module->loadAddress));
  else
    chosen.source = std::make_unique<SparseMemory>(romMachine(rom, table.location.address));
  return chosen;
}

// A file much smaller than a machine's first MiB is likely a ROM dump given as an image.
std::string smallImageNotice(const std::string& path) {
  // 640 * 1024 is 655360 bytes: a 65536-byte dump gets the notice, a file of exactly 655360 does
  // not.
  constexpr off_t conventionalMemory = 640 * 1024;
  struct stat info {};
  // The notice is a mere hint, so a failing stat, an empty file or anything but a regular file
  // gives no text here.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0 ||
      info.st_size >= conventionalMemory)
    return "";
  return fileNameInMessage(path) + ": " + byteCount(static_cast<std::uint64_t>(info.st_size)) +
         " is less than 640 KiB; a memory image is the first MiB of a machine's memory, a ROM dump goes "
         "with --rom";
}

}  // namespace

ChosenMemory openMemoryImage(const std::string& path) {
  ChosenMemory chosen;
  // A character device such as /dev/mem is mapped instead of read as a file, and gets no notice
  // about its size.
  if (isCharacterDevice(path)) {
    chosen.source = std::make_unique<MappedDeviceMemory>(path);
  } else {
    chosen.source = std::make_unique<ImageFileMemory>(path);
    chosen.notice = smallImageNotice(path);
  }
  return chosen;
}

RomFiles romFilesOf(const Options& options) { return RomFiles{options.path, options.oddPath, options.base}; }

ChosenMemory openChosenMemory(const Options& options) {
  switch (options.memory) {
    case SourceKind::builtInXt:
      return ChosenMemory{std::make_unique<SparseMemory>(builtInXtMachine()), {}};
    case SourceKind::memoryImage:
      return openMemoryImage(options.path);
    case SourceKind::rom:
      return openRom(options);
    case SourceKind::builtInAt:
      break;
  }
  return ChosenMemory{std::make_unique<SparseMemory>(builtInAtMachine()), {}};
}

}  // namespace fdpt
