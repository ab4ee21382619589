#include "app/folder_names.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fdpt {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

bool listedAsFolder(unsigned char type) { return type == DT_DIR; }

std::string pathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

OpenFolder::OpenFolder(const std::string& path) {
  // Opened as the library's folder iterator opens one, for the same errors.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folder_ = fd < 0 ? nullptr : ::fdopendir(fd);
  if (folder_ == nullptr) {
    error_ = lastError();
    if (fd >= 0) ::close(fd);
    return;
  }
  for (errno = 0; const dirent* entry = ::readdir(folder_); errno = 0) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names_.push_back({std::string(name), listedAsFolder(entry->d_type)});
  }
  if (errno != 0) {
    error_ = lastError();
    names_.clear();
  }
  std::sort(names_.begin(), names_.end(),
            [](const FolderName& a, const FolderName& b) { return a.name < b.name; });
}

OpenFolder::~OpenFolder() {
  if (folder_ != nullptr) ::closedir(folder_);
}

// A name whose path is too long to be walked is asked by that path all the same, so that it
// fails here as it does everywhere else the run names it.
std::error_code OpenFolder::status(const std::string& name, const std::string& path, bool follow,
                                   struct stat& status) const {
  const bool relative = path.size() < PATH_MAX;
  const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(relative ? ::dirfd(folder_) : AT_FDCWD, relative ? name.c_str() : path.c_str(), &status,
                flags) != 0)
    return lastError();
  return {};
}

}  // namespace fdpt
