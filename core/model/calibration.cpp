#include "core/model/calibration.h"

#include <nlopt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/model/profile.h"
#include "core/model/sensitivity.h"
#include "core/model/simulation.h"
#include "core/model/worker_pool.h"
#include "platform/nlopt_library.h"

namespace model {

namespace {

// The misfit of a run that cannot be used (a value that is not finite): far
// above any real one, but finite, which the optimisers handle better.
constexpr double kFailedRun = 1e30;

// Evaluations per start: the global stage, and at most this many for the
// local refinement, per multiplier fitted (plus one).
constexpr int kGlobalEvaluationsPerDimension = 150;
constexpr int kLocalEvaluationsPerDimension = 400;
// The refinement stops when a step changes no log-multiplier by more than
// this, that is no multiplier by more than about 1e-10 of itself.
constexpr double kLogTolerance = 1e-10;
// How often a start reports its progress, in runs.
constexpr long kProgressEvery = 64;

// What all starts share.
struct Shared {
  const inputs::ModelInputs* in = nullptr;  // the observed data
  const RunParameters* baseline = nullptr;  // after the complexity overrides
  const std::vector<int>* groups = nullptr;
  const std::vector<int>* profiles = nullptr;
  std::atomic<long> runs{0};
  // Set when a start has failed: every other start stops at its next model
  // run, and no report is made any more.
  std::atomic<bool> abandoned{false};
  std::mutex mutex;  // guards best and the progress calls
  double best = std::numeric_limits<double>::infinity();
  const CalibrationProgress* progress = nullptr;
};

// One start's model: its own copy of the parameters, whose fitted groups each
// evaluation sets from the baseline, and its own results block, so that
// starts run in parallel without sharing anything they write.
class Evaluator {
 public:
  explicit Evaluator(Shared& shared)
      : shared_(shared),
        trial_(std::make_unique<RunParameters>(*shared.baseline)),
        results_(std::make_unique<SimulationResults>()) {}

  // The misfit at log-multipliers y.
  double operator()(const double* y) {
    const std::vector<int>& groups = *shared_.groups;
    for (std::size_t k = 0; k < groups.size(); ++k) {
      ScaleSensitivityGroup(*trial_, *shared_.baseline, groups[k], std::exp(y[k]));
    }
    const int points = RunSimulation(*trial_, *results_);
    double f = kFailedRun;
    if (!ProblemWithResults(*results_, points, trial_->ModelComplexity)) {
      f = 0;
      for (int p : *shared_.profiles) {
        const FitStatistics s = ComputeFitStatistics(*shared_.in, *results_, points, p);
        if (!(s.observedVariance > 0)) continue;  // cannot happen: the river's miles are fixed
        f += s.rmse * s.rmse / s.observedVariance;
      }
      if (!std::isfinite(f)) f = kFailedRun;
    }
    if (f < bestF_) {
      bestF_ = f;
      bestY_.assign(y, y + groups.size());
    }
    ++shared_.runs;
    ++runs_;
    if (++sinceReport_ >= kProgressEvery) Report();
    return f;
  }

  // The count is read under the lock: one read before it could be overtaken
  // by another worker's report, and the progress shown would go backwards.
  // A report that fails abandons the search before the lock is let go, so
  // that no other start reports after it.
  void Report() {
    sinceReport_ = 0;
    std::lock_guard lock(shared_.mutex);
    if (shared_.abandoned.load()) return;
    shared_.best = std::min(shared_.best, bestF_);
    if (!*shared_.progress) return;
    try {
      (*shared_.progress)(shared_.runs.load(), shared_.best);
    } catch (...) {
      shared_.abandoned.store(true);
      throw;
    }
  }

