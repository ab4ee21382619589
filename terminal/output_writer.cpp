/*
 * Pushes a block of bytes through write(), advancing past what each call took and turning a final
 * failure into an exception.
 */
#include "terminal/output_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace fdpt {

void writeAllOrThrow(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    const int error = written < 0 ? errno : EIO;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      // Waits with no time limit; the next write shows the outcome.
      pollfd out{fd, POLLOUT, 0};
      ::poll(&out, 1, -1);
      continue;
    }
    if (error == EPIPE) throw OutputClosed{};
    throw OutputFailed{error};
  }
}

}  // namespace fdpt
