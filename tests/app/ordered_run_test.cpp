// Jobs done on several threads come out in the order the walk found them, whatever order they
// finish in; the walk goes on while they are done; a failure anywhere stops the run and is
// thrown on; with no worker or one the calling thread does it all.
#include "app/ordered_run.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fdpt {
namespace {

using namespace std::chrono_literals;

// A job's result is its number as text; the output is every result in the order handed on.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t finished = 0;
  std::vector<std::string> output;

  // Waits (with a bound only against a hang of broken code) until `done` holds.
  template <class Done>
  bool waitFor(Done done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, done);
  }
  void note(std::string* handedOn = nullptr) {
    std::lock_guard lock(mutex);
    if (handedOn)
      output.push_back(*handedOn);
    else
      ++finished;
    changed.notify_all();
  }
};

OrderedRun<int, std::string> numbersRun(Recorder& recorder, int count) {
  OrderedRun<int, std::string> run;
  run.walk = [count](const OrderedRun<int, std::string>::Add& add) {
    for (int job = 0; job < count; ++job) add(job, {0, static_cast<std::uint64_t>(job)});
  };
  run.work = [&recorder](const int& job) {
    recorder.note();
    return std::to_string(job);
  };
  run.size = [](const std::string& result) { return result.size(); };
  run.handOn = [&recorder](std::string& result) { recorder.note(&result); };
  run.progress = [](std::size_t, std::size_t) {};
  return run;
}

std::vector<std::string> numbers(int count) {
  std::vector<std::string> all;
  for (int job = 0; job < count; ++job) all.push_back(std::to_string(job));
  return all;
}

TEST(OrderedRun, TheFirstJobFinishingLastIsStillHandedOnFirst) {
  constexpr int count = 40;
  Recorder recorder;
  OrderedRun<int, std::string> run = numbersRun(recorder, count);
  bool othersDone = false;
  run.work = [&](const int& job) {
    if (job == 0) othersDone = recorder.waitFor([&] { return recorder.finished == count - 1; });
    recorder.note();
    return std::to_string(job);
  };
  runInOrder(run, 4);
  EXPECT_TRUE(othersDone);
  EXPECT_EQ(recorder.output, numbers(count));
}

TEST(OrderedRun, ResultsAreHandedOnWhileTheWalkGoesOn) {
  constexpr int count = 20;
  Recorder recorder;
  OrderedRun<int, std::string> run = numbersRun(recorder, count);
  bool handedOnEarly = false;
  run.walk = [&](const OrderedRun<int, std::string>::Add& add) {
    for (int job = 0; job < count / 2; ++job) add(job, {});
    handedOnEarly = recorder.waitFor([&] { return recorder.output.size() == count / 2; });
    for (int job = count / 2; job < count; ++job) add(job, {});
  };
  runInOrder(run, 2);
  EXPECT_TRUE(handedOnEarly);
  EXPECT_EQ(recorder.output, numbers(count));
}

TEST(OrderedRun, AnyNumberOfWorkersGivesTheSameOutput) {
  for (unsigned workers : {0u, 1u, 3u, 16u}) {
    Recorder recorder;
    runInOrder(numbersRun(recorder, 100), workers, {1, 8});  // tight limits: the waits are used
    EXPECT_EQ(recorder.output, numbers(100)) << workers << " workers";
  }
}

// One worker is the calling thread: the jobs in their order (not heaviest first; numbersRun's
// later jobs are heavier), each handed on before the next is done, and progress told between
// them, as far as the output is.
TEST(OrderedRun, OneWorkerIsTheCallingThreadDoingTheJobsInOrder) {
  constexpr int count = 50;
  Recorder recorder;
  OrderedRun<int, std::string> run = numbersRun(recorder, count);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> worked;
  std::vector<std::size_t> handedOnBefore;
  run.work = [&](const int& job) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    worked.push_back(job);
    handedOnBefore.push_back(recorder.output.size());
    return std::to_string(job);
  };
  std::vector<std::pair<std::size_t, std::size_t>> told;
  run.progress = [&](std::size_t done, std::size_t found) { told.emplace_back(done, found); };
  runInOrder(run, 1);
  EXPECT_EQ(recorder.output, numbers(count));
  std::vector<int> inOrder;
  std::vector<std::size_t> earlier;
  for (int job = 0; job < count; ++job) inOrder.push_back(job), earlier.push_back(inOrder.size() - 1);
  EXPECT_EQ(worked, inOrder);
  EXPECT_EQ(handedOnBefore, earlier);
  ASSERT_GE(told.size(), static_cast<std::size_t>(count));
  for (std::size_t at = 0; at < told.size(); ++at) {
    EXPECT_LE(told[at].first, told[at].second);
    if (at > 0) {
      EXPECT_LE(told[at - 1].first, told[at].first);
    }
  }
}

