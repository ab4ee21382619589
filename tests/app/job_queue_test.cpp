// Which job starts next: heaviest first, bounded by the bytes worked on and the bytes held, and
// never a deadlock: the job the output waits for can always start.
#include "app/job_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace fdpt {
namespace {

// The largest std::size_t stands for an empty optional, so a step can expect "no job may start" in
// the same field that otherwise holds a job's index.
constexpr std::size_t none = static_cast<std::size_t>(-1);

// take (the index it gives, or none), finish (with the result's bytes) or hand on the head.
struct Step {
  // A take reads index as the job expected, a finish reads both index and bytes, and a handOn
  // reads neither.
  enum { take, finish, handOn } what;
  std::size_t index = 0;
  std::uint64_t bytes = 0;
};

struct Case {
  std::string name;
  JobQueueLimits limits;
  std::vector<JobWeight> jobs;
  std::vector<Step> steps;
};

Step take(std::size_t index) { return {Step::take, index, 0}; }
Step finish(std::size_t index, std::uint64_t bytes = 0) { return {Step::finish, index, bytes}; }
Step handOn() { return {Step::handOn, 0, 0}; }

class JobQueueSteps : public ::testing::TestWithParam<Case> {};

TEST_P(JobQueueSteps, StartJobsAsTheLimitsAllow) {
  const Case& c = GetParam();
  JobQueue queue(c.limits);
  // Steps name jobs by index, so add must number them 0, 1, 2 in the order given. Every job is
  // added before the first step.
  for (std::size_t at = 0; at < c.jobs.size(); ++at) ASSERT_EQ(queue.add(c.jobs[at]), at);
  for (std::size_t at = 0; at < c.steps.size(); ++at) {
    const Step& step = c.steps[at];
    if (step.what == Step::take) {
      const std::optional<std::size_t> taken = queue.take();
      // A refusal becomes none here, so take(none) passes just when the queue offers nothing.
      EXPECT_EQ(taken.value_or(none), step.index) << "step " << at;
    } else if (step.what == Step::finish) {
      queue.finish(step.index, step.bytes);
    } else {
      // The count handed on is also the index of the next job due, and that job must be finished
      // before handOn is called.
      ASSERT_TRUE(queue.isFinished(queue.handedOn())) << "step " << at;
      queue.handOn();
    }
  }
}

const JobQueueLimits defaults;

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// With 100 working bytes, 80 + 60 is too much, so the 10 waits behind the 60; once the 80 is
// finished, 60 + 10 fits. In the held case two results of 60 make 120, past 100, so only job 0
// starts. Job 3 starts after three hand-ons, when it is the one the output waits for.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobQueueSteps,
    ::testing::Values(Case{"HigherRankThenMoreBytesThenEarlier",
                           defaults,
                           {{0, 10}, {1, 5}, {0, 30}, {1, 5}, {0, 10}},
                           {take(1), take(3), take(2), take(0), take(4), take(none)}},
                      Case{"TheHeaviestWaitsForRoomAndNoSmallerJobPassesIt",
                           {100, defaults.heldBytes},
                           {{0, 80}, {0, 60}, {0, 10}},
                           {take(0), take(none), finish(0), take(1), take(2), take(none)}},
                      Case{"AJobLargerThanTheRoomStartsAlone",
                           {100, defaults.heldBytes},
                           {{0, 500}, {0, 1}},
                           {take(0), take(none), finish(0), take(1)}},
                      Case{"HeldResultsPastTheBoundStartOnlyTheJobTheOutputWaitsFor",
                           {defaults.workingBytes, 100},
                           {{0, 1}, {0, 50}, {0, 50}, {0, 50}},
                           {take(1), take(2), finish(1, 60), finish(2, 60), take(0), take(none), finish(0, 1),
                            handOn(), take(none), handOn(), handOn(), take(3), take(none)}},
                      Case{"AJobStartedOutOfTurnIsNotStartedAgain",
                           {defaults.workingBytes, 0},
                           {{0, 1}, {0, 2}},
                           {take(1), finish(1, 5), take(0), finish(0, 0), handOn(), handOn(), take(none)}}),
    caseName);

}  // namespace
}  // namespace fdpt
