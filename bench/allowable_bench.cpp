// The allowable concentrations of 40 discharges (one into every reach) against
// 3 standards on the 40-reach complexity-3 river (and with them the loads and
// a margin of safety), and the Monte Carlo
// analysis of 10,000 and 100,000 runs of the same river.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bench/forty_reach_river.h"
#include "core/model/allowable.h"
#include "core/model/loads.h"
#include "core/model/uncertainty.h"

namespace {

// The benchmark river with a discharge into every reach and three standards
// over overlapping stretches, each above what the river carries without its
// discharges.
std::unique_ptr<inputs::ModelInputs> FortyDischargeRiver() {
  auto in = bench_rivers::FortyReachRiver(false);
  in->DischargeCount = 40;
  for (int r = 1; r <= 40; ++r) {
    in->DischargeReach[r] = static_cast<std::int16_t>(r);
    in->Flow[r] = 1 + (r % 5) * 0.5;
    in->EffluentConcentration[1][r] = 5 + (r * 7) % 13;
    in->SolidsConcentration[1][r] = 30;
  }
  const double top = in->UpstreamRiverMile;
  in->Standards[0][1] = 2.0;
  in->Standards[1][1] = top;
  in->Standards[2][1] = 0;
  in->Standards[0][2] = 1.6;
  in->Standards[1][2] = top - 30;
  in->Standards[2][2] = top - 90;
  in->Standards[0][3] = 1.3;
  in->Standards[1][3] = top - 100;
  in->Standards[2][3] = 0;
  return in;
}

void BM_AllowableFortyDischargesThreeStandards(benchmark::State& state) {
  const auto in = FortyDischargeRiver();
  int limited = 0, runs = 0;
  for (auto _ : state) {
    const model::AllocationAnswer answer = model::ComputeAllowableConcentrations(*in);
    if (answer.problem) {
      state.SkipWithError(answer.problem->c_str());
      return;
    }
    limited = static_cast<int>(std::count_if(
        answer.discharges.begin(), answer.discharges.end(),
        [](const auto& d) { return d.allowance.kind == model::AllowanceKind::kLimited; }));
    runs = answer.runs;
    benchmark::DoNotOptimize(answer.commonFactor.value);
  }
  state.counters["limited"] = limited;
  state.counters["model_runs"] = runs;
  if (limited < 30) state.SkipWithError("too few discharges are limited by the standards");
}
BENCHMARK(BM_AllowableFortyDischargesThreeStandards)->Unit(benchmark::kMillisecond);

// The same with the loads and a margin of safety of 10 %: the allowable
// values at the full and at the lowered standards, and both load tables.
void BM_AllowableLoadsWithMargin(benchmark::State& state) {
  auto in = FortyDischargeRiver();
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  double margin = 0;
  for (auto _ : state) {
    const model::AllowableLoads loads = model::ComputeAllowableLoads(*in, 10.0);
    if (loads.problem || !loads.loads) {
      state.SkipWithError(loads.problem ? loads.problem->c_str() : "no loads");
      return;
    }
    margin = loads.margin.kilogramsPerDay;
    benchmark::DoNotOptimize(margin);
  }
  if (!(margin > 0)) state.SkipWithError("no margin");
}
BENCHMARK(BM_AllowableLoadsWithMargin)->Unit(benchmark::kMillisecond);

// Args: runs, threads (0: one per processor the process may use), and
// whether the percentiles of every point are taken (as --csv asks) or only
// those of the downstream end. The process's CPU time shows how the cost
// grows with the number of runs: each run is made once.
void BM_MonteCarlo(benchmark::State& state) {
  const auto in = FortyDischargeRiver();
  model::UncertaintyOptions options;
  options.runs = static_cast<int>(state.range(0));
  options.seed = 20261222;
  options.vary = {{1, 0.2}, {4, 0.3}, {7, 0.3}, {9, 0.5}, {13, 0.25}};
  options.threads = static_cast<int>(state.range(1));
  options.everyPoint = state.range(2) != 0;
  int threads = 0;
  for (auto _ : state) {
    const model::UncertaintyResult r = model::RunUncertainty(*in, options);
    if (r.problem) {
      state.SkipWithError(r.problem->c_str());
      return;
    }
    if (r.repeatedRuns != 0) state.SkipWithError("some runs were made twice");
    threads = r.threads;
    benchmark::DoNotOptimize(r.percentile[1][1].data());
  }
  state.counters["threads"] = threads;
  state.counters["runs_per_s"] =
      benchmark::Counter(options.runs, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MonteCarlo)
    ->ArgNames({"runs", "threads", "every_point"})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 1})
    ->Args({10000, 0, 0})
    ->Args({100000, 0, 1})
    ->Args({100000, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
