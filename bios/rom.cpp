#include "bios/rom.h"

#include <cstring>
#include <utility>

#include "bios/image_files.h"
#include "text/digits.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

// A whole file of `step` to `most` bytes in steps of `step`; `what` says what such a file is.
// Mapped where the file allows it, else read.
RomImage readDump(const std::string& path, std::size_t step, std::size_t most, const std::string& what) {
  const ReadOnlyFile file(path);
  if (!file.isRegular()) refuseFile(path, "is not a regular file");
  const auto refuseSize = [&](const std::string& size) {
    refuseFile(path, "is " + size + "; " + what + " is a multiple of " + std::to_string(step / 1024) +
                         " KiB from " + std::to_string(step / 1024) + " KiB to " +
                         std::to_string(most / 1024) + " KiB");
  };
  std::vector<std::uint8_t> bytes;
  int error = 0;
  if (const auto size = file.size()) {
    if (*size % step != 0 || *size > most) refuseSize(byteCount(*size));
    if (auto mapped = file.mapped(static_cast<std::size_t>(*size)))
      return RomImage{std::move(mapped), static_cast<std::size_t>(*size), 0};
    bytes.resize(static_cast<std::size_t>(*size));
    if (!file.readAt(0, bytes.data(), bytes.size(), error))
      refuseFile(path, error ? std::string("cannot read: ") + std::strerror(error)
                             : std::string("shorter than its size"));
    return romImageOf(std::move(bytes), 0);
  }
  // No size reported, as by the files of /proc: read to the end to learn it.
  bytes.resize(most + 1);
  bytes.resize(file.readSome(0, bytes.data(), bytes.size(), error));
  if (error) refuseFile(path, std::string("cannot read: ") + std::strerror(error));
  if (bytes.empty()) refuseFile(path, "is empty");
  if (bytes.size() > most) refuseSize("more than " + std::to_string(most / 1024) + " KiB");
  if (bytes.size() % step != 0) refuseSize(byteCount(bytes.size()));
  return romImageOf(std::move(bytes), 0);
}

std::vector<std::uint8_t> interleaved(std::span<const std::uint8_t> even, std::span<const std::uint8_t> odd) {
  std::vector<std::uint8_t> merged(even.size() * 2);
  for (std::size_t at = 0; at < even.size(); ++at) {
    merged[2 * at] = even[at];
    merged[2 * at + 1] = odd[at];
  }
  return merged;
}

}  // namespace

RomImage romImageOf(std::vector<std::uint8_t> bytes, std::uint16_t segment) {
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  return RomImage{std::shared_ptr<const std::uint8_t>(owner, owner->data()), owner->size(), segment};
}

RomImage loadRom(const RomFiles& files) {
  RomImage rom;
  if (files.oddPath.empty()) {
    rom = readDump(files.path, romSizeStep, romMaxSize, "a ROM image");
  } else {
    const std::string chip = "each chip of a two-chip ROM";
    const auto even = readDump(files.path, romSizeStep / 2, romMaxSize / 2, chip);
    const auto odd = readDump(files.oddPath, romSizeStep / 2, romMaxSize / 2, chip);
    if (odd.size != even.size)
      refuseFile(files.oddPath, "is " + byteCount(odd.size) + ", the even chip " +
                                    fileNameInMessage(files.path) + " " + byteCount(even.size) +
                                    "; both chips of a ROM are the same size");
    rom = romImageOf(interleaved(even.bytes(), odd.bytes()), 0);
  }
  const auto lastSegment = static_cast<std::uint32_t>((romEnd - rom.size) / 16);
  if (files.segment && *files.segment > lastSegment)
    refuseFile(files.path, "a ROM of " + byteCount(rom.size) + " from segment " +
                               hexDigits(*files.segment, 4) + " would pass FFFFFh; it can start at " +
                               hexDigits(lastSegment, 4) + " at most");
  rom.segment = static_cast<std::uint16_t>(files.segment.value_or(lastSegment));
  rom.placed = files.segment.has_value();
  return rom;
}

FarAddress romTableAddress(const RomImage& rom, std::uint32_t linear) {
  constexpr std::uint32_t systemBiosStart = 0xF0000;
  if (!rom.placed && linear >= systemBiosStart) return blockAddress(linear);
  return addressFromSegment(linear, rom.segment);
}

bool tableInsideRom(FarAddress table, const RomImage& rom) {
  const std::uint32_t linear = table.linear();
  return linear >= rom.start() && linear + driveEntrySize <= rom.start() + rom.size;
}

