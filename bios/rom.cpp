#include "bios/rom.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "bios/image_files.h"
#include "firmware/firmware.h"
#include "text/digits.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

std::string sizeText(std::size_t size) {
  return size % (1024 * 1024) == 0 ? std::to_string(size / (1024 * 1024)) + " MiB"
                                   : std::to_string(size) + " bytes";
}

// Up to `most` bytes from the start of `file`, `first` of them asked for at once and then twice
// as many each time: a file without a size is most often empty or small.
std::vector<std::uint8_t> readUpTo(const ReadOnlyFile& file, std::size_t first, std::size_t most,
                                   int& error) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t wanted = std::min(most, first);; wanted = std::min(most, wanted * 2)) {
    const std::size_t had = bytes.size();
    bytes.resize(wanted);
    bytes.resize(had + file.readSome(had, bytes.data() + had, wanted - had, error));
    if (error || bytes.size() < wanted || wanted == most) return bytes;
  }
}

// `size` bytes as the allocator leaves them, for a buffer filled before it is read: the files read
// whole are most of the bytes a run touches, and clearing them first would touch them twice.
// One of 2 MiB or more starts on a 2 MiB boundary, and the system is asked to back it by pages
// of that size: each then costs one page fault rather than 512, all its bytes being filled at
// once anyway.
std::shared_ptr<std::uint8_t[]> unclearedBytes(std::size_t size) {
#if defined(MADV_HUGEPAGE)
  constexpr std::size_t hugePage = 2 << 20;
  if (size >= hugePage) {
    constexpr std::align_val_t aligned{hugePage};
    std::shared_ptr<std::uint8_t[]> bytes(new (aligned) std::uint8_t[size],
                                          [](std::uint8_t* held) { ::operator delete[](held, aligned); });
    ::madvise(bytes.get(), size / hugePage * hugePage, MADV_HUGEPAGE);
    return bytes;
  }
#endif
  return std::shared_ptr<std::uint8_t[]>(new std::uint8_t[size]);
}

// A ROM of the `size` bytes `data` holds.
RomImage romImageOf(std::shared_ptr<const std::uint8_t> data, std::size_t size, std::uint16_t segment) {
  RomImage rom;
  rom.data = std::move(data);
  rom.size = size;
  rom.segment = segment;
  rom.base = std::uint32_t{segment} * 16;
  return rom;
}

// A whole file of `least` to `most` bytes, read into memory; `what` says what such a file is.
// Read, not mapped: a mapped file that another program shortens ends the run by a signal at the
// next byte read past its new end, and ROMs are small enough to hold.
RomImage readDump(const std::string& path, int folder, std::size_t least, std::size_t most,
                  const std::string& what) {
  const ReadOnlyFile file(path, folder);
  if (!file.isRegular()) refuseFile(path, "is not a regular file");
  const auto refuseSize = [&](const std::string& size) {
    refuseFile(path, "is " + size + "; " + what + " is " + sizeText(least) + " to " + sizeText(most));
  };
  int error = 0;
  const auto size = file.size();
  if (size && (*size < least || *size > most)) refuseSize(byteCount(*size));
  // One byte more than the size reported, or than may be held where none is: a file that grows
  // as it is read is seen to.
  constexpr std::size_t firstRead = 64 * 1024;
  const std::size_t upTo = size ? static_cast<std::size_t>(*size) + 1 : most + 1;
  // An empty file, the most common one without a size, is refused before a buffer is made.
  if (std::uint8_t first = 0; !size && file.readSome(0, &first, 1, error) == 0 && error == 0)
    refuseFile(path, "is empty");
  std::shared_ptr<const std::uint8_t> data;
  std::size_t held = 0;
  if (size) {
    const auto buffer = unclearedBytes(upTo);
    held = file.readSome(0, buffer.get(), upTo, upTo - 1, error);
    data = std::shared_ptr<const std::uint8_t>(buffer, buffer.get());
  } else {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(readUpTo(file, firstRead, upTo, error));
    held = bytes->size();
    data = std::shared_ptr<const std::uint8_t>(bytes, bytes->data());
  }
  if (error) refuseFile(path, std::string("cannot read: ") + std::strerror(error));
  if (size && held != *size)
    refuseFile(path, "holds " + byteCount(held) + ", not the " + std::to_string(*size) +
                         " its size gave: it changed while it was read");
  // A file without a size, as those of /proc, is read to its end to learn it.
  if (held == 0) refuseFile(path, "is empty");
  if (held > most) refuseSize("more than " + sizeText(most));
  if (held < least) refuseSize(byteCount(held));
  return romImageOf(std::move(data), held, 0);
}

