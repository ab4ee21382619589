#pragma once
// The listing as plain text a person reads at a glance: the drives, then the table with one
// aligned row per type.
#include <string>

#include "listing/listing.h"

namespace fdpt {

std::string listingText(const Listing& listing);

// 1234567 as "1,234,567".
std::string commaGrouped(std::uint64_t value);
// Bytes in decimal megabytes with one decimal, rounded half up: 21377024 as "21.4".
std::string megabytes(std::uint64_t bytes);

}  // namespace fdpt
