// A calibration of three groups of the 40-reach river against 20
// observations, with a worker on every core: wall time and model runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/forty_reach_river.h"
#include "core/model/calibration.h"
#include "core/model/fit_statistics.h"
#include "core/model/simulation.h"

namespace {

const std::vector<int> kGroups = {1, 4, 7};  // velocity, water decay rates, settling

// Observations of total water, total bed, dissolved water and suspended
// solids at 20 river miles, made by the model with the three groups changed
// and off by up to 3 percent.
std::unique_ptr<inputs::ModelInputs> ObservedRiver() {
  auto in = bench_rivers::FortyReachRiver(false);
  auto truth = std::make_unique<inputs::ModelInputs>(*in);
  model::ApplyMultipliers(*truth, kGroups, {1.25, 0.7, 1.6});
  auto results = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*truth, *results);
  const double top = results->at(model::kRiverMile, 0);
  const double bottom = results->at(model::kRiverMile, points - 1);
  for (int row = 1; row <= 20; ++row) {
    const double mile = top - (top - bottom) * (row - 0.5) / 20;
    in->ObservedData[0][row] = mile;
    for (int p : {1, 2, 3, 7}) {
      const double v = *model::ModelValueAtMile(*results, points, p, mile);
      in->ObservedData[p][row] = v * (1 + 0.03 * std::sin(row * 2.3 + p));
    }
  }
  return in;
}

void BM_CalibrateThreeGroupsFortyReaches(benchmark::State& state) {
  const auto in = ObservedRiver();
  model::CalibrationSettings settings;
  settings.groups = kGroups;
  model::CalibrationResult result;
  for (auto _ : state) {
    result = model::Calibrate(*in, settings);
    benchmark::DoNotOptimize(result.objectiveAfter);
  }
  state.counters["runs"] = static_cast<double>(result.runs);
  state.counters["threads"] = result.threads;
  state.counters["before"] = result.objectiveBefore;
  state.counters["after"] = result.objectiveAfter;
  if (!(result.objectiveAfter < result.objectiveBefore)) state.SkipWithError("no improvement");
}

BENCHMARK(BM_CalibrateThreeGroupsFortyReaches)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
