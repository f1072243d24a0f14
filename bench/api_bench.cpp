// A run through the C interface against the engine's own profile run of the
// same 40-reach complexity-3 river: the difference is what the interface
// costs a call (the checks of a headless run, the flows, the results kept).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/forty_reach_river.h"
#include "core/inputs/input_file.h"
#include "core/model/input_checks.h"
#include "core/model/profile.h"
#include "core/model/simulation.h"
#include "quelma3/quelma3.h"

namespace {

void BM_EngineRunProfile(benchmark::State& state) {
  const auto in = bench_rivers::FortyReachRiver(false);
  const auto p = std::make_unique<model::RunParameters>(model::RunParametersOf(*in));
  auto work = std::make_unique<model::RunWorkspace>();
  auto results = std::make_unique<model::SimulationResults>();
  model::ComputeReachFlows(*p, *work);
  int points = 0;
  for (auto _ : state) {
    points = model::RunProfile(*p, *work, *results);
    benchmark::DoNotOptimize(results->at(model::kTotalWater, points - 1));
  }
  state.counters["points"] = points;
}

void BM_EngineSimulateInputs(benchmark::State& state) {
  auto in = bench_rivers::FortyReachRiver(false);
  auto results = std::make_unique<model::SimulationResults>();
  int points = 0;
  for (auto _ : state) {
    points = model::SimulateInputs(*in, *results);
    benchmark::DoNotOptimize(results->at(model::kTotalWater, points - 1));
  }
  state.counters["points"] = points;
}

void BM_ApiRun(benchmark::State& state) {
  const std::string text = inputs::FormatInputFile(*bench_rivers::FortyReachRiver(false));
  q3_handle* h = nullptr;
  if (q3_open_text(text.data(), text.size(), &h) != Q3_OK) {
    state.SkipWithError(q3_last_message(h));
    q3_close(h);
    return;
  }
  std::vector<double> total(301);
  for (auto _ : state) {
    if (q3_run(h, nullptr, nullptr) != Q3_OK) {
      state.SkipWithError(q3_last_message(h));
      break;
    }
    benchmark::DoNotOptimize(q3_profile(h, "TotalWater", total.data(), 301));
  }
  state.counters["points"] = q3_point_count(h);
  q3_close(h);
}

// The checks every q3_run makes first, as a headless run does.
void BM_ChecksForRun(benchmark::State& state) {
  auto in = bench_rivers::FortyReachRiver(false);
  for (auto _ : state) benchmark::DoNotOptimize(model::CheckInputsForRun(*in).size());
}

BENCHMARK(BM_EngineRunProfile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSimulateInputs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApiRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChecksForRun)->Unit(benchmark::kMicrosecond);

}  // namespace
