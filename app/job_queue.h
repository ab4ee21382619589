#pragma once
// Which job of an ordered run starts next. Jobs are handed on in the order they were added, yet
// started heaviest first, so that a slow one found late does not finish alone at the end while
// the other cores wait. What a run holds at once is bounded in bytes: the input being worked
// on, and the finished results that wait for an earlier job. No threads here: the runner asks
// under its own lock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <queue>
#include <vector>

namespace fdpt {

struct JobQueueLimits {
  // Input being worked on at once, as the jobs' `bytes` say; a job alone always starts.
  std::uint64_t workingBytes = std::uint64_t{64} << 20;
  // Finished results waiting for an earlier one; past it only the job the output waits for
  // is started, so that the results drain.
  std::uint64_t heldBytes = std::uint64_t{16} << 20;
};

// Which job a queue starts first: the heaviest, for several threads, so that none finishes a
// long one alone at the end; or the next in order, for one thread that does every job, whose
// results then never wait for an earlier one.
enum class JobOrder { heaviestFirst, inOrder };

// The higher rank starts first, then the more bytes, then the earlier job.
struct JobWeight {
  int rank = 0;
  std::uint64_t bytes = 0;
};

class JobQueue {
 public:
  explicit JobQueue(JobQueueLimits limits = {}, JobOrder order = JobOrder::heaviestFirst)
      : limits_(limits), order_(order) {}

  // Returns the job's index, its place in the output.
  std::size_t add(JobWeight weight);
  // The job to start now, or none: every job added is started, or the limits say wait until
  // one is done or handed on.
  std::optional<std::size_t> take();
  // Whether take would give a job now, without starting it: whom a change wakes.
  bool canTake();
  // The job gave a result of `bytes`, now held until it is handed on.
  void finish(std::size_t index, std::uint64_t bytes);
  // The result the output waits for (index handedOn()) is handed on.
  void handOn();

  std::size_t added() const { return added_; }
  std::size_t handedOn() const { return handedOn_; }
  bool allStarted() const { return started_ == added_; }
  bool isFinished(std::size_t index) const { return job(index).finished; }
  std::size_t running() const { return running_; }

 private:
  struct Job {
    std::uint64_t bytes = 0;
    std::uint64_t resultBytes = 0;
    bool started = false;
    bool finished = false;
  };
  struct Waiting {
    JobWeight weight;
    std::size_t index = 0;
    bool operator<(const Waiting& other) const;  // heap order: the job to start first is largest
  };
  const Job& job(std::size_t index) const { return jobs_[index - handedOn_]; }
  Job& job(std::size_t index) { return jobs_[index - handedOn_]; }
  std::size_t start(std::size_t index);
  // The job take would start, the limits aside.
  std::optional<std::size_t> next();

  JobQueueLimits limits_;
  JobOrder order_;
  std::deque<Job> jobs_;                  // from the first not handed on
  std::priority_queue<Waiting> waiting_;  // heaviest first; may still hold jobs started out of turn
  std::size_t added_ = 0;
  std::size_t handedOn_ = 0;
  std::size_t started_ = 0;
  std::size_t running_ = 0;
  std::uint64_t working_ = 0;
  std::uint64_t held_ = 0;
};

}  // namespace fdpt
