#pragma once
// Memory sources backed by files: an image of the first megabyte.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bios/memory.h"
#include "bios/unreadable.h"

namespace fdpt {

// Why a memory source cannot be used, as one line naming the file.
class MemoryOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws MemoryOpenError: the file's name as fileNameInMessage writes it, ": " and `reason`.
[[noreturn]] void refuseFile(const std::string& path, const std::string& reason);

// "1 byte", "2 bytes".
std::string byteCount(std::uint64_t count);

// A file named by its path and, where the caller holds it open, by the folder it lies in: the
// descriptor to open it from and the name to ask there (the path's last part). A path too long
// to be walked is opened as a path all the same, so that it fails as it does everywhere else
// the run names the file. No folder (-1) opens the path from the working folder.
struct FileAt {
  int folder;
  const char* name;
};
FileAt fileAt(const std::string& path, int folder);

// A file opened read-only for a memory source, closed when it goes away. Opening refuses, with
// a MemoryOpenError naming the file, one that cannot be opened or is neither a regular file
// nor a device (a directory, a named pipe, a socket), without ever waiting.
class ReadOnlyFile {
 public:
  // `folder`, when not -1, is an open folder that holds the file (see FileAt).
  explicit ReadOnlyFile(const std::string& path, int folder = -1);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int fd() const { return fd_; }
  bool isRegular() const { return regular_; }
  // The size a regular file reports. None for a device, nor for a file that reports 0, as
  // those of /proc do whatever they hold: such a file is read as a device is, to its end.
  std::optional<std::uint64_t> size() const { return size_; }
  // Reads up to `size` bytes at `offset` and returns how many it got: fewer when the file
  // ended (`error` 0) or a read failed (`error` the errno value).
  std::size_t readSome(std::uint64_t offset, void* bytes, std::size_t size, int& error) const {
    return readSome(offset, bytes, size, size, error);
  }
  // The same, asking no further once `enough` of them are had: a read of a regular file gives
  // all it can up to the file's end, so the call that would only find that end is left out.
  std::size_t readSome(std::uint64_t offset, void* bytes, std::size_t size, std::size_t enough,
                       int& error) const;
  // True when all of `size` bytes could be had.
  bool readAt(std::uint64_t offset, void* bytes, std::size_t size, int& error) const {
    return readSome(offset, bytes, size, error) == size;
  }

 private:
  int fd_ = -1;
  bool regular_ = false;
  std::optional<std::uint64_t> size_;
};

// Byte A of the file is the byte at linear address A; at or beyond the file's end or where a
// read fails, the byte is FFh, as on an empty bus, and a read that failed is named in the note. Bytes are
// read on demand with positioned reads, so a file without a size (a block device, or a file of /proc) works
// too; the file is opened read-only and never written. Character devices such as /dev/mem are read by
// MappedDeviceMemory.
class ImageFileMemory final : public MemorySource {
 public:
  explicit ImageFileMemory(const std::string& path);  // throws MemoryOpenError

  std::uint8_t readByte(FarAddress address) override;
  void readLinear(std::uint32_t linear, std::span<std::uint8_t> bytes) override;
  std::string unreadableNote() const override;

 private:
  std::string path_;
  ReadOnlyFile file_;
  std::vector<UnreadableRange> unreadable_;
};

constexpr std::uint32_t vectorTableBytes = 1024;

// A machine's conventional memory: an image of its first megabyte holds at least this much, so a
// smaller file is likely a ROM dump given as an image.
constexpr std::uint32_t conventionalMemoryBytes = 640 * 1024;

}  // namespace fdpt
