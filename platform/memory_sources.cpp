/*
 * Opens a file or device as byte-addressed memory and keeps its descriptor until destruction. The
 * constructor throws unless the first 1024 bytes can be read, so a source that cannot be used
 * shows up at opening. After that readByte reports no errors and answers FFh instead.
 */
#include "platform/memory_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fdpt {

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw MemoryOpenError(path + ": " + reason);
}

}  // namespace

ImageFileMemory::ImageFileMemory(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) refuse(path, std::strerror(errno));
  struct stat info {};
  // A constructor that throws gets no destructor call, so each refusal from here on closes the
  // descriptor itself.
  if (::fstat(fd_, &info) != 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd_);
    refuse(path, std::strerror(error));
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd_);
    refuse(path, "is a directory");
  }
  sized_ = S_ISREG(info.st_mode);
  size_ = static_cast<std::uint64_t>(info.st_size);
  if (sized_ && size_ < vectorTableBytes) {
    ::close(fd_);
    refuse(path, "too short for a memory image (" + std::to_string(size_) +
                     " bytes; the interrupt vector table alone is 1024)");
  }
  // The vector table must be readable, or nothing the report shows would be real.
  unsigned char probe[vectorTableBytes];
  const ssize_t got = ::pread(fd_, probe, sizeof probe, 0);
  if (got != static_cast<ssize_t>(sizeof probe)) {
    // A short read sets no errno; 0 selects the message without a system reason.
    const int error = got < 0 ? errno : 0;
    ::close(fd_);
    refuse(path, error ? std::string("cannot read: ") + std::strerror(error)
                       : std::string("cannot read the interrupt vector table"));
  }
}

ImageFileMemory::~ImageFileMemory() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint8_t ImageFileMemory::readByte(FarAddress address) {
  const std::uint64_t linear = address.linear();
  if (sized_ && linear >= size_) return openBusByte;
  unsigned char byte = openBusByte;
  ssize_t got;
  do {
    // A signal that interrupts the read only causes another try.
    got = ::pread(fd_, &byte, 1, static_cast<off_t>(linear));
  } while (got < 0 && errno == EINTR);
  return got == 1 ? byte : openBusByte;
}

}  // namespace fdpt
