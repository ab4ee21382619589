#include "bios/recovery_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "bios/image_files.h"
#include "firmware/firmware.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Where a file lies and its name: "dir/" and "name" ("" and "name" in the working folder).
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) { return path.substr(folderOf(path).size()); }

bool isRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The file of `folder` whose name is `name` but for case, when there is one. POSIX's directory
// calls rather than std::filesystem, whose library would take the browser page past its size.
std::optional<std::string> fileNamed(const std::string& folder, const std::string& name) {
  if (isRegularFile(folder + name)) return folder + name;
  DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) return std::nullopt;
  std::optional<std::string> found;
  const std::string wanted = lowered(name);
  while (const dirent* entry = ::readdir(directory))
    if (lowered(entry->d_name) == wanted && isRegularFile(folder + entry->d_name)) {
      found = folder + entry->d_name;
      break;
    }
  ::closedir(directory);
  return found;
}

}  // namespace

void readRecoverySet(RomImage& first, const std::string& path) {
  const auto piece = firmware::readRecoveryPiece(first.bytes());
  if (!piece || piece->last || piece->nextFile.empty()) return;
  const std::string folder = folderOf(path);
  std::vector<std::string> seen{lowered(nameOf(path))};
  std::string next = piece->nextFile;
  while (!next.empty()) {
    if (std::find(seen.begin(), seen.end(), lowered(next)) != seen.end() || seen.size() >= maxRecoveryPieces)
      refuseFile(path, "its recovery set comes back to " + fileNameInMessage(next) + " or has more than " +
                           std::to_string(maxRecoveryPieces) + " pieces");
    seen.push_back(lowered(next));
    const auto found = fileNamed(folder, next);
    const std::string named = folder + next;
    if (!found)
      refuseFile(named, "missing: the next piece of the recovery set begun by " + fileNameInMessage(path));
    RomImage later = loadRom({*found, "", std::nullopt, false});
    const auto read = firmware::readRecoveryPiece(later.bytes());
    if (!read) refuseFile(*found, "is not a piece of the recovery set begun by " + fileNameInMessage(path));
    next = read->last ? "" : read->nextFile;
    first.setFiles.push_back(*found);
    first.setPieces.push_back(std::move(later));
  }
  const std::string name = nameOf(path);
  const std::string stem = name.substr(0, std::min(name.rfind('.'), name.size()));
  first.halvesSwapped = fileNamed(folder, stem + ".RCV").has_value();
}

std::vector<std::string> recoverySetFiles(const std::string& path) {
  std::vector<std::string> files;
  try {
    RomImage rom = loadRom({path, "", std::nullopt, false});
    auto piece = firmware::readRecoveryPiece(rom.bytes());
    const std::string folder = folderOf(path);
    while (piece && !piece->last && !piece->nextFile.empty() && files.size() < maxRecoveryPieces) {
      const auto found = fileNamed(folder, piece->nextFile);
      if (!found || std::find(files.begin(), files.end(), *found) != files.end()) break;
      files.push_back(*found);
      rom = loadRom({*found, "", std::nullopt, false});
      piece = firmware::readRecoveryPiece(rom.bytes());
    }
  } catch (const MemoryOpenError&) {
    // Said when the set is read as a whole.
  }
  return files;
}

}  // namespace fdpt
