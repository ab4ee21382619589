#pragma once
// Live memory from a character device such as /dev/mem, read through mappings of its pages.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bios/image_files.h"
#include "bios/memory.h"
#include "bios/unreadable.h"

namespace fdpt {

// The three calls that reach the device, with the signatures of mmap, munmap and pread; tests
// put in their own to make them fail.
struct DeviceCalls {
  void* (*map)(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
  int (*unmap)(void* address, std::size_t length);
  ssize_t (*readAt)(int fd, void* bytes, std::size_t size, off_t offset);
};

DeviceCalls systemDeviceCalls();

bool isCharacterDevice(const std::string& path);

// Byte A of the device is the byte at linear address A. The first time a byte of a page is
// needed, the page is mapped read-only and shared: the kernel gives a low page that is partly
// RAM (the one holding the extended BIOS data area, where the drive tables often are) as zeros
// to a read, and its real bytes to a mapping. A page that cannot be mapped, or whose mapping
// cannot be read, is read once with a positioned read instead; a read never waits, and one
// that would is a read that failed. Bytes that neither gives read FFh, as past the end of an image, and
// the source keeps a note of them for the run's end: writing it at once would land in the
// middle of the dialogue's screen.
class MappedDeviceMemory final : public MemorySource {
 public:
  // Throws MemoryOpenError when the device cannot be opened or its vector table cannot be had.
  explicit MappedDeviceMemory(const std::string& path, DeviceCalls calls = systemDeviceCalls());
  ~MappedDeviceMemory() override;
  MappedDeviceMemory(const MappedDeviceMemory&) = delete;
  MappedDeviceMemory& operator=(const MappedDeviceMemory&) = delete;

  std::uint8_t readByte(FarAddress address) override;
  std::string unreadableNote() const override;

 private:
  struct Page {
    bool tried = false;                               // mapped, or read into `copy`
    const volatile unsigned char* mapping = nullptr;  // device memory: read afresh each time
    std::vector<unsigned char> copy;                  // what a read gave, when the page could not be mapped
  };

  // Maps the page at `start`, or reads it; returns the read's errno value, 0 when it was not needed
  // or the device ended.
  int mapOrReadPage(Page& page, std::uint32_t start);

  std::string path_;
  DeviceCalls calls_;
  ReadOnlyFile file_;
  std::uint32_t pageSize_;
  std::vector<Page> pages_;
  std::vector<UnreadableRange> unreadable_;
};

}  // namespace fdpt
