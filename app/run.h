#pragma once
// The program's entry: options, memory, then the dialogue in a terminal or as a stream, or
// the listing.
namespace fdpt {

// Returns the exit status: 0 after every end of the dialogue and after a listing, 1 when the
// memory, the terminal or the output cannot be used, 2 for a bad command line.
int runFromCommandLine(int argc, const char* const* argv);

}  // namespace fdpt
