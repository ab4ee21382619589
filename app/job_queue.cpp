/*
 * Keeps two byte totals that decide what may start. take charges a job's input to working_, finish
 * swaps that for the result's size in held_, and handOn releases it. The front of jobs_ is job
 * handedOn_, so an index is valid from its add until its handOn.
 */
#include "app/job_queue.h"

#include <tuple>

namespace fdpt {

bool JobQueue::Waiting::operator<(const Waiting& other) const {
  // The indexes are swapped so that the earlier job is larger: at equal weights, job 5 compares 2
  // < 5 and sits below job 2.
  return std::tuple(weight.rank, weight.bytes, other.index) <
         std::tuple(other.weight.rank, other.weight.bytes, index);
}

std::size_t JobQueue::add(JobWeight weight) {
  jobs_.push_back({weight.bytes, 0, false, false});
  if (order_ == JobOrder::heaviestFirst) waiting_.push({weight, added_});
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

std::optional<std::size_t> JobQueue::next() {
  if (order_ == JobOrder::inOrder) return started_ < added_ ? std::optional(started_) : std::nullopt;
  // The index test comes first because a job handed on has no slot left in jobs_.
  while (!waiting_.empty() && (waiting_.top().index < handedOn_ || job(waiting_.top().index).started))
    waiting_.pop();
  if (waiting_.empty()) return std::nullopt;
  return waiting_.top().index;
}

bool JobQueue::canTake() {
  // Results pile up behind a job not yet started: only it may start, or they never drain.
  if (held_ > limits_.heldBytes) return handedOn_ < added_ && !job(handedOn_).started;
  const std::optional<std::size_t> first = next();
  // Waiting for room keeps the heaviest first; a smaller job would only delay it further.
  return first && (running_ == 0 || working_ + job(*first).bytes <= limits_.workingBytes);
}

std::optional<std::size_t> JobQueue::take() {
  if (!canTake()) return std::nullopt;
  // Its heap entry, if any, stays behind for next to drop.
  if (held_ > limits_.heldBytes) return start(handedOn_);
  const std::size_t first = *next();
  if (order_ == JobOrder::heaviestFirst) waiting_.pop();
  return start(first);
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
  // The front job must be finished by now: finish could not reach its slot afterwards.
  held_ -= jobs_.front().resultBytes;
  jobs_.pop_front();
  ++handedOn_;
}

}  // namespace fdpt
