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
  std::string notice;   // for stderr before it: that an image is much smaller than a memory, or empty
  std::string note;     // for stderr after it: what the memory could not give, or empty
  std::string failure;  // a ROM without a table: the one line that refuses it, or empty
};

// Throws MemoryOpenError (one line naming the file) for an unusable file; a ROM where no table
// is found is listed all the same, its table null, with the line that refuses it as `failure`.
MadeListing makeListing(const Options& options);

struct ListingOutput {
  std::string notice;   // for stderr before it: that an image is much smaller than a memory, or empty
  std::string text;     // for stdout
  std::string note;     // for stderr after it: what the memory could not give, or empty
  std::string failure;  // for stderr after it, then exit status 1: a ROM's JSON without a table
};

// The whole output, made before anything is written. Throws MemoryOpenError (one line naming
// the file) for an unusable file, or a ROM where no table is found, but for its JSON, which is
// written as a collection writes it, with the refusal after it.
ListingOutput listingOutput(const Options& options);

// The listing of a memory (built in or an image), before it is written: its table, unless
// --table gave it, is where the scan finds one.
Listing memoryListing(OpenedSource& source, const Options& options);

}  // namespace fdpt
