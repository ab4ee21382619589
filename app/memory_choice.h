#pragma once
// The memory source the command line names.
#include <memory>
#include <string>

#include "app/command_line.h"
#include "bios/mapped_device.h"
#include "bios/memory.h"

namespace fdpt {

struct ChosenMemory {
  std::unique_ptr<MemorySource> source;
  std::string notice;  // said on stderr before the dialogue (where a scan found the table)
  // The same source when it is a device: what it could not read is said when the run ends.
  const MappedDeviceMemory* device = nullptr;
};

// Throws MemoryOpenError (one line naming the file and the reason).
ChosenMemory openChosenMemory(const Options& options);

}  // namespace fdpt
