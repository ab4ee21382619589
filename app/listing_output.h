#pragma once
// The listing the command line asks for: its source, table and drives, written as text or JSON.
#include <string>

#include "app/command_line.h"
#include "app/source.h"
#include "listing/listing.h"

namespace fdpt {

// The listing made, before it is written as text or JSON.
struct MadeListing {
  Listing listing;
  std::string notice;  // for stderr before it: that an image is much smaller than a memory, or empty
  std::string note;    // for stderr after it: what the memory could not give, or empty
};

// Throws MemoryOpenError (one line naming the file) for an unusable file, or a ROM where no
// table is found.
MadeListing makeListing(const Options& options);

struct ListingOutput {
  std::string notice;  // for stderr before it: that an image is much smaller than a memory, or empty
  std::string text;    // for stdout
  std::string note;    // for stderr after it: what the memory could not give, or empty
};

// The whole output, made before anything is written. Throws MemoryOpenError (one line naming
// the file) for an unusable file, or a ROM where no table is found.
ListingOutput listingOutput(const Options& options);

// The listing of a memory (built in or an image), before it is written: its table, unless
// --table gave it, is where the scan finds one.
Listing memoryListing(OpenedSource& source, const Options& options);

}  // namespace fdpt
