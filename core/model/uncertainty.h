// Monte Carlo uncertainty analysis: the inputs of chosen sensitivity groups
// multiplied in every run by one lognormal factor per group (median 1, a given
// coefficient of variation), sampled by Latin hypercube; the percentiles of
// every profile at every point, and the probability that each standard is
// exceeded somewhere on its stretch.
//
// Runs go on several threads. The factors of every run are drawn from the
// seed before any run starts and each run's results are kept by its number,
// so the answer does not depend on the number of threads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"

namespace model {

inline constexpr int kMaxUncertaintyRuns = 100000;
// The percentiles reported, in percent.
inline constexpr std::array<int, 3> kUncertaintyPercents = {5, 50, 95};

struct UncertainGroup {
  int group = 0;  // 1..14, as in the sensitivity analysis
  double cv = 0;  // coefficient of variation of its factor, > 0
};

struct UncertaintyOptions {
  int runs = 0;  // 1..kMaxUncertaintyRuns
  std::uint64_t seed = 0;
  std::vector<UncertainGroup> vary;
  int threads = 0;  // 0: one per core
  // Profile values kept in memory at once; more runs than fit are made in
  // several passes (each run repeats exactly, so the answer is the same).
  std::size_t memoryBudgetBytes = std::size_t{256} << 20;
};

struct StandardExceedance {
  int standard = 0;  // 1..3
  double value = 0;
  double fromMile = 0;
  double toMile = 0;
  bool onRiver = false;  // some of the stretch lies on the profile
  int runsExceeding = 0;
  double probability = 0;
  double standardError = 0;  // sqrt(p (1 - p) / runs)
  // When no run exceeds the standard: the one-sided 95 % upper bound on the
  // probability, 3 / runs (the rule of three; at most 1). When every run
  // does: the lower bound 1 - 3 / runs.
  std::optional<double> upperBound95;
  std::optional<double> lowerBound95;
};

struct UncertaintyResult {
  int runs = 0;
  int points = 0;
  int passes = 0;
  // The run with every factor 1.
  std::unique_ptr<SimulationResults> baseline;
  // percentile[column][k][point]: column 1..8 of the results, k indexing
  // kUncertaintyPercents.
  std::array<std::array<std::vector<double>, kUncertaintyPercents.size()>, kResultColumns>
      percentile;
  std::vector<StandardExceedance> exceedances;  // the standards with a concentration
  std::optional<std::string> problem;           // why there is no answer
};

// Called on the calling thread now and then with the runs done so far.
using RunProgressFunction = std::function<void(long done, long total)>;

// Why the options cannot be run, or nullopt: runs outside 1..kMaxUncertaintyRuns,
// no group, a group outside 1..14 or given twice, a CV that is not a positive
// finite number.
std::optional<std::string> CheckUncertaintyOptions(const UncertaintyOptions& options);

// The analysis of the inputs as they stand (the complexity overrides, when
// wanted, already applied, the inputs runnable), with the standards in
// in.Standards. `in` itself is not changed.
UncertaintyResult RunUncertainty(const inputs::ModelInputs& in, const UncertaintyOptions& options,
                                 const RunProgressFunction& progress = {});

// The CSV of the percentile bands: RiverMile, then for every profile column
// its percentiles (TotalWater_p5,TotalWater_p50,TotalWater_p95,...), a row per
// point, every value with 17 significant digits.
std::string FormatUncertaintyCsv(const UncertaintyResult& result);

}  // namespace model
