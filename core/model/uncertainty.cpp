/*
 * Estimates how uncertain the profiles are by running the model many times with random factors on
 * chosen parameter groups. A plan fixes the baseline, the factors of every run and the series to
 * follow; ranges of runs are then computed into partials, which can be merged before
 * FinishUncertainty turns them into percentiles and exceedance probabilities. RunUncertainty does
 * this in one process, and repeats the runs for series whose percentiles the trackers could not
 * settle. Since the factors are drawn in the plan, a run is defined by its index, whichever worker
 * computes it.
 */
#include "core/model/uncertainty.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <span>

#include "core/model/csv_output.h"
#include "core/model/sampling.h"
#include "core/model/simulation.h"

namespace model {

namespace {

using inputs::ModelInputs;

constexpr std::size_t kPercents = kUncertaintyPercents.size();

// The runs made between two turns of taking their values in: enough that the
// threads stay busy, few enough that their profiles take a few megabytes.
constexpr std::size_t kBlockBytes = std::size_t{16} << 20;
// Series taken in by one worker at a time: a run's values of neighbouring
// series lie side by side.
constexpr std::size_t kSeriesPerTask = 32;

// Pairs factors with options.vary by position, so the span needs at least one factor for each
// varied group.
std::string FactorsText(const UncertaintyOptions& options, std::span<const double> factors) {
  std::string text;
  for (std::size_t k = 0; k < options.vary.size(); ++k) {
    if (k > 0) text += ", ";
    text += "group " + std::to_string(options.vary[k].group) + " x " +
            FormatCsvNumber(factors[k]).substr(0, 8);
  }
  return text;
}

double Quantile(int percent) {
  return percent / 100.0;
}

// What one worker needs for its runs: its own copy of the parameters, whose
// varied groups each run sets from the baseline, and a block.
struct WorkerState {
  std::unique_ptr<RunParameters> trial;
  std::unique_ptr<SimulationResults> results = std::make_unique<SimulationResults>();
};

}  // namespace

// Returns the first problem found, or nullopt. PlanUncertainty calls it before anything is
// computed, so the later steps can rely on valid group numbers and at least one run.
std::optional<std::string> CheckUncertaintyOptions(const UncertaintyOptions& options) {
  if (options.runs < 1 || options.runs > kMaxUncertaintyRuns) {
    return "the number of runs must be from 1 to " + std::to_string(kMaxUncertaintyRuns);
  }
  if (options.vary.empty()) return "no sensitivity group is varied";
  for (std::size_t k = 0; k < options.vary.size(); ++k) {
    const UncertainGroup& g = options.vary[k];
    if (g.group < 1 || g.group > kSensitivityGroups) {
      return "group " + std::to_string(g.group) + " is not a sensitivity group (1 to " +
             std::to_string(kSensitivityGroups) + ")";
    }
    // The negated comparison also refuses NaN, which would pass a test written as cv <= 0.
    if (!(g.cv > 0) || !std::isfinite(g.cv)) {
      return "the coefficient of variation of group " + std::to_string(g.group) +
             " must be a positive number";
    }
    // Each run sets a group from its baseline, so a second factor for the same group would replace
    // the first instead of multiplying it.
    for (std::size_t j = 0; j < k; ++j) {
      if (options.vary[j].group == g.group) {
        return "group " + std::to_string(g.group) + " is given twice";
      }
    }
  }
  return std::nullopt;
}

// On failure the plan comes back with problem set and its later fields unfilled, so callers must
// test problem before using it.
UncertaintyPlan PlanUncertainty(const ModelInputs& in, const UncertaintyOptions& options) {
  UncertaintyPlan plan;
  plan.options = options;
  if (auto problem = CheckUncertaintyOptions(options)) {
    plan.problem = problem;
    return plan;
  }
  // The plan holds its own copy of the inputs, because the complexity and the standards are read
  // from it after this call.
  plan.in = std::make_unique<ModelInputs>(in);
  auto parameters = std::make_shared<RunParameters>(RunParametersOf(in));
  auto baseline = std::make_unique<SimulationResults>();
  {
    // This run uses the parameters that the trials scale. Its point count becomes the one every
    // trial must reproduce.
    const int points = RunSimulation(*parameters, *baseline);
    if (auto problem = ProblemWithResults(*baseline, points, in.ModelComplexity)) {
      plan.problem = "the baseline run failed: " + *problem;
      return plan;
    }
    plan.points = points;
  }
  // Must come before baseline is moved into the plan, as the local pointer is null from then on.
  plan.stretch = StretchPoints(in, *baseline, plan.points);
  plan.baseline = std::move(baseline);
  for (int s = 1; s <= 3; ++s) {
    // A standard whose value in row 0 is zero counts as not set. With only the third set,
    // standards holds {3}, and that standard's position in later arrays is 0, not 3.
    if (in.Standards[0][s] != 0) plan.standards.push_back(s);
  }

  std::vector<double> cv(options.vary.size());
  for (std::size_t k = 0; k < cv.size(); ++k) cv[k] = options.vary[k].cv;
  // One flat array for all runs, read run by run with the groups in the order of options.vary:
  // with 3 groups, run 2 (from 0) uses elements 6 to 8.
  plan.factors = LognormalFactors(options.runs, cv, options.seed);

  plan.parameters = std::move(parameters);

  if (options.everyPoint) {
    // Column 0, the river mile, is no result and gets no series. With 100 points and columns 1 to
    // 8 this makes 800 series.
    for (int col = 1; col < kResultColumns; ++col) {
      for (int p = 0; p < plan.points; ++p) plan.series.push_back({col, p});
    }
  } else {
    plan.series.push_back({kTotalWater, plan.points - 1});
  }
  return plan;
}

// Makes a plan for the same runs over fewer series. The factors are copied rather than drawn
// again, so each run index gives the values it gave before; baseline and parameters are shared
// with the first plan, while the inputs are copied.
UncertaintyPlan RepeatPlan(const UncertaintyPlan& plan,
                           const std::vector<UncertaintySeries>& series) {
  UncertaintyPlan repeat;
  repeat.options = plan.options;
  repeat.problem = plan.problem;
  if (plan.in) repeat.in = std::make_unique<ModelInputs>(*plan.in);
  repeat.baseline = plan.baseline;
  repeat.points = plan.points;
  repeat.stretch = plan.stretch;
  repeat.standards = plan.standards;
  repeat.factors = plan.factors;
  repeat.parameters = plan.parameters;
  repeat.series = series;
  repeat.keepEverything = true;
  return repeat;
}

UncertaintyPartial ComputeUncertaintyRuns(const UncertaintyPlan& plan, std::int64_t first,
                                          std::int64_t count, WorkerPool& pool,
                                          const RunProgressFunction& progress, long progressBase,
                                          long progressTotal) {
  UncertaintyPartial partial;
  const std::int64_t runs = plan.options.runs;
  // The range is cut to the runs of the plan: with 1000 runs, first 900 and count 200 leave runs
  // 900 to 999. An unusable plan gives an empty partial.
  first = std::clamp<std::int64_t>(first, 0, runs);
  count = std::clamp<std::int64_t>(count, 0, runs - first);
  if (plan.problem || !plan.in || !plan.parameters) return partial;
  const std::size_t series = plan.series.size();
  const std::size_t groups = plan.options.vary.size();
  const std::size_t standards = plan.standards.size();
  if (plan.keepEverything) {
    partial.everything.resize(series);
    for (auto& values : partial.everything) values.reserve(static_cast<std::size_t>(count));
  } else {
    partial.trackers.reserve(series * kPercents);
    for (std::size_t s = 0; s < series; ++s) {
      // The trackers of series s start at s * kPercents, one per percentage. Each is told the
      // total of the whole plan, not of this range, since otherwise trackers of different ranges
      // could not be merged into one answer.
      for (int percent : kUncertaintyPercents) {
        partial.trackers.emplace_back(Quantile(percent), runs);
      }
    }
  }
  partial.runsExceeding.assign(standards, 0);

  // One state per worker, picked by worker number, so parameters and result blocks are used
  // without locks and serve run after run.
  std::vector<WorkerState> state(static_cast<std::size_t>(pool.workers()));
  for (WorkerState& s : state) s.trial = std::make_unique<RunParameters>(*plan.parameters);

  // As many runs as fit in 16 MiB of values, but at least four per worker and at most 4096. A
  // single series would allow 2097152 and is cut to 4096; 2408 series (8 columns of 301 points)
  // give 870.
  const auto block = static_cast<std::int64_t>(
      std::clamp<std::size_t>(kBlockBytes / (std::max<std::size_t>(series, 1) * sizeof(double)),
                              std::size_t{4} * static_cast<std::size_t>(pool.workers()), 4096));
  std::vector<double> values(static_cast<std::size_t>(block) * series);
  std::vector<std::uint8_t> exceeded(static_cast<std::size_t>(block) * standards);
  std::mutex failureMutex;

  using Clock = std::chrono::steady_clock;
  auto reported = Clock::now();
  const int points = plan.points;
  const int complexity = plan.in->ModelComplexity;
  for (std::int64_t start = first; start < first + count; start += block) {
    const std::int64_t m = std::min(block, first + count - start);
    // Runs only ever set flags to 1, so those of the preceding block must be cleared, or its
    // exceedances would be counted again.
    std::fill(exceeded.begin(), exceeded.end(), std::uint8_t{0});
    // Run j writes only row j of values and of exceeded, so the workers share no element. Only the
    // failure record needs the mutex.
    pool.ForEach(m, [&](int worker, std::int64_t j) {
      WorkerState& ws = state[static_cast<std::size_t>(worker)];
      const std::int64_t run = start + j;
      const std::span<const double> f(plan.factors.data() + static_cast<std::size_t>(run) * groups,
                                      groups);
      for (std::size_t k = 0; k < groups; ++k) {
        // Scaling starts from the plan's parameters, which wipes out the worker's preceding
        // factor. Every run sets the same groups, so nothing else in the trial needs resetting.
        ScaleSensitivityGroup(*ws.trial, *plan.parameters, plan.options.vary[k].group, f[k]);
      }
      const int n = RunSimulation(*ws.trial, *ws.results);
      // Series refer to points by index, so a run with a different number of points could not be
      // lined up with the others and counts as failed.
      std::optional<std::string> problem =
          n != points
              ? std::optional<std::string>("the run stored " + std::to_string(n) +
                                           " profile points instead of " + std::to_string(points))
              : ProblemWithResults(*ws.results, n, complexity);
      if (problem) {
        std::lock_guard<std::mutex> lock(failureMutex);
        // Workers finish in no fixed order, so the lowest run number among the reported failures
        // is kept. The message counts runs from 1, failedRun from 0.
        if (partial.failedRun < 0 || run < partial.failedRun) {
          partial.failedRun = run;
          partial.failure = "run " + std::to_string(run + 1) + " (" + FactorsText(plan.options, f) +
                            ") failed: " + *problem;
        }
        return false;
      }
      double* row = values.data() + static_cast<std::size_t>(j) * series;
      for (std::size_t s = 0; s < series; ++s) {
        row[s] = ws.results->at(plan.series[s].column, plan.series[s].point);
      }
      std::uint8_t* flags = exceeded.data() + static_cast<std::size_t>(j) * standards;
      for (const StretchPoint& sp : plan.stretch) {
        // Only a value strictly above the limit exceeds it; one equal to the limit does not.
        if (!(ValueAt(sp, *ws.results) > sp.limit)) continue;
        // Turns the standard's number into its position in plan.standards. Several points over the
        // same standard set the same flag, so the run counts once however long the stretch is.
        const auto k = static_cast<std::size_t>(
            std::find(plan.standards.begin(), plan.standards.end(), sp.standard) -
            plan.standards.begin());
        if (k < standards) flags[k] = 1;
      }
      return true;
    });
    // A failed block is dropped whole: none of its values reach the series, and partial.runs does
    // not include it.
    if (partial.failedRun >= 0) return partial;

    // The block's values into the series, a few neighbouring series per task.
    const auto tasks = static_cast<std::int64_t>((series + kSeriesPerTask - 1) / kSeriesPerTask);
    // Rounding up gives the remainder its own task: 33 series make two. Tasks cover separate
    // series, so no tracker or list is touched by two workers, and each takes its values in run
    // order whatever the number of threads.
    pool.ForEach(tasks, [&](int, std::int64_t t) {
      const std::size_t from = static_cast<std::size_t>(t) * kSeriesPerTask;
      const std::size_t to = std::min(series, from + kSeriesPerTask);
      for (std::int64_t j = 0; j < m; ++j) {
        const double* row = values.data() + static_cast<std::size_t>(j) * series;
        if (plan.keepEverything) {
          for (std::size_t s = from; s < to; ++s) partial.everything[s].push_back(row[s]);
        } else {
          for (std::size_t s = from; s < to; ++s) {
            StreamingPercentile* tr = partial.trackers.data() + s * kPercents;
            for (std::size_t k = 0; k < kPercents; ++k) tr[k].Add(row[s]);
          }
        }
      }
      return true;
    });
    // Added up on the calling thread, after the workers' flags for the block are written. Each run
    // adds 0 or 1 per standard.
    for (std::int64_t j = 0; j < m; ++j) {
      for (std::size_t k = 0; k < standards; ++k) {
        partial.runsExceeding[k] += exceeded[static_cast<std::size_t>(j) * standards + k];
      }
    }
    partial.runs += m;
    if (progress) {
      const auto now = Clock::now();
      // Reports are at least 100 ms apart, except that the last block is always reported, so
      // progress reaches its end even in a short computation.
      if (now - reported >= std::chrono::milliseconds(100) || start + m == first + count) {
        reported = now;
        progress(progressBase + static_cast<long>(start + m - first),
                 progressTotal > 0 ? progressTotal : static_cast<long>(count));
      }
    }
  }
  return partial;
}

// Both partials must come from the same plan and cover different runs. Entries are matched by
// position alone, and a run held by both would be counted twice.
void MergeUncertaintyPartials(UncertaintyPartial& into, const UncertaintyPartial& from) {
  // The lowest failed run wins, so the reported failure does not depend on the order of merging.
  if (from.failedRun >= 0 && (into.failedRun < 0 || from.failedRun < into.failedRun)) {
    into.failedRun = from.failedRun;
    into.failure = from.failure;
  }
  // A fresh partial has no trackers to merge into, so it takes over the other's contents whole.
  // The failure has already been dealt with above.
  if (into.runs == 0 && into.trackers.empty() && into.everything.empty()) {
    into.trackers = from.trackers;
    into.everything = from.everything;
    into.runsExceeding = from.runsExceeding;
    into.runs = from.runs;
    return;
  }
  for (std::size_t i = 0; i < into.trackers.size() && i < from.trackers.size(); ++i) {
    into.trackers[i].Merge(from.trackers[i]);
  }
  for (std::size_t s = 0; s < into.everything.size() && s < from.everything.size(); ++s) {
    into.everything[s].insert(into.everything[s].end(), from.everything[s].begin(),
                              from.everything[s].end());
  }
  into.runsExceeding.resize(std::max(into.runsExceeding.size(), from.runsExceeding.size()), 0);
  for (std::size_t k = 0; k < from.runsExceeding.size(); ++k) {
    into.runsExceeding[k] += from.runsExceeding[k];
  }
  into.runs += from.runs;
}

// Without the last two arguments, series the trackers cannot settle are listed in unresolved. With
// them, the complete values of a repeat are used for the series it covers.
UncertaintyResult FinishUncertainty(const UncertaintyPlan& plan, const UncertaintyPartial& all,
                                    const UncertaintyPartial* repeated,
                                    const UncertaintyPlan* repeatPlan) {
  UncertaintyResult result;
  result.runs = plan.options.runs;
  if (plan.problem) {
    result.problem = plan.problem;
    return result;
  }
  result.points = plan.points;
  result.baseline = plan.baseline;
  if (all.failedRun >= 0) {
    result.problem = all.failure;
    return result;
  }
  // Checked before any tracker is asked: a tracker with values missing gives no answer, and the
  // series would wrongly look as if a repeat could settle them.
  if (all.runs != plan.options.runs) {
    result.problem = "the partial results hold " + std::to_string(all.runs) + " of " +
                     std::to_string(plan.options.runs) + " runs";
    return result;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Every cell starts as NaN, so points that were not followed or stay unresolved cannot be
  // mistaken for a computed zero.
  for (int col = 1; col < kResultColumns; ++col) {
    for (auto& band : result.percentile[col])
      band.assign(static_cast<std::size_t>(plan.points), nan);
  }
  std::array<double, kPercents> qs{}, out{};
  for (std::size_t k = 0; k < kPercents; ++k) qs[k] = Quantile(kUncertaintyPercents[k]);
  for (std::size_t s = 0; s < plan.series.size(); ++s) {
    const UncertaintySeries& series = plan.series[s];
    bool known = true;
    for (std::size_t k = 0; k < kPercents; ++k) {
      std::optional<double> v;
      if (s * kPercents + k < all.trackers.size()) v = all.trackers[s * kPercents + k].Value();
      // One missing percentile sends the whole series to the repeat, which then supplies all its
      // percentiles from the same full set of values.
      if (!v) {
        known = false;
        break;
      }
      out[k] = *v;
    }
    // The repeat holds only some series, so its index is found by column and point rather than
    // taken from s. It is used only if it covers every run.
    if (!known && repeated && repeatPlan) {
      const auto it = std::find(repeatPlan->series.begin(), repeatPlan->series.end(), series);
      const auto r = static_cast<std::size_t>(it - repeatPlan->series.begin());
      if (it != repeatPlan->series.end() && r < repeated->everything.size() &&
          repeated->runs == plan.options.runs) {
        std::vector<double> values = repeated->everything[r];
        Percentiles(values, qs, out);
        known = true;
      }
    }
    if (!known) {
      result.unresolved.push_back(series);
      continue;
    }
    for (std::size_t k = 0; k < kPercents; ++k) {
      result.percentile[series.column][k][static_cast<std::size_t>(series.point)] = out[k];
    }
  }

  const double runs = static_cast<double>(plan.options.runs);
  for (std::size_t k = 0; k < plan.standards.size(); ++k) {
    // With 20 of 100 runs exceeding, the probability is 0.2 and the standard error is the square
    // root of 0.2 x 0.8 / 100, which is 0.04.
    StandardExceedance e;
    e.standard = plan.standards[k];
    e.value = plan.in->Standards[0][e.standard];
    e.fromMile = plan.in->Standards[1][e.standard];
    e.toMile = plan.in->Standards[2][e.standard];
    // A standard without any stretch point cannot be exceeded in the model. Its count of 0 says
    // nothing about the river, so it gets no bound below.
    e.onRiver = std::any_of(plan.stretch.begin(), plan.stretch.end(),
                            [&](const StretchPoint& sp) { return sp.standard == e.standard; });
    e.runsExceeding = k < all.runsExceeding.size() ? static_cast<int>(all.runsExceeding[k]) : 0;
    e.probability = static_cast<double>(e.runsExceeding) / runs;
    e.standardError = std::sqrt(e.probability * (1 - e.probability) / runs);
    // A count of 0 (or of every run) has a standard error of 0, which says
    // nothing about the probability: the rule of three bounds it instead.
    const double bound = std::min(1.0, 3.0 / runs);
    // With 1000 runs, no exceedance gives an upper bound of 0.003 and exceedance in every run a
    // lower bound of 0.997. Up to 3 runs the bound is 1, which excludes nothing.
    if (e.onRiver && e.runsExceeding == 0) e.upperBound95 = bound;
    if (e.onRiver && e.runsExceeding == plan.options.runs) e.lowerBound95 = 1 - bound;
    result.exceedances.push_back(e);
  }
  return result;
}

UncertaintyResult RunUncertainty(const ModelInputs& in, const UncertaintyOptions& options,
                                 const RunProgressFunction& progress) {
  const UncertaintyPlan plan = PlanUncertainty(in, options);
  // An empty partial is enough here, because FinishUncertainty looks at the plan's problem first.
  if (plan.problem) return FinishUncertainty(plan, UncertaintyPartial{});
  const std::int64_t runs = options.runs;
  // Never more workers than runs, since the extra ones would have nothing to do. A thread count of
  // zero or less means the default.
  WorkerPool pool(static_cast<int>(
      std::min<std::int64_t>(options.threads > 0 ? options.threads : DefaultWorkerCount(), runs)));
  const UncertaintyPartial all = ComputeUncertaintyRuns(plan, 0, runs, pool, progress);
  UncertaintyResult result = FinishUncertainty(plan, all);
  if (!result.problem && !result.unresolved.empty()) {
    // Some wanted rank left its window: the runs once more, keeping every
    // value of those series, a share of them at a time so that memory stays
    // bounded.
    const std::size_t perPass =
        std::max<std::size_t>(1, (std::size_t{32} << 20) / static_cast<std::size_t>(runs));
    // A pass holds at most 33554432 values, 256 MiB of doubles, or a single series if that alone
    // is more. With 10000 runs that is 3355 series per pass.
    const std::vector<UncertaintySeries> unresolved = result.unresolved;
    for (std::size_t from = 0; from < unresolved.size(); from += perPass) {
      const std::vector<UncertaintySeries> part(
          unresolved.begin() + static_cast<std::ptrdiff_t>(from),
          unresolved.begin() +
              static_cast<std::ptrdiff_t>(std::min(unresolved.size(), from + perPass)));
      const UncertaintyPlan repeat = RepeatPlan(plan, part);
      const UncertaintyPartial again = ComputeUncertaintyRuns(repeat, 0, runs, pool, progress);
      // Finishing again with the full plan leaves series outside this part unresolved in filled,
      // so only the part's own percentiles are copied over.
      UncertaintyResult filled = FinishUncertainty(plan, all, &again, &repeat);
      if (filled.problem) return filled;
      for (const UncertaintySeries& s : part) {
        for (std::size_t k = 0; k < kPercents; ++k) {
          result.percentile[s.column][k][static_cast<std::size_t>(s.point)] =
              filled.percentile[s.column][k][static_cast<std::size_t>(s.point)];
        }
      }
      // Each pass makes all the runs again, so two passes of 10000 runs add 20000.
      result.repeatedRuns += runs;
    }
    // The parts together cover every listed series, and each was filled from a complete repeat, so
    // none is left open.
    result.unresolved.clear();
  }
  result.threads = pool.workers();
  return result;
}

// Writes one row per profile point, with the percentiles of a column side by side. The river mile
// comes from the baseline, as it has no percentiles; without a baseline only the header row is
// returned.
std::string FormatUncertaintyCsv(const UncertaintyResult& result) {
  std::string out = kResultColumnNames[kRiverMile];
  for (int col = 1; col < kResultColumns; ++col) {
    for (int percent : kUncertaintyPercents) {
      out += ',';
      out += kResultColumnNames[col];
      out += "_p" + std::to_string(percent);
    }
  }
  out += '\n';
  if (!result.baseline) return out;
  for (int p = 0; p < result.points; ++p) {
    out += FormatCsvNumber(result.baseline->at(kRiverMile, p));
    for (int col = 1; col < kResultColumns; ++col) {
      for (std::size_t k = 0; k < kPercents; ++k) {
        out += ',';
        out += FormatCsvNumber(result.percentile[col][k][static_cast<std::size_t>(p)]);
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace model
