// Whole runs over BIOS files as people hold them: a generated collection of plain images and
// containers listed as JSON in one run against cat of the same files, on all cores and on two;
// the CPU that run takes against unpacking each file once, in one thread and on every core at
// once; and one 256 KiB image of LH5-packed members listed against /bin/true.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ordered_run.h"
#include "bios/recovery_files.h"
#include "bios/rom.h"
#include "firmware/firmware.h"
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

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Starts `argv` with stdin, stdout and stderr on /dev/null and waits for it; its exit status,
// or -1. `cpu`, when given, receives the CPU time (user and system) the process took.
int runQuietly(std::vector<const char*> argv, double* cpu = nullptr) {
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed =
      ::posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  if (cpu) *cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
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

// The folder named by the environment variable `kept`, left after the run (for bench/run.sh to
// measure a run's memory on it); without it, a temporary folder `stem`-PID, removed at exit.
fs::path benchFolder(const char* kept, const std::string& stem) {
  const char* named = std::getenv(kept);
  if (named != nullptr && *named != '\0') {
    fs::create_directories(named);
    return named;
  }
  const fs::path folder = fs::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // Left alive past the static objects' destructors, which run before this handler.
  static std::vector<fs::path>* const made = new std::vector<fs::path>;
  if (made->empty())
    std::atexit([] {
      for (const fs::path& each : *made) fs::remove_all(each);
    });
  made->push_back(folder);
  return folder;
}

struct Collection {
  fs::path folder;
  std::vector<std::string> files;
  std::uintmax_t bytes = 0;
};

// About 1,000 files and 110 MB in the mix of a public collection of real BIOS files (1,031
// files, 101.5 MB): mostly plain ROMs of 32 and 64 KiB, flash images of LHA members and module
// directories, BC D6 F1 images, recovery sets, a few large flash images and files with no table.
// Each kind is written once and copied under other names, so that generating it stays quick; the
// run reads and decodes every copy. FDPT_BENCH_COLLECTION names a folder to write it into and
// leave (for bench/run.sh to measure the run's memory); by default it is a temporary one.
const Collection& collection() {
  static const Collection made = [] {
    Collection c;
    c.folder = benchFolder("FDPT_BENCH_COLLECTION", "fdpt-bench-collection");
    const Bytes top = withTable(test::codeLikeBytes(0x10000, 12), 0xE401);
    struct Kind {
      std::string name;
      Bytes bytes;
      int copies;
    };
    Bytes runtime = test::packableRuntime(3);
    test::place(runtime, 0x16A01, test::atTypeTable(46));
    const std::vector<Kind> kinds{
        {"plain32k", withTable(test::codeLikeBytes(0x8000, 5), 0x6401), 300},
        {"plain64k", withTable(test::codeLikeBytes(0x10000, 1), 0xE401), 260},
        {"plain256k", withTable(test::codeLikeBytes(0x40000, 2), 0x3E401), 30},
        {"flash1m", withTable(test::codeLikeBytes(0x100000, 3), 0xFE401), 8},
        {"flash4m", withTable(test::codeLikeBytes(0x400000, 4), 0x3FE401), 1},
        {"lha", test::lhaMemberImage(runtime), 110},
        {"directory", test::moduleDirectoryImage(), 100},
        {"lzari", test::bcpSegmentImage(true), 24},
        {"lzss", test::bcpSegmentImage(false), 24},
        {"nothing", test::codeLikeBytes(0x20000, 9), 40},
    };
    for (const Kind& kind : kinds)
      for (int copy = 0; copy < kind.copies; ++copy) {
        const fs::path path = c.folder / (kind.name + "-" + std::to_string(copy) + ".bin");
        write(path, kind.bytes);
        c.files.push_back(path.string());
        c.bytes += kind.bytes.size();
      }
    for (int set = 0; set < 50; ++set) {
      const std::string stem = "set" + std::to_string(set);
      write(c.folder / (stem + ".BIO"),
            test::recoverySetPiece(0x20000, 0, false, stem + ".BI1", test::codeLikeBytes(0x10000, 13)));
      write(c.folder / (stem + ".BI1"), test::recoverySetPiece(0x20000, 0x10000, true, "", top));
      c.files.push_back((c.folder / (stem + ".BIO")).string());
      c.files.push_back((c.folder / (stem + ".BI1")).string());
      c.bytes += 2 * (0x10000 + 0x80);
    }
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
  state.counters["files"] = static_cast<double>(c.files.size());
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

// The same two on the first two CPUs, as a CI runner or a container may allow.
void collectionJsonTwoCpus(benchmark::State& state) {
  const std::string folder = collection().folder.string();
  for (auto _ : state)
    if (runQuietly({"taskset", "-c", "0,1", program(), "--list", "--json", folder.c_str()}) != 0)
      state.SkipWithError("fdpt failed");
}

void collectionCatTwoCpus(benchmark::State& state) {
  const Collection& c = collection();
  std::vector<const char*> argv{"taskset", "-c", "0,1", "cat"};
  for (const std::string& file : c.files) argv.push_back(file.c_str());
  for (auto _ : state)
    if (runQuietly(argv) != 0) state.SkipWithError("cat failed");
}

// The CPU (user and system, all threads) of the folder run, as its time.
void collectionCpu(benchmark::State& state) {
  const std::string folder = collection().folder.string();
  for (auto _ : state) {
    double cpu = 0;
    if (runQuietly({program(), "--list", "--json", folder.c_str()}, &cpu) != 0)
      state.SkipWithError("fdpt failed");
    state.SetIterationTime(cpu);
  }
}

// The same on one CPU, the first this process may use: the run started with that affinity
// alone (no other program in between to add its own start to the figure), which it takes as
// its one worker.
void collectionCpuOneCpu(benchmark::State& state) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    state.SkipWithError("no affinity");
    return;
  }
  cpu_set_t first;
  CPU_ZERO(&first);
  for (std::size_t cpu = 0; cpu < static_cast<std::size_t>(CPU_SETSIZE); ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &first);
      break;
    }
  const std::string folder = collection().folder.string();
  for (auto _ : state) {
    double cpu = 0;
    ::sched_setaffinity(0, sizeof first, &first);
    const int status = runQuietly({program(), "--list", "--json", folder.c_str()}, &cpu);
    ::sched_setaffinity(0, sizeof allowed, &allowed);
    if (status != 0) state.SkipWithError("fdpt failed");
    state.SetIterationTime(cpu);
  }
}

