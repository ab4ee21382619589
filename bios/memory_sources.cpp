#include "bios/memory_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fdpt {

void refuseFile(const std::string& path, const std::string& reason) {
  throw MemoryOpenError(path + ": " + reason);
}

namespace {

// Why a file of this kind cannot be read at an offset: only regular files and devices can,
// and a named pipe would also make the program wait for a writer. Null when it can be.
const char* unusableKind(mode_t mode) {
  if (S_ISREG(mode) || S_ISCHR(mode) || S_ISBLK(mode)) return nullptr;
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a named pipe, not a file or a device";
  if (S_ISSOCK(mode)) return "is a socket, not a file or a device";
  return "is not a file or a device";
}

}  // namespace

// Opened without waiting, since opening a named pipe for reading would block until another
// process opened it for writing; reads then wait as usual.
ReadOnlyFile::ReadOnlyFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat info {};
  if (fd_ < 0) {
    const int error = errno;
    // A socket cannot even be opened: say what it is rather than why open failed.
    if (::stat(path.c_str(), &info) == 0 && unusableKind(info.st_mode))
      refuseFile(path, unusableKind(info.st_mode));
    refuseFile(path, std::strerror(error));
  }
  const char* problem = nullptr;
  if (::fstat(fd_, &info) != 0) {
    problem = std::strerror(errno);
  } else if ((problem = unusableKind(info.st_mode)) == nullptr) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) problem = std::strerror(errno);
  }
  if (problem) {
    ::close(fd_);
    refuseFile(path, problem);
  }
  regular_ = S_ISREG(info.st_mode);
  size_ = static_cast<std::uint64_t>(info.st_size);
}

ReadOnlyFile::~ReadOnlyFile() { ::close(fd_); }

bool ReadOnlyFile::readAt(std::uint64_t offset, void* bytes, std::size_t size, int& error) const {
  auto* out = static_cast<unsigned char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The vector table must be readable, or nothing the report shows would be real.
ImageFileMemory::ImageFileMemory(const std::string& path) : file_(path) {
  if (file_.isRegular() && file_.size() < vectorTableBytes)
    refuseFile(path, "too short for a memory image (" + std::to_string(file_.size()) +
                         " bytes; the interrupt vector table alone is 1024)");
  unsigned char probe[vectorTableBytes];
  int error = 0;
  if (!file_.readAt(0, probe, sizeof probe, error))
    refuseFile(path, error ? std::string("cannot read: ") + std::strerror(error)
                           : std::string("cannot read the interrupt vector table"));
}

std::uint8_t ImageFileMemory::readByte(FarAddress address) {
  const std::uint64_t linear = address.linear();
  if (file_.isRegular() && linear >= file_.size()) return openBusByte;
  unsigned char byte = openBusByte;
  int error = 0;
  return file_.readAt(linear, &byte, 1, error) ? byte : openBusByte;
}

}  // namespace fdpt
