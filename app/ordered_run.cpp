#include "app/ordered_run.h"

#include <sched.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>

namespace fdpt {

unsigned allowedCpus() {
#if defined(__EMSCRIPTEN__)
  return 1;  // the page runs on the browser's one thread
#else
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
#endif
}

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
  // Setting the threshold also stops the library from raising it each time such a block is freed,
  // and from raising the trim threshold with it: left at its 128 KiB, every file's buffers
  // freed gave their pages back and took them again for the next file, each time interrupting
  // every other core to drop the pages from its TLB. Below 8 MiB, which holds a whole flash image
  // of the common sizes, a file's buffer is taken from its worker's heap and used again for the
  // next file: mapped afresh, each of its pages was a fault, and its release one more such
  // interruption of every core. At most 2 MiB is kept free at a heap's end for the next job.
  constexpr int mappedFrom = 8 << 20;
  constexpr int growth = 1 << 20;
  ::mallopt(M_MMAP_THRESHOLD, mappedFrom);
  ::mallopt(M_TRIM_THRESHOLD, 2 * growth);
  // A thread's heap grows by a change of the process's mappings, which holds up every other
  // thread's page faults: a megabyte at a time rather than the library's 128 KiB.
  ::mallopt(M_TOP_PAD, growth);
#endif
}

}  // namespace fdpt
