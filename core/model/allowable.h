// Allowable discharge concentrations, computed exactly rather than by trial.
//
// For fixed flows and solids every profile is affine in each discharge's
// total toxicant concentration: mixing, every solution form and the
// deposition step are linear in the toxicant. So the water column's total
// toxicant wherever a standard applies is a + sum over discharges of b_d c_d,
// and a few runs (the river without its discharges, and one unit response per
// discharge) give the largest concentration of each discharge, or the largest
// common factor of all of them, that keeps every standard. Each answer is
// checked by one more run at it, and lowered by a few units in its last place
// where rounding put that run a hair above a standard.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"

namespace model {

// How close to its standard the verification run at an allowable value must
// come, relative to the standard's concentration.
inline constexpr double kAllowableVerifyTolerance = 1e-9;

// One place where a standard is checked: a profile point on its stretch, or an
// end of the stretch that lies between two points (linear in river mile
// between them). The value there is weight x C[point] + (1 - weight) x
// C[nextPoint].
struct StretchPoint {
  int standard = 0;  // 1..3
  double limit = 0;  // the standard's concentration
  double mile = 0;
  int point = 0;
  int nextPoint = 0;  // == point for a profile point
  double weight = 1;
};

// The places where the standards 1..3 of in.Standards with a concentration
// other than 0 are checked, for the river miles of the first `points` points
// of `results`: every point whose mile lies on the stretch (both points of a
// reach boundary there), and each end of the stretch that falls between two
// points. A stretch may run in either direction; the part of it beyond the
// profile's ends is left out, so a stretch wholly off the river gives nothing.
std::vector<StretchPoint> StretchPoints(const inputs::ModelInputs& in,
                                        const SimulationResults& results, int points);
// The same for the standards of a table other than the inputs' own.
std::vector<StretchPoint> StretchPoints(const inputs::StandardsTable& standards,
                                        const SimulationResults& results, int points);

// The value of `column` at a stretch point.
double ValueAt(const StretchPoint& s, const SimulationResults& results, int column = kTotalWater);

// The largest of (value - limit) / |limit| over the stretch points, and
// where: positive when a standard is exceeded. -inf without stretch points.
struct LargestExcess {
  double relative = 0;
  int index = -1;  // into the stretch points
};
LargestExcess LargestRelativeExcess(const std::vector<StretchPoint>& stretch,
                                    const SimulationResults& results);

enum class AllowanceKind {
  kLimited,      // value is the largest that keeps every standard
  kNoLimit,      // nothing on any stretch depends on it
  kNoneMeetsIt,  // even 0 leaves a standard exceeded
};

struct Allowance {
  AllowanceKind kind = AllowanceKind::kNoLimit;
  double value = 0;     // kLimited: the allowable concentration (or factor)
  int standard = 0;     // kLimited: the standard that binds; kNoneMeetsIt: the one exceeded
  double mile = 0;      // where it binds, or where the standard is exceeded at 0
  double excess = 0;    // kNoneMeetsIt: how far above the standard it is there
  bool noFlow = false;  // kNoLimit because the discharge has no flow
  // kLimited: the largest relative excess over the standards of the run at
  // the value (0 within kAllowableVerifyTolerance).
  double verifiedExcess = 0;
};

struct DischargeAllowance {
  int discharge = 0;  // 1..DischargeCount
  int reach = 0;      // the reach it enters
  double given = 0;   // its concentration in the inputs
  Allowance allowance;
};

struct AllocationAnswer {
  // Discharges 1..DischargeCount in order. Discharges that enter the same
  // reach share one concentration (it is stored at the reach) and so one
  // answer.
  std::vector<DischargeAllowance> discharges;
  // The largest f >= 0 with every discharge at f times its concentration.
  Allowance commonFactor;
  // Why there is no answer: a run that failed, or an answer that its
  // verification run did not confirm.
  std::optional<std::string> problem;
  int runs = 0;  // simulations made
};

// Computes the allowable concentration of every discharge (each with the
// others as given) and the common factor, for the standards in in.Standards.
// The runs apply the complexity overrides to a copy of the parameters; the
// inputs must be runnable (CheckRunnable). `in` itself is not changed.
AllocationAnswer ComputeAllowableConcentrations(const inputs::ModelInputs& in);
// The same for the standards of `standards` instead of in.Standards.
AllocationAnswer ComputeAllowableConcentrations(const inputs::ModelInputs& in,
                                                const inputs::StandardsTable& standards);

}  // namespace model
