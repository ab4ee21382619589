// The listing page's entry: the program's own command line and listing, over files the page
// has written into its file system, so that the page shows and saves exactly what --list and
// --json print for the same files.
#include <emscripten.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/collection.h"
#include "app/command_line.h"
#include "app/listing_output.h"
#include "app/messages.h"
#include "bios/image_files.h"
#include "bios/recovery_files.h"
#include "listing/fit.h"
#include "listing/json_writer.h"
#include "listing/text_writer.h"
#include "web/arguments.h"

namespace {

// What the last call gave: the listing as --list and as --json print it, and the line stderr
// would show (before the listing and after it, a line each).
std::string text;
std::string json;
std::string message;

// The last listing made, of one source or of a collection's files, before a disk was fitted to
// it, and the folder and words (without --fit) it was made for: a change of the disk alone is
// fitted to it, nothing is read again. A collection's words hold a "--", one source's never.
struct Made {
  std::string key;
  fdpt::MadeListing made;
  std::vector<std::pair<fdpt::CollectionFile, fdpt::CollectionListing>> files;
};
Made last;

std::string keyOf(const fdpt::PageArguments& words) {
  char folder[4096];
  std::string key = getcwd(folder, sizeof folder) ? folder : "";
  for (std::size_t at = 0; at < words.words.size(); ++at) {
    if (words.words[at] == "--fit") {
      ++at;
      continue;
    }
    key += '\0' + words.words[at];
  }
  return key;
}

}  // namespace

// Runs the listing for the command line `arguments` (words each ended by a zero byte) once,
// and writes it both as text and as JSON; returns the exit status the program would: 0, 1 for
// an unusable file, 2 for a bad command line. The text is then at fdptTextData, the JSON at
// fdptJsonData, the message at fdptMessageData.
extern "C" EMSCRIPTEN_KEEPALIVE int fdptListing(const char* arguments, int size) {
  using namespace fdpt;
  text.clear();
  json.clear();
  message.clear();
  const PageArguments words = pageArguments(arguments, size);
  try {
    Options options = parseCommandLine(static_cast<int>(words.argv.size()), words.argv.data());
    const std::optional<DiskToFit> fit = options.fit;
    const std::string key = keyOf(words);
    if (last.key != key) {
      last = {};
      options.fit.reset();
      last.made = makeListing(options);
      last.key = key;
    }
    if (!last.made.failure.empty()) {
      message = messageText(last.made.failure);
      return 1;
    }
    Listing listing = last.made.listing;
    if (fit) addFit(listing, *fit);
    text = listingText(listing);
    json = listingJson(listing);
    for (const std::string* line : {&last.made.notice, &last.made.note})
      if (!line->empty()) message += (message.empty() ? "" : "\n") + messageText(*line);
    return 0;
  } catch (const UsageError& error) {
    message = messageText(error.what());
    return 2;
  } catch (const MemoryOpenError& error) {
    message = messageText(error.what());
    return 1;
  }
}

// Lists the files and folders a command line `--list [--layout L] [--fit G] PATH...` names, each
// as the program lists a collection, and writes each entry both as text and as a JSON line. The
// texts are then at fdptTextData, each ended by a zero byte; the JSON Lines at fdptJsonData,
// one line an entry; the message of each entry at fdptMessageData, each ended by a zero byte
// (empty where the file was read). Returns the number of entries, or -2 for a bad command line
// (its message at fdptMessageData).
extern "C" EMSCRIPTEN_KEEPALIVE int fdptCollection(const char* arguments, int size) {
  using namespace fdpt;
  text.clear();
  json.clear();
  message.clear();
  const PageArguments words = pageArguments(arguments, size);
  Options options;
  try {
    options = parseCommandLine(static_cast<int>(words.argv.size()), words.argv.data());
  } catch (const UsageError& error) {
    message = messageText(error.what());
    return -2;
  }
  const std::optional<DiskToFit> fit = options.fit;
  const std::string key = keyOf(words);
  if (last.key != key) {
    last = {};
    options.fit.reset();
    // One file after another as they are walked: the page has one thread.
    walkCollection(options.paths, options.layout, [&](CollectionFile file) {
      if (!file.note.empty()) return;  // a link to nothing: no drop or pick holds one
      CollectionListing listed = readCollectionFile(file, options);
      last.files.emplace_back(std::move(file), std::move(listed));
    });
    last.key = key;
  }
  for (const auto& [file, read] : last.files) {
    CollectionListing listed = read;
    if (fit && listed.listing) addFit(*listed.listing, *fit);
    const CollectionEntry entry = collectionEntry(file, listed, false, false);
    json += collectionEntry(file, listed, true, false).out;
    text += entry.out + '\0';
    if (!entry.message.empty()) message += messageText(entry.message);
    message += '\0';
  }
  return static_cast<int>(last.files.size());
}

// 1 where `path` is named as the first piece of a recovery set is, else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int fdptNamesAFirstPiece(const char* path) {
  return fdpt::namesAFirstPiece(path) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* fdptTextData() { return text.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE int fdptTextSize() { return static_cast<int>(text.size()); }
extern "C" EMSCRIPTEN_KEEPALIVE const char* fdptJsonData() { return json.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE int fdptJsonSize() { return static_cast<int>(json.size()); }
extern "C" EMSCRIPTEN_KEEPALIVE const char* fdptMessageData() { return message.data(); }
extern "C" EMSCRIPTEN_KEEPALIVE int fdptMessageSize() { return static_cast<int>(message.size()); }
