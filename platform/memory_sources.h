#pragma once
// Memory sources backed by files: an image of the first megabyte (or /dev/mem itself).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "report/memory.h"

namespace fdpt {

// Why a memory source cannot be used, as one line naming the file.
class MemoryOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Byte A of the file is the byte at linear address A; at or beyond the file's end (for a
// regular file) or where a read fails, the byte is FFh, as on an empty bus. Bytes are read on
// demand with positioned reads, so a device without a size such as /dev/mem works; the file
// is opened read-only and never written.
class ImageFileMemory final : public MemorySource {
 public:
  explicit ImageFileMemory(const std::string& path);  // throws MemoryOpenError
  ~ImageFileMemory() override;
  ImageFileMemory(const ImageFileMemory&) = delete;
  ImageFileMemory& operator=(const ImageFileMemory&) = delete;

  std::uint8_t readByte(FarAddress address) override;

 private:
  int fd_ = -1;
  bool sized_ = false;  // regular files have a known end
  std::uint64_t size_ = 0;
};

constexpr std::uint8_t openBusByte = 0xFF;
constexpr std::uint32_t vectorTableBytes = 1024;

}  // namespace fdpt
