#pragma once
// The files of a flash recovery set: the first piece names the next, in the same folder, and
// so on to the last.
#include <string>
#include <vector>

#include "bios/rom.h"

namespace fdpt {

constexpr std::size_t maxRecoveryPieces = 16;

// The ROM `files` names, and when it is one file that begins a recovery set of several, the
// later pieces read into it (setPieces, setFiles). Names are matched case-insensitively, and
// only in the first piece's own folder. Throws MemoryOpenError, as loadRom does, and naming the
// first piece when a next name is a path (a separator, "." or ".."), is a link to a file outside
// the folder or is no piece, or the chain comes back to a piece or has more than 16; naming the
// next piece when it is missing.
RomImage loadRomOrRecoverySet(const RomFiles& files);

// Whether `path` is named as a set's first piece is, .BIO in any case: a collection takes the
// later pieces of such a file's set with it, and the page gives it as the set's ROM.
bool namesAFirstPiece(const std::string& path);

// The paths of the later pieces of the set the first piece at `path` begins: none when it begins
// none, or when the set cannot be read whole (then every file it names is a file of its own).
// For a collection, which files a set listed once takes with it.
std::vector<std::string> recoverySetFiles(const std::string& path);

}  // namespace fdpt
