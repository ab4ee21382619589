#pragma once
// A folder's names as the collection's walk reads them: once, in name order, with what the
// folder's own list says of each, and the status of a name asked of the open folder, so that
// the path to the folder is not walked again for every name in it.
#include <dirent.h>
#include <sys/stat.h>

#include <memory>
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

// A folder kept open while its files and folders wait to be read, so that each is opened from
// it (FileAt). A process may hold few descriptors: at most 16 folders are held at once, and
// none where the limit is under 256; the files of any other are opened by their paths.
class HeldFolder {
 public:
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int fd() const { return fd_; }

  // A descriptor of its own for the folder open as `fd`, or none when as many as may be are held.
  static std::shared_ptr<const HeldFolder> hold(int fd);

 private:
  explicit HeldFolder(int fd) : fd_(fd) {}
  int fd_;
};

struct FolderName {
  std::string name;
  bool folder = false;  // listedAsFolder
};

class OpenFolder {
 public:
  // Reads the names of the folder at `path` (opened from `parent`, the folder it lies in, where
  // that is held), "." and ".." left out, in name order; when it cannot be read, `error` says
  // why and the folder holds no names.
  explicit OpenFolder(const std::string& path, const HeldFolder* parent = nullptr);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  const std::error_code& error() const { return error_; }
  std::vector<FolderName>& names() { return names_; }

  // The status of the folder's file at `path` (its link's target when `follow`); empty when it
  // is had.
  std::error_code status(const std::string& path, bool follow, struct stat& status) const;

  // The folder held for what is opened from it later, when it may be.
  std::shared_ptr<const HeldFolder> hold() const;

 private:
  DIR* folder_ = nullptr;
  std::error_code error_;
  std::vector<FolderName> names_;
};

}  // namespace fdpt
