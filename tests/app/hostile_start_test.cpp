// Starts a hostile user makes: files that are no files, standard streams closed or cut off,
// names that would break a message line. Each must end at once, with one line and a status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/process.h"

namespace fdpt {
namespace {

using test::ProcessResult;

ProcessResult fdpt(const std::vector<std::string>& arguments, const test::Start& start = {}) {
  return test::runProgram(FDPT_BINARY, arguments, start);
}

// A named pipe, removed when the object goes away.
class NamedPipe {
 public:
  NamedPipe() : path_("/tmp/fdpt-fifo-" + std::to_string(::getpid())) {
    ::unlink(path_.c_str());
    if (::mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path_;
  }
  ~NamedPipe() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Opening a named pipe for reading would wait for a writer that never comes.
TEST(HostileStart, NamedPipeIsRefusedWithoutWaiting) {
  NamedPipe pipe;
  for (const char* option : {"--memory", "--rom"}) {
    const ProcessResult result = fdpt({option, pipe.path()});
    EXPECT_FALSE(result.hung) << option;
    EXPECT_EQ(result.exitStatus, 1) << option;
    EXPECT_EQ(result.out, "") << option;
    EXPECT_EQ(result.err, "fdpt: " + pipe.path() + ": is a named pipe, not a file or a device\n") << option;
  }
}

// The standard streams closed at start: no file of the program's own may take their numbers.
// A closed stdin is an input that has ended, a closed stdout a write that fails, both: status 1.
struct ClosedCase {
  const char* name;
  std::vector<int> closed;
  std::vector<std::string> arguments;  // "{image}" is a memory image
  int exitStatus;
  std::string out;
  std::string err;  // "{note}": that the image's vectors point at no table
};

const std::string breakAtFirstQuestion =
    "IF YOU WANT HARDCOPY PRESS CTL PRTSC\nIS THIS AN IBM AT (Y/N)? \n*Break*\n";
const std::string cannotWrite = "fdpt: cannot write to standard output: Bad file descriptor\n";

class ClosedStreams : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStreams, EndAtOnceAsTheStreamsSay) {
  const ClosedCase& c = GetParam();
  // Answers, should the image be read as the keys.
  test::TemporaryFile image("Y\n0\n1\n" + std::string(1024 * 1024, '\n'));
  std::vector<std::string> arguments = c.arguments;
  for (auto& argument : arguments)
    if (argument == "{image}") argument = image.path();
  std::string err = c.err;
  if (err.rfind("{note}", 0) == 0)
    err.replace(
        0, 6,
        "fdpt: " + image.path() +
            ": vectors 41h and 46h point at 0A0A:0A0A, in no drive type table found in C0000h..FFFFFh; "
            "the dialogue dumps the bytes there\n");
  // No input for the runs that may read it: they end at the first question.
  const ProcessResult result = fdpt(arguments, {"", "", c.closed, {}});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, err);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStreams,
    ::testing::Values(
        ClosedCase{"Stdin", {0}, {}, 0, breakAtFirstQuestion, ""},
        ClosedCase{"StdinWithAnImage", {0}, {"--memory", "{image}"}, 0, breakAtFirstQuestion, "{note}"},
        ClosedCase{"Stdout", {1}, {}, 1, "", cannotWrite},
        ClosedCase{"StdoutWithAnImage", {1}, {"--memory", "{image}"}, 1, "", "{note}" + cannotWrite},
        ClosedCase{"StdoutForHelp", {1}, {"--help"}, 1, "", cannotWrite},
        ClosedCase{"StdinAndStdout", {0, 1}, {}, 1, "", cannotWrite},
        ClosedCase{
            "StdinAndStdoutWithAnImage", {0, 1}, {"--memory", "{image}"}, 1, "", "{note}" + cannotWrite},
        ClosedCase{"Stderr", {2}, {"--memory", "{image}"}, 0, breakAtFirstQuestion, ""},
        ClosedCase{"StderrWithAnUnusableFile", {2}, {"--memory", "/nonexistent"}, 1, "", ""},
        ClosedCase{"All", {0, 1, 2}, {"--memory", "{image}"}, 1, "", ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A reader that goes away early, as in `fdpt --help | true`: the same quiet end as the
// dialogue's, never death by SIGPIPE.
struct PipeCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<int> brokenPipes;
  int exitStatus;
};

class ClosedPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(ClosedPipe, EndsQuietlyWithoutSigpipe) {
  const PipeCase& c = GetParam();
  const ProcessResult result = fdpt(c.arguments, {"", "", {}, c.brokenPipes});
  ASSERT_FALSE(result.hung);
  EXPECT_EQ(result.signal, 0) << "died of signal " << result.signal;
  EXPECT_EQ(result.exitStatus, c.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ClosedPipe,
                         ::testing::Values(PipeCase{"Help", {"--help"}, {1}, 0},
                                           PipeCase{"Version", {"--version"}, {1}, 0},
                                           PipeCase{"UsageError", {"--frobnicate"}, {1, 2}, 2},
                                           PipeCase{"UnusableFile", {"--memory", "/nonexistent"}, {1, 2}, 1},
                                           PipeCase{"Dialogue", {"--machine", "xt"}, {1, 2}, 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A name that would break the line or drive the terminal is quoted with its controls escaped.
TEST(HostileStart, FileNameWithControlsStaysOnOneLine) {
  const ProcessResult result = fdpt({"--memory", "/nonexistent/a\nb\x1b[2Jc"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "fdpt: '/nonexistent/a\\nb\\x1b[2Jc': No such file or directory\n");
}

TEST(HostileStart, OneByteIsOneByte) {
  test::TemporaryFile file("x");
  EXPECT_EQ(fdpt({"--memory", file.path()}).err,
            "fdpt: " + file.path() +
                ": too short for a memory image (1 byte; the interrupt vector table alone is 1024)\n");
  EXPECT_EQ(fdpt({"--rom", file.path()}).err,
            "fdpt: " + file.path() + ": is 1 byte; a ROM image is 512 bytes to 16 MiB\n");
}

// Files of /proc report a size of 0 whatever they hold: they are read as devices are, so that
// a message tells the size they have.
TEST(HostileStart, ProcFilesAreReadToLearnTheirSize) {
  const std::string path = "/proc/self/cmdline";  // the run's own arguments, NUL-terminated
  for (const char* option : {"--memory", "--rom"}) {
    const std::string size = std::to_string(std::string(FDPT_BINARY).size() + 1 + std::string(option).size() +
                                            1 + path.size() + 1);
    const ProcessResult result = fdpt({option, path});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "fdpt: " + path +
                              (option == std::string("--memory")
                                   ? ": too short for a memory image (" + size +
                                         " bytes; the interrupt vector table alone is 1024)\n"
                                   : ": is " + size + " bytes; a ROM image is 512 bytes to 16 MiB\n"));
  }
  // A read that fails is said, not silently FFh.
  const ProcessResult pagemap = fdpt({"--json", "--memory", "/proc/self/pagemap"});
  EXPECT_EQ(pagemap.exitStatus, 0) << pagemap.err;
  EXPECT_EQ(
      pagemap.err.rfind("fdpt: /proc/self/pagemap: could not read linear 104h-107h (Invalid argument)", 0),
      0u)
      << pagemap.err;
  EXPECT_EQ(std::count(pagemap.err.begin(), pagemap.err.end(), '\n'), 1);
  // One long enough is an image like any other.
  const ProcessResult maps = fdpt({"--memory", "/proc/self/maps"}, {"N\n", "", {}, {}});
  EXPECT_EQ(maps.exitStatus, 0) << maps.err;
  EXPECT_NE(maps.out.find("THE DRIVE DESCRIPTOR TABLE IS AT "), std::string::npos) << maps.out;
}

// Character devices that are no memory: /dev/zero accepts a mapping beyond its first page that
// faults when touched, /dev/kmsg has a read that waits for the next message. Neither may end
// the run by a signal or hold it: what they give is shown, zeros from /dev/zero.
struct DeviceCase {
  const char* name;
  std::string device;
  std::vector<std::string> arguments;
  std::string input;
  std::string shown;  // in stdout; empty where the device's bytes are not known
};

class UnusualDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(UnusualDevice, EndsTheRunAsAnyMemoryDoes) {
  const DeviceCase& c = GetParam();
  const int probe = ::open(c.device.c_str(), O_RDONLY | O_NONBLOCK);
  if (probe < 0) GTEST_SKIP() << c.device << " cannot be opened here";
  ::close(probe);
  std::vector<std::string> arguments{"--memory", c.device};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const ProcessResult result = fdpt(arguments, {c.input, "", {}, {}});
  EXPECT_FALSE(result.hung);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.out.find(c.shown), std::string::npos) << result.out;
  if (c.device == "/dev/zero") {
    EXPECT_EQ(result.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostileStart, UnusualDevice,
    ::testing::Values(
        DeviceCase{"ZeroListed", "/dev/zero", {"--list"}, "", "Drive 0: vector 41h is 0000:0000, no drive"},
        DeviceCase{"ZeroAsJson", "/dev/zero", {"--json"}, "", "\"bytes\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0"},
        DeviceCase{"ZeroInTheDialogue",
                   "/dev/zero",
                   {},
                   "Y\n0\n2\n",
                   "ENTER # OF CURRENT DRIVE TYPE? 2\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \n"},
        DeviceCase{"KernelLogListed", "/dev/kmsg", {"--list"}, "", "Drive 0"},
        DeviceCase{
            "KernelLogInTheDialogue", "/dev/kmsg", {}, "Y\n0\n2\n", "ENTER # OF CURRENT DRIVE TYPE? 2"}),
    test::nameOfCase);

}  // namespace
}  // namespace fdpt
