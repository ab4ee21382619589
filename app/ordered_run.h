#pragma once
// Jobs found by a walk on a thread of its own, done on a worker per allowed CPU, and handed on
// on the calling thread in the order the walk found them, each as soon as every earlier one is.
// Which job starts next is the JobQueue's choice. With one CPU, or where no worker thread can
// be made, the calling thread does the jobs, one after another.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/job_queue.h"
#include "app/run_threads.h"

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
  // On the calling thread, at least every 100 ms while it waits, and after each job it does
  // itself: results handed on, jobs found so far.
  std::function<void(std::size_t done, std::size_t found)> progress;
  // On the calling thread, before it waits for a worker or the walk, every result ready handed
  // on: where what handOn keeps back is to go out. May be empty.
  std::function<void()> beforeWait;
};

// Exceptions from the walk, a job or handOn stop the run and are thrown on, once every thread
// has ended. With one worker (one allowed CPU) no worker thread is made: the calling thread does
// the jobs in their order between handing them on, so that no two threads take turns on the one
// CPU for every job, and progress is told between jobs.
template <class Job, class Result>
void runInOrder(const OrderedRun<Job, Result>& run, unsigned workers, JobQueueLimits limits = {}) {
  returnLargeBlocksWhenFreed();
  std::mutex mutex;
  // Each wakes only whom a change concerns, and only one that waits: a wake-up is a system call
  // and, across CPUs, an interruption of another; waking every worker at every job added, done
  // or handed on took more of a run on many cores than the jobs' own locking.
  std::condition_variable forWorkers;
  std::condition_variable forOutput;
  unsigned idleWorkers = 0;
  bool outputWaits = false;
  bool outputWorks = false;  // the calling thread does the jobs
  JobQueue queue(limits, workers > 1 ? JobOrder::heaviestFirst : JobOrder::inOrder);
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
  // Under the lock, once a job is added, taken or handed on: whether an idle worker can start one.
  const auto workerCanStart = [&] { return idleWorkers > 0 && queue.canTake(); };

  struct Stopped {};
  const auto walk = [&] {
    try {
      run.walk([&](Job job, JobWeight weight) {
        std::unique_lock lock(mutex);
        if (stopping) throw Stopped{};  // the rest of the walk would go nowhere
        jobs.push_back(std::move(job));
        results.emplace_back();
        queue.add(weight);
        const bool wakeWorker = workerCanStart();
        const bool wakeOutput = outputWorks && outputWaits;
        lock.unlock();
        if (wakeWorker) forWorkers.notify_one();
        if (wakeOutput) forOutput.notify_one();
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
  // A worker hands in what it did and takes its next job under one hold of the lock, without
  // sleeping while one may start. Jobs stay where they are until handed on (a deque keeps them
  // in place as it grows).
  const auto work = [&] {
    std::unique_lock lock(mutex);
    bool tellOutput = false;  // the result the output waits for is in
    for (;;) {
      std::optional<std::size_t> next;
      const auto ready = [&] { return stopping || (next = queue.take()) || (walked && queue.allStarted()); };
      if (!ready()) {
        if (tellOutput) forOutput.notify_one();
        tellOutput = false;
        ++idleWorkers;
        forWorkers.wait(lock, ready);
        --idleWorkers;
      }
      if (!next) {
        if (tellOutput) forOutput.notify_one();
        return;
      }
      const Job& job = slot(jobs, *next);
      // Once every job is started, the idle workers end.
      const bool wakeAll = walked && queue.allStarted() && idleWorkers > 0;
      const bool wakeWorker = workerCanStart();
      lock.unlock();
      if (tellOutput) forOutput.notify_one();
      if (wakeAll)
        forWorkers.notify_all();
      else if (wakeWorker)
        forWorkers.notify_one();
      std::optional<Result> result;
      try {
        result.emplace(run.work(job));
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      const std::uint64_t bytes = run.size(*result);
      lock.lock();
      queue.finish(*next, bytes);
      slot(results, *next) = std::move(result);
      tellOutput = *next == queue.handedOn() && outputWaits;
    }
  };

  RunThreads threads;
  const auto startThread = [&](const auto& body) { return threads.start(body); };
  if (!startThread(walk)) walk();
  const std::size_t walkers = threads.size();
  for (unsigned worker = 0; workers > 1 && worker < workers && startThread(work); ++worker) {
  }
  const bool alone = threads.size() == walkers;
  if (alone) {
    std::lock_guard lock(mutex);
    outputWorks = true;
  }

  // Every result ready is taken at once and handed on outside the lock.
  try {
    std::vector<Result> ready;
    std::optional<std::pair<std::size_t, Result>> ownDone;
    for (;;) {
      std::optional<std::size_t> ownJob;
      const Job* job = nullptr;
      std::size_t done = 0;
      std::size_t found = 0;
      bool wakeWorker = false;
      {
        std::unique_lock lock(mutex);
        if (ownDone) {
          queue.finish(ownDone->first, run.size(ownDone->second));
          slot(results, ownDone->first) = std::move(ownDone->second);
          ownDone.reset();
        }
        const auto any = [&] {
          for (std::size_t head; (head = queue.handedOn()) < queue.added() && queue.isFinished(head);) {
            ready.push_back(std::move(*slot(results, head)));
            jobs.pop_front();
            results.pop_front();
            queue.handOn();
          }
          if (alone && !ownJob) ownJob = queue.take();
          return stopping || !ready.empty() || ownJob || (walked && queue.handedOn() == queue.added());
        };
        if (!any() && run.beforeWait) {
          lock.unlock();
          run.beforeWait();
          lock.lock();
        }
        if (!any()) {
          outputWaits = true;
          forOutput.wait_for(lock, std::chrono::milliseconds(100), any);
          outputWaits = false;
        }
        if (stopping || (ready.empty() && !ownJob && walked && queue.handedOn() == queue.added())) break;
        if (ownJob) job = &slot(jobs, *ownJob);
        wakeWorker = !ready.empty() && workerCanStart();  // room for the results held
        done = queue.handedOn();
        found = queue.added();
      }
      if (wakeWorker) forWorkers.notify_one();
      for (Result& result : ready) run.handOn(result);
      ready.clear();
      if (ownJob) ownDone.emplace(*ownJob, run.work(*job));
      run.progress(done, found);
    }
  } catch (...) {
    fail(std::current_exception());
  }
  fail(nullptr);
  threads.joinAll();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace fdpt
