// One profile run over a 40-reach river at complexity 3, with and without
// atmospheric deposition in every reach.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/forty_reach_river.h"
#include "core/model/profile.h"

namespace {

// The river, the parameters, the workspace and the result block are made once, before the loop, so
// the time measured is that of RunProfile and not of allocation or set-up. Iterations reuse the
// same workspace and block.
void RunForty(benchmark::State& state, bool deposition) {
  const auto in = bench_rivers::FortyReachRiver(deposition);
  const auto p = std::make_unique<model::RunParameters>(model::RunParametersOf(*in));
  auto work = std::make_unique<model::RunWorkspace>();
  auto results = std::make_unique<model::SimulationResults>();
  model::ComputeReachFlows(*p, *work);
  int points = 0;
  for (auto _ : state) {
    points = model::RunProfile(*p, *work, *results);
    // Reading the last stored point, points - 1, keeps the compiler from dropping the run as
    // unused.
    benchmark::DoNotOptimize(results->at(model::kTotalWater, points - 1));
  }
  state.counters["points"] = points;
  // A run that stored under 100 points would give a flattering time, so it is reported as an
  // error.
  if (points < 100) state.SkipWithError("the river stored too few points");
}

void BM_RunProfileFortyReaches(benchmark::State& state) {
  RunForty(state, false);
}
void BM_RunProfileFortyDepositionReaches(benchmark::State& state) {
  RunForty(state, true);
}

BENCHMARK(BM_RunProfileFortyReaches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunProfileFortyDepositionReaches)->Unit(benchmark::kMicrosecond);

}  // namespace
