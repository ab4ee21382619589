#include "app/ordered_run.h"

#include <sched.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>

namespace fdpt {

unsigned allowedCpus() {
  // The mask's size is the kernel's own; a larger set is tried until it is taken.
  for (std::size_t cpus = 1024; cpus <= std::size_t{1} << 20; cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 1;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const bool read = ::sched_getaffinity(0, size, set) == 0;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    const bool tooSmall = !read && errno == EINVAL;
    CPU_FREE(set);
    if (!tooSmall) return count > 0 ? static_cast<unsigned>(count) : 1;
  }
  return 1;
}

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
  // Setting the threshold also stops the library from raising it each time such a block is freed.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace fdpt
