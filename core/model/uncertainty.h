// Monte Carlo uncertainty analysis: the inputs of chosen sensitivity groups
// multiplied in every run by one lognormal factor per group (median 1, a given
// coefficient of variation), sampled by Latin hypercube; the percentiles of
// the profiles, and the probability that each standard is exceeded somewhere
// on its stretch.
//
// Each run is made once, whatever the number of runs: the percentiles are
// taken value by value as the runs come (StreamingPercentile), so memory
// holds the factors of the runs and a window of values about each wanted
// rank, not every value. The answer is the exact percentile of all runs, the
// same as if every value had been kept and sorted, and it does not depend on
// the number of threads.
//
// The analysis is made of steps that can be spread over threads, processes or
// machines:
//
//   UncertaintyPlan plan = PlanUncertainty(in, options);   // the baseline and the factors
//   UncertaintyPartial a = ComputeUncertaintyRuns(plan, 0, n1, pool);
//   UncertaintyPartial b = ComputeUncertaintyRuns(plan, n1, n2, pool);  // anywhere
//   MergeUncertaintyPartials(a, b);                        // in any order
//   UncertaintyResult r = FinishUncertainty(plan, a);
//   if (!r.unresolved.empty()) ... ComputeUncertaintyRuns(RepeatPlan(plan, r.unresolved), ...)
//                              ... FinishUncertainty(plan, a, &repeat)
//
// The plan is a pure function of the inputs and the options, so each process
// may make its own. ComputeUncertaintyRuns is a pure function of the plan and
// its range of run numbers; the partials of ranges that together cover the
// runs 0 .. runs - 1 once each merge into the partial of all runs. Runs
// whose values arrive in a random order (as Latin hypercube runs do, by run
// number) keep every wanted rank inside its window; should one leave it, the
// result names the series, and one more pass over the runs that keeps all
// their values (RepeatPlan) gives the exact answer. RunUncertainty does all
// of this on one machine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/allowable.h"
#include "core/model/results.h"
#include "core/model/run_parameters.h"
#include "core/model/sensitivity.h"
#include "core/model/streaming_percentile.h"
#include "core/model/worker_pool.h"

namespace model {

inline constexpr int kMaxUncertaintyRuns = 10000000;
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
  int threads = 0;  // 0: one per processor the process may use
  // The percentiles of every profile at every point (for the CSV and the
  // band graphs), or only those of the total water toxicant at the
  // downstream end; the others are then NaN.
  bool everyPoint = true;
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

// A series: the values of one profile column at one point, one per run.
struct UncertaintySeries {
  int column = 0;  // 1..8
  int point = 0;
  bool operator==(const UncertaintySeries&) const = default;
};

struct UncertaintyPlan {
  UncertaintyOptions options;
  std::optional<std::string> problem;  // why there is nothing to run
  std::unique_ptr<inputs::ModelInputs> in;
  // The run with every factor 1, which also fixes the points and the places
  // where the standards are checked (the river's geometry does not vary).
  std::shared_ptr<const SimulationResults> baseline;
  int points = 0;
  std::vector<StretchPoint> stretch;
  std::vector<int> standards;   // the standards with a concentration
  std::vector<double> factors;  // [run * groups + k], as LognormalFactors gives them
  // The parameters of the baseline run (the complexity overrides applied),
  // from which each run sets its varied groups.
  std::shared_ptr<const RunParameters> parameters;
  std::vector<UncertaintySeries> series;  // the series whose percentiles are taken
  bool keepEverything = false;            // keep all values of each series (RepeatPlan)
};

struct UncertaintyPartial {
  std::int64_t runs = 0;  // runs taken in
  // [series * kUncertaintyPercents.size() + k]; empty in a plan that keeps
  // everything.
  std::vector<StreamingPercentile> trackers;
  std::vector<std::vector<double>> everything;  // [series], when everything is kept
  std::vector<std::int64_t> runsExceeding;      // [standard of the plan]
  std::int64_t failedRun = -1;                  // the first run that failed, or -1
  std::string failure;                          // what became of it
};

struct UncertaintyResult {
  int runs = 0;
  int points = 0;
  int threads = 0;  // worker threads used
  // Runs made a second time because a percentile's ranks left their window
  // (0 but for values that do not arrive in a random order).
  std::int64_t repeatedRuns = 0;
  std::shared_ptr<const SimulationResults> baseline;
  // percentile[column][k][point]: column 1..8 of the results, k indexing
  // kUncertaintyPercents; NaN where not taken.
  std::array<std::array<std::vector<double>, kUncertaintyPercents.size()>, kResultColumns>
      percentile;
  std::vector<StandardExceedance> exceedances;  // the standards with a concentration
  std::vector<UncertaintySeries> unresolved;    // series still to be repeated (steps only)
  std::optional<std::string> problem;           // why there is no answer
};

// Called on the calling thread now and then with the runs done so far.
using RunProgressFunction = std::function<void(long done, long total)>;

// Why the options cannot be run, or nullopt: runs outside 1..kMaxUncertaintyRuns,
// no group, a group outside 1..14 or given twice, a CV that is not a positive
// finite number.
std::optional<std::string> CheckUncertaintyOptions(const UncertaintyOptions& options);

// The baseline run and the factors of every run of the inputs (runnable),
// with the complexity overrides applied to the runs' parameters and the
// standards in in.Standards. `in` is copied, not changed.
UncertaintyPlan PlanUncertainty(const inputs::ModelInputs& in, const UncertaintyOptions& options);

// The plan that repeats the runs for the named series keeping all their
// values.
UncertaintyPlan RepeatPlan(const UncertaintyPlan& plan,
                           const std::vector<UncertaintySeries>& series);

// Runs first .. first + count - 1 of the plan (within 0 .. runs - 1) on the
// pool's workers. The first run that fails stops the rest.
UncertaintyPartial ComputeUncertaintyRuns(const UncertaintyPlan& plan, std::int64_t first,
                                          std::int64_t count, WorkerPool& pool,
                                          const RunProgressFunction& progress = {},
                                          long progressBase = 0, long progressTotal = 0);

// Takes `from` into `into`: both of the same plan, from ranges that do not
// overlap.
void MergeUncertaintyPartials(UncertaintyPartial& into, const UncertaintyPartial& from);

// The answer from the partial of all runs (and, for the series a first
// finish left unresolved, the partial of their RepeatPlan).
UncertaintyResult FinishUncertainty(const UncertaintyPlan& plan, const UncertaintyPartial& all,
                                    const UncertaintyPartial* repeated = nullptr,
                                    const UncertaintyPlan* repeatPlan = nullptr);

// The whole analysis on this machine.
UncertaintyResult RunUncertainty(const inputs::ModelInputs& in, const UncertaintyOptions& options,
                                 const RunProgressFunction& progress = {});

// The CSV of the percentile bands: RiverMile, then for every profile column
// its percentiles (TotalWater_p5,TotalWater_p50,TotalWater_p95,...), a row per
// point, every value with 17 significant digits.
std::string FormatUncertaintyCsv(const UncertaintyResult& result);

}  // namespace model
