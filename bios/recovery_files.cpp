#include "bios/recovery_files.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "bios/image_files.h"
#include "firmware/firmware.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

std::string lowered(std::string text) {
  // The cast is needed because `tolower` is undefined for negative values, which a byte above 7Fh
  // gives where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Where a file lies and its name: "dir/" and "name" ("" and "name" in the working folder).
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) { return path.substr(folderOf(path).size()); }

// A regular file found by its path, links followed; `linked` when the path is a link to it,
// which may lead out of its folder.
struct FoundFile {
  std::string path;
  bool linked = false;
};

std::optional<FoundFile> regularFile(std::string path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  const bool linked = S_ISLNK(status.st_mode);
  if (linked && ::stat(path.c_str(), &status) != 0) return std::nullopt;
  if (!S_ISREG(status.st_mode)) return std::nullopt;
  return FoundFile{std::move(path), linked};
}

// The file of `folder` whose name is `name` but for case, when there is one. POSIX's directory
// calls rather than std::filesystem, whose library would take the browser page past its size.
std::optional<FoundFile> fileNamed(const std::string& folder, const std::string& name) {
  if (auto found = regularFile(folder + name)) return found;
  DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return std::nullopt;
  std::optional<FoundFile> found;
  const std::string wanted = lowered(name);
  while (const dirent* entry = ::readdir(directory))
    if (lowered(entry->d_name) == wanted && (found = regularFile(folder + entry->d_name))) break;
  ::closedir(directory);
  return found;
}

// A name that leads out of the folder, or to the folder itself, rather than to a file in it:
// a piece names the next by its file name alone.
bool isPath(const std::string& name) {
  return name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
         name == "..";
}

std::optional<std::string> realPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// The folder a file really lies in, links followed, as "dir/".
std::optional<std::string> realFolderOf(const std::string& path) {
  const auto real = realPath(path);
  if (!real) return std::nullopt;
  return folderOf(*real);
}

// The folder "dir/" as it really is, links followed, as "real/dir/".
std::optional<std::string> realFolderPath(const std::string& folder) {
  std::optional<std::string> real = realPath(folder.empty() ? "." : folder);
  if (real && real->back() != '/') *real += '/';
  return real;
}

struct LaterPiece {
  std::string path;
  RomImage rom;
};

// Follows the next names from the first piece `first` (read from `path`), in its folder: calls
// `read` with each later piece's path, which gives its header or nothing for a file that is no
// piece. Throws MemoryOpenError for a name that is a path, a loop, a missing piece, a link out
// of the folder, or a file that is no piece.
template <class Read>
void followPieces(const firmware::RecoveryPiece& first, const std::string& path, const Read& read) {
  if (first.last || first.nextFile.empty()) return;
  const std::string folder = folderOf(path);
  // Where the folder really lies, asked only once a piece is a link: a file of the folder
  // itself lies there.
  std::optional<std::optional<std::string>> realFolder;
  std::vector<std::string> seen{lowered(nameOf(path))};
  std::string next = first.nextFile;
  while (!next.empty()) {
    if (isPath(next))
      refuseFile(path, "its recovery set names " + fileNameInMessage(next) +
                           " as a piece: pieces are looked for by name in the set's own folder only");
    if (std::find(seen.begin(), seen.end(), lowered(next)) != seen.end() || seen.size() >= maxRecoveryPieces)
      refuseFile(path, "its recovery set comes back to " + fileNameInMessage(next) + " or has more than " +
                           std::to_string(maxRecoveryPieces) + " pieces");
    seen.push_back(lowered(next));
    const auto found = fileNamed(folder, next);
    if (!found)
      refuseFile(folder + next,
                 "missing: the next piece of the recovery set begun by " + fileNameInMessage(path));
    if (found->linked && !realFolder) realFolder = realFolderPath(folder);
    if (found->linked && realFolderOf(found->path) != *realFolder)
      refuseFile(path, "its recovery set's piece " + fileNameInMessage(found->path) +
                           " is a link to a file outside the set's folder");
    const std::optional<firmware::RecoveryPiece> named = read(found->path);
    if (!named)
      refuseFile(path, "its recovery set names " + fileNameInMessage(found->path) +
                           " as a piece, and it is no piece of a recovery set");
    next = named->last ? "" : named->nextFile;
  }
}

// The later pieces of the set `first` (read from `path`) begins, each read whole; none when it
// begins none.
std::vector<LaterPiece> laterPieces(const RomImage& first, const std::string& path) {
  std::vector<LaterPiece> pieces;
  const auto piece = firmware::readRecoveryPiece(first.bytes());
  if (!piece) return pieces;
  followPieces(*piece, path, [&](const std::string& found) {
    RomImage later = loadRom({.path = found});
    auto named = firmware::readRecoveryPiece(later.bytes());
    if (named) pieces.push_back({found, std::move(later)});
    return named;
  });
  return pieces;
}

// A piece's header from its first bytes, the file's size telling whether its data is there.
std::optional<firmware::RecoveryPiece> headerOf(const std::string& path) {
  const ReadOnlyFile file(path);
  const auto size = file.size();
  if (!file.isRegular() || !size || *size < romMinSize || *size > romMaxSize) return std::nullopt;
  std::vector<std::uint8_t> first(
      static_cast<std::size_t>(std::min<std::uint64_t>(*size, firmware::recoveryHeaderBytes)));
  int error = 0;
  if (!file.readAt(0, first.data(), first.size(), error)) return std::nullopt;
  return firmware::readRecoveryPieceHeader(first, *size);
}

}  // namespace

RomImage loadRomOrRecoverySet(const RomFiles& files) {
  RomImage rom = loadRom(files);
  if (!files.oddPath.empty()) return rom;
  for (LaterPiece& piece : laterPieces(rom, files.path)) {
    rom.setFiles.push_back(std::move(piece.path));
    rom.setPieces.push_back(std::move(piece.rom));
  }
  return rom;
}

bool namesAFirstPiece(const std::string& path) {
  // The extension of the file's name, as a path library gives it: none for a name that only
  // starts with its dot.
  const std::string name = nameOf(path);
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && lowered(name.substr(dot)) == ".bio";
}

std::vector<std::string> recoverySetFiles(const std::string& path) {
  // Headers only: a folder's sets are known before its files are listed, and each piece is
  // read whole when its set is.
  std::vector<std::string> files;
  try {
    const auto first = headerOf(path);
    if (!first) return {};
    followPieces(*first, path, [&](const std::string& found) {
      auto named = headerOf(found);
      if (named) files.push_back(found);
      return named;
    });
  } catch (const MemoryOpenError&) {
    return {};  // said when the set is read as a whole
  }
  return files;
}

}  // namespace fdpt
