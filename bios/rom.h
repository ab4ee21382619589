#pragma once
// A BIOS or adapter ROM dump as a memory source: the ROM at its place (by default ending at
// FFFFFh), everything else FFh; for the dialogue, vectors 41h and 46h designate its table.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bios/drive_entry.h"
#include "bios/drive_table.h"
#include "bios/machines.h"
#include "bios/memory.h"

namespace fdpt {

constexpr std::uint32_t romEnd = 0x100000;
constexpr std::size_t romSizeStep = 2 * 1024;
constexpr std::size_t romMaxSize = 256 * 1024;
// Below it lie the interrupt vector table and the BIOS data area (00000h..004FFh).
constexpr std::uint16_t lowestRomSegment = 0x50;

// The bytes are shared and never written: a mapping of the file, or the merge of two chips.
struct RomImage {
  std::shared_ptr<const std::uint8_t> data;
  std::size_t size = 0;
  std::uint16_t segment = 0;  // where it starts
  bool placed = false;        // by --base, not at the end of the first megabyte
  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
  std::uint32_t start() const { return std::uint32_t{segment} * 16; }
};

RomImage romImageOf(std::vector<std::uint8_t> bytes, std::uint16_t segment);

// What names the ROM: one file, or the even and the odd bytes of a two-chip dump, and where it
// starts when not at the end of the first megabyte.
struct RomFiles {
  std::string path;
  std::string oddPath;  // empty for a one-file dump
  std::optional<std::uint16_t> segment;
};

// The merged image is a multiple of 2 KiB from 2 KiB to 256 KiB, so each chip of a pair half
// that. Throws MemoryOpenError naming the file: unreadable, the wrong size, chips of different
// sizes, or a ROM that from its segment would pass FFFFFh.
RomImage loadRom(const RomFiles& files);

// How the address of a table at `linear` in the ROM is written, by every output alike. A ROM
// placed with --base is addressed from its segment. One that ends at FFFFFh is addressed as a
// system BIOS's own vector holds it: from F000 at or above F0000h, from the ROM's start below.
// Where an offset would not fit in 16 bits, from the 64 KiB block.
FarAddress romTableAddress(const RomImage& rom, std::uint32_t linear);

// Whether a whole entry at `table` lies inside the ROM.
bool tableInsideRom(FarAddress table, const RomImage& rom);

// The ROM's table: `given` when it lies inside the ROM, else where the scan for the layout finds
// one, written by romTableAddress. Throws MemoryOpenError naming the file when the given address
// is outside, or naming the file or both chips, with romScanHint's hint, when the scan finds
// nothing.
TableLocation locateRomTable(const RomImage& rom, const RomFiles& files, std::optional<FarAddress> given,
                             EntryLayout layout);

// Where a scan for `layout` found nothing: the likely fix the program can check itself, or
// empty. A table in the other layout, a two-chip pair that holds one the other way round, or a
// system BIOS that may build its tables in memory at start.
std::string romScanHint(const RomImage& rom, const RomFiles& files, EntryLayout layout);

// The ROM alone in an address space of FFh.
class RomMemory final : public MemorySource {
 public:
  explicit RomMemory(RomImage rom) : rom_(std::move(rom)) {}
  std::uint8_t readByte(FarAddress address) override;
  void readLinear(std::uint32_t linear, std::span<std::uint8_t> bytes) override;

 private:
  RomImage rom_;
};

// A copy of the ROM in an address space of FFh, with a vector table of zeros in which vectors
// 41h and 46h both designate `table`.
SparseMemory romMachine(const RomImage& rom, FarAddress table);

}  // namespace fdpt
