#pragma once
// Memory sources backed by files: an image of the first megabyte.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bios/memory.h"

namespace fdpt {

// Why a memory source cannot be used, as one line naming the file.
class MemoryOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void refuseFile(const std::string& path, const std::string& reason);

// A file opened read-only for a memory source, closed when it goes away. Opening refuses, with
// a MemoryOpenError naming the file, one that cannot be opened or is neither a regular file
// nor a device (a directory, a named pipe, a socket), without ever waiting.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int fd() const { return fd_; }
  bool isRegular() const { return regular_; }
  std::uint64_t size() const { return size_; }  // of a regular file
  // Reads `size` bytes at `offset`; false when fewer could be had. `error` is then the errno
  // value, or 0 when the file simply ended.
  bool readAt(std::uint64_t offset, void* bytes, std::size_t size, int& error) const;

 private:
  int fd_ = -1;
  bool regular_ = false;
  std::uint64_t size_ = 0;
};

// Byte A of the file is the byte at linear address A; at or beyond the file's end (for a
// regular file) or where a read fails, the byte is FFh, as on an empty bus. Bytes are read on
// demand with positioned reads, so a file without a size (a block device) works too;
// the file is opened read-only and never written. Character devices such as /dev/mem are read
// by MappedDeviceMemory.
class ImageFileMemory final : public MemorySource {
 public:
  explicit ImageFileMemory(const std::string& path);  // throws MemoryOpenError

  std::uint8_t readByte(FarAddress address) override;

 private:
  ReadOnlyFile file_;
};

constexpr std::uint8_t openBusByte = 0xFF;
constexpr std::uint32_t vectorTableBytes = 1024;

}  // namespace fdpt
