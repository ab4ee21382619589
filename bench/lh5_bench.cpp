// The program's LH5 decoder against the system's LHA library on the same streams, each decoding
// a whole stream of known size into memory: a 128 KiB runtime written by the tests' encoder,
// and the same runtime as the jlha archiver packs it, with Huffman codes of its own choosing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "firmware/lh5.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"
#include "support/lhasa_oracle.h"

namespace fdpt::bench {
namespace {

using test::Bytes;
namespace fs = std::filesystem;

struct Stream {
  Bytes packed;
  std::size_t size = 0;
};

const Bytes& runtime() {
  static const Bytes bytes = test::packableRuntime(3);
  return bytes;
}

const Stream& encoderStream() {
  static const Stream stream{test::lh5Encode(runtime()), runtime().size()};
  return stream;
}

// The LH5 data of the one member jlha writes of the runtime; empty without jlha.
const Stream& archiverStream() {
  static const Stream stream = [] {
    const fs::path folder = fs::temp_directory_path() / ("fdpt-bench-jlha-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "runtime.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(runtime().data()),
               static_cast<std::streamsize>(runtime().size()));
    const std::string command =
        "cd '" + folder.string() + "' && jlha c1o5 out.lzh runtime.bin >/dev/null 2>&1";
    Stream made;
    if (std::system(command.c_str()) == 0) {
      std::ifstream in(folder / "out.lzh", std::ios::binary);
      const Bytes archive{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      auto word = [&](std::size_t at) {
        return std::size_t{archive.at(at)} | std::size_t{archive.at(at + 1)} << 8;
      };
      // The data after the header and its extension headers, which the packed size counts.
      const std::size_t headerEnd = 2u + archive.at(0), end = headerEnd + (word(7) | word(9) << 16);
      std::size_t data = headerEnd;
      for (std::size_t next = word(25u + archive.at(21)); next != 0; next = word(data - 2)) data += next;
      made = {Bytes(archive.begin() + static_cast<std::ptrdiff_t>(data),
                    archive.begin() + static_cast<std::ptrdiff_t>(end)),
              word(11) | word(13) << 16};
    }
    fs::remove_all(folder);
    return made;
  }();
  return stream;
}

template <typename Decode>
void decodeStream(benchmark::State& state, const Stream& (*stream)(), Decode decode) {
  const Stream& s = stream();
  if (s.packed.empty()) return state.SkipWithError("no stream (jlha is not installed)");
  for (auto _ : state) {
    const std::size_t decoded = decode(s.packed, s.size);
    benchmark::DoNotOptimize(decoded);
    if (decoded != s.size) return state.SkipWithError("the stream did not decode");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.size));
}

std::size_t ours(const Bytes& packed, std::size_t size) {
  return firmware::decodeLh5(packed, size).bytes.size();
}

std::size_t library(const Bytes& packed, std::size_t size) {
  const auto bytes = test::lhasaDecode(packed, size);
  return bytes ? bytes->size() : 0;
}

BENCHMARK_CAPTURE(decodeStream, oursEncoder, encoderStream, ours)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeStream, libraryEncoder, encoderStream, library)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeStream, oursArchiver, archiverStream, ours)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeStream, libraryArchiver, archiverStream, library)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fdpt::bench
