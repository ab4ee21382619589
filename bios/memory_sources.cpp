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

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) refuseFile(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    refuseFile(path, std::strerror(error));
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd_);
    refuseFile(path, "is a directory");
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
