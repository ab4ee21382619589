/*
 * Builds the complete listing of one source and returns it as text, without printing anything. A
 * ROM is loaded and listed straight from its bytes; any other source is first opened as a memory
 * together with the place of its table, and then gathered. Both paths fill the same Listing, to
 * which the disk fit is added before it is written as text or JSON. Failures leave as exceptions,
 * so a caller never holds half an output.
 */
#include "app/listing_choice.h"

#include <memory>

#include "app/memory_choice.h"
#include "bios/disk_image.h"
#include "bios/drive_table.h"
#include "bios/image_files.h"
#include "bios/machines.h"
#include "bios/mapped_device.h"
#include "bios/rom.h"
#include "bios/rom_scan.h"
#include "listing/json_writer.h"
#include "listing/listing.h"
#include "listing/text_writer.h"

namespace fdpt {

namespace {

// Owns the opened memory and carries what gatherListing needs with it. An empty table means that
// none was given or found.
struct ListedMemory {
  std::unique_ptr<MemorySource> memory;
  ListingSource source;
  bool withDrives = true;
  std::optional<TableLocation> table;
  std::string notice;
};

// Takes the machine by value and moves it to the heap behind the MemorySource pointer. The table
// address of a built-in machine is known, so no scan is made.
ListedMemory builtIn(SparseMemory machine, SourceKind kind, FarAddress table) {
  return ListedMemory{std::make_unique<SparseMemory>(std::move(machine)),
                      {kind, {}},
                      true,
                      TableLocation{table, TableFound::builtIn},
                      {}};
}

ListedMemory memoryImage(const Options& options) {
  ChosenMemory image = openMemoryImage(options.path);
  ListedMemory listed{std::move(image.source),
                      {SourceKind::memoryImage, {options.path}},
                      true,
                      std::nullopt,
                      std::move(image.notice)};
  // An address from the command line wins and is taken without a scan; otherwise the scan looks
  // for entries in the chosen layout. If it finds nothing, table stays empty and the listing goes
  // on without one.
  if (options.table)
    listed.table = TableLocation{*options.table, TableFound::given};
  else if (const auto found = scanMemoryForDriveTable(*listed.memory, options.layout))
    listed.table = TableLocation{blockAddress(*found), TableFound::scan};
  return listed;
}

ListedMemory listedMemory(const Options& options) {
  switch (options.memory) {
    case SourceKind::builtInXt:
      return builtIn(builtInXtMachine(), SourceKind::builtInXt, builtInXtTable);
    case SourceKind::memoryImage:
      return memoryImage(options);
    case SourceKind::rom:  // listed from its bytes, not as a memory
    case SourceKind::builtInAt:
      break;
  }
  return builtIn(builtInAtMachine(), SourceKind::builtInAt, builtInAtTable);
}

}  // namespace

ListingOutput listingOutput(const Options& options) {
  ListingOutput output;
  Listing listing;
  if (options.memory == SourceKind::rom) {
    // Kept in a variable because the refusal below needs the same files as the load.
    const RomFiles files = romFilesOf(options);
    const RomImage rom = loadRom(files);
    ListingSource source{SourceKind::rom, {options.path}};
    // The files are named in a fixed order: the main one, the odd half, then the pieces of a
    // recovery set.
    if (!options.oddPath.empty()) source.files.push_back(options.oddPath);
    for (const std::string& piece : rom.setFiles) source.files.push_back(piece);
    listing = listRom(rom, std::move(source), options.layout, options.table);
    // One ROM without a table is a failure; in a collection it is a result.
    if (!listing.table) refuseRomWithoutTable(rom, files, options.layout, listing.reason);
  } else {
    ListedMemory listed = listedMemory(options);
    listing = gatherListing(*listed.memory, std::move(listed.source), options.layout, listed.withDrives,
                            listed.table);
    output.notice = std::move(listed.notice);
    // Asked after the gathering, so that it can take in the reads made there.
    output.note = listed.memory->unreadableNote();
  }
  // The fit needs a filled listing, as it looks for matches among its drive types. The disk image
  // is opened this late, so an unusable source is reported before an unusable image.
  if (options.fit) addFit(listing, *options.fit);
  if (!options.fitImage.empty()) addFit(listing, diskFromImageFile(options.fitImage), options.fitImage);
  output.text = options.json ? listingJson(listing) : listingText(listing);
  return output;
}

}  // namespace fdpt
