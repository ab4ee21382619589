#pragma once
// A listing in one line, for a folder read at a glance: where the table is, how many types it
// has, what it was decoded from, which BIOS it is, and what fits the disk given.
#include <optional>
#include <string>
#include <string_view>

#include "listing/listing.h"

namespace fdpt {

// "bios/a.rom: F000:E401; 47 types; raw; 06/10/92; exact 17, 25; usable 16", the last two with
// a disk to fit; "no table" and "no date" where there is none.
std::string summaryText(const Listing& listing);

// The same as one line of JSON: {"file", "files", "address", "types", "container", "date"} and
// "fit": {"exact", "usable"} with a disk to fit; "file" is null for a built-in machine.
std::string summaryJsonLine(const Listing& listing, std::optional<std::string_view> file);

}  // namespace fdpt
