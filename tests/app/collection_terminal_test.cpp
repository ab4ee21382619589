// A folder listing with stdout and stderr on one terminal (a pseudo-terminal the test reads as
// bytes): the progress line never shares a line with the listing, and a break leaves none of it
// above the shell's prompt. What the terminal would show is worked out from the bytes: a
// carriage return goes back to column 1, ESC [ K clears the rest of the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt {
namespace {

using test::Bytes;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The lines the terminal shows for `bytes`, the last one too if it is not ended.
std::vector<std::string> shownLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    std::string& line = lines.back();
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else if (bytes.compare(at, 3, "\x1b[K") == 0) {
      line.resize(column);
      at += 2;
    } else {
      if (column < line.size())
        line[column] = c;
      else
        line.push_back(c);
      ++column;
    }
  }
  return lines;
}

// "fdpt: 33 of 450 files", of those found so far.
bool holdsProgress(const std::string& text) {
  const auto digits = [&](std::size_t& at) {
    const std::size_t from = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at > from;
  };
  const auto word = [&](std::size_t& at, const std::string& expected) {
    if (text.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
  };
  for (std::size_t start = text.find("fdpt: "); start != std::string::npos;
       start = text.find("fdpt: ", start + 1)) {
    std::size_t at = start + 6;
    if (digits(at) && word(at, " of ") && digits(at) && word(at, " files")) return true;
  }
  return false;
}

// The program with stdin, stdout and stderr on a new pseudo-terminal, its controlling terminal,
// on one CPU.
class TerminalRun {
 public:
  explicit TerminalRun(const std::vector<std::string>& arguments) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const std::string slave = ::ptsname(master_);
    cpu_set_t allowed;
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    std::size_t first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int fd = ::open(slave.c_str(), O_RDWR);
      ::ioctl(fd, TIOCSCTTY, 0);
      for (int stream = 0; stream <= 2; ++stream) ::dup2(fd, stream);
      if (fd > 2) ::close(fd);
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(first, &one);
      ::sched_setaffinity(0, sizeof one, &one);
      std::vector<char*> argv{const_cast<char*>(FDPT_BINARY)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(FDPT_BINARY, argv.data());
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool started() const { return pid_ > 0; }

  // Reads until `shown` holds of the output (true) or the output ends.
  template <class Shown>
  bool readUntil(Shown shown) {
    while (!shown(out_))
      if (!readSome()) return false;
    return true;
  }
  // Reads to the end and returns the wait status.
  int finish() {
    while (readSome()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  void type(char key) { ASSERT_EQ(::write(master_, &key, 1), 1); }
  const std::string& out() const { return out_; }

 private:
  bool readSome() {
    pollfd readable{master_, POLLIN, 0};
    if (::poll(&readable, 1, 60000) <= 0) return false;  // only against a hang of broken code
    char chunk[4096];
    const ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got <= 0) return false;  // EIO once the program has closed the terminal
    out_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string out_;
};

class CollectionTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("fdpt-terminal-" + std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// Once the listing has begun, the run is held up by not reading its output (megabytes) for
// longer than the second after which the progress line shows; from then on it is drawn between
// the listing's lines.
TEST_F(CollectionTerminal, TheProgressLineIsErasedBeforeEveryListingLine) {
  Bytes rom = test::codeLikeBytes(64 * 1024, 3);
  test::place(rom, 0xE401, test::atTypeTable(47));
  for (int file = 0; file < 300; ++file) write(root_ / "roms" / (std::to_string(1000 + file) + ".rom"), rom);
  TerminalRun run({"--json", (root_ / "roms").string()});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(
      run.readUntil([](const std::string& out) { return out.find("{\"file\": ") != std::string::npos; }));
  std::this_thread::sleep_for(1200ms);
  const int status = run.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(holdsProgress(run.out())) << "the progress line was never drawn";
  std::size_t listed = 0;
  for (const std::string& line : shownLines(run.out())) {
    EXPECT_FALSE(holdsProgress(line)) << line.substr(0, 80);
    listed += line.rfind("{\"file\": ", 0) == 0;
  }
  EXPECT_EQ(listed, 300u);
}

// Files slow by their content (each decodes 60 MiB), listed on one CPU: most of the run is a
// wait for the next file with the progress line shown.
TEST_F(CollectionTerminal, ABreakLeavesNoProgressLine) {
  const Bytes member = test::lhaMember(Bytes(15 << 20, 0), 0x5000, "original.tmp");
  Bytes bomb;
  for (int copy = 0; copy < 4; ++copy) bomb.insert(bomb.end(), member.begin(), member.end());
  bomb.resize(1024 * 1024, 0xFF);
  for (int file = 0; file < 60; ++file) write(root_ / "slow" / (std::to_string(100 + file) + ".bin"), bomb);
  TerminalRun run({"--json", (root_ / "slow").string()});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.readUntil(holdsProgress)) << run.out();
  run.type('\x03');
  const int status = run.finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;

  const std::vector<std::string> lines = shownLines(run.out());
  EXPECT_FALSE(holdsProgress(lines.back())) << lines.back();
}

}  // namespace
}  // namespace fdpt
