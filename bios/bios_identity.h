#pragma once
// Which BIOS a ROM or a memory holds: the release date and the model byte a PC BIOS keeps at the
// top of the first megabyte, and the name and version line it writes at start.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bios/memory.h"
#include "bios/rom.h"
#include "firmware/firmware.h"

namespace fdpt {

struct BiosIdentity {
  std::optional<std::string> date;    // "06/10/92", as it lies at F000:FFF5
  std::optional<std::uint8_t> model;  // the byte at F000:FFFE
  std::optional<std::string> name;    // the line naming the BIOS, as it is written at start
};

constexpr std::uint32_t biosDateAddress = 0xFFFF5;
constexpr std::uint32_t modelByteAddress = 0xFFFFE;
constexpr std::uint32_t runtimeSegmentStart = 0xF0000;

// The usual name of a model byte ("AT" for FCh), or nothing for one without a usual name.
std::optional<std::string_view> modelName(std::uint8_t model);

// The first line of `bytes` that names a BIOS as a start-up screen does: a run of printable
// characters between other bytes, at most 80 long, with the word "BIOS" in it (not as part of
// "SMBIOS", the management tables' name) and blanks between its words (a run without a blank is
// a marker for programs, not a line for people), without the blanks around it.
std::optional<std::string> biosNameLine(std::span<const std::uint8_t> bytes);

// The date and model byte from `bytes`, the memory from linear `start` on, where they cover
// them, and the name line from their part in the F000 segment. The date is one when it reads
// as MM/DD/YY. The model byte is one of a BIOS's, with its start-up jump at FFFF0h or its date
// beside it: elsewhere the byte there is whatever the ROM holds.
BiosIdentity identifyBios(std::span<const std::uint8_t> bytes, std::uint32_t start);

// Of a ROM: its own bytes where they lie, the name first from a decoded module that its load
// address puts in the F000 segment (the runtime a compressed image unpacks at start).
BiosIdentity identifyRom(const RomImage& rom, const std::vector<firmware::FirmwareModule>& modules);

// Of a memory: its F000 segment.
BiosIdentity identifyMemory(MemorySource& memory);

}  // namespace fdpt
