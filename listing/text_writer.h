#pragma once
// The listing as plain text a person reads at a glance: the drives, then the table with one
// aligned row per type.
#include <string>
#include <string_view>

#include "listing/listing.h"

namespace fdpt {

std::string listingText(const Listing& listing);

// "1 cylinder", "2 cylinders": a count and its unit, the unit in the plural but for one.
std::string countOf(std::uint64_t count, std::string_view unit);
// "615 cylinders, 4 heads, 17 sectors per track".
std::string geometryText(unsigned cylinders, unsigned heads, unsigned sectors);

// 1234567 as "1,234,567".
std::string commaGrouped(std::uint64_t value);
// Bytes in decimal megabytes with one decimal, rounded half up: 21377024 as "21.4".
std::string megabytes(std::uint64_t bytes);

}  // namespace fdpt
