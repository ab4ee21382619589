// The listing page's entry: the program's own command line and listing, over files the page
// has written into its file system, so that the page shows and saves exactly what --list and
// --json print for the same files.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/listing_choice.h"
#include "bios/disk_fit.h"
#include "bios/drive_table.h"
#include "bios/image_files.h"
#include "web/arguments.h"

namespace {

// What the last call gave: stdout's text, and the line stderr would show.
std::string output;
std::string message;

}  // namespace

// Runs the listing for the command line `arguments` (words each ended by a zero byte) and
// returns the exit status the program would: 0, 1 for an unusable file, 2 for a bad command
// line. The text is then at fdptOutputData, the message at fdptMessageData.
extern "C" EMSCRIPTEN_KEEPALIVE int fdptListing(const char* arguments, int size) {
  using namespace fdpt;
  output.clear();
  message.clear();
  const PageArguments words = pageArguments(arguments, size);
  try {
    const Options options = parseCommandLine(static_cast<int>(words.argv.size()), words.argv.data());
    ListingOutput listing = listingOutput(options);
    output = std::move(listing.text);
    if (!listing.note.empty()) message = "fdpt: " + listing.note;
    return 0;
  } catch (const UsageError& error) {
    message = std::string("fdpt: ") + error.what();
    return 2;
  } catch (const MemoryOpenError& error) {
    message = std::string("fdpt: ") + error.what();
    return 1;
  }
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* fdptOutputData() { return output.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE int fdptOutputSize() { return static_cast<int>(output.size()); }
extern "C" EMSCRIPTEN_KEEPALIVE const char* fdptMessageData() { return message.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE int fdptMessageSize() { return static_cast<int>(message.size()); }

// How each of `count` entries (16 bytes each, numbered from the layout's first type) fits the
// disk of `geometry` (CxHxS or C/H/S, optionally +P): into `marks`, 1 for the same geometry, 3
// for the same geometry with another write precompensation, 2 for one usable with fewer
// cylinders, 0 for none. Returns 0, or 2 when `geometry` is none, with the line that says so at
// fdptMessageData.
extern "C" EMSCRIPTEN_KEEPALIVE int fdptFit(const char* geometry, int xtLayout, const std::uint8_t* entries,
                                            int count, std::uint8_t* marks) {
  using namespace fdpt;
  message.clear();
  const std::optional<DiskToFit> disk = parseDiskGeometry(geometry);
  if (!disk) {
    message = "not a disk geometry: " + fileNameInMessage(geometry) + "; give " +
              std::string(acceptedGeometryForms);
    return 2;
  }
  const EntryLayout layout = xtLayout ? EntryLayout::xt : EntryLayout::at;
  std::vector<DriveEntryBytes> table(static_cast<std::size_t>(count));
  for (std::size_t index = 0; index < table.size(); ++index)
    std::copy_n(entries + index * driveEntrySize, driveEntrySize, table[index].begin());
  const TableFit fit = fitTable(*disk, table, layout);
  const int first = firstTypeNumber(layout);
  std::fill_n(marks, count, 0);
  for (const int type : fit.exact) marks[type - first] = 1;
  for (const int type : fit.precompensationDiffers) marks[type - first] = 3;
  for (const UsableType& usable : fit.usable) marks[usable.type - first] = 2;
  return 0;
}
