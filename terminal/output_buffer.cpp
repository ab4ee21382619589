/*
 * Writes bytes to a descriptor until all are out, and gathers small pieces so that they share one
 * write. A failure is recorded before it is rethrown, which keeps later flushes silent.
 */
#include "terminal/output_buffer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace fdpt {

void writeAllOrThrow(int fd, const char* data, std::size_t size, const volatile std::sig_atomic_t* abandon) {
  while (size > 0) {
    if (abandon && *abandon) return;
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    // A return of zero sets no errno, so it is reported as EIO.
    const int error = written < 0 ? errno : EIO;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
      continue;
    }
    if (error == EPIPE) throw OutputClosed{};
    throw OutputFailed{error};
  }
}

OutputBuffer::OutputBuffer(int fd, const volatile std::sig_atomic_t* abandon)
    : fd_(fd), abandon_(abandon), bytes_(new char[limit]) {}

// What fills the buffer: held bytes and these go out in order, the held ones first.
void OutputBuffer::appendFilling(std::string_view bytes) {
  flush();
  // 65535 bytes still fit the emptied buffer; 65536 go straight out.
  if (bytes.size() >= limit) {
    try {
      writeAllOrThrow(fd_, bytes.data(), bytes.size(), abandon_);
    } catch (...) {
      failed_ = true;
      throw;
    }
    return;
  }
  std::memcpy(bytes_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

void OutputBuffer::flush() {
  if (failed_ || used_ == 0) {
    used_ = 0;
    return;
  }
  const std::size_t size = used_;
  // Cleared before the write, so that bytes partly sent or abandoned are not sent again.
  used_ = 0;
  try {
    writeAllOrThrow(fd_, bytes_.get(), size, abandon_);
  } catch (...) {
    failed_ = true;
    throw;
  }
}

}  // namespace fdpt
