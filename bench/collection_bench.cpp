// Whole runs over BIOS files as people hold them: a generated collection of plain images and
// containers listed as JSON in one run against cat of the same files, and one 256 KiB image of
// LH5-packed members listed against /bin/true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bios_images.h"
#include "support/firmware_encoders.h"

// Times whole child processes, start and exit included, through runQuietly. The benchmarks come in
// pairs: collectionJson with collectionCat, compressedJson with trueRun, so the second of a pair
// shows how much of the first is not the program's own work. Input files are made in the temporary
// folder on first use, kept by name in function-local statics, and removed by exit handlers.
extern char** environ;

namespace fdpt::bench {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// Starts `argv` with stdin, stdout and stderr on /dev/null and waits for it; its exit status,
// or -1.
int runQuietly(std::vector<const char*> argv) {
  // argv is a copy, so the null that ends the list for the child does not pile up in
  // collectionCat's vector, which is passed again on each iteration.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself instead of -1. A name without a slash, such as
  // cat, is looked up in PATH.
  const int failed =
      ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  // A child ended by a signal has no exit status and counts as -1, so the benchmarks skip with an
  // error.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

const char* program() {
  const char* other = std::getenv("FDPT_BENCH_BINARY");
  return other != nullptr && *other != '\0' ? other : FDPT_BINARY;
}

void write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The offset counts from the start of the file. The larger images keep the table at the same place
// in their last 64 KiB: 0x40000 - 0x10000 + 0xE401 is 0x3E401.
Bytes withTable(Bytes bytes, std::size_t at, int types = 47) {
  test::place(bytes, at, test::atTypeTable(types));
  return bytes;
}

struct Collection {
  fs::path folder;
  std::vector<std::string> files;
  std::uintmax_t bytes = 0;
};

// About 220 MB: each kind written once and copied under other names, so that generating it
// stays quick; the run reads and decodes every copy.
const Collection& collection() {
  static const Collection made = [] {
    Collection c;
    c.folder = fs::temp_directory_path() / ("fdpt-bench-collection-" + std::to_string(::getpid()));
    fs::create_directories(c.folder);
    const Bytes top = withTable(test::codeLikeBytes(0x10000, 12), 0xE401);
    struct Kind {
      std::string name;
      Bytes bytes;
      int copies;
    };
    Bytes runtime = test::packableRuntime(3);
    // Placed before packing, so the table can be reached only by decoding the member.
    test::place(runtime, 0x16A01, test::atTypeTable(46));
    // Copies shrink as files grow, which balances the sizes: 128 of 256 KiB, 32 of 1 MiB and 8 of
    // 4 MiB come to 32 MiB each.
    const std::vector<Kind> kinds{
        {"plain64k", withTable(test::codeLikeBytes(0x10000, 1), 0xE401), 256},
        {"plain256k", withTable(test::codeLikeBytes(0x40000, 2), 0x3E401), 128},
        {"flash1m", withTable(test::codeLikeBytes(0x100000, 3), 0xFE401), 32},
        {"flash4m", withTable(test::codeLikeBytes(0x400000, 4), 0x3FE401), 8},
        {"lha", test::lhaMemberImage(runtime), 256},
        {"directory", test::moduleDirectoryImage(), 160},
        {"lzari", test::bcpSegmentImage(true), 64},
        {"lzss", test::bcpSegmentImage(false), 64},
        {"nothing", test::codeLikeBytes(0x20000, 9), 64},
    };
    for (const Kind& kind : kinds)
      for (int copy = 0; copy < kind.copies; ++copy) {
        const fs::path path = c.folder / (kind.name + "-" + std::to_string(copy) + ".bin");
        write(path, kind.bytes);
        c.files.push_back(path.string());
        c.bytes += kind.bytes.size();
      }
    for (int set = 0; set < 64; ++set) {
      const std::string stem = "set" + std::to_string(set);
      // The first piece names the second by file name, so both need the same stem and folder. The
      // table is in the second half, at 0x10000 + 0xE401 = 0x1E401 of the joined image.
      write(c.folder / (stem + ".BIO"),
            test::recoverySetPiece(0x20000, 0, false, stem + ".BI1", test::codeLikeBytes(0x10000, 13)));
      write(c.folder / (stem + ".BI1"), test::recoverySetPiece(0x20000, 0x10000, true, "", top));
      c.files.push_back((c.folder / (stem + ".BIO")).string());
      c.files.push_back((c.folder / (stem + ".BI1")).string());
      // Counts 0x80 bytes beyond the 64 KiB payload of each piece: 131328 bytes a set.
      c.bytes += 2 * (0x10000 + 0x80);
    }
    // Left alive past the static objects' destructors, which run before this handler.
    static const fs::path* const folder = new fs::path(c.folder);
    std::atexit([] { fs::remove_all(*folder); });
    return c;
  }();
  return made;
}

void collectionJson(benchmark::State& state) {
  const Collection& c = collection();
  const std::string folder = c.folder.string();
  for (auto _ : state)
    if (runQuietly({program(), "--list", "--json", folder.c_str()}) != 0) state.SkipWithError("fdpt failed");
  state.counters["MB"] = static_cast<double>(c.bytes) / 1e6;
}

void collectionCat(benchmark::State& state) {
  const Collection& c = collection();
  // Pointers into the static collection, which stays unchanged, so they hold for the whole
  // benchmark: cat and 1160 paths.
  std::vector<const char*> argv{"cat"};
  for (const std::string& file : c.files) argv.push_back(file.c_str());
  for (auto _ : state)
    if (runQuietly(argv) != 0) state.SkipWithError("cat failed");
}

// Wall time is needed: the work is done in a child, whose processor time is not in this process's
// own.
BENCHMARK(collectionJson)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(collectionCat)->UseRealTime()->Unit(benchmark::kMillisecond);

// One 256 KiB image of LHA members, the system BIOS an LH5-packed 128 KiB.
const std::string& compressedImage() {
  static const std::string path = [] {
    Bytes runtime = test::packableRuntime(3);
    test::place(runtime, 0x16A01, test::atTypeTable(46));
    const fs::path file =
        fs::temp_directory_path() / ("fdpt-bench-lha-" + std::to_string(::getpid()) + ".bin");
    write(file, test::lhaMemberImage(runtime));
    static const fs::path* const leaked = new fs::path(file);
    std::atexit([] { fs::remove(*leaked); });
    return file.string();
  }();
  return path;
}

void compressedJson(benchmark::State& state) {
  const std::string& image = compressedImage();
  for (auto _ : state)
    if (runQuietly({program(), "--list", "--json", "--rom", image.c_str()}) != 0)
      state.SkipWithError("fdpt failed");
}

// The least a run can cost: starting a process and waiting for its end.
void trueRun(benchmark::State& state) {
  for (auto _ : state)
    if (runQuietly({"/bin/true"}) != 0) state.SkipWithError("true failed");
}

BENCHMARK(compressedJson)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(trueRun)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fdpt::bench
