#include "app/listing_choice.h"

#include <memory>

#include "app/memory_choice.h"
#include "bios/disk_image.h"
#include "bios/drive_table.h"
#include "bios/image_files.h"
#include "bios/machines.h"
#include "bios/mapped_device.h"
#include "bios/rom.h"
#include "listing/json_writer.h"
#include "listing/listing.h"
#include "listing/text_writer.h"

namespace fdpt {

namespace {

struct ListedMemory {
  std::unique_ptr<MemorySource> memory;
  ListingSource source;
  bool withDrives = true;
  std::optional<TableLocation> table;
  std::string notice;
};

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
  if (options.table)
    listed.table = TableLocation{*options.table, TableFound::given};
  else if (const auto found = scanMemoryForDriveTable(*listed.memory, options.layout))
    listed.table = TableLocation{blockAddress(*found), TableFound::scan};
  return listed;
}

ListedMemory romDump(const Options& options) {
  RomImage rom = loadRom(romFilesOf(options));
  const TableLocation table = locateRomTable(rom, romFilesOf(options), options.table, options.layout);
  ListingSource source{SourceKind::rom, {options.path}};
  if (!options.oddPath.empty()) source.files.push_back(options.oddPath);
  return ListedMemory{std::make_unique<RomMemory>(std::move(rom)), std::move(source), false, table, {}};
}

ListedMemory listedMemory(const Options& options) {
  switch (options.memory) {
    case SourceKind::builtInXt:
      return builtIn(builtInXtMachine(), SourceKind::builtInXt, builtInXtTable);
    case SourceKind::memoryImage:
      return memoryImage(options);
    case SourceKind::rom:
      return romDump(options);
    case SourceKind::builtInAt:
      break;
  }
  return builtIn(builtInAtMachine(), SourceKind::builtInAt, builtInAtTable);
}

}  // namespace

ListingOutput listingOutput(const Options& options) {
  ListedMemory listed = listedMemory(options);
  Listing listing = gatherListing(*listed.memory, std::move(listed.source), options.layout, listed.withDrives,
                                  listed.table);
  if (options.fit) addFit(listing, *options.fit);
  if (!options.fitImage.empty()) addFit(listing, diskFromImageFile(options.fitImage), options.fitImage);
  ListingOutput output;
  output.notice = std::move(listed.notice);
  output.text = options.json ? listingJson(listing) : listingText(listing);
  output.note = listed.memory->unreadableNote();
  return output;
}

}  // namespace fdpt
