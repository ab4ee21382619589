// System calls the browser's C library lacks. The page has no devices (every file it reads is
// one the page wrote), so these are never reached on a path that matters; a call fails as the
// kernel fails one it does not offer.
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>

// A device's mapping is then not trusted, and it is read with pread instead.
extern "C" ssize_t process_vm_readv(pid_t, const iovec*, unsigned long, const iovec*, unsigned long,
                                    unsigned long) {
  errno = ENOSYS;
  return -1;
}
