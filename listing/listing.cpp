/*
 * Builds a Listing from either a running memory or a ROM file's bytes. gatherListing reads through
 * a MemorySource: it walks the table at a known address, then, when drives are wanted, follows
 * each drive's vector to its entry and matches that pointer against the walked table, so the table
 * has to come first. listRom searches the ROM and either reuses gatherListing for a given address
 * or fills the Listing from the scan's results.
 */
#include "listing/listing.h"

namespace fdpt {

namespace {

// A vector is stored low byte first, offset before segment: vector 41h lies at 104h, and bytes 01
// E4 00 F0 give F000:E401.
FarAddress vectorAt(MemorySource& memory, int vector) {
  std::uint8_t bytes[4];
  memory.readLinear(static_cast<std::uint32_t>(vector) * 4, bytes);
  return FarAddress{static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8),
                    static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8)};
}

// Compares linear addresses, so F040:E001 matches a table at F000:E401. With that table in the AT
// layout, a pointer to linear FE411h is 16 bytes in, index 1, type 2.
std::optional<int> typeAt(const ListedTable& table, EntryLayout layout, FarAddress pointer) {
  if (!table.address) return std::nullopt;
  const std::uint32_t first = table.address->linear();
  const std::uint32_t linear = pointer.linear();
  // The order test comes first because the unsigned difference would wrap for a pointer below the
  // table.
  if (linear < first || (linear - first) % driveEntrySize != 0) return std::nullopt;
  const std::uint32_t index = (linear - first) / driveEntrySize;
  if (index >= table.entries.size()) return std::nullopt;
  return firstTypeNumber(layout) + static_cast<int>(index);
}

}  // namespace

Listing gatherListing(MemorySource& memory, ListingSource source, EntryLayout layout, bool withDrives,
                      std::optional<TableLocation> table) {
  Listing listing;
  listing.source = std::move(source);
  listing.layout = layout;
  if (table) {
    listing.table = ListedTable{};
    listing.table->found = table->found;
    listing.table->address = table->address;
    listing.table->entries = walkDriveTable(memory, table->address.linear(), layout);
  }
  // Without drives the BIOS identity stays unset too, and the caller fills it in, as listRom does.
  if (!withDrives) return listing;
  listing.bios = identifyMemory(memory);
  for (const auto& [drive, vector] : driveVectors) {
    ListedDrive listed;
    listed.drive = drive;
    listed.vector = vector;
    listed.pointer = vectorAt(memory, vector);
    // A 0000:0000 pointer is read as well; driveText stops at such a pointer before using the
    // bytes.
    memory.readLinear(listed.pointer.linear(), listed.bytes);
    if (listing.table) listed.type = typeAt(*listing.table, layout, listed.pointer);
    listing.drives.push_back(listed);
  }
  return listing;
}

// The text starts with "no" in every case, which listingText relies on when it capitalises it.
std::string noTableReason(const Listing& listing) {
  std::string text =
      listing.layout == EntryLayout::at ? "no drive type table found" : "no 4-entry XT drive table found";
  if (listing.source.kind != SourceKind::rom) return text + " in C0000h..FFFFFh";
  return listing.reason.empty() ? text : text + ": " + listing.reason;
}

Listing listRom(const RomImage& rom, ListingSource source, EntryLayout layout,
                std::optional<FarAddress> given) {
  // Runs before source is moved from, and at(0) throws when no file is named.
  RomTableSearch search = searchRomTable(rom, {source.files.at(0), "", std::nullopt}, given, layout);
  if (search.given) {
    RomMemory memory(rom);
    Listing listing = gatherListing(memory, std::move(source), layout, false,
                                    TableLocation{*search.given, TableFound::given});
    // The table is present because a location was passed in. For a ROM starting at F0000h, an
    // address of FE401h lies E401h past windowStart.
    listing.table->origin = FoundTable{rom.windowStart + (search.given->linear() - rom.start()), std::nullopt,
                                       search.given->linear()};
    listing.notes = std::move(search.scan.notes);
    listing.bios = identifyRom(rom, {});
    return listing;
  }
  RomScan& scan = search.scan;
  Listing listing;
  listing.source = std::move(source);
  listing.layout = layout;
  listing.notes = std::move(scan.notes);
  listing.reason = std::move(scan.reason);
  listing.bios = std::move(scan.bios);
  if (scan.tables.empty()) return listing;
  RomTable& chosen = scan.tables.front();
  ListedTable table;
  table.found = TableFound::scan;
  table.address = scannedTableAddress(rom, chosen);
  // Taken from chosen before the next line moves its entries out.
  table.origin = FoundTable(chosen);
  table.entries = std::move(chosen.entries);
  for (std::size_t index = 1; index < scan.tables.size(); ++index) {
    const RomTable& other = scan.tables[index];
    table.others.push_back(OtherTable{scannedTableAddress(rom, other), other, other.entries.size()});
  }
  listing.table = std::move(table);
  return listing;
}

}  // namespace fdpt
