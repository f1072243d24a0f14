/*
 * Fills in the stretches of the water-quality standards, reads and sets discharge concentrations,
 * and finds where a computed profile lies above a standard. The default and resolving functions
 * take the river's lower end from the upstream mile and reach lengths, so both must be entered
 * first. The check walks the profile segment by segment downstream, with miles falling, and the
 * merging of stretches relies on that order.
 */
#include "core/model/allocation.h"

#include <algorithm>
#include <cmath>

namespace model {

double DownstreamRiverMile(const inputs::ModelInputs& in) {
  double mile = in.UpstreamRiverMile;
  const int n = inputs::ClampedReachCount(in);
  for (int r = 1; r <= n; ++r) mile -= in.ReachLength[r];
  return mile;
}

// Only the from mile decides, so a concentration already entered for standard 1 is replaced too.
void ApplyDefaultFirstStandard(inputs::ModelInputs& in) {
  if (in.Standards[kStandardFromMile][1] != 0) return;
  in.Standards[kStandardValue][1] = kDefaultFirstStandard;
  in.Standards[kStandardFromMile][1] = in.UpstreamRiverMile;
  in.Standards[kStandardToMile][1] = DownstreamRiverMile(in);
}

void ApplyDefaultStretches(inputs::ModelInputs& in) {
  for (int s = 1; s <= kMaxStandards; ++s) {
    if (in.Standards[kStandardValue][s] == 0) continue;
    if (in.Standards[kStandardFromMile][s] == 0 || in.Standards[kStandardToMile][s] == 0) {
      in.Standards[kStandardFromMile][s] = in.UpstreamRiverMile;
      in.Standards[kStandardToMile][s] = DownstreamRiverMile(in);
    }
  }
}

namespace {

// Gives -1 rather than a limited index, because 0 is a real slot and a damaged entry must not read
// or overwrite the upstream values.
int DischargeIndex(const inputs::ModelInputs& in, int d) {
  if (d < 1 || d > inputs::ClampedDischargeCount(in)) return -1;
  const int r = in.DischargeReach[d];
  if (r < 0 || r > inputs::kMaxReaches) return -1;
  return r;
}

// Adds [from, to] (from >= to) to the stretches, joining one that touches the
// last.
void AddStretch(std::vector<Exceedance>& stretches, double from, double to) {
  // After {10, 7}, a piece from 7 to 5 extends it to {10, 5}; a piece from 4 would start a new
  // stretch, since 7 is not <= 4.
  if (!stretches.empty() && stretches.back().toMile <= from) {
    stretches.back().toMile = std::min(stretches.back().toMile, to);
    return;
  }
  stretches.push_back({from, to});
}

}  // namespace

StandardStretch ResolveStandardStretch(const inputs::ModelInputs& in, double from, double to,
                                       bool milesGiven) {
  const double upstream = in.UpstreamRiverMile;
  const double downstream = DownstreamRiverMile(in);
  // Subtracting many reach lengths can leave a tiny remainder instead of 0; the tolerance grows
  // with the size of the upstream mile.
  const double nearZero = 1e-9 * std::max(1.0, std::fabs(upstream));
  StandardStretch stretch;
  stretch.reachesMileZero = downstream <= nearZero && upstream >= -nearZero;
  // Given 5 to 0, a river from 12 to 0 keeps those miles, while a river from 12 to 3 gets 12 to 3.
  const bool wholeRiver =
      !milesGiven || (from == 0 && to == 0) || ((from == 0 || to == 0) && !stretch.reachesMileZero);
  stretch.zeroTakenAsWholeRiver = wholeRiver && milesGiven;
  stretch.fromMile = wholeRiver ? upstream : from;
  stretch.toMile = wholeRiver ? downstream : to;
  return stretch;
}

double DischargeConcentration(const inputs::ModelInputs& in, int d) {
  const int r = DischargeIndex(in, d);
  return r < 0 ? 0 : in.EffluentConcentration[1][r];
}

// Discharges entering the same reach share one slot, so setting one changes the value read for the
// others.
bool SetDischargeConcentration(inputs::ModelInputs& in, int d, double concentration) {
  const int r = DischargeIndex(in, d);
  if (r < 0) return false;
  in.EffluentConcentration[1][r] = concentration;
  return true;
}

std::vector<StandardCheck> CheckStandards(const inputs::ModelInputs& in,
                                          const SimulationResults& results, int points) {
  return CheckStandards(in.Standards, results, points);
}

std::vector<StandardCheck> CheckStandards(const inputs::StandardsTable& standards,
                                          const SimulationResults& results, int points) {
  std::vector<StandardCheck> checks;
  points = std::clamp(points, 0, kMaxProfilePoints);
  for (int s = 1; s <= kMaxStandards; ++s) {
    const double limit = standards[kStandardValue][s];
    if (limit == 0) continue;
    StandardCheck c;
    c.standard = s;
    c.value = limit;
    c.fromMile = standards[kStandardFromMile][s];
    c.toMile = standards[kStandardToMile][s];
    const double hi = std::max(c.fromMile, c.toMile);
    const double lo = std::min(c.fromMile, c.toMile);
    bool haveHighest = false;
    auto consider = [&](double mile, double value) {
      // The flag lets the first value in even if it is not above the initial 0; on a tie the more
      // upstream mile stays.
      if (!haveHighest || value > c.highest) {
        c.highest = value;
        c.highestMile = mile;
        haveHighest = true;
      }
    };
    for (int p = 0; p + 1 < points; ++p) {
      const double m0 = results.at(kRiverMile, p);
      const double m1 = results.at(kRiverMile, p + 1);
      const double v0 = results.at(kTotalWater, p);
      const double v1 = results.at(kTotalWater, p + 1);
      // Dropping the step also keeps m0 - m1 from being a zero divisor below.
      if (!(m0 > m1)) continue;  // a reach boundary: a step, no length
      const double a = std::min(m0, hi);
      const double b = std::max(m1, lo);
      // Equal ends pass, so a standard that meets the segment at a single mile still counts as on
      // the river.
      if (a < b) continue;  // this stretch of profile lies outside the standard's
      c.onRiver = true;
      // The value at mile m on this segment.
      auto at = [&](double m) { return v0 + (v1 - v0) * (m0 - m) / (m0 - m1); };
      // At an unclipped end the stored value is used, so rounding cannot make two segments
      // disagree about their shared point.
      const double va = a == m0 ? v0 : at(a);
      const double vb = b == m1 ? v1 : at(b);
      consider(a, va);
      consider(b, vb);
      const bool aOver = va > limit;
      const bool bOver = vb > limit;
      if (!aOver && !bOver) continue;
      if (aOver && bOver) {
        AddStretch(c.stretches, a, b);
        continue;
      }
      // One crossing between a and b, where the line meets the limit.
      double cross = a + (b - a) * (limit - va) / (vb - va);
      // With 4 at mile 10, 8 at mile 8 and a limit of 5, the crossing is 10 - 2 * 1/4 = 9.5. The
      // clamp keeps rounding from pushing it off the segment; b is the lower bound because miles
      // fall.
      cross = std::clamp(cross, b, a);
      if (aOver) {
        AddStretch(c.stretches, a, cross);
      } else {
        AddStretch(c.stretches, cross, b);
      }
    }
    // A standard over one river mile only, or a one-point profile.
    if (!c.onRiver && points > 0 && hi == lo) {
      // Reached only when no segment with length covers the mile, so points are matched by exact
      // mile and an exceedance has zero length.
      for (int p = 0; p < points; ++p) {
        if (results.at(kRiverMile, p) == hi) {
          c.onRiver = true;
          const double v = results.at(kTotalWater, p);
          consider(hi, v);
          if (v > limit) AddStretch(c.stretches, hi, hi);
        }
      }
    }
    c.exceeded = !c.stretches.empty();
    checks.push_back(std::move(c));
  }
  return checks;
}

}  // namespace model
