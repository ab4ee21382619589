// The end of a terminal run under a storm of SIGCONT: whatever the moment a continue comes, the
// terminal is given back as it was found and nothing is written after that. The program runs on
// a pseudo-terminal of its own, as a session's command, is broken with Ctrl+C at its first
// question while another thread sends it SIGCONT every few microseconds, and the test looks at
// the terminal's modes and at the last bytes the program wrote, a thousand times.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "support/pty_run.h"

namespace {

using fdpt::test::PtyRun;
using fdpt::test::sameModes;

using namespace std::chrono_literals;

constexpr int runs = 1000;
// Between two continues, waited out without sleeping: short enough that one lands in any window
// of a few system calls, long enough that the program is not kept in its handler all the time.
constexpr auto stormGap = 20us;
// What the program writes last when it gives the terminal back: the run's settings undone and
// the cursor put on the row below its text.
const std::string giveBack = "\x1b[r\x1b[?7h\x1b[0 q\x1b[?25h";
const std::string clearScreen = "\x1b[2J";

// ESC [ row ; 1 H
bool isCursorToColumnOne(const std::string& bytes) {
  if (!bytes.starts_with("\x1b[") || !bytes.ends_with(";1H") || bytes.size() < 6) return false;
  const std::string row = bytes.substr(2, bytes.size() - 5);
  return std::all_of(row.begin(), row.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One run; the empty string when it ended as it should, else what went wrong.
std::string oneRunUnderASigcontStorm() {
  PtyRun run;
  if (!run.ok()) return "no pseudo-terminal";
  termios found{};
  ::tcgetattr(run.slave(), &found);
  fdpt::test::PtyStart how;
  how.withoutLeakCheck = true;
  run.start(FDPT_BINARY, how);
  if (!run.readUntil([&] { return run.output().find("(Y/N)?") != std::string::npos; }))
    return "no first question";
  std::atomic<bool> storming = true;
  std::thread storm([&] {
    while (storming) {
      ::kill(run.pid(), SIGCONT);
      const auto next = std::chrono::steady_clock::now() + stormGap;
      while (std::chrono::steady_clock::now() < next) {
      }
    }
  });
  run.type("\x03");
  const bool ended = run.readUntil([&] { return run.ended(); });
  storming = false;
  storm.join();
  if (!ended) return "the program did not end";
  run.drain();
  const int status = run.reap();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "status " + std::to_string(status);
  termios after{};
  ::tcgetattr(run.slave(), &after);
  if (!sameModes(found, after)) return "the terminal's modes were not given back";
  const std::string& out = run.output();
  const std::size_t last = out.rfind(giveBack);
  if (last == std::string::npos) return "the settings were never given back";
  const std::string tail = out.substr(last + giveBack.size());
  if (!isCursorToColumnOne(tail)) return "written after the give-back: " + tail;
  // The screen left behind is whole: the last redraw went out to its end.
  const std::size_t lastClear = out.rfind(clearScreen);
  if (lastClear != std::string::npos && out.find("*Break*", lastClear) == std::string::npos)
    return "the screen left behind lacks *Break*";
  return "";
}

TEST(SignalRace, SigcontStormAtTheEndLeavesTheTerminalAsFound) {
  int failed = 0;
  std::string first;
  for (int run = 0; run < runs; ++run) {
    const std::string problem = oneRunUnderASigcontStorm();
    if (problem.empty()) continue;
    if (failed++ == 0) first = problem;
  }
  EXPECT_EQ(failed, 0) << "of " << runs << " runs; the first: " << first;
}

}  // namespace
