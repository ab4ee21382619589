#include "app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace fdpt {

namespace {

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// The lowest free descriptor, read-only: /dev/null, or where there is none, the read end of
// a pipe whose write end is closed at once. Both give end of input and refuse writes (EBADF).
int openStandIn() {
  const int fd = ::open("/dev/null", O_RDONLY | O_NOCTTY);
  if (fd >= 0) return fd;
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  ::close(ends[1]);
  return ends[0];
}

}  // namespace

void fillClosedStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (!isClosed(stream)) continue;
    // The lower streams are open by now, so the stand-in takes this number.
    const int fd = openStandIn();
    if (fd >= 0 && fd != stream) {
      ::dup2(fd, stream);
      ::close(fd);
    }
  }
}

void ignoreBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace fdpt
