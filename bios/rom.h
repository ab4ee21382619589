#pragma once
// A BIOS ROM dump as the memory source: the ROM ends at FFFFFh, vectors 41h and 46h designate
// its drive table, and everything else reads FFh.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bios/machines.h"
#include "bios/memory.h"

namespace fdpt {

constexpr std::uint32_t romEnd = 0x100000;
constexpr std::size_t romSizeStep = 2 * 1024;
constexpr std::size_t romMaxSize = 256 * 1024;

// The ROM's bytes; throws MemoryOpenError (naming the file) for an unreadable file or a size
// that is not a multiple of 2 KiB from 2 KiB to 256 KiB.
std::vector<std::uint8_t> loadRomImage(const std::string& path);

// The first place where consecutive 16-byte entries look like an AT drive type table, as a
// linear address of entry 1; nothing when no place looks like one.
std::optional<std::uint32_t> scanForDriveTable(const std::vector<std::uint8_t>& rom);

// The far pointer a BIOS would keep for a linear address in its ROM (F000:E401 for FE401h).
FarAddress romPointer(std::uint32_t linear);

// Memory for the report: ROM at its place, vectors 41h and 46h both set to `table`.
SimulatedMemory romMachine(std::vector<std::uint8_t> rom, FarAddress table);

// Whether a whole entry at `table` lies inside a ROM of `romSize` bytes.
bool tableInsideRom(FarAddress table, std::size_t romSize);

}  // namespace fdpt
