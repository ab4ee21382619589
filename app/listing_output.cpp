#include "app/listing_output.h"

#include "app/source.h"
#include "bios/disk_image.h"
#include "bios/drive_table.h"
#include "bios/image_files.h"
#include "bios/rom_scan.h"
#include "listing/json_writer.h"
#include "listing/listing.h"
#include "listing/summary.h"
#include "listing/text_writer.h"

namespace fdpt {

namespace {

// A ROM is listed from its bytes, not as a memory. One without a table is a failure (in a
// collection, a result), said by the line that refuses it; its listing, table null, is kept
// for the JSON, so that a script reads the why in its "reason".
Listing romListing(const OpenedSource& source, const Options& options, std::string& failure) {
  Listing listing =
      listRom(*source.rom, ListingSource{source.kind, source.files, !source.rom->setFiles.empty()},
              options.layout, options.table);
  if (!listing.table) {
    try {
      refuseRomWithoutTable(*source.rom, source.romFiles, options.layout, listing.reason);
    } catch (const MemoryOpenError& error) {
      failure = error.what();
    }
  }
  return listing;
}

}  // namespace

// Writes a table found by the scan back into source, so the caller sees it afterwards and a second
// call does not scan again. A scan without a result leaves the table empty, and the listing is
// gathered all the same.
Listing memoryListing(OpenedSource& source, const Options& options) {
  if (source.kind == SourceKind::memoryImage && !source.table)
    if (const auto found = scanMemoryForDriveTable(*source.memory, options.layout))
      source.table = TableLocation{blockAddress(*found), TableFound::scan};
  return gatherListing(*source.memory, ListingSource{source.kind, source.files}, options.layout, true,
                       source.table);
}

MadeListing makeListing(const Options& options) {
  OpenedSource source = openSource(options);
  MadeListing made;
  if (source.rom) {
    made.listing = romListing(source, options, made.failure);
  } else {
    made.listing = memoryListing(source, options);
    made.notice = std::move(source.notice);
    made.note = source.memory->unreadableNote();
  }
  if (options.fit) addFit(made.listing, *options.fit);
  if (!options.fitImage.empty()) addFit(made.listing, diskFromImageFile(options.fitImage), options.fitImage);
  return made;
}

ListingOutput listingOutput(const Options& options) {
  MadeListing made = makeListing(options);
  if (!made.failure.empty() && !options.json) throw MemoryOpenError(made.failure);
  ListingOutput output{std::move(made.notice), "", std::move(made.note), std::move(made.failure)};
  const Listing& listing = made.listing;
  if (options.summary)
    output.text = options.json ? summaryJsonLine(
                                     listing, listing.source.files.empty()
                                                  ? std::nullopt
                                                  : std::optional<std::string_view>(listing.source.files[0]))
                               : summaryText(listing);
  else
    output.text = options.json ? listingJson(listing) : listingText(listing);
  return output;
}

}  // namespace fdpt
