#pragma once
// The files of a flash recovery set: the first piece names the next, in the same folder, and
// so on to the last.
#include <string>
#include <vector>

#include "bios/rom.h"

namespace fdpt {

constexpr std::size_t maxRecoveryPieces = 16;

// When `first` (read from `path`) is the first piece of a set of several, reads the later
// pieces into it (setPieces, setFiles) and says whether the set's halves are swapped: a raw
// boot-block file of the same name with the extension .RCV lies beside it. Names are matched
// case-insensitively. Throws MemoryOpenError naming a piece that is missing or is no piece,
// or the first file when its chain comes back to a piece or has more than 16.
void readRecoverySet(RomImage& first, const std::string& path);

// The paths of the later pieces the first piece at `path` names, as far as they are found:
// for a collection, which files a set listed once takes with it. Reads only the headers.
std::vector<std::string> recoverySetFiles(const std::string& path);

}  // namespace fdpt
