// Keys typed while the run is stopped went through the line discipline under the modes the
// terminal had then, the shell's cooked ones, which turn Enter into Ctrl+J: once the run goes on
// they are read as the keys typed, as keys typed before its start are. The program runs as a
// shell's job on a pseudo-terminal of its own whose other side the test holds; nothing reads
// the terminal while the job is stopped, so what is typed then waits there for it. Every step
// waits for a state it can see: the output, the process stopped, the bytes queued.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "support/pty_run.h"
#include "support/tmux_session.h"

namespace fdpt {
namespace {

using test::PtyRun;
using test::sameModes;
using test::waitUntil;

const std::string firstQuestion = "(Y/N)?";
const std::string drive = "DRIVE 0 OR 1?";
const std::string driveType = "ENTER # OF CURRENT DRIVE TYPE?";

std::size_t queuedOn(int terminal) {
  int queued = 0;
  return ::ioctl(terminal, FIONREAD, &queued) == 0 && queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

// True while `signal` waits for process `pid`, sent to its whole group as the terminal sends it.
bool signalPending(pid_t pid, int signal) {
  const std::optional<std::string> status = test::readTextFile("/proc/" + std::to_string(pid) + "/status");
  const std::string field = "ShdPnd:\t";
  const std::size_t at = status ? status->find(field) : std::string::npos;
  if (at == std::string::npos) return false;
  const unsigned long long pending = std::stoull(status->substr(at + field.size(), 16), nullptr, 16);
  return (pending >> (signal - 1) & 1) != 0;
}

struct StopCase {
  const char* name;
  std::function<void(PtyRun&)> stop;
  // A stop the program cannot catch gives nothing back: the shell sets its own modes then.
  bool shellSetsItsModes;
};

const StopCase fromOutside{"stopped from outside", [](PtyRun& run) { ::kill(run.pid(), SIGTSTP); }, false};

// The run at its first question, then stopped: the terminal's modes are those found.
void startAndStop(PtyRun& run, const termios& found, const StopCase& c) {
  run.start(FDPT_BINARY, {.arguments = {"--machine", "at"}, .asJob = true, .withoutLeakCheck = false});
  ASSERT_TRUE(run.readUntil([&] { return run.output().find(firstQuestion) != std::string::npos; }));
  c.stop(run);
  ASSERT_TRUE(waitUntil([&] { return test::processState(run.pid()) == 'T'; }));
  if (c.shellSetsItsModes) {
    ASSERT_EQ(::tcsetattr(run.slave(), TCSANOW, &found), 0);
  }
  termios stopped{};
  ASSERT_EQ(::tcgetattr(run.slave(), &stopped), 0);
  EXPECT_TRUE(sameModes(found, stopped)) << "the terminal was not given back";
}

// The run ends at the break, exit status 0, and leaves the terminal as it was found.
void expectBrokenAndGivenBack(PtyRun& run, const termios& found) {
  ASSERT_TRUE(run.readUntil([&] { return run.ended(); }));
  run.drain();
  EXPECT_NE(run.output().rfind("*Break*"), std::string::npos);
  EXPECT_EQ(run.reap(), 0);
  termios after{};
  ASSERT_EQ(::tcgetattr(run.slave(), &after), 0);
  EXPECT_TRUE(sameModes(found, after)) << "the terminal was not given back at the end";
}

// Stopped at the first question, Y and Enter typed, and on again: the Enter answers it.
void typeWhileStopped(const StopCase& c) {
  PtyRun run;
  termios found{};
  ASSERT_EQ(::tcgetattr(run.slave(), &found), 0);
  ASSERT_NO_FATAL_FAILURE(startAndStop(run, found, c));
  run.type("Y\r");
  // Cooked, the line counts once it is whole: Y and the LF that the Enter became.
  ASSERT_TRUE(waitUntil([&] { return queuedOn(run.slave()) == 2; }));
  std::size_t mark = run.output().size();
  ASSERT_EQ(::kill(run.pid(), SIGCONT), 0);
  ASSERT_TRUE(run.readUntil([&] { return run.output().find(drive, mark) != std::string::npos; }))
      << "the Enter typed while stopped was not taken: "
      << ::testing::PrintToString(run.output().substr(mark));

  // Typed now, after the run's modes are set again, an LF is Ctrl+J, which the question
  // refuses with a tone before the answer typed behind it goes on.
  mark = run.output().size();
  run.type("\n0\r");
  ASSERT_TRUE(run.readUntil([&] { return run.output().find(driveType, mark) != std::string::npos; }))
      << ::testing::PrintToString(run.output().substr(mark));
  const std::size_t next = run.output().find(driveType, mark);
  EXPECT_NE(run.output().find('\a', mark), std::string::npos);
  EXPECT_LT(run.output().find('\a', mark), next) << "Ctrl+J was taken for Enter";

  run.type("\x03");
  expectBrokenAndGivenBack(run, found);
}

TEST(StoppedRun, KeysTypedWhileStoppedAreTheKeysTyped) {
  const StopCase cases[] = {
      fromOutside,
      {"Ctrl+Z typed", [](PtyRun& run) { run.type("\x1a"); }, false},
      {"stopped by SIGSTOP, which no handler sees", [](PtyRun& run) { ::kill(run.pid(), SIGSTOP); }, true},
  };
  if (!PtyRun().ok()) GTEST_SKIP() << "no pseudo-terminal";
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    typeWhileStopped(c);
  }
}

// Ctrl+C typed while stopped is the break signal of the cooked modes, sent to the stopped group,
// and it empties the queue (the Y before it is gone): once the run goes on, it breaks.
TEST(StoppedRun, CtrlCTypedWhileStoppedBreaksOnceTheRunGoesOn) {
  PtyRun run;
  if (!run.ok()) GTEST_SKIP() << "no pseudo-terminal";
  termios found{};
  ASSERT_EQ(::tcgetattr(run.slave(), &found), 0);
  ASSERT_NO_FATAL_FAILURE(startAndStop(run, found, fromOutside));
  run.type("Y\x03");
  ASSERT_TRUE(waitUntil([&] { return signalPending(run.pid(), SIGINT); }));
  const std::size_t mark = run.output().size();
  ASSERT_EQ(::kill(run.pid(), SIGCONT), 0);
  expectBrokenAndGivenBack(run, found);
  EXPECT_NE(run.output().find("*Break*", mark), std::string::npos);
}

}  // namespace
}  // namespace fdpt
