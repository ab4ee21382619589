/*
 * Searches a ROM image for drive type tables, first in its raw bytes and then in each module its
 * containers decode to, and puts the best-ranked one in front. scanRom gathers candidates, drops
 * decoded repeats, and moves the winner's module out for the caller when its load address is
 * known. searchRomTable runs that scan only when no address is given; locateRomTable reduces the
 * result to one location or throws. The text helpers word modules and offsets for messages, so a
 * refusal can say what was looked through.
 */
#include "bios/rom_scan.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "bios/image_files.h"
#include "text/digits.h"

namespace fdpt {

namespace {

// The `count` entries from `offset`.
std::vector<DriveEntryBytes> entriesAt(std::span<const std::uint8_t> bytes, std::size_t offset,
                                       std::size_t count) {
  return entriesOf(bytes.subspan(offset, count * driveEntrySize));
}

// The F000 runtime keeps its table from E401h to E6F0h (47 types); where those bytes are all
// zero, the image keeps none (drives are chosen as Auto or User).
constexpr std::size_t slotLength = 47 * driveEntrySize;

// An image for which runtimeSlotIn yields no position counts as having no zero slot. The slot is
// E6F0h - E401h + 1 = 2F0h = 752 bytes, and a single nonzero byte in it makes the answer false.
bool zeroSlotIn(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> linearOfFirst) {
  const auto at = runtimeSlotIn(bytes.size(), linearOfFirst, slotLength);
  if (!at) return false;
  const auto slot = bytes.subspan(*at, slotLength);
  return std::all_of(slot.begin(), slot.end(), [](std::uint8_t byte) { return byte == 0; });
}

// Where the slots of a file's own bytes are counted from: the start of its data in a recovery
// piece, which holds the runtime after its header.
std::size_t slotOriginOf(const RomImage& rom) {
  // With a header at 0h that is 100h bytes long, slots are counted from 100h; a file that is no
  // recovery piece is counted from its first byte.
  const auto piece = firmware::readRecoveryPiece(rom.bytes());
  return piece ? piece->headerOffset + piece->headerLength : 0;
}

// "3 LH5 modules", "1 stored module and 2 LZARI modules".
std::string modulesText(const std::vector<firmware::FirmwareModule>& modules) {
  std::vector<std::pair<firmware::Compression, int>> counts;  // in the order first met
  for (const auto& module : modules) {
    // A linear search keeps the kinds in the order first met, which a map would lose.
    auto counted = std::find_if(counts.begin(), counts.end(),
                                [&](const auto& count) { return count.first == module.compression; });
    if (counted == counts.end())
      counts.emplace_back(module.compression, 1);
    else
      ++counted->second;
  }
  std::string text;
  for (std::size_t index = 0; index < counts.size(); ++index) {
    // Only the last item is joined with "and": three kinds read "a, b and c", two read "a and b",
    // and one gets no separator.
    if (index > 0) text += index + 1 == counts.size() ? " and " : ", ";
    const auto [compression, count] = counts[index];
    text += std::to_string(count) + " " + std::string(firmware::compressionName(compression)) +
            (count == 1 ? " module" : " modules");
  }
  return text;
}

firmware::UnpackResult unpackedModules(const RomImage& rom) {
  if (rom.setPieces.empty()) return firmware::unpackFirmware(rom.bytes());
  // The file itself goes in ahead of its set's other pieces, and a piece whose header can't be
  // read is left out instead of failing the whole set.
  std::vector<firmware::RecoveryPiece> pieces;
  if (auto first = firmware::readRecoveryPiece(rom.bytes())) pieces.push_back(*first);
  for (const RomImage& piece : rom.setPieces)
    if (auto read = firmware::readRecoveryPiece(piece.bytes())) pieces.push_back(*read);
  return firmware::unpackRecoverySet(pieces);
}

// "16A01h": an offset or an id as the messages write it.
std::string hexOffset(std::uint64_t value) { return hexDigits(value) + "h"; }

// A table decoded again from a module is known by its entries and its place.
std::size_t tableHash(const RomTable& table) {
  // Viewing the entries as one run of characters relies on DriveEntryBytes being exactly
  // driveEntrySize bytes, without padding. Offset and module stay out of the hash, so that the
  // same table met in two modules gets the same value.
  const std::string_view bytes(reinterpret_cast<const char*>(table.entries.data()),
                               table.entries.size() * driveEntrySize);
  return std::hash<std::string_view>{}(bytes) ^ std::hash<std::optional<std::uint32_t>>{}(table.linear);
}

}  // namespace

std::string tableModuleText(const TableModule& module) {
  using firmware::ContainerFormat;
  std::string kind = "module";
  if (module.format == ContainerFormat::lhaMembers && module.id == 0x5000u) kind = "system BIOS module";
  if (module.format == ContainerFormat::biosDirectory && module.id == 0x02u) kind = "runtime module";
  // A joined set is named as a whole, so this returns before compression, name or id are added.
  if (module.format == ContainerFormat::recoverySet) return "joined recovery set";
  std::string text = module.compression == firmware::Compression::stored
                         ? "stored " + kind
                         : std::string(firmware::compressionName(module.compression)) + "-packed " + kind;
  text += " '" + module.name + "'";
  // The id is left out when the name is already that id as text: a module named "5000h" with id
  // 5000h shows it once.
  if (module.id && hexOffset(*module.id) != module.name) text += ", id " + hexOffset(*module.id);
  return text;
}

std::string_view tableModuleFormat(const TableModule& module) {
  return firmware::containerFormatName(module.format);
}

std::string foundTableText(const FoundTable& table) {
  if (!table.module) return "file offset " + hexOffset(table.offset);
  return "the " + tableModuleText(*table.module) + ", offset " + hexOffset(table.offset);
}

std::optional<FarAddress> scannedTableAddress(const RomImage& rom, const FoundTable& table) {
  if (!table.linear) return std::nullopt;
  // romTableAddress is told whether the table comes from decoded bytes or from the ROM's own,
  // since the two kinds are passed to it as different sources.
  return romTableAddress(rom, *table.linear, table.module ? TableBytes::decodedModule : TableBytes::rom);
}

RomScan scanRom(const RomImage& rom, EntryLayout layout) {
  RomScan scan;
  if (const std::string note = romSizeNote(rom); !note.empty()) scan.notes.push_back(note);
  struct Candidate {
    RomTable table;
    // Empty for a table from the raw bytes; `add` and the choice of preferredModule both rely on
    // that.
    std::optional<std::size_t> module;  // its index among the modules decoded
    int rank;
  };
  std::vector<Candidate> candidates;
  // Indexes stay valid while `candidates` grows, where pointers or references into it would not.
  std::unordered_multimap<std::size_t, std::size_t> byHash;  // to the candidates' indexes
  const auto add = [&](RomTable table, std::optional<std::size_t> module, const FoundDriveTable& found) {
    const std::size_t hash = tableHash(table);
    const auto [first, last] = byHash.equal_range(hash);
    for (auto at = first; at != last; ++at) {
      const RomTable& before = candidates[at->second].table;
      // Equal hashes may still be a collision, so entries and place are compared in full. Raw
      // tables pass no module and are therefore never dropped, even when they repeat. Two tables
      // without a place compare equal on it, so a decoded one with the same entries is dropped
      // too.
      if (module && before.entries == table.entries && before.linear == table.linear) return;
    }
    // The rank is taken before the table is moved from, and the size read on the next line is the
    // index the new candidate is about to get.
    const int rank = choiceRank(found, table.linear);
    byHash.emplace(hash, candidates.size());
    candidates.push_back({std::move(table), module, rank});
  };
  const auto bytes = rom.bytes();
  for (const FoundDriveTable& found : findDriveTables(bytes, layout, slotOriginOf(rom))) {
    RomTable table;
    table.offset = found.offset;
    table.linear = rom.linearOf(found.offset);
    table.entries = entriesAt(bytes, found.offset, found.types);
    add(std::move(table), std::nullopt, found);
  }
  firmware::UnpackResult unpacked = unpackedModules(rom);
  // Identification needs the modules whole, so it comes before the preferred one is moved out
  // further down.
  scan.bios = identifyRom(rom, unpacked.modules);
  for (std::string& note : unpacked.notes) scan.notes.push_back(std::move(note));
  for (std::size_t index = 0; index < unpacked.modules.size(); ++index) {
    const firmware::FirmwareModule& module = unpacked.modules[index];
    for (const FoundDriveTable& found : findDriveTables(module.bytes, layout)) {
      RomTable table;
      table.offset = found.offset;
      table.module = TableModule{module.format, module.compression, module.module,
                                 module.id,     module.fileOffset,  module.setLayout};
      // Only the first entry has to end by romEnd for the table to get a place; otherwise `linear`
      // stays empty and the table is still listed by its offset.
      if (module.loadAddress && *module.loadAddress + found.offset + driveEntrySize <= romEnd)
        table.linear = static_cast<std::uint32_t>(*module.loadAddress + found.offset);
      table.entries = entriesAt(module.bytes, found.offset, found.types);
      add(std::move(table), index, found);
    }
  }

  // The raw bytes' tables come first among candidates, so that they win among equals.
  const auto preferred =
      std::min_element(candidates.begin(), candidates.end(),
                       [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
  // With no candidates min_element returns end(), and the scan goes on to find a reason.
  if (preferred != candidates.end()) {
    if (preferred->module && unpacked.modules[*preferred->module].loadAddress)
      scan.preferredModule = std::move(unpacked.modules[*preferred->module]);
    scan.tables.push_back(std::move(preferred->table));
  }
  // The preferred table has been moved from, so it is skipped by position; the others keep the
  // order they were found in.
  for (auto at = candidates.begin(); at != candidates.end(); ++at)
    if (at != preferred) scan.tables.push_back(std::move(at->table));
  if (!scan.tables.empty()) return scan;

  // In the raw bytes only of a system BIOS: any other file may hold zeros there.
  bool zeroSlot = looksLikeSystemBios(rom) && zeroSlotIn(bytes.subspan(rom.windowStart), rom.start());
  for (const auto& module : unpacked.modules)
    zeroSlot = zeroSlot || zeroSlotIn(module.bytes, module.loadAddress);
  // A zero slot outranks the count of decoded modules as the explanation. With neither, `reason`
  // stays empty and refuseRomWithoutTable leaves out its part of the message.
  if (zeroSlot)
    scan.reason = "the table slot F000:E401 is all zero: the image keeps no table (drives are Auto or User)";
  else if (!unpacked.modules.empty())
    scan.reason = modulesText(unpacked.modules) + " decoded, no table";
  return scan;
}

void refuseRomWithoutTable(const RomImage& rom, const RomFiles& files, EntryLayout layout,
                           const std::string& reason) {
  std::string message =
      romNames(files) + ": " +
      (layout == EntryLayout::at ? "no drive type table found" : "no 4-entry XT drive table found") +
      (reason.empty() ? "" : ": " + reason) + " (give its address with --table SEG:OFF)";
  if (const std::string hint = romScanHint(rom, files, layout); !hint.empty()) message += "; " + hint;
  throw MemoryOpenError(message);
}

RomTableSearch searchRomTable(const RomImage& rom, const RomFiles& files, std::optional<FarAddress> given,
                              EntryLayout layout) {
  RomTableSearch search;
  // The scan is skipped for a given address, leaving `tables` empty, so callers must look at
  // `given` before taking an empty list for a failed search.
  if (!given) {
    search.scan = scanRom(rom, layout);
    return search;
  }
  // The span in the message is inclusive, hence the - 1: a window of 10000h bytes from F0000h ends
  // at FFFFFh.
  if (!tableInsideRom(*given, rom))
    refuseFile(files.path,
               "--table " + farAddressText(*given) + " lies outside the ROM, which spans " +
                   farAddressText(FarAddress{rom.segment, static_cast<std::uint16_t>(rom.start() & 15)}) +
                   " to " +
                   farAddressText(addressFromSegment(
                       static_cast<std::uint32_t>(rom.start() + rom.window().size() - 1), rom.segment)));
  search.given = given;
  if (const std::string note = romSizeNote(rom); !note.empty()) search.scan.notes.push_back(note);
  return search;
}

RomDialogueTable locateRomTable(const RomImage& rom, const RomFiles& files, std::optional<FarAddress> given,
                                EntryLayout layout) {
  RomTableSearch search = searchRomTable(rom, files, given, layout);
  RomScan& scan = search.scan;
  RomDialogueTable located;
  located.notes = std::move(scan.notes);
  if (search.given) {
    located.location = TableLocation{*search.given, TableFound::given};
    return located;
  }
  // Doesn't return, so front() below always has a table to give.
  if (scan.tables.empty()) refuseRomWithoutTable(rom, files, layout, scan.reason);
  const RomTable& table = scan.tables.front();
  const std::optional<FarAddress> address = scannedTableAddress(rom, table);
  // A table can be found and yet have no address, for example in a module without a load address.
  // The dialogue reads through segment and offset, so it can't use such a table.
  if (!address)
    refuseFile(files.path, "the drive type table lies at " +
                               (table.module ? "offset " + hexOffset(table.offset) + " of the " +
                                                   tableModuleText(*table.module)
                                             : "file offset " + hexOffset(table.offset)) +
                               ", which has no place in the first megabyte; --list lists it");
  located.location = TableLocation{*address, TableFound::scan};
  located.module = std::move(scan.preferredModule);
  // Copies only the FoundTable part, leaving the entries behind. `table` is still intact here, as
  // only the notes and the module were moved out of `scan`.
  located.found = FoundTable(table);
  return located;
}

}  // namespace fdpt
