#include "bios/mapped_device.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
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
// (/dev/zero beyond its first page): touching it would end the run with SIGBUS, where copying
// it through the kernel fails with EFAULT. Where the copy cannot be made at all, the mapping is
// not trusted either.
bool mappingReadable(const void* mapping, std::size_t length) {
  std::vector<unsigned char> scratch(length);
  const iovec local{scratch.data(), length};
  const iovec remote{const_cast<void*>(mapping), length};
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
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
