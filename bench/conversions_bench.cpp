// Number texts, the formatted field and the number reader, each against the C library's
// counterpart on the same seeded values.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench_values.h"
#include "console/field.h"
#include "console/input.h"
#include "console/output.h"

namespace fdpt::bench {
namespace {

void countItems(benchmark::State& state, std::size_t perIteration) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(perIteration));
  state.counters["items"] = static_cast<double>(perIteration);
}

// ---- number item text against "%.7G" ---------------------------------------------------------

void modelNumberText(benchmark::State& state, std::vector<Single> values) {
  for (auto _ : state) {
    for (const Single& x : values) {
      std::string text = numberText(x);
      benchmark::DoNotOptimize(text);
    }
  }
  countItems(state, values.size());
}

void libcNumberText(benchmark::State& state, std::vector<Single> values) {
  const std::vector<float> floats = hostFloats(values);
  char text[32];
  for (auto _ : state) {
    for (const float x : floats) {
      std::snprintf(text, sizeof text, "%.7G", static_cast<double>(x));
      benchmark::DoNotOptimize(text);
    }
  }
  countItems(state, floats.size());
}

BENCHMARK_CAPTURE(modelNumberText, full, spreadSingles(1, singleMinExponent, singleMaxExponent));
BENCHMARK_CAPTURE(libcNumberText, full, spreadSingles(1, singleMinExponent, singleMaxExponent));
BENCHMARK_CAPTURE(modelNumberText, report, reportSingles(2));
BENCHMARK_CAPTURE(libcNumberText, report, reportSingles(2));

// ---- formatted field against a fixed-width "%.0f" -------------------------------------------
// The C locale has no thousands separator, so the "'" flag groups nothing: the peer writes the
// same width without the commas.

void modelField(benchmark::State& state, std::string_view format, std::vector<Single> values) {
  const FieldFormat field = parseFieldFormat(format);
  for (auto _ : state) {
    for (const Single& x : values) {
      std::string text = formatField(field, x);
      benchmark::DoNotOptimize(text);
    }
  }
  countItems(state, values.size());
}

void libcField(benchmark::State& state, const char* format, std::vector<Single> values) {
  const std::vector<float> floats = hostFloats(values);
  char text[64];
  for (auto _ : state) {
    for (const float x : floats) {
      std::snprintf(text, sizeof text, format, static_cast<double>(x));
      benchmark::DoNotOptimize(text);
    }
  }
  countItems(state, floats.size());
}

BENCHMARK_CAPTURE(modelField, xt, "###,###,###", capacitySingles(3));
BENCHMARK_CAPTURE(libcField, xt, "%'11.0f", capacitySingles(3));
BENCHMARK_CAPTURE(modelField, at, "#####,###,###", capacitySingles(3));
BENCHMARK_CAPTURE(libcField, at, "%'13.0f", capacitySingles(3));

// ---- number reader against strtof ------------------------------------------------------------
// Both take the whole line: the peer checks that nothing is left after the number.

void modelReader(benchmark::State& state, std::vector<std::string> lines) {
  for (auto _ : state) {
    for (const std::string& line : lines) {
      auto value = parseNumberAnswer(line);
      benchmark::DoNotOptimize(value);
    }
  }
  countItems(state, lines.size());
}

void libcReader(benchmark::State& state, std::vector<std::string> lines) {
  for (auto _ : state) {
    for (const std::string& line : lines) {
      char* end = nullptr;
      float value = std::strtof(line.c_str(), &end);
      bool whole = *end == '\0';
      benchmark::DoNotOptimize(value);
      benchmark::DoNotOptimize(whole);
    }
  }
  countItems(state, lines.size());
}

BENCHMARK_CAPTURE(modelReader, whole, wholeAnswers(4));
BENCHMARK_CAPTURE(libcReader, whole, wholeAnswers(4));
BENCHMARK_CAPTURE(modelReader, decimal, decimalAnswers(5));
BENCHMARK_CAPTURE(libcReader, decimal, decimalAnswers(5));

}  // namespace
}  // namespace fdpt::bench
