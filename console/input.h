#pragma once
// Prompted input of one string or one number, with "?Redo from start" and "Overflow" retries.
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "runtime/single.h"

namespace fdpt {

std::string inputString(Console& console, std::string_view prompt);
Single inputNumber(Console& console, std::string_view prompt);
// Byte-wise, unsigned; the shorter of two strings where one begins the other is less.
int compareStrings(std::string_view a, std::string_view b);

// The value of a whole typed line, or nothing when the line must be redone. A number out of
// range raises "Overflow" (a RunTimeError) instead.
std::optional<std::string> parseStringAnswer(std::string_view line);
std::optional<Single> parseNumberAnswer(std::string_view line);

}  // namespace fdpt
