// The engine against its arithmetic floor, timed side by side in one run so
// that a noisy machine shifts both alike:
//   - a 40-reach complexity-3 profile against the libm calls it makes alone:
//     every exp, expm1 and log1p call of one run with its own argument,
//     recorded at build time by engine_libm_calls (`ratio`); target: at most
//     2 times. Beside it the older reading against a fixed 313 exp, 456 expm1
//     and 416 log1p of made-up arguments (`fixed_ratio`), the calls of a run
//     before the engine was rearranged, kept to compare with earlier figures;
//   - the same river with deposition in every reach against a dependent
//     chain of one fused multiply-add per computation step; target: at most
//     3 times.
// Each repetition reports the ratio; run with --benchmark_repetitions=10 for
// the median and the range (min, max).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/forty_reach_river.h"
#include "core/model/profile.h"
#include "core/model/run_parameters.h"
#include "core/model/simulation.h"
#include "core/model/units.h"
#include "engine_libm_calls.inc"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExpCalls = 313;
constexpr int kExpm1Calls = 456;
constexpr int kLog1pCalls = 416;

// Made-up arguments of the ranges a run gives them: decay factors of up to a few
// length scales, the solids' relaxation near the head, ratios of logarithms.
struct LibmArguments {
  std::vector<double> exp, expm1, log1p;
  LibmArguments() {
    for (int i = 0; i < kExpCalls; ++i) exp.push_back(-0.02 * (i % 200) - 0.001 * i);
    for (int i = 0; i < kExpm1Calls; ++i) expm1.push_back(-0.0015 * (i % 460) - 1e-6);
    for (int i = 0; i < kLog1pCalls; ++i) log1p.push_back(0.002 * (i % 400) + 1e-5);
  }
};

// The libm calls alone, independent of each other as a run's points are.
double LibmCalls(const LibmArguments& a) {
  double sum = 0;
  for (double x : a.exp) sum += std::exp(x);
  for (double x : a.expm1) sum += std::expm1(x);
  for (double x : a.log1p) sum += std::log1p(x);
  return sum;
}

// The run's own calls, each with the argument the run gave it.
double RunLibmCalls() {
  double sum = 0;
  for (int i = 0; i < kRunExpArgumentsCount; ++i) sum += std::exp(kRunExpArguments[i]);
  for (int i = 0; i < kRunExpm1ArgumentsCount; ++i) sum += std::expm1(kRunExpm1Arguments[i]);
  for (int i = 0; i < kRunLog1pArgumentsCount; ++i) sum += std::log1p(kRunLog1pArguments[i]);
  return sum;
}

__attribute__((target("fma"))) double FmaChainFused(long steps, double c, double a, double b) {
  for (long i = 0; i < steps; ++i) c = __builtin_fma(c, a, b);
  return c;
}
double FmaChainPlain(long steps, double c, double a, double b) {
  for (long i = 0; i < steps; ++i) c = c * a + b;
  return c;
}
// One fused multiply-add per step, each depending on the one before.
double FmaChain(long steps, double c) {
  const double a = 0.999999, b = 1e-9;
  if (__builtin_cpu_supports("fma")) return FmaChainFused(steps, c, a, b);
  return FmaChainPlain(steps, c, a, b);
}

// The computation steps of a run: every step of every deposition reach.
long DepositionSteps(const model::RunParameters& p) {
  long steps = 0;
  model::StepState st;
  st.PointSpacing = model::ChoosePointSpacing(p);
  for (int r = 1; r <= model::ClampedReachCount(p); ++r) {
    if (p.AtmosphericDeposition[r] == 0) continue;
    const double first = model::PlanReachSteps(p, r, st);
    const double L = model::kMetresPerMile * p.ReachLength[r];
    steps += 1 + static_cast<long>(std::ceil((L - first) / st.StepLength));
  }
  return steps;
}

void AddRangeStatistics(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  b->ComputeStatistics(
      "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void BM_FortyReachRunAgainstItsLibmCalls(benchmark::State& state) {
  const auto in = bench_rivers::FortyReachRiver(false);
  const auto p = std::make_unique<model::RunParameters>(model::RunParametersOf(*in));
  auto results = std::make_unique<model::SimulationResults>();
  const LibmArguments args;
  double runSeconds = 0, libmSeconds = 0, fixedSeconds = 0;
  int points = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    points = model::RunSimulation(*p, *results);
    benchmark::DoNotOptimize(results->at(model::kTotalWater, points - 1));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(RunLibmCalls());
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(LibmCalls(args));
    const auto t3 = Clock::now();
    runSeconds += std::chrono::duration<double>(t1 - t0).count();
    libmSeconds += std::chrono::duration<double>(t2 - t1).count();
    fixedSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["run_us"] = 1e6 * runSeconds / n;
  state.counters["libm_us"] = 1e6 * libmSeconds / n;
  state.counters["ratio"] = runSeconds / libmSeconds;
  state.counters["fixed_libm_us"] = 1e6 * fixedSeconds / n;
  state.counters["fixed_ratio"] = runSeconds / fixedSeconds;
  state.counters["points"] = points;
  state.counters["exp"] = kRunExpArgumentsCount;
  state.counters["expm1"] = kRunExpm1ArgumentsCount;
  state.counters["log1p"] = kRunLog1pArgumentsCount;
}
BENCHMARK(BM_FortyReachRunAgainstItsLibmCalls)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(AddRangeStatistics);

void BM_DepositionRunAgainstAnFmaChain(benchmark::State& state) {
  const auto in = bench_rivers::FortyReachRiver(true);
  const auto p = std::make_unique<model::RunParameters>(model::RunParametersOf(*in));
  auto results = std::make_unique<model::SimulationResults>();
  const long steps = DepositionSteps(*p);
  double runSeconds = 0, chainSeconds = 0;
  double c = 1;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const int points = model::RunSimulation(*p, *results);
    benchmark::DoNotOptimize(results->at(model::kTotalWater, points - 1));
    const auto t1 = Clock::now();
    c = FmaChain(steps, c);
    benchmark::DoNotOptimize(c);
    const auto t2 = Clock::now();
    runSeconds += std::chrono::duration<double>(t1 - t0).count();
    chainSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["run_us"] = 1e6 * runSeconds / n;
  state.counters["chain_us"] = 1e6 * chainSeconds / n;
  state.counters["ratio"] = runSeconds / chainSeconds;
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_DepositionRunAgainstAnFmaChain)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(AddRangeStatistics);

}  // namespace
