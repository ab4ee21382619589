#pragma once
// The formatted numeric field: right-aligned whole numbers in W positions, comma-grouped, with
// the "%" forms for values too wide.
#include <string>
#include <string_view>

#include "console/console.h"
#include "runtime/single.h"

namespace fdpt {

// Copies the format text and makes it the active field of the statement; writes nothing and
// checks nothing (a bad format fails at the first number item written under it).
void setFieldFormat(Console& console, std::string_view formatText);
FieldFormat parseFieldFormat(std::string_view formatText);  // width 0 for an empty text
// Raises "Illegal function call" for a width of 0 or above 24.
std::string formatField(const FieldFormat& format, Single x);

}  // namespace fdpt
