#include "app/job_queue.h"

#include <tuple>

namespace fdpt {

bool JobQueue::Waiting::operator<(const Waiting& other) const {
  return std::tuple(weight.rank, weight.bytes, other.index) <
         std::tuple(other.weight.rank, other.weight.bytes, index);
}

std::size_t JobQueue::add(JobWeight weight) {
  jobs_.push_back({weight.bytes, 0, false, false});
  waiting_.push({weight, added_});
  return added_++;
}

std::size_t JobQueue::start(std::size_t index) {
  Job& started = job(index);
  started.started = true;
  ++started_;
  ++running_;
  working_ += started.bytes;
  return index;
}

std::optional<std::size_t> JobQueue::take() {
  // Results pile up behind a job not yet started: only it may start, or they never drain.
  if (held_ > limits_.heldBytes) {
    if (handedOn_ < added_ && !job(handedOn_).started) return start(handedOn_);
    return std::nullopt;
  }
  while (!waiting_.empty() && (waiting_.top().index < handedOn_ || job(waiting_.top().index).started))
    waiting_.pop();
  if (waiting_.empty()) return std::nullopt;
  const std::size_t next = waiting_.top().index;
  // Waiting for room keeps the heaviest first; a smaller job would only delay it further.
  if (running_ > 0 && working_ + job(next).bytes > limits_.workingBytes) return std::nullopt;
  waiting_.pop();
  return start(next);
}

void JobQueue::finish(std::size_t index, std::uint64_t bytes) {
  Job& done = job(index);
  done.finished = true;
  done.resultBytes = bytes;
  --running_;
  working_ -= done.bytes;
  held_ += bytes;
}

void JobQueue::handOn() {
  held_ -= jobs_.front().resultBytes;
  jobs_.pop_front();
  ++handedOn_;
}

}  // namespace fdpt