// Before the calling thread waits, what it has handed on is out: a job that goes on only once
// the output before it is out would otherwise never end (the wait is bounded only against a
// hang of broken code).
TEST(OrderedRun, BeforeWaitingEveryResultReadyIsHandedOn) {
  constexpr int count = 12;
  constexpr int held = 6;
  for (unsigned workers : {2u, 4u}) {
    Recorder recorder;
    OrderedRun<int, std::string> run = numbersRun(recorder, count);
    std::size_t out = 0;  // results handed on before the last wait
    run.beforeWait = [&] {
      std::lock_guard lock(recorder.mutex);
      out = recorder.output.size();
      recorder.changed.notify_all();
    };
    bool released = false;
    run.work = [&](const int& job) {
      if (job == held) released = recorder.waitFor([&] { return out == held; });
      return std::to_string(job);
    };
    runInOrder(run, workers);
    EXPECT_TRUE(released) << workers << " workers";
    EXPECT_EQ(recorder.output, numbers(count));
  }
}

struct Failure {
  std::string where;
  int at;
};

std::string failureName(const ::testing::TestParamInfo<Failure>& info) {
  return info.param.where + std::to_string(info.param.at);
}

class OrderedRunFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(OrderedRunFailure, StopsTheRunAndIsThrownOn) {
  const Failure& failure = GetParam();
  for (unsigned workers : {0u, 1u, 4u}) {
    Recorder recorder;
    OrderedRun<int, std::string> run = numbersRun(recorder, 1000);
    const auto failAt = [&](const std::string& where, int job) {
      if (failure.where == where && job == failure.at) throw std::runtime_error(where);
    };
    run.walk = [&](const OrderedRun<int, std::string>::Add& add) {
      for (int job = 0; job < 1000; ++job) {
        failAt("walk", job);
        add(job, {});
      }
    };
    const auto work = run.work;
    run.work = [&, work](const int& job) {
      failAt("work", job);
      return work(job);
    };
    const auto handOn = run.handOn;
    run.handOn = [&, handOn](std::string& result) {
      failAt("handOn", std::stoi(result));
      handOn(result);
    };
    try {
      runInOrder(run, workers);
      ADD_FAILURE() << "not thrown with " << workers << " workers";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), failure.where);
    }
    EXPECT_LE(recorder.output.size(), static_cast<std::size_t>(failure.at));
  }
}

INSTANTIATE_TEST_SUITE_P(Where, OrderedRunFailure,
                         ::testing::Values(Failure{"walk", 5}, Failure{"work", 5}, Failure{"handOn", 5},
                                           Failure{"work", 0}),
                         failureName);

// The mask, not the machine's count: a run under taskset or in a container's share starts no
// more workers than it may run.
TEST(AllowedCpus, AreTheAffinityMasksCount) {
  cpu_set_t found;
  ASSERT_EQ(::sched_getaffinity(0, sizeof found, &found), 0);
  EXPECT_EQ(allowedCpus(), static_cast<unsigned>(CPU_COUNT(&found)));
  for (std::size_t keep : {1u, 2u}) {
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (std::size_t cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < keep; ++cpu)
      if (CPU_ISSET(cpu, &found)) CPU_SET(cpu, &fewer), ++kept;
    if (static_cast<std::size_t>(CPU_COUNT(&fewer)) < keep) continue;
    ASSERT_EQ(::sched_setaffinity(0, sizeof fewer, &fewer), 0);
    EXPECT_EQ(allowedCpus(), static_cast<unsigned>(keep));
    ASSERT_EQ(::sched_setaffinity(0, sizeof found, &found), 0);
  }
}

}  // namespace
}  // namespace fdpt