// The modules of one file of the collection, unpacked as the floor below does; a recovery set's
// later piece, joined with its first, has none of its own.
std::size_t unpackedModules(const std::string& file) {
  if (file.ends_with(".BI1")) return 0;
  if (!file.ends_with(".BIO"))
    return firmware::unpackFirmware(loadRom({file, "", std::nullopt}).bytes()).modules.size();
  const RomImage rom = loadRomOrRecoverySet({file, "", std::nullopt});
  std::vector<RomImage> images{rom};
  images.insert(images.end(), rom.setPieces.begin(), rom.setPieces.end());
  std::vector<firmware::RecoveryPiece> pieces;
  for (const RomImage& image : images)
    if (auto piece = firmware::readRecoveryPiece(image.bytes())) pieces.push_back(*piece);
  return firmware::unpackRecoverySet(pieces).modules.size();
}

// The floor of that CPU: every file of the collection read and unpacked once, in one thread, with
// no scan, no listing and no process: the containers found and each module decoded.
void collectionUnpackOnce(benchmark::State& state) {
  const Collection& c = collection();
  for (auto _ : state) {
    std::size_t modules = 0;
    for (const std::string& file : c.files) modules += unpackedModules(file);
    benchmark::DoNotOptimize(modules);
  }
}

double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The same floor on a thread per allowed CPU at once, each taking the next file not yet taken,
// as its CPU (user and system, all threads): what the same work costs when every core works and
// they share the cache, the memory and the process's mappings. The folder run's CPU is weighed
// against it as well as against the floor in one thread.
void collectionUnpackAllCores(benchmark::State& state) {
  const Collection& c = collection();
  const unsigned threads = allowedCpus();
  for (auto _ : state) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> modules{0};
    const double before = processCpuSeconds();
    std::vector<std::thread> running;
    for (unsigned thread = 0; thread < threads; ++thread)
      running.emplace_back([&] {
        std::size_t own = 0;
        for (std::size_t index; (index = next++) < c.files.size();) own += unpackedModules(c.files[index]);
        modules += own;
      });
    for (std::thread& thread : running) thread.join();
    state.SetIterationTime(processCpuSeconds() - before);
    benchmark::DoNotOptimize(modules.load());
  }
  state.counters["threads"] = threads;
}

BENCHMARK(collectionJson)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(collectionCat)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(collectionJsonTwoCpus)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(collectionCatTwoCpus)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(collectionCpu)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(collectionCpuOneCpu)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(collectionUnpackOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(collectionUnpackAllCores)->UseManualTime()->Unit(benchmark::kMillisecond);

// A folder of 16 files of 1 MiB that each decode 60 MiB (four LH5 members of 15 MiB of zeros),
// listed as JSON: how long the decoding shared by the workers takes, and (bench/run.sh) its peak
// memory. FDPT_BENCH_HEAVY names a folder to write it into and leave, as for the collection.
const std::string& heavyFolder() {
  static const std::string folder = [] {
    const fs::path path = benchFolder("FDPT_BENCH_HEAVY", "fdpt-bench-heavy");
    const Bytes member = test::lhaMember(Bytes(15 << 20, 0), 0x5000, "original.tmp");
    Bytes bomb;
    for (int copy = 0; copy < 4; ++copy) bomb.insert(bomb.end(), member.begin(), member.end());
    bomb.resize(1024 * 1024, 0xFF);
    for (int file = 0; file < 16; ++file) write(path / ("heavy-" + std::to_string(file) + ".bin"), bomb);
    return path.string();
  }();
  return folder;
}

void heavyFolderJson(benchmark::State& state) {
  const std::string& folder = heavyFolder();
  for (auto _ : state)
    if (runQuietly({program(), "--list", "--json", folder.c_str()}) != 0) state.SkipWithError("fdpt failed");
}

BENCHMARK(heavyFolderJson)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
