#pragma once
// The threads of a run, each on a stack of the program's own, joined together at its end. A
// thread that ends on a stack the C library made for it hands the stack's pages back to the
// system at once, and that change of the process's mappings interrupts every other core running
// one of its threads, then waits until each has answered (in a virtual machine a round trip
// through the host, long when the host is busy): the 30 threads of a folder run on 15 cores
// ending so cost a tenth of its CPU on a loaded machine. Here a thread's stack is kept, once it
// has ended, for the next thread to start.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace fdpt {

class RunThreads {
 public:
  RunThreads() = default;
  ~RunThreads();
  RunThreads(const RunThreads&) = delete;
  RunThreads& operator=(const RunThreads&) = delete;

  // Starts `body` on a thread of its own; false when no thread can be made (out of threads, or
  // of address space for its stack), and then nothing is started.
  bool start(std::function<void()> body);
  // Waits for every thread started to end; their stacks are kept for later threads.
  void joinAll();
  std::size_t size() const { return threads_.size(); }

 private:
  struct Thread {
    pthread_t thread{};
    void* stack = nullptr;  // above its guard page
    std::unique_ptr<std::function<void()>> body;
  };
  std::vector<Thread> threads_;
};

}  // namespace fdpt
