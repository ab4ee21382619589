#pragma once
// The memory the command line names, opened in one step for the dialogue and for the listing:
// a built-in machine or a memory image as a memory source, a ROM dump as its bytes, which the
// listing lists from and the dialogue places under a vector table.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "bios/drive_table.h"
#include "bios/memory.h"
#include "bios/rom.h"
#include "bios/source_kind.h"

namespace fdpt {

struct OpenedSource {
  SourceKind kind = SourceKind::builtInAt;
  std::vector<std::string> files;        // as given: none, the image, or the ROM and its odd chip
  std::unique_ptr<MemorySource> memory;  // a built-in machine or a memory image; null for a ROM
  // A built-in machine's table, or for a memory image or a ROM the one --table gives.
  std::optional<TableLocation> table;
  std::optional<RomImage> rom;  // a ROM dump
  RomFiles romFiles;            // what names it
  std::string notice;           // for stderr first: that an image is much smaller than a memory
};

// Throws MemoryOpenError (one line naming the file and the reason).
OpenedSource openSource(const Options& options);

// The memory the dialogue reads and what to say before it.
struct DialogueMemory {
  std::unique_ptr<MemorySource> source;
  // Where a scan found a ROM's table, or that an image is much smaller than a machine's memory.
  std::string notice;
};

// The source's memory, or for a ROM the ROM under a vector table whose vectors 41h and 46h
// designate its table. Throws MemoryOpenError for a ROM where no table is found.
DialogueMemory dialogueMemory(OpenedSource source);

// openSource, then dialogueMemory.
DialogueMemory openDialogueMemory(const Options& options);

}  // namespace fdpt