// The merge of two chips' bytes, each pair of bytes from the even chip and then the odd one.
RomImage interleaved(std::span<const std::uint8_t> even, std::span<const std::uint8_t> odd) {
  const std::size_t size = even.size() * 2;
  const auto merged = unclearedBytes(size);
  std::uint8_t* const out = merged.get();
  for (std::size_t at = 0; at < even.size(); ++at) {
    out[2 * at] = even[at];
    out[2 * at + 1] = odd[at];
  }
  return romImageOf(std::shared_ptr<const std::uint8_t>(merged, merged.get()), size, 0);
}

}  // namespace

std::string romSizeRangeText() { return sizeText(romMinSize) + " to " + sizeText(romMaxSize); }

RomImage romImageOf(std::vector<std::uint8_t> bytes, std::uint16_t segment) {
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  return romImageOf(std::shared_ptr<const std::uint8_t>(owner, owner->data()), owner->size(), segment);
}

bool looksLikeOptionRom(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t startupJumpFromEnd = 16;
  constexpr std::uint8_t farJump = 0xEA;
  if (bytes.size() < romSizeUnit || bytes[0] != 0x55 || bytes[1] != 0xAA) return false;
  const std::size_t length = std::size_t{bytes[2]} * romSizeUnit;
  return length != 0 && length <= bytes.size() && bytes[bytes.size() - startupJumpFromEnd] != farJump;
}

std::optional<std::uint32_t> RomImage::linearOf(std::size_t offset) const {
  if (offset < windowStart || offset >= size) return std::nullopt;
  return static_cast<std::uint32_t>(base + (offset - windowStart));
}

std::string romSizeNote(const RomImage& rom) {
  // A piece of a recovery set is its data and a header of its own size.
  if (rom.size % romSizeUnit == 0 || firmware::readRecoveryPiece(rom.bytes())) return "";
  return byteCount(rom.size) + ", not a multiple of " + std::to_string(romSizeUnit) +
         ": the dump may be cut short";
}

RomImage loadRom(const RomFiles& files) {
  RomImage rom;
  if (files.oddPath.empty()) {
    rom = readDump(files.path, files.folder, romMinSize, romMaxSize, "a ROM image");
  } else {
    const std::string chip = "each chip of a two-chip ROM";
    const auto even = readDump(files.path, files.folder, romMinSize / 2, romMaxSize / 2, chip);
    const auto odd = readDump(files.oddPath, files.folder, romMinSize / 2, romMaxSize / 2, chip);
    if (odd.size != even.size)
      refuseFile(files.oddPath, "is " + byteCount(odd.size) + ", the even chip " +
                                    fileNameInMessage(files.path) + " " + byteCount(even.size) +
                                    "; both chips of a ROM are the same size");
    rom = interleaved(even.bytes(), odd.bytes());
  }
  std::optional<std::uint16_t> segment = files.segment;
  constexpr std::size_t optionRomRoom = romEnd - std::size_t{optionRomSegment} * 16;
  if (!segment && rom.size <= optionRomRoom && looksLikeOptionRom(rom.bytes())) segment = optionRomSegment;
  // With --base the whole ROM lies between the lowest segment a ROM may start at and FFFFFh.
  constexpr std::size_t placedMaxSize = romEnd - std::size_t{lowestRomSegment} * 16;
  if (segment && rom.size > placedMaxSize)
    refuseFile(files.path, "is " + byteCount(rom.size) + "; --base places a ROM of " +
                               byteCount(placedMaxSize) + " at most, from segment " +
                               hexDigits(lowestRomSegment, 4));
  if (rom.size > romMappedMaxSize) {
    rom.windowStart = rom.size - flashWindowSize;
    rom.base = romEnd - flashWindowSize;
    rom.segment = static_cast<std::uint16_t>(rom.base / 16);
    return rom;
  }
  const auto lastSegment = static_cast<std::uint32_t>((romEnd - rom.size) / 16);
  if (segment && *segment > lastSegment)
    refuseFile(files.path, "a ROM of " + byteCount(rom.size) + " from segment " + hexDigits(*segment, 4) +
                               " would pass FFFFFh; it can start at " + hexDigits(lastSegment, 4) +
                               " at most");
  rom.base = segment ? std::uint32_t{*segment} * 16 : static_cast<std::uint32_t>(romEnd - rom.size);
  rom.segment = static_cast<std::uint16_t>(rom.base / 16);
  rom.placed = segment.has_value();
  return rom;
}

// A decoded module's table, or one at F0000h or above in a ROM without a given segment, gets its
// address from `blockAddress`; otherwise the address is expressed from the ROM's own segment.
FarAddress romTableAddress(const RomImage& rom, std::uint32_t linear, TableBytes bytes) {
  constexpr std::uint32_t systemBiosStart = 0xF0000;
  if (bytes == TableBytes::decodedModule || (!rom.placed && linear >= systemBiosStart))
    return blockAddress(linear);
  return addressFromSegment(linear, rom.segment);
}

// The whole entry has to fit, not just its first byte; one ending exactly at the window's end
// passes.
bool tableInsideRom(FarAddress table, const RomImage& rom) {
  const std::uint32_t linear = table.linear();
  return linear >= rom.start() && linear + driveEntrySize <= rom.start() + rom.window().size();
}

