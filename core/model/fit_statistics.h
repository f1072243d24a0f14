// How well a run matches the observed river data: for one profile, the
// observations that lie on the computed river, the model value at each
// (interpolated in river mile), and the usual goodness-of-fit statistics.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"

namespace model {

// Profiles 1..7 are the columns 1..7 of both ObservedData and the results
// block: total water, total bed, dissolved water, dissolved bed, particulate
// water, particulate bed, suspended solids.
inline constexpr int kFitProfiles = 7;

// The CSV column name of a profile 1..7 ("TotalWater", ..., "SuspendedSolids").
const char* FitProfileName(int profile);

// Whether the results of a run at this complexity hold profile 1..7: total
// water at every complexity, the water-column profiles and solids from
// complexity 2, the bed profiles at complexity 3 only.
bool ProfileComputedAt(int profile, int complexity);

struct FitStatistics {
  int profile = 0;  // 1..7
  int n = 0;        // observations used
  // Observation rows (a value other than 0 in the profile's column) left out:
  int offRiver = 0;         // river mile outside the computed river
  int afterZeroMile = 0;    // the first row whose river mile is 0, and every row after it
  int notFinite = 0;        // a river mile or value that is not a finite number
  double meanObserved = 0;  // these four are 0 when n is 0
  double meanModelled = 0;
  double bias = 0;  // mean of (m - o)
  double rmse = 0;  // sqrt(sum (m - o)^2 / n)
  // Undefined (nullopt): percent bias when n is 0 or the observations sum to
  // 0; NSE when n < 2 or every observation is equal; R^2 also when every
  // model value is equal.
  std::optional<double> percentBias;  // 100 sum(m - o) / sum(o)
  std::optional<double> nse;          // 1 - sum (m - o)^2 / sum (o - mean o)^2
  std::optional<double> r2;           // of the least-squares line of m on o
  // Population variance of the observations (sum (o - mean o)^2 / n); 0 when
  // n is 0 or every observation is equal.
  double observedVariance = 0;

  // Every observation row of the profile, used or left out.
  int rows() const { return n + offRiver + afterZeroMile + notFinite; }
};

// The model value of a profile column at river mile `mile`, linear in river
// mile between the two profile points around it; at a reach boundary (two
// points with the same mile) the value just downstream, after mixing. nullopt
// when the mile is not between the first and the last point (both included).
std::optional<double> ModelValueAtMile(const SimulationResults& results, int pointCount, int column,
                                       double mile);

// The statistics of profile 1..7 of a run of `pointCount` points against the
// observed data in `in`.
FitStatistics ComputeFitStatistics(const inputs::ModelInputs& in, const SimulationResults& results,
                                   int pointCount, int profile);

// Statistics by profile number; element 0 is unused.
using FitTable = std::array<std::optional<FitStatistics>, kFitProfiles + 1>;

// The statistics of every profile the run's complexity computes that has at
// least one observation row.
FitTable ComputeAllFitStatistics(const inputs::ModelInputs& in, const SimulationResults& results,
                                 int pointCount, int complexity);

// A statistic as text: 6 significant digits, or "-" when undefined.
std::string FormatFitValue(const std::optional<double>& value);

// The statistics as a table for people, one line per profile; and as CSV
// (header "Profile,N,MeanObserved,MeanModelled,Bias,PercentBias,RMSE,NSE,R2,
// OffRiver,AfterZeroMile,NotFinite", 17 significant digits, "-" when
// undefined). Profiles without statistics are left out; the table says
// below it how many rows were left out of which profile, and why.
std::string FormatFitTable(const FitTable& table);

// The statistics of one profile as short lines for a window over its graph
// (at most 38 characters each): n, the means, bias, percent bias, RMSE, NSE,
// R2, and the rows left out. Without observation rows, one line that says so.
std::vector<std::string> FitSummaryLines(const std::optional<FitStatistics>& stats);
std::string FormatFitCsv(const FitTable& table);

}  // namespace model
