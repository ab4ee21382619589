#pragma once
// Where a ROM file holds its drive type tables: every table in its raw bytes and in every
// module its containers decode to, the one a BIOS's vector would point into first, and where
// each lies in the file, in its module and in memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bios/bios_identity.h"
#include "bios/drive_entry.h"
#include "bios/drive_table.h"
#include "bios/memory.h"
#include "bios/rom.h"
#include "firmware/firmware.h"

namespace fdpt {

// The decoded module a table lies in.
struct TableModule {
  firmware::ContainerFormat format = firmware::ContainerFormat::lhaMembers;
  firmware::Compression compression = firmware::Compression::stored;
  std::string name;  // its name, or its id as text
  std::optional<std::uint32_t> id;
  std::size_t fileOffset = 0;                    // where the module starts in the file
  std::optional<firmware::SetLayout> setLayout;  // how the recovery set it lies in was joined
};

// Where a table found in a ROM file lies: in the file's own bytes or in a module it decodes to,
// and where that puts it in the first megabyte.
struct FoundTable {
  std::size_t offset = 0;               // of its first entry: in the file, or in its module
  std::optional<TableModule> module;    // nothing for a table in the file's own bytes
  std::optional<std::uint32_t> linear;  // nothing where it has no place in the first megabyte
};

struct RomTable : FoundTable {
  std::vector<DriveEntryBytes> entries;
};

// How the place of `table` in the first megabyte is written (romTableAddress); nothing where it
// has none.
std::optional<FarAddress> scannedTableAddress(const RomImage& rom, const FoundTable& table);

struct RomScan {
  std::vector<RomTable> tables;  // the preferred one first, then the others, raw before decoded
  // The decoded module the preferred table lies in, for the dialogue's memory, when its load
  // address is known.
  std::optional<firmware::FirmwareModule> preferredModule;
  std::vector<std::string> notes;  // the file's size, containers skipped
  std::string reason;              // when no table is found: what was looked through
  BiosIdentity bios;               // from the file and what it decodes to
};

// The whole file is searched, a flash image larger than 1 MiB too, and every module its
// containers decode to (the joined set, when the file begins a recovery set); the file's own
// slots are counted from the start of its data when it is a recovery piece. The tables are
// preferred by choiceRank, raw before decoded; a decoded table repeating one found before (the
// same entries at the same place) is not named again.
RomScan scanRom(const RomImage& rom, EntryLayout layout);

// "LH5-packed system BIOS module 'original.tmp', id 5000h": the module as a listing names it.
std::string tableModuleText(const TableModule& module);
// "lha-members", "bios-directory", ...: its container's name in the JSON listing.
std::string_view tableModuleFormat(const TableModule& module);
// "file offset E401h", "the LH5-packed module 'x', offset 401h": where a table found lies in its
// file.
std::string foundTableText(const FoundTable& table);

// Where a ROM's table is, the one step the dialogue and the listing both take: `given`, once it
// is known to lie inside the ROM, or else every table a scan finds. Throws MemoryOpenError naming
// the file when the given address is outside.
struct RomTableSearch {
  std::optional<FarAddress> given;
  RomScan scan;  // for a given address, only the notes
};
RomTableSearch searchRomTable(const RomImage& rom, const RomFiles& files, std::optional<FarAddress> given,
                              EntryLayout layout);

// The ROM's table for the dialogue: `given` when it lies inside the ROM, else the preferred one
// of the scan. Throws MemoryOpenError naming the file when the given address is outside, the
// scan finds nothing, or the table found has no place in the first megabyte.
struct RomDialogueTable {
  TableLocation location;
  std::optional<FoundTable> found;                 // what the scan found, for the notice
  std::optional<firmware::FirmwareModule> module;  // to be placed at its load address
  std::vector<std::string> notes;
};
RomDialogueTable locateRomTable(const RomImage& rom, const RomFiles& files, std::optional<FarAddress> given,
                                EntryLayout layout);

// The one line for a ROM where no table is found: the file (or both chips), what was looked
// through (`reason`, from the scan), and romScanHint's hint.
[[noreturn]] void refuseRomWithoutTable(const RomImage& rom, const RomFiles& files, EntryLayout layout,
                                        const std::string& reason);

}  // namespace fdpt
