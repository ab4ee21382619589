// The table scan over 4 MiB as BIOS images hold them (and of code-like bytes and zeros), and the
// search for the line naming a BIOS in bytes that hold none, against a byte search (memchr for a
// byte they do not hold) over the same bytes: the floor a scan that skips to the starts where an
// entry or the word may begin can reach.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "bios/bios_identity.h"
#include "bios/drive_table.h"
#include "bios/entry_starts.h"
#include "support/bios_images.h"

namespace fdpt::bench {
namespace {

using test::Bytes;

constexpr std::size_t scanned = 4 * 1024 * 1024;

// Runtimes as packers see them (code among runs of repeated and zero bytes), one after another.
const Bytes& romLikeBytes() {
  static const Bytes bytes = [] {
    Bytes all;
    for (unsigned seed = 1; all.size() < scanned; ++seed) {
      const Bytes runtime = test::packableRuntime(seed);
      all.insert(all.end(), runtime.begin(), runtime.end());
    }
    all.resize(scanned);
    return all;
  }();
  return bytes;
}

const Bytes& codeLikeBytes() {
  static const Bytes bytes = test::codeLikeBytes(scanned, 5);
  return bytes;
}

const Bytes& zeroBytes() {
  static const Bytes bytes(scanned, 0);
  return bytes;
}

void scanTables(benchmark::State& state, const Bytes& bytes, EntryLayout layout) {
  for (auto _ : state) benchmark::DoNotOptimize(findDriveTables(bytes, layout));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void searchNameLine(benchmark::State& state, const Bytes& bytes) {
  for (auto _ : state) benchmark::DoNotOptimize(biosNameLine(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The AT scan's search for starts alone at each width the machine has (0: 16 lanes, 1: 32, 2:
// 64), over bytes where none is: the portable scan against the wide ones.
void entryStartsAtWidth(benchmark::State& state) {
  const auto width = static_cast<ScanWidth>(state.range(0));
  const std::vector<ScanWidth> here = scanWidthsHere();
  if (std::find(here.begin(), here.end(), width) == here.end()) {
    state.SkipWithError("this processor lacks the vectors");
    return;
  }
  const Bytes& bytes = codeLikeBytes();
  for (auto _ : state)
    benchmark::DoNotOptimize(nextEntryStart(bytes, 0, bytes.size(), EntryLayout::at, width));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The bytes with one value taken out, searched for it, so that the search runs to their end.
void byteSearch(benchmark::State& state, Bytes bytes) {
  constexpr std::uint8_t absent = 0xA5;
  std::replace(bytes.begin(), bytes.end(), absent, std::uint8_t{absent - 1});
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(bytes.data(), absent, bytes.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void scanAtRomLike(benchmark::State& state) { scanTables(state, romLikeBytes(), EntryLayout::at); }
void scanXtRomLike(benchmark::State& state) { scanTables(state, romLikeBytes(), EntryLayout::xt); }
void scanAtCodeLike(benchmark::State& state) { scanTables(state, codeLikeBytes(), EntryLayout::at); }
void scanAtZeros(benchmark::State& state) { scanTables(state, zeroBytes(), EntryLayout::at); }
void byteSearchRomLike(benchmark::State& state) { byteSearch(state, romLikeBytes()); }
void nameLineRomLike(benchmark::State& state) { searchNameLine(state, romLikeBytes()); }
void nameLineCodeLike(benchmark::State& state) { searchNameLine(state, codeLikeBytes()); }

BENCHMARK(scanAtRomLike)->Unit(benchmark::kMillisecond);
BENCHMARK(scanXtRomLike)->Unit(benchmark::kMillisecond);
BENCHMARK(scanAtCodeLike)->Unit(benchmark::kMillisecond);
BENCHMARK(scanAtZeros)->Unit(benchmark::kMillisecond);
BENCHMARK(entryStartsAtWidth)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(byteSearchRomLike)->Unit(benchmark::kMillisecond);
BENCHMARK(nameLineRomLike)->Unit(benchmark::kMillisecond);
BENCHMARK(nameLineCodeLike)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fdpt::bench
