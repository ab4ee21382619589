#pragma once
// The memory source the command line names for the dialogue.
#include <memory>
#include <string>

#include "app/command_line.h"
#include "bios/mapped_device.h"
#include "bios/memory.h"
#include "bios/rom.h"

namespace fdpt {

struct ChosenMemory {
  std::unique_ptr<MemorySource> source;
  // Said on stderr before the dialogue or the listing: where a scan found the table, or that an
  // image is much smaller than a machine's memory.
  std::string notice;
};

// The memory of the dialogue. Throws MemoryOpenError (one line naming the file and the reason).
ChosenMemory openChosenMemory(const Options& options);

// The memory image of --memory: a device such as /dev/mem read through its mapped pages, any
// other file read as it is; what it cannot read is in its unreadableNote. Throws MemoryOpenError.
ChosenMemory openMemoryImage(const std::string& path);

// The ROM files and segment of --rom, --rom-odd and --base.
RomFiles romFilesOf(const Options& options);

}  // namespace fdpt
