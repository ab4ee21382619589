#pragma once
// Simulated machines: a sparse real-mode memory holding an interrupt vector table and a BIOS
// drive table, for trying the report without a memory image.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "bios/drive_entry.h"
#include "bios/memory.h"

namespace fdpt {

// Placed byte ranges over a plain machine: conventional RAM (below A0000h) reads 00h, the rest
// of the address space FFh; without RAM everything unplaced reads FFh. A later range covers an
// earlier one.
class SparseMemory final : public MemorySource {
 public:
  explicit SparseMemory(bool withConventionalRam = true) : withRam_(withConventionalRam) {}
  void place(std::uint32_t linear, std::vector<std::uint8_t> bytes);
  void setVector(int interrupt, FarAddress target);
  std::uint8_t readByte(FarAddress address) override;

 private:
  bool withRam_;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> ranges_;
};

// One 16-byte entry in the AT layout (landing zone and sectors per track; the XT-only bytes 0).
DriveEntryBytes atDriveEntry(std::uint16_t cylinders, std::uint8_t heads, std::uint16_t writePrecompensation,
                             std::uint16_t landingZone, std::uint8_t sectorsPerTrack);

// Where the built-in machines keep their tables, and which entries their vectors designate.
constexpr FarAddress builtInAtTable{0xF000, 0xE401};  // entry 1
constexpr int builtInAtDrive0Type = 2;
constexpr int builtInAtDrive1Type = 9;
constexpr FarAddress builtInXtTable{0xC800, 0x0256};  // entry 0 in the adapter's ROM

SparseMemory builtInAtMachine();
SparseMemory builtInXtMachine();

}  // namespace fdpt
