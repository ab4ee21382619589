#include "bios/image_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bios/unreadable.h"
#include "text/quoting.h"

namespace fdpt {

void refuseFile(const std::string& path, const std::string& reason) {
  throw MemoryOpenError(fileNameInMessage(path) + ": " + reason);
}

std::string byteCount(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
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

FileAt fileAt(const std::string& path, int folder) {
  const auto slash = path.rfind('/');
  if (folder < 0 || path.size() >= PATH_MAX || slash == std::string::npos) return {AT_FDCWD, path.c_str()};
  return {folder, path.c_str() + slash + 1};
}

// Opened without waiting, since opening a named pipe for reading would block until another
// process opened it for writing, and kept so: a device with nothing to give (/dev/kmsg) fails
// a read with EAGAIN instead of holding the run. Regular files and disks never wait anyway.
ReadOnlyFile::ReadOnlyFile(const std::string& path, int folder) {
  const FileAt at = fileAt(path, folder);
  fd_ = ::openat(at.folder, at.name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat info {};
  if (fd_ < 0) {
    const int error = errno;
    // A socket cannot even be opened: say what it is rather than why open failed.
    if (::fstatat(at.folder, at.name, &info, 0) == 0 && unusableKind(info.st_mode))
      refuseFile(path, unusableKind(info.st_mode));
    refuseFile(path, std::strerror(error));
  }
  const char* problem = nullptr;
  if (::fstat(fd_, &info) != 0) {
    problem = std::strerror(errno);
  } else {
    problem = unusableKind(info.st_mode);
  }
  if (problem) {
    ::close(fd_);
    refuseFile(path, problem);
  }
  regular_ = S_ISREG(info.st_mode);
  if (regular_ && info.st_size > 0) size_ = static_cast<std::uint64_t>(info.st_size);
}

ReadOnlyFile::~ReadOnlyFile() { ::close(fd_); }

std::size_t ReadOnlyFile::readSome(std::uint64_t offset, void* bytes, std::size_t size, std::size_t enough,
                                   int& error) const {
  auto* out = static_cast<unsigned char*>(bytes);
  std::size_t done = 0;
  error = 0;
  while (done < size && done < enough) {
    const ssize_t got = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The vector table must be readable, or nothing the report shows would be real.
ImageFileMemory::ImageFileMemory(const std::string& path) : path_(path), file_(path) {
  const auto tooShort = [&](std::uint64_t bytes) {
    refuseFile(path, "too short for a memory image (" + byteCount(bytes) +
                         "; the interrupt vector table alone is 1024)");
  };
  if (file_.size() && *file_.size() < vectorTableBytes) tooShort(*file_.size());
  unsigned char probe[vectorTableBytes];
  int error = 0;
  const std::size_t got = file_.readSome(0, probe, sizeof probe, error);
  if (error) refuseFile(path, std::string("cannot read: ") + std::strerror(error));
  if (got < sizeof probe) {
    if (file_.isRegular()) tooShort(got);  // one that reported no size
    refuseFile(path, "cannot read the interrupt vector table");
  }
}

std::uint8_t ImageFileMemory::readByte(FarAddress address) {
  const std::uint64_t linear = address.linear();
  if (file_.size() && linear >= *file_.size()) return openBusByte;
  unsigned char byte = openBusByte;
  int error = 0;
  if (file_.readAt(linear, &byte, 1, error)) return byte;
  if (error) {
    const auto at = static_cast<std::uint32_t>(linear);
    addUnreadable(unreadable_, {at, at, std::strerror(error)});
  }
  return openBusByte;
}

std::string ImageFileMemory::unreadableNote() const { return fdpt::unreadableNote(path_, unreadable_); }

// One positioned read for the whole range; what the file does not hold reads FFh, and where a
// read fails (a device that refuses part of the range) the range is read byte by byte, so that
// the note names only the bytes that failed.
void ImageFileMemory::readLinear(std::uint32_t linear, std::span<std::uint8_t> bytes) {
  std::uint64_t wanted =
      linear > highestLinear ? 0 : std::min<std::uint64_t>(bytes.size(), highestLinear + 1 - linear);
  if (const auto size = file_.size())
    wanted = linear >= *size ? 0 : std::min<std::uint64_t>(wanted, *size - linear);
  int error = 0;
  const std::size_t got =
      wanted > 0 ? file_.readSome(linear, bytes.data(), static_cast<std::size_t>(wanted), error) : 0;
  if (error) {
    MemorySource::readLinear(linear, bytes);
    return;
  }
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), openBusByte);
}

}  // namespace fdpt
