#pragma once
// The listing as one JSON object, for scripts.
#include <string>
#include <string_view>

#include "listing/listing.h"

namespace fdpt {

std::string listingJson(const Listing& listing);

// One line of JSON Lines for a file of a collection: the listing object with its "file" first,
// or {"file", "error"} for a file that cannot be read.
std::string listingJsonLine(const Listing& listing, std::string_view file);
std::string fileErrorJsonLine(std::string_view file, std::string_view error);

// `bytes` as a JSON string: quote, backslash and control characters escaped, and every byte
// that is not part of well-formed UTF-8 replaced by U+FFFD (one for each maximal ill-formed
// part), so that any file name gives valid JSON.
std::string jsonString(std::string_view bytes);

}  // namespace fdpt
