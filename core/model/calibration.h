// Automatic calibration: the multipliers of chosen sensitivity groups that
// make the run fit the observed river data best, found by a global search and
// a local refinement (NLopt) from a fixed number of seeded starts, shared
// among worker threads: the answer depends on the seed, not on the number of
// threads.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/fit_statistics.h"

namespace model {

// The misfit that calibration minimises: the sum, over the profiles whose NSE
// is defined (at least two observations on the river, not all equal), of
// RMSE^2 / population variance of the observations, that is of 1 - NSE, so
// that profiles of different units weigh alike. nullopt when no profile has
// an NSE.
std::optional<double> CalibrationObjective(const FitTable& table);

// Called now and then during a calibration, never from two threads at once:
// the model runs so far and the lowest objective met so far.
using CalibrationProgress = std::function<void(long runs, double best)>;

// The starts of the search, each with its own random sequence drawn from the
// seed, and the seed used when none is given.
inline constexpr int kCalibrationStarts = 16;
inline constexpr std::uint64_t kDefaultCalibrationSeed = 20261222;

struct CalibrationSettings {
  std::vector<int> groups;  // sensitivity groups 1..14, each once
  double lowerBound = 0.1;  // bounds on every multiplier, 0 < lower < upper
  double upperBound = 10;
  int threads = 0;  // worker threads; 0 for one per processor the process may use
  std::uint64_t seed = kDefaultCalibrationSeed;
  CalibrationProgress progress;
};

struct CalibrationResult {
  std::vector<double> multipliers;  // one per group, in the settings' order
  double objectiveBefore = 0;       // with every multiplier 1 (the inputs as given)
  double objectiveAfter = 0;
  FitTable before, after;     // the fit statistics of both runs
  std::vector<int> profiles;  // the profiles that make up the objective
  long runs = 0;              // model runs made, the two above included
  int threads = 0;            // worker threads used
  std::uint64_t seed = 0;     // the seed of the search
  int starts = 0;             // the search's starts
};

// What one start of the search found: the lowest misfit it met, at which
// log-multipliers (empty when it met none), and the model runs it made.
struct CalibrationStart {
  double misfit = std::numeric_limits<double>::infinity();
  std::vector<double> logMultipliers;
  long runs = 0;
};

// The groups that exist at a complexity, as the sensitivity screen offers
// them: all 14 at complexity 3; 1, 4, 7, 9, 13, 14 at 2; 1, 4, 13 at 1.
bool GroupExistsAt(int group, int complexity);

// Why sensitivity group `group` (1..14) cannot be calibrated or varied at
// `complexity`: "sensitivity group 3 (Active Bed Depth) is not a parameter at
// model complexity 2; the groups there are 1, 4, 7, 9, 13, 14", with `where`
// (" of river.qm3") after the complexity. nullopt when it exists there.
std::optional<std::string> GroupAbsentAt(int group, int complexity, std::string_view where = {});

// The group's name at the complexity, as the sensitivity screen shows it
// ("Total Decay Rate" for group 4 at complexity 2).
std::string GroupLabelAt(int group, int complexity);

// Why the calibration of `in` (the inputs as given, passing the input checks)
// with these settings cannot go ahead: a group that does not exist at the
// inputs' complexity or is named twice, bounds that are not 0 < lower < upper
// (finite), or no profile with an NSE to fit. nullopt when it can.
std::optional<std::string> CheckCalibration(const inputs::ModelInputs& in,
                                            const CalibrationSettings& settings);

// Fits the multipliers. `in` are the inputs as given (before the complexity
// overrides); they are not changed. CheckCalibration must have passed.
CalibrationResult Calibrate(const inputs::ModelInputs& in, const CalibrationSettings& settings);

// Calibrate in parts, for processes that share no threads (the browser's
// workers): starts first..first+count-1 of the kCalibrationStarts, each as
// Calibrate runs it (a start depends only on the seed and its number), and
// then the answer from what all of them found, in their order. The answer is
// Calibrate's bit for bit, but for `threads`. Both throw std::invalid_argument
// for starts that are not a part of 0..kCalibrationStarts-1, or not all of
// them. CheckCalibration must have passed.
std::vector<CalibrationStart> RunCalibrationStarts(const inputs::ModelInputs& in,
                                                   const CalibrationSettings& settings, int first,
                                                   int count);
CalibrationResult FinishCalibration(const inputs::ModelInputs& in,
                                    const CalibrationSettings& settings,
                                    const std::vector<CalibrationStart>& starts);

// Multiplies the inputs of each group by its multiplier: the calibrated
// inputs, which differ from `in` only in those groups' inputs.
void ApplyMultipliers(inputs::ModelInputs& in, const std::vector<int>& groups,
                      const std::vector<double>& multipliers);

}  // namespace model
