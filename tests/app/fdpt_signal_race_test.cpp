// The end of a terminal run under a storm of SIGCONT: whatever the moment a continue comes, the
// terminal is given back as it was found and nothing is written after that. The program runs on
// a pseudo-terminal of its own, as a session's command, is broken with Ctrl+C at its first
// question while another thread sends it SIGCONT every few microseconds, and the test looks at
// the terminal's modes and at the last bytes the program wrote, a thousand times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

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

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

class PtyRun {
 public:
  PtyRun() {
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
  ~PtyRun() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int slave() const { return slave_; }

  // The program with the terminal as its controlling terminal and its standard streams.
  void start() {
    child_ = ::fork();
    if (child_ != 0) return;
    ::setsid();
    const int terminal = ::open(name_.c_str(), O_RDWR);
    ::ioctl(terminal, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(terminal, fd);
    // In a sanitizer build the leak check at exit stops the process with ptrace, which a storm
    // of continues can keep from ever finishing; leaks are the other tests' business.
    const char* options = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", ((options ? std::string(options) + ":" : "") + "detect_leaks=0").c_str(), 1);
    ::execl(FDPT_BINARY, "fdpt", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_t pid() const { return child_; }

  // Reads what the program writes until `done` holds or the time is up.
  template <class Done>
  bool readUntil(Done done, std::chrono::milliseconds limit = 30s) {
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
  // What an ended program wrote and the test has not read yet.
  void drain() {
    char chunk[4096];
    pollfd ready{master_, POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0) {
      const ssize_t count = ::read(master_, chunk, sizeof chunk);
      if (count <= 0) break;
      output_.append(chunk, static_cast<std::size_t>(count));
    }
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // True once the program has ended; it is left unreaped, so that its process id stays its own.
  bool ended() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
  }
  int reap() {
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = 0;
    return status;
  }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  pid_t child_ = 0;
  std::string output_;
};

// One run; the empty string when it ended as it should, else what went wrong.
std::string oneRunUnderASigcontStorm() {
  PtyRun run;
  if (!run.ok()) return "no pseudo-terminal";
  termios found{};
  ::tcgetattr(run.slave(), &found);
  run.start();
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
