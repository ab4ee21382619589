// The numeric model's add and multiply against the host's float + and * on the same operands.
// Each result is stored through DoNotOptimize, so both loops do one scalar operation per
// element: the figure is the operation's cost, not the width of a vector unit.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_values.h"

namespace fdpt::bench {
namespace {

// Exponents for which neither operation can overflow: the sums stay below 2^121 and the
// products below 2^121.
constexpr int addRange = 120;
constexpr int multiplyRange = 60;

// One operation over two arrays of operands, each result kept so that nothing is skipped.
template <class Value, class Operation>
void operationLoop(benchmark::State& state, const std::vector<Value>& a, const std::vector<Value>& b,
                   Operation operation) {
  std::vector<Value> result(a.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      result[i] = operation(a[i], b[i]);
      benchmark::DoNotOptimize(result[i]);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.size()));
  state.counters["items"] = static_cast<double>(a.size());
}

template <class Operation>
void modelOperation(benchmark::State& state, int range, Operation operation) {
  operationLoop(state, spreadSingles(10, -range, range), spreadSingles(11, -range, range), operation);
}

template <class Operation>
void hostOperation(benchmark::State& state, int range, Operation operation) {
  operationLoop(state, hostFloats(spreadSingles(10, -range, range)),
                hostFloats(spreadSingles(11, -range, range)), operation);
}

BENCHMARK_CAPTURE(modelOperation, add, addRange, [](Single x, Single y) { return add(x, y); });
BENCHMARK_CAPTURE(hostOperation, add, addRange, [](float x, float y) { return x + y; });
BENCHMARK_CAPTURE(modelOperation, multiply, multiplyRange, [](Single x, Single y) { return multiply(x, y); });
BENCHMARK_CAPTURE(hostOperation, multiply, multiplyRange, [](float x, float y) { return x * y; });

}  // namespace
}  // namespace fdpt::bench
