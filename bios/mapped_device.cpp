#include "bios/mapped_device.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fdpt {

namespace {

// One past the highest linear address a far address reaches, 10FFEFh.
constexpr std::uint32_t addressSpaceEnd = 0x10FFF0;

std::uint32_t systemPageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::uint32_t>(size) : 4096u;
}

// Whether every byte of a mapping can be touched. A device may accept a mapping it cannot back
// (/dev/zero beyond its first page): touching it would end the run with SIGBUS, where the kernel
// copying it into a pipe fails with EFAULT instead. A copy between processes would not do: the
// kernel refuses it for mappings of device pages, which is what /dev/mem gives.
bool mappingReadable(const void* mapping, std::size_t length) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(mapping);
  std::array<unsigned char, 4096> drain{};
  bool readable = true;
  for (std::size_t done = 0; readable && done < length;) {
    const ssize_t wrote = ::write(ends[1], bytes + done, std::min(drain.size(), length - done));
    if (wrote < 0 && errno == EINTR) continue;
    readable = wrote > 0;
    for (ssize_t left = readable ? wrote : 0; left > 0;) {
      const ssize_t got = ::read(ends[0], drain.data(), static_cast<std::size_t>(left));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        readable = false;
        break;
      }
      left -= got;
    }
    if (readable) done += static_cast<std::size_t>(wrote);
  }
  ::close(ends[0]);
  ::close(ends[1]);
  return readable;
}

}  // namespace

DeviceCalls systemDeviceCalls() { return DeviceCalls{::mmap, ::munmap, ::pread}; }

bool isCharacterDevice(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

MappedDeviceMemory::MappedDeviceMemory(const std::string& path, DeviceCalls calls)
    : path_(path),
      calls_(calls),
      file_(path),
      pageSize_(systemPageSize()),
      pages_((addressSpaceEnd + pageSize_ - 1) / pageSize_) {
  // The vector table must be readable, or nothing the report shows would be real.
  Page& first = pages_[0];
  const int readError = mapOrReadPage(first, 0);
  if (first.mapping || first.copy.size() >= vectorTableBytes) return;
  refuseFile(path, readError ? std::string("cannot read: ") + std::strerror(readError)
                             : std::string("cannot read the interrupt vector table"));
}

MappedDeviceMemory::~MappedDeviceMemory() {
  for (const Page& page : pages_)
    if (page.mapping) calls_.unmap(const_cast<unsigned char*>(page.mapping), pageSize_);
}

std::uint8_t MappedDeviceMemory::readByte(FarAddress address) {
  const std::uint32_t linear = address.linear();
  const std::uint32_t within = linear % pageSize_;
  Page& page = pages_[linear / pageSize_];
  if (!page.tried) mapOrReadPage(page, linear - within);
  if (page.mapping) return page.mapping[within];
  return within < page.copy.size() ? page.copy[within] : openBusByte;
}

int MappedDeviceMemory::mapOrReadPage(Page& page, std::uint32_t start) {
  page.tried = true;
  void* mapping = calls_.map(nullptr, pageSize_, PROT_READ, MAP_SHARED, file_.fd(), off_t{start});
  std::string whyNotMapped;
  if (mapping == MAP_FAILED) {
    whyNotMapped = std::strerror(errno);
  } else if (mappingReadable(mapping, pageSize_)) {
    page.mapping = static_cast<const volatile unsigned char*>(mapping);
    return 0;
  } else {
    calls_.unmap(mapping, pageSize_);
    whyNotMapped = "it cannot be read";
  }
  page.copy.resize(pageSize_);
  std::size_t got = 0;
  int readError = 0;
  while (got < pageSize_) {
    const ssize_t read =
        calls_.readAt(file_.fd(), page.copy.data() + got, pageSize_ - got, static_cast<off_t>(start + got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) {
      readError = read < 0 ? errno : 0;
      break;
    }
    got += static_cast<std::size_t>(read);
  }
  page.copy.resize(got);
  if (got < pageSize_)
    addUnreadable(unreadable_, {start + static_cast<std::uint32_t>(got), start + pageSize_ - 1,
                                "mapping: " + whyNotMapped + "; reading: " +
                                    (readError ? std::strerror(readError) : "the device ends there")});
  return readError;
}

std::string MappedDeviceMemory::unreadableNote() const { return fdpt::unreadableNote(path_, unreadable_); }

}  // namespace fdpt