namespace {

// The scan of a ROM's bytes from linear `start`, with the place a system BIOS keeps its table
// preferred where the ROM covers it.
std::optional<std::size_t> scanRom(std::span<const std::uint8_t> bytes, std::uint32_t start,
                                   EntryLayout layout) {
  std::optional<std::size_t> slot;
  if (layout == EntryLayout::at && biosTableSlot >= start && biosTableSlot - start < bytes.size())
    slot = biosTableSlot - start;
  return scanForDriveTable(bytes, layout, slot);
}

// The merge of a two-chip pair given the other way round: each even byte changed with the odd
// one after it.
std::vector<std::uint8_t> chipsSwapped(std::span<const std::uint8_t> merged) {
  std::vector<std::uint8_t> swapped(merged.begin(), merged.end());
  for (std::size_t at = 0; at + 1 < swapped.size(); at += 2) std::swap(swapped[at], swapped[at + 1]);
  return swapped;
}

// A system BIOS ends at FFFFFh with its start-up jump, a far jump (EAh), at FFFF0h.
bool looksLikeSystemBios(const RomImage& rom) {
  return !rom.placed && rom.size >= 16 && rom.bytes()[rom.size - 16] == 0xEA;
}

// "NAME" or, for a two-chip pair, "EVEN and ODD", as a message names them.
std::string romNames(const RomFiles& files) {
  if (files.oddPath.empty()) return fileNameInMessage(files.path);
  return fileNameInMessage(files.path) + " and " + fileNameInMessage(files.oddPath);
}

}  // namespace

std::string romScanHint(const RomImage& rom, const RomFiles& files, EntryLayout layout) {
  const EntryLayout other = layout == EntryLayout::at ? EntryLayout::xt : EntryLayout::at;
  if (const auto found = scanRom(rom.bytes(), rom.start(), other)) {
    const std::string where =
        farAddressText(romTableAddress(rom, static_cast<std::uint32_t>(rom.start() + *found)));
    if (other == EntryLayout::xt)
      return "an XT drive table lies at " + where + ": try --layout xt with --list, or --table " + where;
    return "an AT drive type table lies at " + where + ": try --layout at";
  }
  if (!files.oddPath.empty() && scanRom(chipsSwapped(rom.bytes()), rom.start(), layout))
    return "the chips the other way round hold one: swap --rom and --rom-odd";
  if (layout == EntryLayout::at && looksLikeSystemBios(rom))
    return "some BIOSes build their tables in memory at start: use --memory with a dump of a running machine";
  return "";
}

TableLocation locateRomTable(const RomImage& rom, const RomFiles& files, std::optional<FarAddress> given,
                             EntryLayout layout) {
  if (given) {
    if (!tableInsideRom(*given, rom))
      refuseFile(files.path, "--table " + farAddressText(*given) + " lies outside the ROM, which spans " +
                                 farAddressText(FarAddress{rom.segment, 0}) + " to " +
                                 farAddressText(addressFromSegment(
                                     static_cast<std::uint32_t>(rom.start() + rom.size - 1), rom.segment)));
    return TableLocation{*given, TableFound::given};
  }
  const auto found = scanRom(rom.bytes(), rom.start(), layout);
  if (!found) {
    std::string message =
        romNames(files) + ": " +
        (layout == EntryLayout::at ? "no drive type table found" : "no 4-entry XT drive table found") +
        " (give its address with --table SEG:OFF)";
    if (const std::string hint = romScanHint(rom, files, layout); !hint.empty()) message += "; " + hint;
    throw MemoryOpenError(message);
  }
  return TableLocation{romTableAddress(rom, static_cast<std::uint32_t>(rom.start() + *found)),
                       TableFound::scan};
}

std::uint8_t RomMemory::readByte(FarAddress address) {
  const std::uint32_t linear = address.linear();
  if (linear < rom_.start() || linear - rom_.start() >= rom_.size) return openBusByte;
  return rom_.data.get()[linear - rom_.start()];
}

void RomMemory::readLinear(std::uint32_t linear, std::span<std::uint8_t> bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const std::uint64_t address = std::uint64_t{linear} + at;
    bytes[at] = address >= rom_.start() && address - rom_.start() < rom_.size
                    ? rom_.data.get()[address - rom_.start()]
                    : openBusByte;
  }
}

SparseMemory romMachine(const RomImage& rom, FarAddress table) {
  SparseMemory memory(false);
  memory.place(rom.start(), std::vector<std::uint8_t>(rom.bytes().begin(), rom.bytes().end()));
  memory.place(0, std::vector<std::uint8_t>(vectorTableBytes, 0));
  memory.setVector(0x41, table);
  memory.setVector(0x46, table);
  return memory;
}

}  // namespace fdpt
