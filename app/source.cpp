#include "app/source.h"

#include <sys/stat.h>

#include <set>

#include "app/listing_output.h"
#include "app/messages.h"
#include "bios/image_files.h"
#include "bios/machines.h"
#include "bios/mapped_device.h"
#include "bios/recovery_files.h"
#include "bios/rom.h"
#include "bios/rom_scan.h"
#include "text/digits.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

// A file much smaller than a machine's first MiB is likely a ROM dump given as an image.
std::string smallImageNotice(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0 ||
      info.st_size >= conventionalMemoryBytes)
    return "";
  return fileNameInMessage(path) + ": " + byteCount(static_cast<std::uint64_t>(info.st_size)) +
         " is less than " + std::to_string(conventionalMemoryBytes / 1024) +
         " KiB; a memory image is the first MiB of a machine's memory, a ROM dump goes "
         "with --rom";
}

OpenedSource builtIn(SourceKind kind, SparseMemory machine, FarAddress table) {
  OpenedSource source;
  source.kind = kind;
  source.memory = std::make_unique<SparseMemory>(std::move(machine));
  source.table = TableLocation{table, TableFound::builtIn};
  return source;
}

// A device such as /dev/mem read through its mapped pages, any other file read as it is; what
// it cannot read is in its unreadableNote.
OpenedSource memoryImage(const Options& options) {
  OpenedSource source;
  source.kind = SourceKind::memoryImage;
  source.files = {options.path};
  if (isCharacterDevice(options.path)) {
    source.memory = std::make_unique<MappedDeviceMemory>(options.path);
  } else {
    source.memory = std::make_unique<ImageFileMemory>(options.path);
    source.notice = smallImageNotice(options.path);
  }
  // Without --table the field stays empty; no search is made at this step.
  if (options.table) source.table = TableLocation{*options.table, TableFound::given};
  return source;
}

OpenedSource romDump(const Options& options) {
  OpenedSource source;
  source.kind = SourceKind::rom;
  source.romFiles = RomFiles{.path = options.path, .oddPath = options.oddPath, .segment = options.base};
  source.rom = loadRomOrRecoverySet(source.romFiles);
  source.files = {options.path};
  if (!options.oddPath.empty()) source.files.push_back(options.oddPath);
  for (const std::string& piece : source.rom->setFiles) source.files.push_back(piece);
  if (options.table) source.table = TableLocation{*options.table, TableFound::given};
  return source;
}

std::optional<FarAddress> givenAddress(const OpenedSource& source) {
  if (source.table) return source.table->address;
  return std::nullopt;
}

DialogueMemory romDialogue(const OpenedSource& source) {
  const RomImage& rom = *source.rom;
  RomDialogueTable table = locateRomTable(rom, source.romFiles, givenAddress(source), EntryLayout::at);
  DialogueMemory chosen;
  // One message a line: sayMessage writes the prefix of the first, messageText those after it.
  const auto say = [&](const std::string& line) {
    // For lines a and b the notice becomes "FILE: a", a line end and "fdpt: FILE: b".
    const std::string text = fileNameInMessage(source.romFiles.path) + ": " + line;
    chosen.notice += chosen.notice.empty() ? text : "\n" + messageText(text);
  };
  for (const std::string& note : table.notes) say(note);
  if (table.location.found == TableFound::scan) {
    const std::string where =
        table.found && table.found->module ? " in the " + tableModuleText(*table.found->module) : "";
    say("a scan found a drive type table at " + farAddressText(table.location.address) + " (entry 1)" +
        where + "; give --table SEG:OFF to use another address");
  }
  // Only a module with a known load address is handed over, bytes and address together. The bytes
  // are moved out, so table.module must not be read afterwards.
  if (table.module && table.module->loadAddress)
    chosen.source = std::make_unique<RomMemory>(rom, table.location.address, std::move(table.module->bytes),
                                                *table.module->loadAddress);
  else
    chosen.source = std::make_unique<RomMemory>(rom, table.location.address);
  return chosen;
}

// The dialogue dumps from where a drive's vector points, table or not. Where no drive type
// table of either layout lies there (a BIOS that keeps each drive's parameters alone, as an
// emulator's may), the dump is of whatever bytes follow: said once, beside the dialogue. Read
// from sources of its own, so that the dialogue's reads, and what its memory says it could not
// read, stay the dialogue's alone.
std::string vectorsWithoutTableNote(const Options& options) {
  std::set<int> designating;
  std::vector<ListedDrive> drives;
  for (const EntryLayout layout : {EntryLayout::at, EntryLayout::xt}) {
    OpenedSource copy = memoryImage(options);
    Options asked = options;
    asked.layout = layout;
    drives = memoryListing(copy, asked).drives;
    for (const ListedDrive& drive : drives)
      if (drive.type) designating.insert(drive.vector);
  }
  std::vector<std::string> vectors;
  std::vector<std::string> pointers;
  for (const ListedDrive& drive : drives) {
    if (designating.count(drive.vector) || (drive.pointer.segment == 0 && drive.pointer.offset == 0))
      continue;
    vectors.push_back(hexDigits(static_cast<std::uint64_t>(drive.vector)) + "h");
    const std::string pointer = farAddressText(drive.pointer);
    if (pointers.empty() || pointers.back() != pointer) pointers.push_back(pointer);
  }
  if (vectors.empty()) return "";
  const auto both = [](const std::vector<std::string>& words) {
    return words.size() == 1 ? words[0] : words[0] + " and " + words[1];
  };
  return fileNameInMessage(options.path) + ": vector" + (vectors.size() == 1 ? " " : "s ") + both(vectors) +
         (vectors.size() == 1 ? " points at " : " point at ") + both(pointers) +
         ", in no drive type table found in C0000h..FFFFFh; the dialogue dumps the bytes there";
}

}  // namespace

OpenedSource openSource(const Options& options) {
  switch (options.memory) {
    case SourceKind::builtInXt:
      return builtIn(SourceKind::builtInXt, builtInXtMachine(), builtInXtTable);
    case SourceKind::memoryImage:
      return memoryImage(options);
    case SourceKind::rom:
      return romDump(options);
    case SourceKind::builtInAt:
      // Leaves the switch for the return below, so a value matching no case also gets the AT
      // machine and no path ends without a source.
      break;
  }
  return builtIn(SourceKind::builtInAt, builtInAtMachine(), builtInAtTable);
}

DialogueMemory dialogueMemory(OpenedSource source) {
  // Tested on rom because a ROM dump leaves memory null. romDump sets no notice, so this branch
  // drops none.
  if (source.rom) return romDialogue(source);
  return DialogueMemory{std::move(source.memory), std::move(source.notice)};
}

DialogueMemory openDialogueMemory(const Options& options) {
  DialogueMemory memory = dialogueMemory(openSource(options));
  if (options.memory == SourceKind::memoryImage) {
    const std::string note = vectorsWithoutTableNote(options);
    // One message a line: sayMessage writes the prefix of the first, messageText those after it.
    if (!note.empty()) memory.notice += memory.notice.empty() ? note : "\n" + messageText(note);
  }
  return memory;
}

}  // namespace fdpt
