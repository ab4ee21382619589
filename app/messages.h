#pragma once
// The program's messages: each one line on standard error, "fdpt: " and what it says. The one
// place the prefix is written.
#include <string>
#include <string_view>

namespace fdpt {

// "fdpt: " and `what`, without the line end.
std::string messageText(std::string_view what);

// What a run says when memory runs out while it reads `file` (shown quoted; none: the run
// reads no file), after the prefix.
std::string outOfMemoryText(std::string_view file);

// Writes messageText(what) and a line end to standard error, whole (a failure to write it is
// dropped: nowhere is left to say it).
void sayMessage(std::string_view what);

// Writes `text` as it is to standard error, whole.
void writeToStderr(std::string_view text);

}  // namespace fdpt