  // Runs the optimiser from y. The objective is called from inside NLopt's C
  // code, which an exception must not cross: the first one is kept, the
  // optimiser is told to stop, and the exception is thrown again here once
  // NLopt has returned and released what it holds.
  void Optimise(nlopt_opt opt, std::vector<double>& y) {
    opt_ = opt;
    nlopt_set_min_objective(opt, Objective, this);
    double f = 0;
    nlopt_optimize(opt, y.data(), &f);
    opt_ = nullptr;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

  double bestF() const { return bestF_; }
  const std::vector<double>& bestY() const { return bestY_; }
  long runs() const { return runs_; }

 private:
  static double Objective(unsigned /*n*/, const double* y, double* /*grad*/, void* data) {
    return static_cast<Evaluator*>(data)->FromOptimiser(y);
  }

  double FromOptimiser(const double* y) noexcept {
    if (!shared_.abandoned.load(std::memory_order_relaxed)) {
      try {
        return (*this)(y);
      } catch (...) {
        error_ = std::current_exception();
        shared_.abandoned.store(true);
      }
    }
    nlopt_force_stop(opt_);
    return kFailedRun;
  }

  Shared& shared_;
  std::unique_ptr<RunParameters> trial_;
  std::unique_ptr<SimulationResults> results_;
  double bestF_ = std::numeric_limits<double>::infinity();
  std::vector<double> bestY_;
  long sinceReport_ = 0;
  long runs_ = 0;
  nlopt_opt opt_ = nullptr;  // the optimiser running, while one is
  std::exception_ptr error_;
};

// NLopt's optimiser objects, released on every way out.
struct Optimiser {
  nlopt_opt opt;
  explicit Optimiser(nlopt_algorithm algorithm, unsigned n) : opt(nlopt_create(algorithm, n)) {}
  ~Optimiser() {
    if (opt) nlopt_destroy(opt);
  }
  Optimiser(const Optimiser&) = delete;
  Optimiser& operator=(const Optimiser&) = delete;
};

// One start: a global search (controlled random search with local mutation,
// its own random sequence), then a local refinement (BOBYQA) from the best
// point it found. Starts differ only in their random sequence, so together
// they are a many-start search. A start runs on one thread from beginning to
// end, and NLopt's random state is the thread's, so its path depends only on
// the seed and its number.
CalibrationStart RunStart(Shared& shared, std::uint64_t seed, int index,
                          const std::vector<double>& lower, const std::vector<double>& upper,
                          const std::vector<double>& start) {
  const unsigned n = static_cast<unsigned>(start.size());
  Evaluator evaluate(shared);
  nlopt_srand(static_cast<unsigned long>(seed + static_cast<std::uint64_t>(index) * 7919U));

  std::vector<double> y = start;
  {
    Optimiser global(NLOPT_GN_CRS2_LM, n);
    if (global.opt) {
      nlopt_set_lower_bounds(global.opt, lower.data());
      nlopt_set_upper_bounds(global.opt, upper.data());
      nlopt_set_maxeval(global.opt, kGlobalEvaluationsPerDimension * static_cast<int>(n + 1));
      evaluate.Optimise(global.opt, y);
    }
  }
  if (shared.abandoned.load()) return {};
  // Refine from the best point met, whatever the global stage reported.
  if (!evaluate.bestY().empty()) y = evaluate.bestY();
  {
    Optimiser local(NLOPT_LN_BOBYQA, n);
    if (local.opt) {
      nlopt_set_lower_bounds(local.opt, lower.data());
      nlopt_set_upper_bounds(local.opt, upper.data());
      nlopt_set_xtol_abs1(local.opt, kLogTolerance);
      nlopt_set_maxeval(local.opt, kLocalEvaluationsPerDimension * static_cast<int>(n + 1));
      evaluate.Optimise(local.opt, y);
    }
  }
  if (shared.abandoned.load()) return {};
  evaluate.Report();
  return {evaluate.bestF(), evaluate.bestY(), evaluate.runs()};
}

// A run of the inputs as given, with the complexity overrides, and its fit.
FitTable FitOf(const inputs::ModelInputs& in) {
  auto results = std::make_unique<SimulationResults>();
  const int points = SimulateInputs(in, *results);
  if (ProblemWithResults(*results, points, in.ModelComplexity)) return FitTable{};
  return ComputeAllFitStatistics(in, *results, points, in.ModelComplexity);
}

std::string Trimmed(const std::string& text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

std::optional<double> CalibrationObjective(const FitTable& table) {
  std::optional<double> sum;
  for (const auto& s : table) {
    if (!s || !s->nse || !(s->observedVariance > 0)) continue;
    sum = sum.value_or(0) + s->rmse * s->rmse / s->observedVariance;
  }
  return sum;
}

bool GroupExistsAt(int group, int complexity) {
  for (const SensitivityScreenRow& row : SensitivityScreenRows(complexity)) {
    if (row.group == group) return true;
  }
  return false;
}

std::optional<std::string> GroupAbsentAt(int group, int complexity, std::string_view where) {
  if (GroupExistsAt(group, complexity)) return std::nullopt;
  std::string offered;
  for (const SensitivityScreenRow& row : SensitivityScreenRows(complexity)) {
    offered += (offered.empty() ? "" : ", ") + std::to_string(row.group);
  }
  const std::string label =
      group >= 1 && group <= kSensitivityGroups ? kSensitivityGroupTable[group].label : "";
  return "sensitivity group " + std::to_string(group) + " (" + label +
         ") is not a parameter at model complexity " + std::to_string(complexity) +
         std::string(where) + "; the groups there are " + offered;
}

std::string GroupLabelAt(int group, int complexity) {
  for (const SensitivityScreenRow& row : SensitivityScreenRows(complexity)) {
    if (row.group == group) return Trimmed(row.label);
  }
  return group >= 1 && group <= kSensitivityGroups ? kSensitivityGroupTable[group].label : "";
}

std::optional<std::string> CheckCalibration(const inputs::ModelInputs& in,
                                            const CalibrationSettings& settings) {
  if (settings.groups.empty()) return "no sensitivity group to calibrate was named";
  for (std::size_t i = 0; i < settings.groups.size(); ++i) {
    const int g = settings.groups[i];
    if (g < 1 || g > kSensitivityGroups) {
      return "there is no sensitivity group " + std::to_string(g) + " (groups are 1 to 14)";
    }
    if (std::find(settings.groups.begin(), settings.groups.begin() + i, g) !=
        settings.groups.begin() + i) {
      return "sensitivity group " + std::to_string(g) + " is named twice";
    }
    if (auto absent = GroupAbsentAt(g, in.ModelComplexity)) return absent;
  }
  std::string why;
  if (!platform::NloptAvailable(&why)) return "the optimiser library cannot be loaded: " + why;
  const double lo = settings.lowerBound, hi = settings.upperBound;
  if (!(std::isfinite(lo) && std::isfinite(hi) && lo > 0 && lo < hi)) {
    return "the bounds on the multipliers must be finite with 0 < LOW < HIGH";
  }
  if (!CalibrationObjective(FitOf(in))) {
    return "no profile has two or more observations on the computed river that differ, so "
           "there is nothing to fit the multipliers to";
  }
  return std::nullopt;
}

namespace {

// The fit of the inputs as given, and the profiles that make up the
// objective: those whose NSE is defined there.
struct Before {
  FitTable fit;
  std::vector<int> profiles;
};

Before FitBefore(const inputs::ModelInputs& in) {
  Before b;
  b.fit = FitOf(in);
  for (int p = 1; p <= kFitProfiles; ++p) {
    if (b.fit[p] && b.fit[p]->nse) b.profiles.push_back(p);
  }
  return b;
}

// Log-multipliers: a factor of 10 up weighs as much as a factor of 10 down.
struct Bounds {
  std::vector<double> lower, upper, start;
  explicit Bounds(const CalibrationSettings& settings)
      : lower(settings.groups.size(), std::log(settings.lowerBound)),
        upper(settings.groups.size(), std::log(settings.upperBound)),
        start(settings.groups.size(), std::clamp(0.0, lower.at(0), upper.at(0))) {}
};

// Starts first..first+count-1 on the settings' threads; *threads receives
// how many were used.
std::vector<CalibrationStart> RunStarts(const inputs::ModelInputs& in,
                                        const CalibrationSettings& settings,
                                        const std::vector<int>& profiles, int first, int count,
                                        int* threads) {
  // The workers start from the inputs after the complexity overrides, as a
  // run does; scaling a group there is the same as scaling it first, since
  // the overrides only set inputs to fixed values.
  const auto baseline = std::make_unique<RunParameters>(RunParametersOf(in));

  Shared shared;
  shared.in = &in;
  shared.baseline = baseline.get();
  shared.groups = &settings.groups;
  shared.profiles = &profiles;
  shared.progress = &settings.progress;
  const Bounds bounds(settings);

  std::vector<CalibrationStart> found(static_cast<std::size_t>(std::max(count, 0)));
  WorkerPool pool(
      std::min(settings.threads > 0 ? settings.threads : DefaultWorkerCount(), kCalibrationStarts));
  if (threads) *threads = pool.workers();
  // The first error of any start is thrown again here by the pool, once
  // the other starts have stopped.
  pool.ForEach(static_cast<std::int64_t>(found.size()), [&](int, std::int64_t s) {
    try {
      found[static_cast<std::size_t>(s)] =
          RunStart(shared, settings.seed, first + static_cast<int>(s), bounds.lower, bounds.upper,
                   bounds.start);
    } catch (...) {
      shared.abandoned.store(true);
      throw;
    }
    return !shared.abandoned.load();
  });
  return found;
}

CalibrationResult Finish(const inputs::ModelInputs& in, const CalibrationSettings& settings,
                         Before before, const std::vector<CalibrationStart>& found) {
  CalibrationResult result;
  const std::size_t n = settings.groups.size();
  result.before = std::move(before.fit);
  result.profiles = std::move(before.profiles);
  result.objectiveBefore = CalibrationObjective(result.before).value_or(kFailedRun);
  result.seed = settings.seed;
  result.starts = kCalibrationStarts;
  const Bounds bounds(settings);

  // The lowest misfit any start met (the first of equals); the inputs as given when none did
  // better.
  std::vector<double> bestY = bounds.start;
  double bestF = std::numeric_limits<double>::infinity();
  long runs = 0;
  for (const CalibrationStart& w : found) {
    runs += w.runs;
    if (w.misfit < bestF && w.logMultipliers.size() == n) {
      bestF = w.misfit;
      bestY = w.logMultipliers;
    }
  }
  result.multipliers.resize(n);
  for (std::size_t k = 0; k < n; ++k) result.multipliers[k] = std::exp(bestY[k]);
  if (!(bestF < result.objectiveBefore) && bounds.lower[0] <= 0 && bounds.upper[0] >= 0) {
    std::fill(result.multipliers.begin(), result.multipliers.end(), 1.0);
  }

  auto calibrated = std::make_unique<inputs::ModelInputs>(in);
  ApplyMultipliers(*calibrated, settings.groups, result.multipliers);
  result.after = FitOf(*calibrated);
  result.objectiveAfter = CalibrationObjective(result.after).value_or(kFailedRun);
  result.runs = runs + 2;
  return result;
}

}  // namespace

CalibrationResult Calibrate(const inputs::ModelInputs& in, const CalibrationSettings& settings) {
  Before before = FitBefore(in);
  int threads = 0;
  const std::vector<CalibrationStart> found =
      RunStarts(in, settings, before.profiles, 0, kCalibrationStarts, &threads);
  CalibrationResult result = Finish(in, settings, std::move(before), found);
  result.threads = threads;
  return result;
}

std::vector<CalibrationStart> RunCalibrationStarts(const inputs::ModelInputs& in,
                                                   const CalibrationSettings& settings, int first,
                                                   int count) {
  if (first < 0 || count < 0 || first + count > kCalibrationStarts) {
    throw std::invalid_argument("calibration starts are numbered 0 to " +
                                std::to_string(kCalibrationStarts - 1));
  }
  return RunStarts(in, settings, FitBefore(in).profiles, first, count, nullptr);
}

CalibrationResult FinishCalibration(const inputs::ModelInputs& in,
                                    const CalibrationSettings& settings,
                                    const std::vector<CalibrationStart>& starts) {
  if (starts.size() != static_cast<std::size_t>(kCalibrationStarts)) {
    throw std::invalid_argument("a calibration is finished from all its " +
                                std::to_string(kCalibrationStarts) + " starts");
  }
  CalibrationResult result = Finish(in, settings, FitBefore(in), starts);
  result.threads = 1;
  return result;
}

void ApplyMultipliers(inputs::ModelInputs& in, const std::vector<int>& groups,
                      const std::vector<double>& multipliers) {
  for (std::size_t k = 0; k < groups.size() && k < multipliers.size(); ++k) {
    ScaleSensitivityGroup(in, groups[k], multipliers[k]);
  }
}

}  // namespace model
