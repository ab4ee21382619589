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

extern char** environ;

namespace fdpt::bench {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

// Starts `argv` with stdin, stdout and stderr on /dev/null and waits for it; its exit status,
// or -1.
int runQuietly(std::vector<const char*> argv) {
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

Bytes withTable(Bytes bytes, std::size_t at, int types = 47) {
  test::place(bytes, at, test::atTypeTable(types));
  return bytes;
}

// A 128 KiB image with a module directory (marker, a 4-digit version, the chain of 20-byte
// headers by segment:offset) holding an LH5-packed runtime that loads at F000:8000.
Bytes directoryImage() {
  constexpr std::size_t size = 0x20000;
  constexpr std::uint32_t start = 0x100000 - size;
  Bytes image(size, 0xFF);
  const Bytes runtime = withTable(test::packableRuntime(5), 0x6401);
  const Bytes module(runtime.begin(), runtime.begin() + 0x8000);
  Bytes marker;
  test::appendText(marker, "AMIBIOSC0627");
  test::appendWord(marker, 0);
  test::appendDword(marker, 0x12345678);
  const std::size_t first = 0x400;
  test::appendWord(marker, (start + first) & 0xF);
  test::appendWord(marker, (start + first) >> 4);
  std::copy(marker.begin(), marker.end(), image.begin() + 0x100);
  const Bytes packed = test::lh5Encode(module);
  Bytes header;
  test::appendWord(header, 0xFFFF);
  test::appendWord(header, 0xFFFF);
  test::appendWord(header, static_cast<std::uint32_t>(packed.size() & 0xFFFF));
  header.push_back(0x02);
  header.push_back(0x00);
  test::appendWord(header, 0x8000);
  test::appendWord(header, 0xF000);
  test::appendDword(header, static_cast<std::uint32_t>(packed.size()));
  test::appendDword(header, static_cast<std::uint32_t>(module.size()));
  header.insert(header.end(), packed.begin(), packed.end());
  std::copy(header.begin(), header.end(), image.begin() + static_cast<std::ptrdiff_t>(first));
  return image;
}

// A 256 KiB image of `BC D6 F1` segments, the top of F000 (segment 6800h) holding the table at
// 401h; LZARI (after a 4-byte size) or LZSS.
Bytes segmentImage(bool lzari) {
  Bytes image = test::codeLikeBytes(0x40000, 55);
  std::size_t at = 0x20000;
  for (const auto& [segment, data] :
       {std::pair<std::uint16_t, Bytes>{0x6000, test::packableRuntime(6)},
        std::pair<std::uint16_t, Bytes>{0x6800, withTable(Bytes(0x2000, 0x90), 0x401)}}) {
    Bytes packed;
    if (lzari) test::appendDword(packed, static_cast<std::uint32_t>(data.size()));
    const Bytes body = lzari ? test::lzariEncode(data) : test::lzssEncode(data);
    packed.insert(packed.end(), body.begin(), body.end());
    Bytes header{0xBC, 0xD6, 0xF1, 0x00, 0x00};
    test::appendWord(header, 0x12);
    header.push_back(0);
    test::appendWord(header, segment);
    test::appendDword(header, static_cast<std::uint32_t>(data.size()));
    test::appendDword(header, static_cast<std::uint32_t>(packed.size()));
    header.insert(header.end(), packed.begin(), packed.end());
    std::copy(header.begin(), header.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    at += header.size();
  }
  return image;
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
    test::place(runtime, 0x16A01, test::atTypeTable(46));
    const std::vector<Kind> kinds{
        {"plain64k", withTable(test::codeLikeBytes(0x10000, 1), 0xE401), 256},
        {"plain256k", withTable(test::codeLikeBytes(0x40000, 2), 0x3E401), 128},
        {"flash1m", withTable(test::codeLikeBytes(0x100000, 3), 0xFE401), 32},
        {"flash4m", withTable(test::codeLikeBytes(0x400000, 4), 0x3FE401), 8},
        {"lha", test::lhaMemberImage(runtime), 256},
        {"directory", directoryImage(), 160},
        {"lzari", segmentImage(true), 64},
        {"lzss", segmentImage(false), 64},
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
      write(c.folder / (stem + ".BIO"),
            test::recoverySetPiece(0x20000, 0, false, stem + ".BI1", test::codeLikeBytes(0x10000, 13)));
      write(c.folder / (stem + ".BI1"), test::recoverySetPiece(0x20000, 0x10000, true, "", top));
      c.files.push_back((c.folder / (stem + ".BIO")).string());
      c.files.push_back((c.folder / (stem + ".BI1")).string());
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
  std::vector<const char*> argv{"cat"};
  for (const std::string& file : c.files) argv.push_back(file.c_str());
  for (auto _ : state)
    if (runQuietly(argv) != 0) state.SkipWithError("cat failed");
}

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

void trueRun(benchmark::State& state) {
  for (auto _ : state)
    if (runQuietly({"/bin/true"}) != 0) state.SkipWithError("true failed");
}

BENCHMARK(compressedJson)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(trueRun)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fdpt::bench
