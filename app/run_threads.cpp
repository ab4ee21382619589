#include "app/run_threads.h"

#include <sys/mman.h>
#include <unistd.h>

#include <exception>
#include <mutex>

namespace fdpt {

// The page runs on the browser's one thread and starts none.
#if !defined(__EMSCRIPTEN__)
namespace {

// As large as the C library would make it (from the stack limit), so that a limit that leaves
// no room for threads still makes none.
std::size_t stackSize() {
  std::size_t size = std::size_t{8} << 20;
  pthread_attr_t defaults;
  if (::pthread_getattr_default_np(&defaults) == 0) {
    std::size_t given = 0;
    if (::pthread_attr_getstacksize(&defaults, &given) == 0 &&
        given >= static_cast<std::size_t>(PTHREAD_STACK_MIN))
      size = given;
    ::pthread_attr_destroy(&defaults);
  }
  return size;
}

void* runBody(void* body) {
  try {
    (*static_cast<std::function<void()>*>(body))();
  } catch (...) {
    std::terminate();  // as a std::thread does: the bodies catch what they mean to pass on
  }
  return nullptr;
}

// The stacks of threads that ended, each kept for a later thread rather than given back (which,
// the mappings changing, would interrupt the cores still running a thread): so at most as many
// as were ever in use at once, their pages the deepest each was used to, for as long as the
// program runs. Made once and never destroyed, so that no thread outlives it at the exit.
struct KeptStacks {
  std::mutex mutex;
  std::vector<void*> free;
  std::size_t made = 0;  // free's capacity is kept at least this, so that giving back never fails
};

KeptStacks& keptStacks() {
  static KeptStacks* const kept = new KeptStacks;
  return *kept;
}

std::size_t guardSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// A stack of `size` bytes above a guard page, or nullptr when there is no room for one.
void* takeStack(std::size_t size) {
  KeptStacks& kept = keptStacks();
  std::lock_guard lock(kept.mutex);
  if (!kept.free.empty()) {
    void* stack = kept.free.back();
    kept.free.pop_back();
    return stack;
  }
  kept.free.reserve(kept.made + 1);
  const std::size_t guard = guardSize();
  void* stack = ::mmap(nullptr, size + guard, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return nullptr;
  if (::mprotect(static_cast<char*>(stack) + guard, size, PROT_READ | PROT_WRITE) != 0) {
    ::munmap(stack, size + guard);
    return nullptr;
  }
  ++kept.made;
  return static_cast<char*>(stack) + guard;
}

void keepStack(void* stack) {
  KeptStacks& kept = keptStacks();
  std::lock_guard lock(kept.mutex);
  kept.free.push_back(stack);
}

}  // namespace
#endif

bool RunThreads::start(std::function<void()> body) {
#if defined(__EMSCRIPTEN__)
  (void)body;
  return false;  // the page runs on the browser's one thread
#else
  static const std::size_t size = stackSize();
  threads_.reserve(threads_.size() + 1);  // so that a thread once started is always kept
  void* stack = takeStack(size);
  if (stack == nullptr) return false;
  Thread thread{{}, stack, std::make_unique<std::function<void()> >(std::move(body))};
  pthread_attr_t attributes;
  bool started = ::pthread_attr_init(&attributes) == 0;
  if (started) {
    started = ::pthread_attr_setstack(&attributes, stack, size) == 0 &&
              ::pthread_create(&thread.thread, &attributes, runBody, thread.body.get()) == 0;
    ::pthread_attr_destroy(&attributes);
  }
  if (!started) {
    keepStack(stack);
    return false;
  }
  threads_.push_back(std::move(thread));
  return true;
#endif
}

void RunThreads::joinAll() {
  for (Thread& thread : threads_) ::pthread_join(thread.thread, nullptr);
#if !defined(__EMSCRIPTEN__)
  for (Thread& thread : threads_) keepStack(thread.stack);
#endif
  threads_.clear();
}

RunThreads::~RunThreads() { joinAll(); }

}  // namespace fdpt