namespace {

// The merge of a two-chip pair given the other way round: each even byte changed with the odd
// one after it.
std::vector<std::uint8_t> chipsSwapped(std::span<const std::uint8_t> merged) {
  std::vector<std::uint8_t> swapped(merged.begin(), merged.end());
  for (std::size_t at = 0; at + 1 < swapped.size(); at += 2) std::swap(swapped[at], swapped[at + 1]);
  return swapped;
}

}  // namespace

// EAh is the x86 far jump, and in a ROM ending at FFFFFh the sixteenth byte from the end is
// FFFF0h, where the processor starts. The size test keeps the index from wrapping.
bool looksLikeSystemBios(const RomImage& rom) {
  return !rom.placed && rom.size >= 16 && rom.bytes()[rom.size - 16] == 0xEA;
}

std::string romNames(const RomFiles& files) {
  if (files.oddPath.empty()) return fileNameInMessage(files.path);
  return fileNameInMessage(files.path) + " and " + fileNameInMessage(files.oddPath);
}

std::string romScanHint(const RomImage& rom, const RomFiles& files, EntryLayout layout) {
  const EntryLayout other = layout == EntryLayout::at ? EntryLayout::xt : EntryLayout::at;
  if (const auto found = scanForDriveTable(rom.window(), other, rom.start())) {
    const std::string where = farAddressText(
        romTableAddress(rom, static_cast<std::uint32_t>(rom.start() + *found), TableBytes::rom));
    if (other == EntryLayout::xt)
      return "an XT drive table lies at " + where + ": try --layout xt with --list, or --table " + where;
    return "an AT drive type table lies at " + where + ": try --layout at";
  }
  if (!files.oddPath.empty() && scanForDriveTable(chipsSwapped(rom.window()), layout, rom.start()))
    return "the chips the other way round hold one: swap --rom and --rom-odd";
  if (layout == EntryLayout::at && looksLikeSystemBios(rom))
    return "some BIOSes build their tables in memory at start: use --memory with a dump of a running machine";
  return "";
}

RomMemory::RomMemory(RomImage rom, FarAddress table, std::vector<std::uint8_t> module, std::uint32_t moduleAt)
    : rom_(std::move(rom)), vectors_(vectorTableBytes, 0), moduleAt_(moduleAt) {
  if (!module.empty() && moduleAt < romEnd) {
    module.resize(std::min<std::size_t>(module.size(), romEnd - moduleAt));
    module_ = std::move(module);
  }
  for (const DriveVector& drive : driveVectors) {
    const auto at = static_cast<std::size_t>(drive.vector) * 4;
    vectors_[at] = static_cast<std::uint8_t>(table.offset & 0xFF);
    vectors_[at + 1] = static_cast<std::uint8_t>(table.offset >> 8);
    vectors_[at + 2] = static_cast<std::uint8_t>(table.segment & 0xFF);
    vectors_[at + 3] = static_cast<std::uint8_t>(table.segment >> 8);
  }
}

// The vector table over the module over the ROM.
std::uint8_t RomMemory::byteAt(std::uint64_t linear) const {
  // Each index is below the size of what it indexes, so it fits a size_t.
  if (linear < vectors_.size()) return vectors_[static_cast<std::size_t>(linear)];
  if (linear >= moduleAt_ && linear - moduleAt_ < module_.size())
    return module_[static_cast<std::size_t>(linear - moduleAt_)];
  const auto window = rom_.window();
  if (linear >= rom_.start() && linear - rom_.start() < window.size())
    return window[static_cast<std::size_t>(linear - rom_.start())];
  return openBusByte;
}

std::uint8_t RomMemory::readByte(FarAddress address) { return byteAt(address.linear()); }

void RomMemory::readLinear(std::uint32_t linear, std::span<std::uint8_t> bytes) {
  // The 64-bit sum cannot wrap, so a range running past the 32-bit top reads FFh there instead of
  // coming round to the vector table.
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = byteAt(std::uint64_t{linear} + at);
}

SparseMemory romMachine(const RomImage& rom, FarAddress table, std::span<const std::uint8_t> module,
                        std::uint32_t moduleAt) {
  SparseMemory memory(false);
  memory.place(rom.start(), std::vector<std::uint8_t>(rom.window().begin(), rom.window().end()));
  if (!module.empty() && moduleAt < romEnd) {
    const auto below = module.first(std::min<std::size_t>(module.size(), romEnd - moduleAt));
    memory.place(moduleAt, std::vector<std::uint8_t>(below.begin(), below.end()));
  }
  memory.place(0, std::vector<std::uint8_t>(vectorTableBytes, 0));
  for (const DriveVector& drive : driveVectors) memory.setVector(drive.vector, table);
  return memory;
}

}  // namespace fdpt
