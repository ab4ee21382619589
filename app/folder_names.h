#pragma once
// A folder's names as the collection's walk reads them: once, in name order, with what the
// folder's own list says of each, and the status of a name asked of the open folder, so that
// the path to the folder is not walked again for every name in it.
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <system_error>
#include <vector>

namespace fdpt {

// Whether a folder's list marks an entry, by the type it gives, as a folder, which the walk
// reads next without asking more of it. A file's size, a link's target and an entry of a type
// the file system leaves unknown all take a status call, and so does any other kind, whose
// status is what says it is skipped or cannot be reached.
bool listedAsFolder(unsigned char type);

// "name" in the folder `folder` as the run names it: "folder/name", with no second slash.
std::string pathInFolder(const std::string& folder, const std::string& name);

struct FolderName {
  std::string name;
  bool folder = false;  // listedAsFolder
};

class OpenFolder {
 public:
  // Reads the names of the folder at `path`, "." and ".." left out, in name order; when it
  // cannot be read, `error` says why and the folder holds no names.
  explicit OpenFolder(const std::string& path);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  const std::error_code& error() const { return error_; }
  std::vector<FolderName>& names() { return names_; }

  // The status of the folder's `name` (its link's target when `follow`), `path` being its
  // path in the run; empty when it is had.
  std::error_code status(const std::string& name, const std::string& path, bool follow,
                         struct stat& status) const;

 private:
  DIR* folder_ = nullptr;
  std::error_code error_;
  std::vector<FolderName> names_;
};

}  // namespace fdpt
