// What both pages ask of a large file before they list it or run the dialogue on it: whether
// it reads as a memory image, one of whose drive vectors designates a drive entry.
#include <emscripten.h>
#include <sys/stat.h>

#include "app/command_line.h"
#include "app/listing_output.h"
#include "app/source.h"
#include "bios/drive_entry.h"
#include "bios/image_files.h"
#include "web/arguments.h"

// For the command line `arguments` (words each ended by a zero byte, naming a memory image):
// the first drive vector, 41h or 46h, that designates an entry of the image's drive type table
// or a translated entry whose checksum is sound, as --list reads them; 0 when none does, -1
// when the file cannot be read as a memory or is smaller than a machine's conventional memory.
extern "C" EMSCRIPTEN_KEEPALIVE int fdptDesignatingVector(const char* arguments, int size) {
  using namespace fdpt;
  const PageArguments words = pageArguments(arguments, size);
  try {
    const Options options = parseCommandLine(static_cast<int>(words.argv.size()), words.argv.data());
    struct stat info {};
    if (::stat(options.path.c_str(), &info) != 0 || info.st_size < conventionalMemoryBytes) return -1;
    OpenedSource source = openSource(options);
    if (!source.memory) return -1;
    for (const ListedDrive& drive : memoryListing(source, options).drives) {
      if (drive.type) return drive.vector;
      if (options.layout != EntryLayout::at) continue;
      const auto translated = decodeTranslatedEntry(drive.bytes);
      if (translated && translated->checksumOk) return drive.vector;
    }
    return 0;
  } catch (const UsageError&) {
    return -1;
  } catch (const MemoryOpenError&) {
    return -1;
  }
}
