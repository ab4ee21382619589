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

OutputBuffer::OutputBuffer(int fd, const volatile std::sig_atomic_t* abandon) : fd_(fd), abandon_(abandon) {
  bytes_.reserve(limit);
}

void OutputBuffer::append(std::string_view bytes) {
  if (failed_) return;
  bytes_.append(bytes);
  if (bytes_.size() >= limit) flush();
}

void OutputBuffer::flush() {
  if (failed_ || bytes_.empty()) {
    bytes_.clear();
    return;
  }
  try {
    writeAllOrThrow(fd_, bytes_.data(), bytes_.size(), abandon_);
  } catch (...) {
    failed_ = true;
    bytes_.clear();
    throw;
  }
  bytes_.clear();
}

}  // namespace fdpt
