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
#include "firmware/firmware.h"

namespace fdpt {

constexpr std::uint32_t romEnd = firstMegabyteEnd;
// Option ROMs come in 512-byte units; dumps may be cut short, and flash images are as large as
// the largest module the unpacking decodes.
constexpr std::size_t romSizeUnit = 512;
constexpr std::size_t romMinSize = 512;
constexpr std::size_t romMaxSize = firmware::maxModuleSize;
// "512 bytes to 16 MiB": the sizes a ROM file may have, as messages and the help say them.
std::string romSizeRangeText();
// An image up to 1 MiB lies whole in the first megabyte; of a larger flash image only its last
// 256 KiB (C0000h..FFFFFh), as a board maps it at start.
constexpr std::size_t romMappedMaxSize = 1024 * 1024;
constexpr std::size_t flashWindowSize = 256 * 1024;
// Below it lie the interrupt vector table and the BIOS data area (00000h..004FFh).
constexpr std::uint16_t lowestRomSegment = 0x50;

// The bytes are shared and never written: the file's, read into memory, or the merge of two chips.
struct RomImage {
  std::shared_ptr<const std::uint8_t> data;
  std::size_t size = 0;
  std::uint16_t segment = 0;    // the paragraph its mapped part starts in
  std::uint32_t base = 0;       // the linear address of its mapped part
  std::size_t windowStart = 0;  // where in the file the mapped part starts: 0 up to 1 MiB
  bool placed = false;          // by --base or as an option ROM, not at the end of the first megabyte
  // The later pieces of the flash recovery set this file begins, in order (loadRomOrRecoverySet
  // reads them): the scan joins them.
  std::vector<RomImage> setPieces;
  std::vector<std::string> setFiles;  // their paths
  std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
  // The part that lies in the first megabyte, from `start()`.
  std::span<const std::uint8_t> window() const { return bytes().subspan(windowStart); }
  std::uint32_t start() const { return base; }
  // The linear address of the byte at `offset` in the file, where it lies in the first megabyte.
  std::optional<std::uint32_t> linearOf(std::size_t offset) const;
};

RomImage romImageOf(std::vector<std::uint8_t> bytes, std::uint16_t segment);

// An adapter's option ROM starts 55h AAh and its length in 512-byte units (which the file holds,
// at least one), and has no start-up jump at FFFF0h; a board's BIOS scans for such ROMs from
// C8000h, where a fixed disk adapter's usually sits.
constexpr std::uint16_t optionRomSegment = 0xC800;
bool looksLikeOptionRom(std::span<const std::uint8_t> bytes);

// "65535 bytes, not a multiple of 512: ..." for a dump that may be cut short; empty for others
// (a piece of a recovery set among them).
std::string romSizeNote(const RomImage& rom);

// What names the ROM: one file, or the even and the odd bytes of a two-chip dump, and where it
// starts when not at the end of the first megabyte.
// Each member initialised, so that a designated initialiser may leave any out.
struct RomFiles {
  std::string path{};
  std::string oddPath{};  // empty for a one-file dump
  std::optional<std::uint16_t> segment{};
  int folder = -1;  // an open folder that holds both files, to open them from (FileAt)
};

// One file or a chip pair, as it is (loadRomOrRecoverySet joins a recovery set's pieces to its
// first). The merged image is 512 bytes to 16 MiB, so each chip of a pair half that. An option
// ROM that fits below FFFFFh from C800 is placed there unless a segment is given. Throws
// MemoryOpenError naming the file: unreadable, too small or too large, chips of different sizes,
// a ROM that from its segment would pass FFFFFh, or --base with an image larger than 1 MiB.
RomImage loadRom(const RomFiles& files);

// Where a table's bytes lie: in the ROM's own, or in a module decoded from it and placed at its
// load address.
enum class TableBytes { rom, decodedModule };

// How the address of a table at `linear` is written, by every output alike. A table in a
// decoded module is addressed from its 64 KiB block. In the ROM's own bytes, a ROM placed with
// --base is addressed from its segment; one that ends at FFFFFh as a system BIOS's own vector
// holds it: from F000 at or above F0000h, from the ROM's start below. Where an offset would not
// fit in 16 bits, from the 64 KiB block.
FarAddress romTableAddress(const RomImage& rom, std::uint32_t linear, TableBytes bytes);

// Whether a whole entry at `table` lies inside the ROM's part in the first megabyte.
bool tableInsideRom(FarAddress table, const RomImage& rom);

// "NAME" or, for a two-chip pair, "EVEN and ODD", as a message names them.
std::string romNames(const RomFiles& files);

// A system BIOS ends at FFFFFh with its start-up jump, a far jump (EAh), at FFFF0h.
bool looksLikeSystemBios(const RomImage& rom);

// Where a scan for `layout` found nothing: the likely fix the program can check itself, or
// empty. A table in the other layout, a two-chip pair that holds one the other way round, or a
// system BIOS that may build its tables in memory at start.
std::string romScanHint(const RomImage& rom, const RomFiles& files, EntryLayout layout);

// The ROM alone in an address space of FFh, read where it lies. For the dialogue also a vector
// table of zeros in which vectors 41h and 46h both designate `table`, and a decoded module, when
// given, over the ROM at its load address (what of it lies below 1 MiB), as the BIOS copies it
// to memory at start.
class RomMemory final : public MemorySource {
 public:
  explicit RomMemory(RomImage rom) : rom_(std::move(rom)) {}
  RomMemory(RomImage rom, FarAddress table, std::vector<std::uint8_t> module = {},
            std::uint32_t moduleAt = 0);
  std::uint8_t readByte(FarAddress address) override;
  void readLinear(std::uint32_t linear, std::span<std::uint8_t> bytes) override;

 private:
  std::uint8_t byteAt(std::uint64_t linear) const;
  RomImage rom_;
  std::vector<std::uint8_t> vectors_;  // none for the ROM alone
  std::vector<std::uint8_t> module_;
  std::uint32_t moduleAt_ = 0;
};

// The same memory as RomMemory's for the dialogue, built as a sparse copy: the ROM in an address
// space of FFh, with a vector table of zeros in which vectors 41h and 46h both designate `table`,
// and a decoded module, when given, over it at its load address (what of it lies below 1 MiB).
// The dialogue reads the ROM in place; this copy is the plain form to hold that against.
SparseMemory romMachine(const RomImage& rom, FarAddress table, std::span<const std::uint8_t> module = {},
                        std::uint32_t moduleAt = 0);

}  // namespace fdpt
