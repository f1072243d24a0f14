// The run modes' computations and the report on the 40-reach complexity-3
// river: a sensitivity analysis of five groups (11 sets), and the results
// report formatted for the printer and as a ".prn" file.
// Targets: under 1 ms of computation per set; under 5 ms for the report; the
// CSV of the 11 sets in at most 1 ms and their ".prn" in at most 2 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/headless_modes.h"
#include "bench/forty_reach_river.h"
#include "core/model/profile.h"
#include "core/model/results.h"
#include "core/model/sensitivity.h"
#include "core/model/simulation.h"
#include "core/output/report.h"

namespace {

// Velocity, depth, water decay rates, settling and water partition.
std::array<double, 16> FiveGroups() {
  std::array<double, 16> p{};
  for (int k : {1, 2, 4, 7, 9}) p[k] = 10;
  return p;
}

void SensitivityAnalysis(benchmark::State& state) {
  auto in = bench_rivers::FortyReachRiver(state.range(0) != 0);
  const std::vector<model::SensitivitySet> sets = model::PlanSensitivitySets(FiveGroups());
  model::ResultBookkeeping results;
  for (std::size_t s = 1; s <= sets.size(); ++s) {
    results.ResultBlocks[s] = std::make_unique<model::SimulationResults>();
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(model::RunSensitivitySets(*in, sets, results));
    benchmark::ClobberMemory();
  }
  state.counters["sets"] = static_cast<double>(sets.size());
  // Time per set, the figure the target speaks of.
  state.counters["per_set"] = benchmark::Counter(
      static_cast<double>(sets.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SensitivityAnalysis)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"deposition"})
    ->Unit(benchmark::kMillisecond);

void PrinterReport(benchmark::State& state) {
  auto in = bench_rivers::FortyReachRiver(false);
  for (int i = 1; i <= 50; ++i) {
    in->ObservedData[0][i] = 212 - 3 * i;
    in->ObservedData[1][i] = 0.5;
  }
  auto block = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*in, *block);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = output::FormatPrinterReport(*in, "FORTY.QM3", *block, points);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(PrinterReport)->Unit(benchmark::kMicrosecond);

void PrnReport(benchmark::State& state) {
  auto in = bench_rivers::FortyReachRiver(false);
  auto block = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*in, *block);
  for (auto _ : state) {
    const std::string text = output::FormatPrnReport(*in, *block, points);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(PrnReport)->Unit(benchmark::kMicrosecond);

// The outputs of the 11-set sensitivity analysis, as a headless run writes
// them: the CSV of every set's profiles, and one ".prn" report per set.
struct ElevenSets {
  std::unique_ptr<inputs::ModelInputs> in = bench_rivers::FortyReachRiver(false);
  std::vector<std::string> names;
  model::ResultBookkeeping results;
  ElevenSets() {
    const std::vector<model::SensitivitySet> sets = model::PlanSensitivitySets(FiveGroups());
    for (std::size_t s = 1; s <= sets.size(); ++s) {
      results.ResultBlocks[s] = std::make_unique<model::SimulationResults>();
      names.push_back("set " + std::to_string(s));
    }
    model::RunSensitivitySets(*in, sets, results);
  }
};

void SensitivityCsv(benchmark::State& state) {
  const ElevenSets e;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string csv = shell::FormatSetsCsv(e.results, e.names);
    bytes = csv.size();
    benchmark::DoNotOptimize(csv.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(SensitivityCsv)->Unit(benchmark::kMicrosecond);

void SensitivityPrn(benchmark::State& state) {
  const ElevenSets e;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string prn;
    for (std::size_t s = 1; s <= e.names.size(); ++s) {
      prn +=
          output::FormatPrnReport(*e.in, *e.results.ResultBlocks[s], e.results.BlockPointCount[s]);
    }
    bytes = prn.size();
    benchmark::DoNotOptimize(prn.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(SensitivityPrn)->Unit(benchmark::kMicrosecond);

}  // namespace
