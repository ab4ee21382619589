// The unpacking of crafted files that once cost time or memory without bound, in process: 16 MiB
// of empty stored members, each a module (the bound of modules ends them), and 1 MiB of a
// nibble-LZ chain whose every module fails (the notes are bounded); against one search of the
// same bytes for the members' method string, the least any reader of them does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>

#include "firmware/firmware.h"
#include "support/firmware_encoders.h"

namespace fdpt::bench {
namespace {

using test::Bytes;

const Bytes& emptyMembers() {
  static const Bytes image = [] {
    const Bytes member = test::lhaMember({}, 0x4001, "e", true);
    Bytes bytes;
    while (bytes.size() + member.size() <= 16 * 1024 * 1024)
      bytes.insert(bytes.end(), member.begin(), member.end());
    bytes.resize(16 * 1024 * 1024, 0xFF);
    return bytes;
  }();
  return image;
}

const Bytes& failingChain() {
  static const Bytes image = [] {
    const std::string_view copyright{
        "\xE0"
        "Copyright 1985-"
        "\x02\x04\xF0"
        "8 \x50\x68\x6F\x65\x6E\x69\x78 Techno"
        "\xD0"
        "logies Ltd.\r\n\0",
        50};
    Bytes bytes(0x10, 0xFF);
    test::appendWord(bytes, static_cast<std::uint32_t>(copyright.size()));
    bytes.insert(bytes.end(), copyright.begin(), copyright.end());
    while (bytes.size() < 1024 * 1024) bytes.insert(bytes.end(), {0x02, 0x00, 0x30, 'a'});
    return bytes;
  }();
  return image;
}

void unpackHostile(benchmark::State& state, const Bytes& (*image)()) {
  const Bytes& bytes = image();
  for (auto _ : state) {
    const auto result = firmware::unpackFirmware(bytes);
    benchmark::DoNotOptimize(result.modules.size());
  }
}

void searchOnce(benchmark::State& state, const Bytes& (*image)()) {
  const Bytes& bytes = image();
  constexpr std::string_view method = "-lh";
  for (auto _ : state) {
    std::size_t found = 0;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), method.begin(), method.end())) != bytes.end(); ++at)
      ++found;
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK_CAPTURE(unpackHostile, emptyMembers, emptyMembers)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchOnce, emptyMembers, emptyMembers)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(unpackHostile, failingChain, failingChain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchOnce, failingChain, failingChain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fdpt::bench
