// Whole runs of the program against /bin/true, each a process started, fed the same input file
// and waited for: a scripted dialogue in stream mode, and the JSON listing of a 256 KiB ROM.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bios/machines.h"

extern char** environ;

namespace fdpt::bench {
namespace {

// The AT dialogue's answers (bench/at_answers.txt): the machine, drive 0, current type 2, then
// Enter at the dump's pause and after each of the 14 entries; every process reads them from
// the start of the file.
const char* answerFile() { return FDPT_AT_ANSWERS; }

// A 256 KiB BIOS ROM of code-like bytes with 47 drive types near its end, so that the scan
// goes over nearly all of it, in a file of its own for the listing's runs.
char romPath[] = "/tmp/fdpt-bench-rom-XXXXXX";

const char* romFile() {
  static const bool written = [] {
    std::mt19937 random(7);
    std::vector<std::uint8_t> rom(256 * 1024);
    for (auto& byte : rom) byte = static_cast<std::uint8_t>(random());
    std::size_t at = 0x3E401;
    for (int type = 1; type <= 47; ++type, at += 16) {
      const auto cylinders = static_cast<std::uint16_t>(306 + 37 * type);
      const DriveEntryBytes entry =
          atDriveEntry(cylinders, static_cast<std::uint8_t>(2 + type % 14), 0xFFFF, cylinders, 17);
      std::copy(entry.begin(), entry.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const int fd = ::mkstemp(romPath);
    if (fd < 0 || ::write(fd, rom.data(), rom.size()) != static_cast<ssize_t>(rom.size())) std::abort();
    ::close(fd);
    std::atexit([] { ::unlink(romPath); });
    return true;
  }();
  (void)written;
  return romPath;
}

// Starts `argv` with the answers on stdin and stdout and stderr on /dev/null, and waits for it.
// posix_spawn does not copy this process's page tables, so the cost of a start does not grow
// with the size of the benchmark program. Returns the exit status, or -1.
// The peak resident memory is not taken here: a child started from this process inherits its
// high-water mark until the exec, so run.sh measures it from a small parent instead.
int runProcess(const std::vector<const char*>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, answerFile(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed =
      ::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// FDPT_BENCH_BINARY names another build of the program to time in the same way, so that a
// change of build can be weighed against /bin/true in one run.
const char* programPath() {
  const char* other = std::getenv("FDPT_BENCH_BINARY");
  return other != nullptr && *other != '\0' ? other : FDPT_BINARY;
}

void wholeRun(benchmark::State& state, std::vector<const char*> argv) {
  if (argv.front() == nullptr) argv.front() = programPath();
  argv.push_back(nullptr);
  for (auto _ : state) {
    if (runProcess(argv) != 0) {
      state.SkipWithError("the process failed");
      break;
    }
  }
}

BENCHMARK_CAPTURE(wholeRun, fdpt, std::vector<const char*>{nullptr, "--machine", "at"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
// Loading and leaving only, without the dialogue: what of the run is the start of the process.
BENCHMARK_CAPTURE(wholeRun, version, std::vector<const char*>{nullptr, "--version"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
// Every drive type of a 256 KiB ROM as JSON: load, scan, walk and write.
BENCHMARK_CAPTURE(wholeRun, listJson,
                  std::vector<const char*>{nullptr, "--list", "--json", "--rom", romFile()})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(wholeRun, true, std::vector<const char*>{"/bin/true"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fdpt::bench
