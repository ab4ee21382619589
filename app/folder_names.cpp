/*
 * Reads a folder's names through one descriptor and asks later status calls of the same one, so it
 * stays open as long as its OpenFolder lives. What is opened from the folder after that needs a
 * descriptor of its own: hold duplicates it into a shared HeldFolder. One atomic count for the
 * whole process bounds these duplicates; it is lowered again when one is refused, fails or is
 * closed.
 */
#include "app/folder_names.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "bios/image_files.h"

namespace fdpt {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::atomic<int> heldFolders{0};

int mostHeldFolders() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 256) return 0;
  return 16;
}

}  // namespace

bool listedAsFolder(unsigned char type) { return type == DT_DIR; }

std::string pathInFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + '/' + name;
}

HeldFolder::~HeldFolder() {
  ::close(fd_);
  heldFolders.fetch_sub(1, std::memory_order_relaxed);
}

std::shared_ptr<const HeldFolder> HeldFolder::hold(int fd) {
  static const int most = mostHeldFolders();
  // Adding before testing keeps threads from passing the bound together: with 16 allowed, old
  // counts 0 to 15 pass and 16 is undone.
  if (heldFolders.fetch_add(1, std::memory_order_relaxed) >= most) {
    heldFolders.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
  }
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    heldFolders.fetch_sub(1, std::memory_order_relaxed);
    return nullptr;
  }
  return std::shared_ptr<const HeldFolder>(new HeldFolder(own));
}

OpenFolder::OpenFolder(const std::string& path, const HeldFolder* parent) {
  // Opened as the library's folder iterator opens one, for the same errors.
  const FileAt at = fileAt(path, parent ? parent->fd() : -1);
  const int fd = ::openat(at.folder, at.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folder_ = fd < 0 ? nullptr : ::fdopendir(fd);
  if (folder_ == nullptr) {
    // Taken before close, which may overwrite errno.
    error_ = lastError();
    if (fd >= 0) ::close(fd);
    return;
  }
  // readdir returns null both at the end and on failure; only errno, zeroed before each call,
  // tells them apart.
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

std::error_code OpenFolder::status(const std::string& path, bool follow, struct stat& status) const {
  // dirfd is given folder_ unchecked, so the folder must have opened.
  const FileAt at = fileAt(path, ::dirfd(folder_));
  if (::fstatat(at.folder, at.name, &status, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return lastError();
  return {};
}

std::shared_ptr<const HeldFolder> OpenFolder::hold() const {
  return folder_ == nullptr ? nullptr : HeldFolder::hold(::dirfd(folder_));
}

}  // namespace fdpt
