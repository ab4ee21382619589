#pragma once
// Jobs found by a walk on a thread of its own, done on a worker per allowed CPU, and handed on
// on the calling thread in the order the walk found them, each as soon as every earlier one is.
// Which job starts next is the JobQueue's choice. Where no thread can be made, the calling
// thread does it all, one job after another.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/job_queue.h"

namespace fdpt {

// The CPUs this process may run on, as its affinity mask says (taskset, a container, a CI
// runner's share), at least 1.
unsigned allowedCpus();

// Where the C library keeps a freed large block in the heap of the thread that freed it (one
// heap a thread), a run of many threads would keep as many blocks of the largest size as it has
// workers; from 8 MiB, blocks are given back to the system when freed, and a thread's heap
// keeps at most 2 MiB free at its end for the blocks of its next job, growing 1 MiB at a time.
void returnLargeBlocksWhenFreed();

template <class Job, class Result>
struct OrderedRun {
  using Add = std::function<void(Job, JobWeight)>;
  std::function<void(const Add&)> walk;              // calls add for each job, in output order
  std::function<Result(const Job&)> work;            // on the workers
  std::function<std::uint64_t(const Result&)> size;  // the bytes a result holds
  std::function<void(Result&)> handOn;               // on the calling thread, in order
  // On the calling thread, at least every 100 ms: results handed on, jobs found so far.
  std::function<void(std::size_t done, std::size_t found)> progress;
};

// Exceptions from the walk, a job or handOn stop the run and are thrown on, once every thread
// has ended.
template <class Job, class Result>
void runInOrder(const OrderedRun<Job, Result>& run, unsigned workers, JobQueueLimits limits = {}) {
  returnLargeBlocksWhenFreed();
  std::mutex mutex;
  // Each wakes only whom a change concerns: waking every worker at every job added, done or
  // handed on took more of a run on many cores than the jobs' own locking.
  std::condition_variable forWorkers;
  std::condition_variable forOutput;
  bool outputWorks = false;  // no worker could be started: the calling thread does the jobs
  JobQueue queue(limits);
  std::deque<Job> jobs;  // from the first not handed on, as the queue's
  std::deque<std::optional<Result>> results;
  bool walked = false;
  bool stopping = false;
  std::exception_ptr failure;
  const auto fail = [&](std::exception_ptr what) {
    std::lock_guard lock(mutex);
    if (!failure) failure = what;
    stopping = true;
    forWorkers.notify_all();
    forOutput.notify_all();
  };
  const auto slot = [&](auto& list, std::size_t index) -> auto& { return list[index - queue.handedOn()]; };

  struct Stopped {};
  const auto walk = [&] {
    try {
      run.walk([&](Job job, JobWeight weight) {
        std::lock_guard lock(mutex);
        if (stopping) throw Stopped{};  // the rest of the walk would go nowhere
        jobs.push_back(std::move(job));
        results.emplace_back();
        queue.add(weight);
        forWorkers.notify_one();
        if (outputWorks) forOutput.notify_one();
      });
      std::lock_guard lock(mutex);
      walked = true;
      forWorkers.notify_all();
      forOutput.notify_all();
    } catch (const Stopped&) {
    } catch (...) {
      fail(std::current_exception());
    }
  };
  // Jobs stay where they are until handed on (a deque keeps them in place as it grows).
  const auto finish = [&](std::size_t index, Result result) {
    std::lock_guard lock(mutex);
    queue.finish(index, run.size(result));
    slot(results, index) = std::move(result);
    if (index == queue.handedOn()) forOutput.notify_one();
  };
  const auto work = [&] {
    for (;;) {
      std::size_t index = 0;
      const Job* job = nullptr;
      {
        std::unique_lock lock(mutex);
        std::optional<std::size_t> next;
        forWorkers.wait(lock,
                        [&] { return stopping || (next = queue.take()) || (walked && queue.allStarted()); });
        if (!next) return;
        index = *next;
        job = &slot(jobs, index);
        // The next worker tries in turn; once every job is started, all end.
        if (!queue.allStarted())
          forWorkers.notify_one();
        else if (walked)
          forWorkers.notify_all();
      }
      try {
        finish(index, run.work(*job));
      } catch (...) {
        fail(std::current_exception());
        return;
      }
    }
  };

  std::vector<std::thread> threads;
  const auto startThread = [&](const auto& body) {
    try {
      threads.emplace_back(body);
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  };
  if (!startThread(walk)) walk();
  const std::size_t walkers = threads.size();
  for (unsigned worker = 0; worker < workers && startThread(work); ++worker) {
  }
  const bool alone = threads.size() == walkers;
  if (alone) {
    std::lock_guard lock(mutex);
    outputWorks = true;
  }

  try {
    for (;;) {
      std::optional<Result> result;
      std::optional<std::size_t> ownJob;
      const Job* job = nullptr;
      std::size_t done = 0;
      std::size_t found = 0;
      {
        std::unique_lock lock(mutex);
        const auto ready = [&] {
          const std::size_t head = queue.handedOn();
          return stopping || (walked && head == queue.added()) ||
                 (head < queue.added() && (queue.isFinished(head) || (alone && !queue.allStarted())));
        };
        forOutput.wait_for(lock, std::chrono::milliseconds(100), ready);
        if (stopping || (walked && queue.handedOn() == queue.added())) break;
        const std::size_t head = queue.handedOn();
        if (head < queue.added() && queue.isFinished(head)) {
          result = std::move(slot(results, head));
          jobs.pop_front();
          results.pop_front();
          queue.handOn();
          forWorkers.notify_one();  // room for the results held
        } else if (alone && head < queue.added()) {
          ownJob = queue.take();
          if (ownJob) job = &slot(jobs, *ownJob);
        }
        done = queue.handedOn();
        found = queue.added();
      }
      if (result) run.handOn(*result);
      if (ownJob) finish(*ownJob, run.work(*job));
      run.progress(done, found);
    }
  } catch (...) {
    fail(std::current_exception());
  }
  fail(nullptr);
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace fdpt
