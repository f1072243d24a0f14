// Waste load allocation: the water-quality standards (a limit on the water
// column's total toxicant over a stretch of river miles), the discharge
// concentrations an allocation sets, and where a run exceeds the standards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"

namespace model {

inline constexpr int kMaxStandards = 3;
// The concentration the first standard opens with on a new data set.
inline constexpr double kDefaultFirstStandard = 10.5;

// The fields of ModelInputs::Standards[field][standard 1..3].
enum StandardField : int {
  kStandardValue = 0,     // concentration, in the run's units; 0: no standard
  kStandardFromMile = 1,  // upstream end of the stretch
  kStandardToMile = 2,    // downstream end
};

// The river mile of the downstream end of the last reach: the upstream mile
// less the reach lengths.
double DownstreamRiverMile(const inputs::ModelInputs& in);

// The form's default on opening: a standard 1 with no from mile becomes
// 10.5 over the whole river.
void ApplyDefaultFirstStandard(inputs::ModelInputs& in);
// After the form: every standard with a concentration and a from or to mile
// of 0 gets the whole river (both miles replaced).
void ApplyDefaultStretches(inputs::ModelInputs& in);

// The stretch of a standard given with the river miles `from` and `to`, as
// the command line and the library take it: without miles (`milesGiven`
// false) or with both 0, the whole river. On a river that reaches river mile
// 0 (most end there) a 0 beside another mile is that mile; on one that does
// not, a 0 is still taken as the whole river, and `zeroTakenAsWholeRiver`
// says so (for a warning).
struct StandardStretch {
  double fromMile = 0;
  double toMile = 0;
  bool zeroTakenAsWholeRiver = false;
  bool reachesMileZero = false;
};
StandardStretch ResolveStandardStretch(const inputs::ModelInputs& in, double from, double to,
                                       bool milesGiven);

// The total toxicant of discharge d (1..DischargeCount), which lives at the
// index of the reach it enters. Out-of-range d or reach: nothing (0).
double DischargeConcentration(const inputs::ModelInputs& in, int d);
bool SetDischargeConcentration(inputs::ModelInputs& in, int d, double concentration);

// A stretch of river where the water column's total toxicant lies above a
// standard: from the upstream mile to the downstream one.
struct Exceedance {
  double fromMile = 0;
  double toMile = 0;
};

struct StandardCheck {
  int standard = 0;  // 1..3
  double value = 0;
  double fromMile = 0;
  double toMile = 0;
  bool onRiver = false;  // some of the stretch lies on the computed profile
  bool exceeded = false;
  std::vector<Exceedance> stretches;  // downstream order, merged where they touch
  double highest = 0;                 // the highest total toxicant on the stretch
  double highestMile = 0;
};

// Each standard 1..3 with a concentration other than 0, checked against the
// water column's total toxicant of the first `points` points: the profile is
// taken as linear in river mile between points, a reach boundary (two points
// at one mile) as a step, and crossings are interpolated. The stretch may be
// given in either direction; the part beyond the profile's ends is left out.
// A value exceeds a standard when it is greater than it.
std::vector<StandardCheck> CheckStandards(const inputs::ModelInputs& in,
                                          const SimulationResults& results, int points);
// The same for the standards of a table other than the inputs' own.
std::vector<StandardCheck> CheckStandards(const inputs::StandardsTable& standards,
                                          const SimulationResults& results, int points);

}  // namespace model
