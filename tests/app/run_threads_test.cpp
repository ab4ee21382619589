// A run's threads each run their body once and are all done once joined; a stack's pages stay
// as they are when its thread ends (giving them back interrupts every core running a thread),
// and the threads of a later run start on the stacks of those that ended.
#include "app/run_threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace fdpt {
namespace {

// Where the calling thread's stack lies.
std::uintptr_t ownStack() {
  pthread_attr_t attributes;
  void* stack = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(::pthread_getattr_np(::pthread_self(), &attributes), 0);
  EXPECT_EQ(::pthread_attr_getstack(&attributes, &stack, &size), 0);
  ::pthread_attr_destroy(&attributes);
  return reinterpret_cast<std::uintptr_t>(stack);
}

// Whether the page at `address` is in memory.
bool resident(std::uintptr_t address) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  unsigned char in = 0;
  EXPECT_EQ(::mincore(reinterpret_cast<void*>(address / page * page), 1, &in), 0);
  return (in & 1) != 0;
}

std::set<std::uintptr_t> stacksOfARun(unsigned count, std::atomic<unsigned>& ran) {
  std::mutex mutex;
  std::set<std::uintptr_t> stacks;
  std::vector<std::uintptr_t> touched;  // a page deep in each thread's stack
  RunThreads threads;
  for (unsigned thread = 0; thread < count; ++thread)
    EXPECT_TRUE(threads.start([&] {
      ++ran;
      volatile unsigned char deep[64 * 1024];
      for (std::size_t at = 0; at < sizeof deep; at += 1024) deep[at] = 1;
      const std::uintptr_t stack = ownStack();
      std::lock_guard lock(mutex);
      stacks.insert(stack);
      touched.push_back(reinterpret_cast<std::uintptr_t>(&deep[0]));
    }));
  threads.joinAll();
  EXPECT_EQ(stacks.size(), count);
  for (const std::uintptr_t page : touched) EXPECT_TRUE(resident(page)) << "a stack was given back";
  return stacks;
}

TEST(RunThreads, EachBodyRunsOnceAndLaterThreadsTakeTheStacksLeft) {
  constexpr unsigned count = 6;
  std::atomic<unsigned> ran{0};
  const std::set<std::uintptr_t> first = stacksOfARun(count, ran);
  EXPECT_EQ(ran.load(), count);
  const std::set<std::uintptr_t> second = stacksOfARun(count, ran);
  EXPECT_EQ(ran.load(), 2 * count);
  for (const std::uintptr_t stack : second) EXPECT_EQ(first.count(stack), 1u) << "a new stack was made";
}

}  // namespace
}  // namespace fdpt
