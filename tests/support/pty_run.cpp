#include "support/pty_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace fdpt::test {

namespace {

[[noreturn]] void execute(const std::string& program, const PtyStart& how) {
  if (how.withoutLeakCheck) {
    const char* options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", ((options ? std::string(options) + ":" : "") + "detect_leaks=0").c_str(), 1);
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : how.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

// The job's side of a shell's start: its own group, made the foreground before the program
// runs (SIGTTOU ignored for that change alone, as from the background it would stop).
[[noreturn]] void executeAsJob(int terminal, const std::string& program, const PtyStart& how) {
  ::setpgid(0, 0);
  ::signal(SIGTTOU, SIG_IGN);
  ::tcsetpgrp(terminal, ::getpgrp());
  ::signal(SIGTTOU, SIG_DFL);
  execute(program, how);
}

}  // namespace

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

PtyRun::PtyRun() {
  // Neither end is left open in the program, so that it sees a hang-up when the test goes.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
  name_ = ::ptsname(master_);
  // Held open, so that the terminal and its modes outlive the program.
  slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(slave_, TIOCSWINSZ, &size);
}

PtyRun::~PtyRun() {
  if (program_ > 0 && program_ != child_) ::kill(program_, SIGKILL);
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtyRun::start(const std::string& program, const PtyStart& how) {
  // The job's process id comes back from the session leader through this pipe.
  int jobPid[2] = {-1, -1};
  if (how.asJob && ::pipe2(jobPid, O_CLOEXEC) != 0) return;
  child_ = ::fork();
  if (child_ == 0) {
    ::setsid();
    const int terminal = ::open(name_.c_str(), O_RDWR);
    ::ioctl(terminal, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(terminal, fd);
    if (!how.asJob) execute(program, how);
    const pid_t job = ::fork();
    if (job == 0) executeAsJob(terminal, program, how);
    ::setpgid(job, job);
    [[maybe_unused]] const ssize_t written = ::write(jobPid[1], &job, sizeof job);
    // Its end only, not its stops: the terminal stays the job's while it is stopped.
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  program_ = child_;
  if (!how.asJob) return;
  ::close(jobPid[1]);
  pid_t job = 0;
  if (::read(jobPid[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job)) program_ = job;
  ::close(jobPid[0]);
}

bool PtyRun::readUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char chunk[4096];
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 5) > 0) {
      const ssize_t count = ::read(master_, chunk, sizeof chunk);
      if (count > 0) output_.append(chunk, static_cast<std::size_t>(count));
    }
  }
  return true;
}

void PtyRun::drain() {
  char chunk[4096];
  pollfd ready{master_, POLLIN, 0};
  while (::poll(&ready, 1, 0) > 0) {
    const ssize_t count = ::read(master_, chunk, sizeof chunk);
    if (count <= 0) break;
    output_.append(chunk, static_cast<std::size_t>(count));
  }
}

void PtyRun::type(const std::string& bytes) {
  ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool PtyRun::ended() const {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

int PtyRun::reap() {
  int status = 0;
  ::waitpid(child_, &status, 0);
  child_ = 0;
  program_ = 0;
  return status;
}

}  // namespace fdpt::test
