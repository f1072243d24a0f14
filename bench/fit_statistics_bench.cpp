// Fit statistics of one run of the 40-reach river against 50 observations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/forty_reach_river.h"
#include "core/model/fit_statistics.h"
#include "core/model/profile.h"

namespace {

// Fits one profile, then all seven, of a single model run against made-up observations. The
// fixture runs the model once and derives the observations from its own results, so both
// benchmarks time only the statistics. Each builds its own fixture before its loop and then only
// reads the inputs, the results and the point count.
struct Fixture {
  std::unique_ptr<inputs::ModelInputs> in = bench_rivers::FortyReachRiver(false);
  std::unique_ptr<model::RunWorkspace> work = std::make_unique<model::RunWorkspace>();
  std::unique_ptr<model::SimulationResults> results = std::make_unique<model::SimulationResults>();
  int points = 0;

  Fixture() {
    const auto p = std::make_unique<model::RunParameters>(model::RunParametersOf(*in));
    model::ComputeReachFlows(*p, *work);
    points = model::RunProfile(*p, *work, *results);
    // 50 observations of every profile spread over the river, off the model
    // by a few percent, in no particular order of river mile.
    const double top = results->at(model::kRiverMile, 0);
    const double bottom = results->at(model::kRiverMile, points - 1);
    for (int row = 1; row <= inputs::kObservedRows; ++row) {
      // Since 37 and 50 share no factor, 50 rows give each remainder from 0 to 49 once: row 50
      // gives f = 0 (top), row 27 gives 999 % 50 = 49, so f = 1 (bottom).
      const double f = ((row * 37) % 50) / 49.0;
      const double mile = top - f * (top - bottom);
      in->ObservedData[0][row] = mile;
      for (int p = 1; p <= model::kFitProfiles; ++p) {
        // The dereference relies on mile lying between top and bottom, which f from 0 to 1
        // ensures.
        const double m = *model::ModelValueAtMile(*results, points, p, mile);
        in->ObservedData[p][row] = m * (1 + 0.05 * std::sin(row * 1.7 + p));
      }
    }
  }
};

void BM_FitStatisticsOneProfile(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    const model::FitStatistics s = model::ComputeFitStatistics(*f.in, *f.results, f.points, 1);
    benchmark::DoNotOptimize(s.rmse);
  }
  // Computed once more because the s of the loop is out of scope here.
  const model::FitStatistics s = model::ComputeFitStatistics(*f.in, *f.results, f.points, 1);
  state.counters["observations"] = s.n;
  if (s.n != 50) state.SkipWithError("not all 50 observations were used");
}

void BM_FitStatisticsAllSevenProfiles(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    const model::FitTable t = model::ComputeAllFitStatistics(*f.in, *f.results, f.points, 3);
    benchmark::DoNotOptimize(t[7]->rmse);
  }
}

BENCHMARK(BM_FitStatisticsOneProfile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitStatisticsAllSevenProfiles)->Unit(benchmark::kMicrosecond);

}  // namespace
