// The listing page's entry: the program's own command line and listing, over files the page
// has written into its file system, so that the page shows and saves exactly what --list and
// --json print for the same files.
#include <emscripten.h>

#include <string>

#include "app/command_line.h"
#include "app/listing_output.h"
#include "app/messages.h"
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
    if (!listing.note.empty()) message = messageText(listing.note);
    return 0;
  } catch (const UsageError& error) {
    message = messageText(error.what());
    return 2;
  } catch (const MemoryOpenError& error) {
    message = messageText(error.what());
    return 1;
  }
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* fdptOutputData() { return output.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE int fdptOutputSize() { return static_cast<int>(output.size()); }
extern "C" EMSCRIPTEN_KEEPALIVE const char* fdptMessageData() { return message.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE int fdptMessageSize() { return static_cast<int>(message.size()); }
