#include "core/model/profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/model/double_pairs.h"
#include "core/model/reach_solver.h"
#include "core/model/units.h"

namespace model {

namespace {

// e to the burial velocity in mm/year: m/day x 1000 mm/m x 365 days.
constexpr double kBurialExponentPerMetrePerDay = 365000;
constexpr double kBurialTermCap = 4.5;
constexpr double kBurialExponentAboveCap = 1.6;  // e^1.6 = 4.95
// A grid point closer than this to the reach end is replaced by the end.
constexpr double kEndSnapMetres = 1;
// Deposition reaches are walked in about this many computation steps.
constexpr double kDepositionStepsPerReach = 500;
// An explicit deposition step whose Loss x dx / U is at most 1 cannot overshoot
// below zero and is taken as it is, so that ordinary rivers step exactly as the
// explicit scheme says; a larger one is cut into sub-steps of at most 0.1.
constexpr double kLargestWholeLossFactor = 1;
constexpr double kMaxLossFactor = 0.1;
// Sub-steps of one deposition step at most; beyond that the sub-steps relax
// towards their equilibrium exactly instead of stepping explicitly.
constexpr int kMaxSubSteps = 1000;
// How far above a multiple of a step a head river mile may lie through
// rounding and still count as on it (relative to the river mile).
constexpr double kOnGridTolerance = 1e-10;
// The coarsest spacing tried; anything coarser means the lengths are not finite.
constexpr double kCoarsestSpacing = 1e300;

int Complexity(const RunParameters& in) {
  return in.ModelComplexity;
}

bool ValidReach(int reach) {
  return reach >= 1 && reach <= inputs::kMaxReaches;
}

// The integer nearest to v, held to a range that no step count leaves (and
// defined for every v, NaN included).
int NearestCount(double v) {
  constexpr double kLimit = 1e9;
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -kLimit, kLimit)));
}

// The rung of the spacing ladder above `v`: the ladder itself up to 10 miles,
// continued 50, 100, 500, 1000, ... beyond it.
double NextRungAbove(double v) {
  for (auto it = kStepLadder.rbegin(); it != kStepLadder.rend(); ++it) {
    if (*it > v) return *it;
  }
  double rung = kStepLadder.front();
  bool timesFive = true;
  while (rung <= v && rung < kCoarsestSpacing) {
    rung *= timesFive ? 5 : 2;
    timesFive = !timesFive;
  }
  return rung;
}

// The largest rung strictly below v among the rungs up to `top`; the finest
// rung when none is below v.
double RoundDownToRung(double v, double top) {
  if (v > kStepLadder.front() && top > kStepLadder.front()) {
    double below = kStepLadder.front();
    for (double rung = NextRungAbove(below); rung < v && rung <= top; rung = NextRungAbove(rung)) {
      below = rung;
      if (rung >= kCoarsestSpacing) break;
    }
    return below;
  }
  for (double rung : kStepLadder) {
    if (v > rung) return rung;
  }
  return kStepLadder.back();
}

double TotalLength(const RunParameters& in) {
  double total = 0;
  const int n = ClampedReachCount(in);
  for (int r = 1; r <= n; ++r) total += in.ReachLength[r];
  return total;
}

// The spacing rule of the ladder alone: the finest value that leaves room for
// the grid and for the head and end point of every reach.
double LadderSpacing(const RunParameters& in) {
  const double total = TotalLength(in);
  const int reserve = 2 * ClampedReachCount(in);
  auto fits = [&](double spacing) { return total / spacing + reserve < kMaxProfilePoints - 1; };
  // The spacing of the most points n (at most kMaxProfilePoints - 1) whose
  // rounded spacing RoundDownToStep(total / n) fits. total / n falls as n
  // grows, the rounding follows it and a finer spacing never fits where a
  // coarser one does not, so the n that fit are 1..n* for some n*: found by
  // bisection instead of trying every n from the top.
  auto fitsWith = [&](int n) { return fits(RoundDownToStep(total / n)); };
  if (fitsWith(1)) {
    int lo = 1, hi = kMaxProfilePoints - 1;  // fitsWith(lo) holds
    while (lo < hi) {
      const int mid = lo + (hi - lo + 1) / 2;
      if (fitsWith(mid)) {
        lo = mid;
      } else {
        hi = mid - 1;
      }
    }
    return RoundDownToStep(total / lo);
  }
  // Too long even for 10 miles: continue the ladder upwards.
  double spacing = kStepLadder.front();
  while (!fits(spacing) && spacing < kCoarsestSpacing) spacing = NextRungAbove(spacing);
  return spacing;
}

// Where the points of one reach lie: the reach length and the steps, in metres.
struct ReachWalk {
  double L = 0;
  double first = 0;
  double step = 0;
  int stepsPerPoint = 1;
  int stepsToFirstPoint = 1;
};

double PlanStepsAt(const RunParameters& in, int reach, double headMile, StepState& st);

ReachWalk PlanWalk(const RunParameters& in, int reach, double headMile, StepState& st) {
  ReachWalk w;
  w.first = PlanStepsAt(in, reach, headMile, st);
  w.L = kMetresPerMile * in.ReachLength[reach];
  w.step = st.StepLength;
  w.stepsPerPoint = st.StepsPerPoint;
  w.stepsToFirstPoint = st.StepsToFirstPoint;
  return w;
}

// The points of a reach without deposition, every one stored: the head, the
// grid points below it, and the end at exactly x = L. `visit(x)` returns false
// to stop the walk.
template <typename Visit>
void WalkReach(const ReachWalk& w, Visit&& visit) {
  if (w.stepsToFirstPoint <= 1 && w.stepsPerPoint == 1) {
    // One step from point to point (as without deposition): the same
    // additions, without the step counting.
    const double L = w.L;
    if (!(0.0 <= L) || !visit(0.0)) return;
    double x = 0.0 + w.first;
    for (;;) {
      if (std::abs(x - L) < kEndSnapMetres || x > L) {
        visit(L);
        return;
      }
      if (!(x <= L) || !visit(x)) return;
      x += w.step;
    }
  }
  double x = 0;
  bool head = true;
  bool snapPending = true;
  int stepsToFirst = w.stepsToFirstPoint;
  while (x <= w.L) {
    if (!visit(x)) return;
    if (!snapPending) return;  // that was the end point
    int counter = 1;
    if (head) {
      x += w.first;
      counter = 2;
      head = false;
    }
    for (; stepsToFirst >= counter; ++counter) x += w.step;
    stepsToFirst = w.stepsPerPoint;
    if (std::abs(x - w.L) < kEndSnapMetres || x > w.L) {
      x = w.L;
      snapPending = false;
    }
  }
}

// The stored points of a deposition reach, `visit(x)` for each (false stops
// the walk): the head, every StepsPerPoint-th step from the
// StepsToFirstPoint-th on, and the end at x = L exactly. The positions of the
// steps (DepositionStepCount) are summed one by one, as the steps of C sum
// them.
template <typename Visit>
void WalkDepositionPoints(const ReachWalk& w, Visit&& visit) {
  const int steps = DepositionStepCount(w.L, w.first, w.step);
  if (steps == 0 || !visit(0.0)) return;
  const int every = std::max(w.stepsPerPoint, 1);
  double x = w.first;
  for (int n = 1, next = std::max(w.stepsToFirstPoint, 1); n < steps; ++n, x += w.step) {
    if (n != next) continue;
    if (!visit(x)) return;
    next += every;
  }
  visit(w.L);
}

int CountReachPoints(const ReachWalk& w, bool deposition, int limit) {
  int count = 0;
  if (deposition) {
    // The head, the steps on the grid above the last, and the end.
    const int steps = DepositionStepCount(w.L, w.first, w.step);
    if (steps == 0) return 0;
    const int firstStored = std::max(w.stepsToFirstPoint, 1);
    const int every = std::max(w.stepsPerPoint, 1);
    const int onGrid = steps - 1 >= firstStored ? (steps - 1 - firstStored) / every + 1 : 0;
    return std::min(2 + onGrid, limit + 1);
  } else {
    WalkReach(w, [&](double) { return ++count <= limit; });
  }
  return count;
}

// The walks of every reach of a river for one spacing ([r] for reach r).
using RiverWalks = std::array<ReachWalk, inputs::kIndexCount>;

// Plans every reach for `spacing` and counts the points the run will store,
// stopping once the count passes `limit`.
int PlanRiver(const RunParameters& in, double spacing, int limit, RiverWalks& walks) {
  int count = 0;
  double above = 0;
  const int n = ClampedReachCount(in);
  StepState st;
  st.PointSpacing = spacing;
  for (int r = 1; r <= n && count <= limit; ++r) {
    walks[r] = PlanWalk(in, r, in.UpstreamRiverMile - above, st);
    count += CountReachPoints(walks[r], in.AtmosphericDeposition[r] != 0, limit - count);
    above += in.ReachLength[r];
  }
  return count;
}

// The spacing for the river (see ChoosePointSpacing), with the walks planned for it.
double PlanSpacing(const RunParameters& in, RiverWalks& walks) {
  double spacing = LadderSpacing(in);
  // The ladder rule leaves two points per reach for heads and ends; check the
  // exact count and coarsen in the rare case the grid still needs more.
  while (PlanRiver(in, spacing, kMaxProfilePoints, walks) > kMaxProfilePoints &&
         spacing < kCoarsestSpacing) {
    spacing = NextRungAbove(spacing);
  }
  return spacing;
}

// The constants of one reach in the solver's units, and what its points need.
struct ReachSetup {
  ReachConstants c;
  double kdw = 0;    // DissolvedDecayRate[1] + VolatilizationRate, 1/day
  double kpw = 0;    // ParticulateDecayRate[1], 1/day
  double kTotB = 0;  // overall bed decay rate, 1/day
  double fdb = 0, fpb = 0;
  // The explicit deposition step's loss rate folded into per-reach constants
  // (see LossPerMetre).
  double solidsDecay = 0, solidsEquilibrium = 0;
  double settle = 0, exchange = 0, bedReturn = 0, perVelocity = 0;
  double bedUptake = 0, bedGain = 0, bedLoss = 0;
  double sourcePerMetre = 0;  // W / Q
  bool withSolids = false;    // solids, fractions and bed; otherwise simple decay
  bool sorbs = false;         // bed partition coefficient above 0
};

ReachSetup SetUpReach(const RunParameters& in, const RunWorkspace& work, int i) {
  ReachSetup s;
  ReachConstants& c = s.c;
  c.kpw = in.ParticulateDecayRate[kWater][i];
  c.kdw = in.DissolvedDecayRate[kWater][i] + in.VolatilizationRate[i];
  c.kpb = in.ParticulateDecayRate[kBed][i];
  c.kdb = in.DissolvedDecayRate[kBed][i];
  c.kf = in.DiffusiveExchange[i];
  c.U = kMetresPerFoot * kSecondsPerDay * in.Velocity[i];
  c.C0 = work.HeadConcentration[i];
  c.wr = in.ResuspensionVelocity[i];
  c.ws = in.SettlingVelocity[i];
  c.m0 = work.HeadSolids[i];
  c.mb = in.SolidsConcentration[kBed][i];
  c.Kw = in.PartitionCoefficient[kWater][i];
  c.Kb = in.PartitionCoefficient[kBed][i];
  c.H = kMetresPerFoot * in.Depth[kWater][i];
  c.Hb = kMetresPerFoot * in.Depth[kBed][i];
  c.W = in.AtmosphericDeposition[i] * 1000 / kMetresPerMile;
  c.Q = work.ReachFlow[i] * kSecondsPerDay;
  s.kdw = c.kdw;
  s.kpw = c.kpw;
  s.fdb = DissolvedFractionOf(c.mb, c.Kb);
  s.fpb = ParticulateFractionOf(c.mb, c.Kb);
  s.kTotB = c.kdb * s.fdb + c.kpb * s.fpb;
  s.sorbs = c.Kb > 0;
  // The head solids decide for the whole reach: along it the solids relax
  // from them without reaching 0, so only the head can show none.
  s.withSolids = Complexity(in) == 3 || (c.ws != 0 && work.CurrentSolids != 0);
  return s;
}

// The constants of the explicit deposition steps of a reach with bed sorption.
void SetUpDepositionSteps(ReachSetup& s) {
  const ReachConstants& c = s.c;
  s.solidsDecay = c.ws / (c.H * c.U);
  s.solidsEquilibrium = c.wr * c.mb / c.ws;
  s.settle = c.ws / c.H;
  s.exchange = c.kf / c.H;
  s.perVelocity = 1 / c.U;
  s.bedReturn = c.mb * (c.wr * s.fpb + c.kf * s.fdb) / (c.H * s.fpb);
  s.bedUptake = c.ws * s.fpb / c.mb;
  s.bedGain = (c.Kb / c.Kw) * c.kf * s.fdb;
  s.bedLoss = c.kf * s.fdb + s.kTotB * c.Hb;
  s.sourcePerMetre = c.W / c.Q;
}

// The x-dependent values of a point with solids.
struct PointValues {
  double m = 0, fdw = 0, fpw = 0, kTotW = 0, wb = 0, R = 0;
};

PointValues ValuesOfSolids(const ReachSetup& s, double m) {
  const ReachConstants& c = s.c;
  PointValues v;
  v.m = m;
  v.fdw = DissolvedFractionOf(v.m, c.Kw);
  v.fpw = ParticulateFractionOf(v.m, c.Kw);
  v.kTotW = s.kdw * v.fdw + s.kpw * v.fpw;
  if (s.sorbs) {
    v.wb = BurialVelocityOf(c.ws, v.m, c.mb, c.wr);
    v.R = BedSorptionRatioOfTurnover(c.ws * v.m / c.mb, s.fpb, s.fdb, c.kf, s.kTotB, c.Kw, c.Kb,
                                     c.Hb);
  }
  return v;
}

PointValues ValuesAt(const ReachSetup& s, double x) {
  const ReachConstants& c = s.c;
  return ValuesOfSolids(s, SolidsAt(c.m0, c.mb, c.ws, c.wr, c.H, c.U, x));
}

// Keeps the working values of a point with solids.
void KeepPointValues(ProfileRun& run, const ReachSetup& s, int i, const PointValues& v) {
  ReachWorkingValues& kept = run.results.working;
  run.work.CurrentSolids = v.m;
  kept.DissolvedFraction[kWater][i] = v.fdw;
  kept.DissolvedFraction[kBed][i] = s.fdb;
  kept.ParticulateFraction[kWater][i] = v.fpw;
  kept.ParticulateFraction[kBed][i] = s.fpb;
  kept.OverallDecayRate[kWater][i] = v.kTotW;
  kept.OverallDecayRate[kBed][i] = s.kTotB;
  kept.Written[i] |= ReachWorkingValues::kSolidsValues;
  if (s.sorbs) {
    kept.BurialVelocity[i] = v.wb;
    kept.Written[i] |= ReachWorkingValues::kBurialValue;
    run.SorptionRatio = v.R;
  }
}

// Loss / U at x of the explicit deposition step C + dx (W / Q - Loss C / U)
// with the coefficients at x: the first-order loss of the water column (decay,
// settling of the particulate part, exchange of the dissolved part) less the
// return from the bed in its steady state. These are the solver's point
// formulas with the reach's constants folded in, as a deposition reach takes
// thousands of steps; the bed return's fpw / m is written as Kw fdw, which
// also holds where the water carries no solids.
// The same from the solids' decay E = exp(-ws x / (H U)) at x and 1 - E, each
// where it keeps its digits. Without branches, so that a loop over a block of
// steps vectorises.
inline double LossPerMetreAt(const ReachSetup& s, double E, double oneMinusE) {
  const double m = s.c.m0 * E + s.solidsEquilibrium * oneMinusE;
  const double mK = m * s.c.Kw;
  const double fdw = 1 / (1 + mK);
  const double fpw = mK * fdw;  // 1 - fdw without its cancellation
  const double kTotW = s.kdw * fdw + s.kpw * fpw;
  // BedSorptionRatio, with (wb + wr) fpb = ws m fpb / mb; 1 where nothing
  // moves toxicant between water and bed.
  const double uptake = s.bedUptake * m;
  const double bedTurnover = uptake + s.bedLoss;
  const bool still = bedTurnover == 0;
  const double R = (still ? 1 : uptake + s.bedGain) / (still ? 1 : bedTurnover);
  const double loss = fpw * s.settle + kTotW + fdw * s.exchange - R * s.c.Kw * fdw * s.bedReturn;
  return loss * s.perVelocity;
}

// E and 1 - E at t = ws x / (H U), 1 - E from expm1 while E is above 1/2: a
// reach that barely settles keeps the solids that resuspension adds.
SolidsDecay SolidsDecayOver(double t) {
  if (t < 0.6931471805599453) {
    const double em1 = std::expm1(-t);
    return {1.0 + em1, -em1};
  }
  const double E = std::exp(-t);
  return {E, 1.0 - E};
}

double LossPerMetre(const ReachSetup& s, double x) {
  const SolidsDecay d = SolidsDecayOver(s.solidsDecay * x);
  return LossPerMetreAt(s, d.E, d.oneMinusE);
}

// One deposition step of C from xBefore to x, dx long. A step whose loss factor
// Loss dx / U exceeds kLargestWholeLossFactor is cut into equal sub-steps that
// keep it below kMaxLossFactor (each with the coefficients at its own end), so
// that very slow rivers neither overshoot below zero nor blow up; other steps
// are taken whole. `lossBefore` is LossPerMetre at xBefore and becomes
// `lossAfter`, the one at the step's end.
double AdvanceDeposition(const ReachSetup& s, double& lossBefore, double C, double xBefore,
                         double dx, double lossAfter) {
  const double endFactor = lossAfter * dx;
  if (!(endFactor > kLargestWholeLossFactor)) {
    lossBefore = lossAfter;
    return (1 - endFactor) * C + dx * s.sourcePerMetre;
  }
  const double factor = std::max(endFactor, lossBefore * dx);
  const int n =
      static_cast<int>(std::min<double>(std::ceil(factor / kMaxLossFactor), kMaxSubSteps));
  const double h = dx / n;
  for (int j = 1; j <= n; ++j) {
    const double f = (j == n ? lossAfter : LossPerMetre(s, xBefore + j * h)) * h;
    const double source = h * s.sourcePerMetre;
    if (f > kMaxLossFactor) {
      // Still too stiff for explicit steps: relax towards the sub-step's
      // equilibrium W U / (Q Loss) exactly, which explicit sub-steps approach
      // as they get shorter.
      const double equilibrium = source / f;
      C = equilibrium + (C - equilibrium) * std::exp(-f);
    } else {
      C = (1 - f) * C + source;
    }
  }
  lossBefore = lossAfter;
  return C;
}

// Computes, for the head values of reach i, the head mixing.
void MixAtHead(ProfileRun& run, int i) {
  const RunParameters& in = run.in;
  RunWorkspace& work = run.work;
  const double upstream = work.ReachFlow[i - 1];
  const double discharge = kLitresPerSecondPerMgd * in.Flow[i];
  work.CurrentSolids =
      MixFlows(upstream, work.CurrentSolids, discharge, in.SolidsConcentration[kWater][i]);
  work.HeadSolids[i] = work.CurrentSolids;
  work.CurrentConcentration =
      MixFlows(upstream, work.CurrentConcentration, discharge, in.EffluentConcentration[kWater][i]);
  work.HeadConcentration[i] = work.CurrentConcentration;
}

void StartReach(ProfileRun& run, int i) {
  // Summed from upstream as in ReachHeadRiverMile, so that the end of reach i
  // is the head of reach i + 1 to the last bit; a run that walks the reaches
  // in order carries the sum on from the reach before.
  double above = 0;
  int r = 1;
  if (run.LengthsAboveReach >= 1 && run.LengthsAboveReach <= i) {
    r = run.LengthsAboveReach;
    above = run.LengthsAbove;
  }
  for (; r < i; ++r) above += run.in.ReachLength[r];
  run.LengthsAboveReach = i;
  run.LengthsAbove = above;
  run.HeadRiverMile = run.in.UpstreamRiverMile - above;
  run.EndRiverMile = run.in.UpstreamRiverMile - (above + run.in.ReachLength[i]);
  MixAtHead(run, i);
}

// The per-reach factors of the stored columns, for reach i.
void SetStoreScales(ProfileRun& run, int i) {
  if (run.StoreReach == i) return;
  const RunParameters& in = run.in;
  const double mb = in.SolidsConcentration[kBed][i];
  // Per milligram of bed solids: ug/mg for mg/L, ug/L and ng/L, pg/mg for pg/L.
  run.StoreReach = i;
  run.InverseBedSolids = 1 / mb;
  if (in.UnitsFactor < 2000) {
    run.PerSolidsScale = 1000 / mb;
  } else if (in.UnitsFactor < 2e6) {
    run.PerSolidsScale = 1 / mb;
  } else if (in.UnitsFactor < 2e9) {
    run.PerSolidsScale = 1 / (1000 * mb);
  } else {
    run.PerSolidsScale = 1 / mb;
  }
  const double fpb = ParticulateFractionOf(mb, in.PartitionCoefficient[kBed][i]);
  run.BedScale = mb * in.PartitionCoefficient[kWater][i] / fpb;
}

// Stores the current point and advances the counts; false once the block is full.
bool StoreAndAdvance(ProfileRun& run, int i, double x) {
  if (!StoreProfilePoint(run, i, x)) return false;
  ++run.PointCount;
  return true;
}

}  // namespace

double RoundDownToStep(double v) {
  return RoundDownToRung(v, kStepLadder.front());
}

double MixFlows(double Q1, double C1, double Q2, double C2) {
  if (Q2 == 0) return C1;
  return (Q1 * C1 + Q2 * C2) / (Q1 + Q2);
}

double ReachHeadRiverMile(const RunParameters& in, int reach) {
  double above = 0;
  // Summed from upstream, the same way for a head and for the end above it.
  const int last = std::min(reach - 1, inputs::kMaxReaches);
  for (int r = 1; r <= last; ++r) above += in.ReachLength[r];
  return in.UpstreamRiverMile - above;
}

int CountProfilePoints(const RunParameters& in, double pointSpacing, int limit) {
  RiverWalks walks;
  return PlanRiver(in, pointSpacing, limit, walks);
}

double ChoosePointSpacing(const RunParameters& in) {
  RiverWalks walks;
  return PlanSpacing(in, walks);
}

namespace {

// More steps than any walk of a finite reach takes (some thousands at most):
// the count of a reach without an end, whose walk stops when the results
// block is full.
constexpr int kEndlessSteps = 1 << 30;

// DepositionStepCount by summing the positions one by one.
int DepositionStepsOneByOne(double L, double first, double step) {
  double x = 0;
  double dx = first;
  for (int k = 1; k < kEndlessSteps; ++k) {
    const double next = x + dx;
    if (!(next <= L) || std::abs(next - L) < kEndSnapMetres) return k;
    x = next;
    dx = step;
  }
  return kEndlessSteps;
}

}  // namespace

int DepositionStepCount(double L, double first, double step) {
  if (!(L >= 0)) return 0;  // no reach to walk, not even its head
  if (L == std::numeric_limits<double>::infinity()) return kEndlessSteps;
  // For L >= 2 the rule ends the walk at the first position above L - 1: near
  // it the positions lie within a factor 2 of L, where the differences are
  // exact. Position k is first + (k - 1) step but for its k - 1 sums, each
  // rounded by at most 2^-53 of a value below L + step: the count is read off
  // the exact line unless a position lies within that drift of L - 1, where
  // only summing tells.
  constexpr double kRounding = 0x1p-53;
  const double end = L - kEndSnapMetres;
  const double estimate = std::floor((end - first) / step) + 2;
  if (!(L >= 2 && L < 0x1p52 && first > 0 && step > 0 && estimate >= 3 && estimate < 1e8)) {
    return DepositionStepsOneByOne(L, first, step);
  }
  auto position = [&](int k) { return first + (k - 1) * step; };
  int k = static_cast<int>(estimate);
  while (position(k) <= end) ++k;
  while (k > 2 && position(k - 1) > end) --k;
  const double drift = 4 * (k + 2) * kRounding * (L + step);
  if (position(k) - drift > end && position(k - 1) + drift <= end) return k;
  return DepositionStepsOneByOne(L, first, step);
}

double PlanReachSteps(const RunParameters& in, int reach, StepState& st) {
  if (!ValidReach(reach)) return 0;
  return PlanStepsAt(in, reach, ReachHeadRiverMile(in, reach), st);
}

namespace {

double PlanStepsAt(const RunParameters& in, int reach, double M, StepState& st) {
  const double spacing = st.PointSpacing;
  double s = spacing;
  if (in.AtmosphericDeposition[reach] != 0) {
    s = std::min(RoundDownToRung(in.ReachLength[reach] / kDepositionStepsPerReach,
                                 std::max(spacing, kStepLadder.front())),
                 spacing);
  }
  // Where the steps are the points (no deposition) the divisions by the step
  // and by the spacing are one: it is not made twice.
  const bool stepsArePoints = s == spacing;
  if (stepsArePoints) {
    st.StepsPerPoint = std::isfinite(s) && s != 0 ? 1 : 0;  // s / s, or NaN
  } else {
    st.StepsPerPoint = NearestCount(spacing / s);
  }
  const double tolerance = kOnGridTolerance * std::max(std::abs(M), 1.0);
  // Distance from the head to the next multiple of s below it; a head on a
  // multiple (also one that rounding put a hair above it) steps a whole s.
  const double below = std::trunc(M / s) * s;
  double first = M - below;
  if (first <= tolerance) first = s;
  const double P = stepsArePoints ? below : std::trunc(M / spacing) * spacing;
  if (P >= M - tolerance) {
    st.StepsToFirstPoint = st.StepsPerPoint;
  } else {
    // 0 / s rounds to 0 steps whatever s is (NaN counts 0 as well).
    const double rest = M - P - first;
    st.StepsToFirstPoint = 1 + (rest == 0 ? 0 : NearestCount(rest / s));
  }
  st.StepLength = kMetresPerMile * s;
  return kMetresPerMile * first;
}

}  // namespace

bool StoreProfilePoint(ProfileRun& run, int i, double x) {
  if (!ValidReach(i)) return false;
  const RunParameters& in = run.in;
  ReachWorkingValues& kept = run.results.working;
  const double C = run.work.CurrentConcentration;
  const double m = run.work.CurrentSolids;
  const bool full = Complexity(in) == 3;
  SetStoreScales(run, i);
  if (full) {
    if (in.PartitionCoefficient[kBed][i] > 0) {
      // BedConcentrationAt, with Kw / (1 + Kw m) = Kw fdw.
      kept.TotalBedConcentration[i] =
          run.SorptionRatio * C * kept.DissolvedFraction[kWater][i] * run.BedScale;
    }
  } else {
    kept.TotalBedConcentration[i] = 0;
  }
  const double bed = kept.TotalBedConcentration[i];
  kept.DissolvedConcentration[kWater][i] = C * kept.DissolvedFraction[kWater][i];
  kept.ParticulateConcentration[kWater][i] = C * kept.ParticulateFraction[kWater][i];
  if (full) {
    kept.DissolvedConcentration[kBed][i] = bed * kept.DissolvedFraction[kBed][i];
    const double particulate = bed * kept.ParticulateFraction[kBed][i];
    kept.ParticulateConcentration[kBed][i] = particulate * run.PerSolidsScale;
  } else {
    // No bed below complexity 3.
    kept.DissolvedConcentration[kBed][i] = 0;
    kept.ParticulateConcentration[kBed][i] = 0;
  }
  kept.Written[i] |= ReachWorkingValues::kPointValues;

  const int p = run.PointCount;
  if (p < 0 || p >= kMaxProfilePoints) return false;
  SimulationResults& out = run.results;
  // The end point carries the next head's river mile exactly, so that the
  // pair at a reach boundary compares equal.
  const double L = kMetresPerMile * in.ReachLength[i];
  out.at(kRiverMile, p) = x == L ? run.EndRiverMile : run.HeadRiverMile - x / kMetresPerMile;
  out.at(kTotalWater, p) = C;
  out.at(kTotalBed, p) = bed;
  out.at(kDissolvedWater, p) = kept.DissolvedConcentration[kWater][i];
  out.at(kDissolvedBed, p) = kept.DissolvedConcentration[kBed][i];
  out.at(kParticulateWater, p) = kept.ParticulateConcentration[kWater][i];
  out.at(kParticulateBed, p) = kept.ParticulateConcentration[kBed][i];
  out.at(kSuspendedSolids, p) = m;
  double burial = 0;
  if (full) {
    const double exponent =
        kBurialExponentPerMetrePerDay *
        (m * run.InverseBedSolids * in.SettlingVelocity[i] - in.ResuspensionVelocity[i]);
    // Well above ln 4.5 the term is the cap without computing it.
    burial = exponent > kBurialExponentAboveCap ? kBurialTermCap : std::exp(exponent);
    if (burial > kBurialTermCap) burial = kBurialTermCap;
  }
  out.at(kBurialVelocityTerm, p) = burial;
  return true;
}

namespace {

// The points of a reach without deposition, column by column: their
// positions, then each quantity for all of them, then the stored columns.
// One more point than the block has room for may be computed: a walk that
// fills the block keeps the working values of the point that did not fit.
struct ReachPoints {
  int n = 0;
  std::array<double, kMaxProfilePoints + 1> x, E, oneMinusE, C, m, fdw, fpw, R, bed;
};

// Writes the columns of the first `count` points of reach i from their values
// in `pts`, at run.PointCount on.
void StoreReachPoints(ProfileRun& run, int i, const ReachSetup& s, const ReachPoints& pts,
                      int count) {
  const RunParameters& in = run.in;
  SimulationResults& out = run.results;
  const bool full = Complexity(in) == 3;
  SetStoreScales(run, i);
  if (count <= 0) return;
  const int p0 = run.PointCount;
  auto column = [&](int k) { return out.column[k].data() + p0; };
  double* mile = column(kRiverMile);
  double* totalWater = column(kTotalWater);
  double* totalBed = column(kTotalBed);
  double* dissolvedWater = column(kDissolvedWater);
  double* dissolvedBed = column(kDissolvedBed);
  double* particulateWater = column(kParticulateWater);
  double* particulateBed = column(kParticulateBed);
  double* solids = column(kSuspendedSolids);
  double* burialTerm = column(kBurialVelocityTerm);
  // The end point carries the next head's river mile exactly, so that the
  // pair at a reach boundary compares equal.
  const double L = kMetresPerMile * in.ReachLength[i];
  const double head = run.HeadRiverMile, end = run.EndRiverMile;
  for (int j = 0; j < count; ++j) {
    const double x = pts.x[j];
    mile[j] = x == L ? end : head - x / kMetresPerMile;
  }
  for (int j = 0; j < count; ++j) {
    const double C = pts.C[j];
    totalWater[j] = C;
    totalBed[j] = pts.bed[j];
    dissolvedWater[j] = C * pts.fdw[j];
    particulateWater[j] = C * pts.fpw[j];
    solids[j] = pts.m[j];
  }
  if (!full) {
    // No bed below complexity 3.
    for (int j = 0; j < count; ++j) dissolvedBed[j] = particulateBed[j] = burialTerm[j] = 0;
    return;
  }
  const double fdb = s.fdb, fpb = s.fpb, perSolids = run.PerSolidsScale;
  for (int j = 0; j < count; ++j) {
    dissolvedBed[j] = pts.bed[j] * fdb;
    particulateBed[j] = pts.bed[j] * fpb * perSolids;
  }
  // e to the burial velocity in mm/year, capped; well above ln 4.5 the term
  // is the cap without computing it.
  const double inverseBedSolids = run.InverseBedSolids;
  const double ws = in.SettlingVelocity[i], wr = in.ResuspensionVelocity[i];
  // The points below the cap are listed first, without a branch, so that the
  // exponentials are taken in a loop of their own: which points lie below
  // the cap follows the solids and would mislead a branch at every point.
  std::array<double, kMaxProfilePoints> exponent;
  std::array<int, kMaxProfilePoints> below;
  int belowCount = 0;
  for (int j = 0; j < count; ++j) {
    exponent[j] = kBurialExponentPerMetrePerDay * (pts.m[j] * inverseBedSolids * ws - wr);
    burialTerm[j] = kBurialTermCap;
    below[belowCount] = j;
    belowCount += exponent[j] > kBurialExponentAboveCap ? 0 : 1;
  }
  for (int k = 0; k < belowCount; ++k) {
    const int j = below[k];
    const double burial = std::exp(exponent[j]);
    burialTerm[j] = burial > kBurialTermCap ? kBurialTermCap : burial;
  }
}

// Keeps the working values of the last point of a reach, as StoreProfilePoint
// keeps those of every point it stores.
void KeepLastPoint(ProfileRun& run, int i, const ReachSetup& s, const ReachPoints& pts) {
  ReachWorkingValues& kept = run.results.working;
  const int j = pts.n - 1;
  const double C = pts.C[j], bed = pts.bed[j];
  run.work.CurrentConcentration = C;
  kept.TotalBedConcentration[i] = bed;
  kept.DissolvedFraction[kWater][i] = pts.fdw[j];
  kept.ParticulateFraction[kWater][i] = pts.fpw[j];
  kept.DissolvedConcentration[kWater][i] = C * pts.fdw[j];
  kept.ParticulateConcentration[kWater][i] = C * pts.fpw[j];
  if (Complexity(run.in) == 3) {
    kept.DissolvedConcentration[kBed][i] = bed * s.fdb;
    kept.ParticulateConcentration[kBed][i] = bed * s.fpb * run.PerSolidsScale;
  } else {
    kept.DissolvedConcentration[kBed][i] = 0;
    kept.ParticulateConcentration[kBed][i] = 0;
  }
  kept.Written[i] |= ReachWorkingValues::kPointValues;
}

// The points of a reach with solids whose bed sorbs, from the closed form.
void SorbingReachPoints(ProfileRun& run, const ReachSetup& s, int i, ReachPoints& pts) {
  const ReachPlan plan = PlanReach(s.c);
  const int n = pts.n;
  SolidsDecaysAt(plan, n, pts.x.data(), pts.E.data(), pts.oneMinusE.data());
  ReachSolutionsAt(plan, n, pts.x.data(), pts.E.data(), pts.oneMinusE.data(), pts.C.data());
  // ValuesOfSolids and BedConcentrationAt for every point.
  const ReachConstants& c = s.c;
  const double m0 = plan.m0, meq = plan.meq, Kw = c.Kw, ws = c.ws, mb = c.mb;
  const double fpb = s.fpb, exchange = c.kf * s.fdb, bedDecay = s.kTotB * c.Hb;
  const double partition = c.Kb == 0 ? 0.0 : c.Kb / c.Kw;
  // Two divisions at a time: the fractions of a point share their
  // denominator 1 + m Kw, and the bed's terms pair with the next point's.
  for (int j = 0; j < n; ++j) {
    const double m = m0 * pts.E[j] + meq * pts.oneMinusE[j];
    const double mK = m * Kw;
    const Quotients f = DivideTwo(1.0, 1.0 + mK, mK, 1.0 + mK);
    pts.m[j] = m;
    pts.fdw[j] = f.first;
    pts.fpw[j] = f.second;
  }
  // 1 where nothing moves toxicant between water and bed.
  auto ratio = [](double denominator, double quotient) {
    return denominator == 0 ? 1.0 : quotient;
  };
  int j = 0;
  for (; j + 1 < n; j += 2) {
    const Quotients turnover = DivideTwo(ws * pts.m[j], mb, ws * pts.m[j + 1], mb);
    const double flux0 = turnover.first * fpb, flux1 = turnover.second * fpb;
    const double den0 = flux0 + exchange + bedDecay, den1 = flux1 + exchange + bedDecay;
    const Quotients R =
        DivideTwo(flux0 + partition * exchange, den0, flux1 + partition * exchange, den1);
    pts.R[j] = ratio(den0, R.first);
    pts.R[j + 1] = ratio(den1, R.second);
  }
  if (j < n) {
    const double solidsFlux = ws * pts.m[j] / mb * fpb;
    const double denominator = solidsFlux + exchange + bedDecay;
    pts.R[j] = denominator == 0 ? 1.0 : (solidsFlux + partition * exchange) / denominator;
  }
  const bool full = Complexity(run.in) == 3;
  SetStoreScales(run, i);
  const double bedScale = run.BedScale;
  for (int j = 0; j < n; ++j) pts.bed[j] = full ? pts.R[j] * pts.C[j] * pts.fdw[j] * bedScale : 0;
  // ValuesOfSolids at the last point, from what the loops above computed.
  PointValues last;
  last.m = pts.m[n - 1];
  last.fdw = pts.fdw[n - 1];
  last.fpw = pts.fpw[n - 1];
  last.kTotW = s.kdw * last.fdw + s.kpw * last.fpw;
  last.wb = BurialVelocityOf(c.ws, last.m, c.mb, c.wr);
  last.R = pts.R[n - 1];
  KeepPointValues(run, s, i, last);
}

// Walks reach i without deposition along its planned points.
void ComputeReachAlong(ProfileRun& run, int i, const ReachWalk& w) {
  const RunParameters& in = run.in;
  RunWorkspace& work = run.work;
  StartReach(run, i);
  const ReachSetup s = SetUpReach(in, work, i);
  const int room = run.PointCount < 0 ? 0 : std::max(0, kMaxProfilePoints - run.PointCount);
  ReachPoints pts;
  WalkReach(w, [&](double x) {
    pts.x[pts.n++] = x;
    return pts.n <= room;
  });
  const int n = pts.n;
  if (n == 0) return;
  const bool full = Complexity(in) == 3;
  if (s.withSolids && s.sorbs) {
    SorbingReachPoints(run, s, i, pts);
  } else if (s.withSolids) {
    PointValues last;
    for (int j = 0; j < n; ++j) {
      const PointValues v = ValuesAt(s, pts.x[j]);
      const NoSorptionResult r = NoSorptionSolution(s.c, v.kTotW, s.kTotB, pts.x[j]);
      pts.m[j] = v.m;
      pts.fdw[j] = v.fdw;
      pts.fpw[j] = v.fpw;
      pts.C[j] = r.C;
      pts.bed[j] = full ? r.Cb : 0;
      last = v;
    }
    KeepPointValues(run, s, i, last);
  } else {
    // Simple decay: the solids stay as they are at the head.
    const double m = work.CurrentSolids;
    const double fdw = DissolvedFractionOf(m, s.c.Kw);
    const double fpw = ParticulateFractionOf(m, s.c.Kw);
    const double rate = in.DissolvedDecayRate[kWater][i];
    for (int j = 0; j < n; ++j) {
      pts.m[j] = m;
      pts.fdw[j] = fdw;
      pts.fpw[j] = fpw;
      pts.C[j] = SimpleDecay(s.c.C0, rate, fdw, s.c.U, pts.x[j]);
      pts.bed[j] = 0;
    }
  }
  KeepLastPoint(run, i, s, pts);
  const int stored = std::min(n, room);
  StoreReachPoints(run, i, s, pts, stored);
  run.PointCount += stored;
}

// The uniform steps of a deposition reach with bed sorption are taken a block
// at a time. The loss rates of a block come from a loop whose steps do not
// depend on each other: the solids' decay of step j of the block is
// E = E0 d^j and 1 - E = (1 - E0) + E0 (1 - d^j), with E0 and 1 - E0 computed
// exactly at the block's first step and d^j, 1 - d^j the reach's powers of
// the decay d over one step (each within some 64 roundings, a few parts in
// 1e15). Then C takes two steps at a time, C -> (k1 k0) C + (k1 s + s) with
// k = 1 - Loss dx / U and s = dx W / Q, one multiply and add for two steps; a
// point stored after the first of two takes that step alone, beside the
// chain. The positions are summed step by step as the walk sums them, so that
// the stored points lie where the walk puts them.
constexpr int kDepositionBlock = 64;  // even: the steps go in pairs

// The loop over a block is also built for processors with 256-bit vectors
// and chosen where the processor has them. Only the width differs: each lane
// computes the same operations in the same order (no fused multiply-add), so
// that the results are the same to the bit on every processor.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QUELMA3_WIDE_VECTORS 1
#else
#define QUELMA3_WIDE_VECTORS 0
#endif

// What the uniform steps of a reach share: their length, the source a step
// adds, and the solids' decay over j steps, d^j and 1 - d^j.
struct UniformSteps {
  double step = 0;
  double add = 0;  // step W / Q
  std::array<double, kDepositionBlock> decay{}, decayed{};
};

UniformSteps PlanUniformSteps(const ReachSetup& s, double step) {
  UniformSteps u;
  u.step = step;
  u.add = step * s.sourcePerMetre;
  const SolidsDecay d = SolidsDecayOver(s.solidsDecay * step);
  double power = 1, complement = 0;  // 1 - d^j as a sum of positive terms
  for (int j = 0; j < kDepositionBlock; ++j) {
    u.decay[j] = power;
    u.decayed[j] = complement;
    complement += power * d.oneMinusE;
    power *= d.E;
  }
  return u;
}

// The loss rates and step factors of one block of uniform steps.
struct StepBlock {
  std::array<double, kDepositionBlock> loss{}, keep{};
};

// Fills the whole block from the solids' decay at its first step (a reach's
// last block also computes steps beyond its last uniform step, unused). The
// loss rate is LossPerMetreAt's with one division instead of two, over
// the common denominator (1 + m Kw) (uptake + bedLoss); a loop of fixed length
// that vectorises.
[[gnu::always_inline]] inline void FillStepBlockAnyWidth(
    const ReachSetup& s, const SolidsDecay& first, double step, const double* __restrict decay,
    const double* __restrict decayed, double* __restrict loss, double* __restrict keep) {
  constexpr int n = kDepositionBlock;
  const double E0 = first.E, G0 = first.oneMinusE;
  if (!(s.bedLoss > 0)) {
    // The bed's turnover may vanish with the solids: the form that knows it.
    for (int j = 0; j < n; ++j) {
      loss[j] = LossPerMetreAt(s, E0 * decay[j], G0 + E0 * decayed[j]);
      keep[j] = 1 - loss[j] * step;
    }
    return;
  }
  // m = m0 E + meq (1 - E), three positive parts; the rates per velocity.
  const double fromHead = s.c.m0 * E0, fromBed = s.solidsEquilibrium * E0;
  const double settled = s.solidsEquilibrium * G0, Kw = s.c.Kw;
  const double uptakeRate = s.bedUptake, bedLoss = s.bedLoss, bedGain = s.bedGain;
  const double particulate = (s.settle + s.kpw) * s.perVelocity;
  const double dissolved = (s.kdw + s.exchange) * s.perVelocity;
  const double returned = Kw * s.bedReturn * s.perVelocity;
  for (int j = 0; j < n; ++j) {
    const double m = fromHead * decay[j] + (settled + fromBed * decayed[j]);
    const double mK = m * Kw;
    const double uptake = uptakeRate * m;
    const double turnover = uptake + bedLoss;  // > 0
    const double l = (mK * particulate + dissolved) * turnover - returned * (uptake + bedGain);
    loss[j] = l / ((1 + mK) * turnover);
    keep[j] = 1 - loss[j] * step;
  }
}

#if QUELMA3_WIDE_VECTORS
[[gnu::target("avx2")]] void FillStepBlockWide(const ReachSetup& s, const SolidsDecay& first,
                                               double step, const double* __restrict decay,
                                               const double* __restrict decayed,
                                               double* __restrict loss, double* __restrict keep) {
  FillStepBlockAnyWidth(s, first, step, decay, decayed, loss, keep);
}
#endif

void FillStepBlock(const ReachSetup& s, const UniformSteps& u, const SolidsDecay& first,
                   StepBlock& b) {
#if QUELMA3_WIDE_VECTORS
  if (__builtin_cpu_supports("avx2")) {
    FillStepBlockWide(s, first, u.step, u.decay.data(), u.decayed.data(), b.loss.data(),
                      b.keep.data());
    return;
  }
#endif
  FillStepBlockAnyWidth(s, first, u.step, u.decay.data(), u.decayed.data(), b.loss.data(),
                        b.keep.data());
}

// Where a reach's deposition steps are: the next step's number and position,
// C after the last step, and the next step to store.
struct StepCursor {
  int n = 0;
  double x = 0;
  double C = 0;
  double lossBefore = 0;
  int nextStore = 0;
  int every = 1;
};

// Stores the point at x with C and moves the next point to store on; false
// once the results block is full.
bool StoreStep(ProfileRun& run, const ReachSetup& s, int i, StepCursor& cursor, double C,
               double x) {
  // Only stored points need their values: the reach's last point, whose
  // working values the inputs keep, is always stored.
  run.work.CurrentConcentration = C;
  KeepPointValues(run, s, i, ValuesAt(s, x));
  cursor.nextStore += cursor.every;
  return StoreAndAdvance(run, i, x);
}

// `count` uniform steps from the cursor; false once the results block is full.
bool TakeUniformSteps(ProfileRun& run, const ReachSetup& s, int i, const UniformSteps& u,
                      const ReachWalk& w, int count, StepCursor& cursor, StepBlock& b) {
  const double step = u.step, add = u.add;
  // The block's first step lies at first + n step but for the last bits of
  // the sums.
  const SolidsDecay first = SolidsDecayOver(s.solidsDecay * (w.first + cursor.n * step));
  FillStepBlock(s, u, first, b);
  double x = cursor.x, C = cursor.C;
  const int n = cursor.n;
  // 1 - f >= 0 exactly when f = Loss dx / U <= 1 (false for NaN): the step is
  // taken whole.
  int j = 0;
  for (; j + 1 < count; j += 2) {
    const double k0 = b.keep[j], k1 = b.keep[j + 1];
    if (!(k0 >= 0 && k1 >= 0)) break;
    const double x1 = x + step, x2 = x1 + step;
    const double C2 = (k1 * k0) * C + (k1 * add + add);
    if (n + j + 2 >= cursor.nextStore) {
      if (n + j + 1 == cursor.nextStore && !StoreStep(run, s, i, cursor, k0 * C + add, x1))
        return false;
      if (n + j + 2 == cursor.nextStore && !StoreStep(run, s, i, cursor, C2, x2)) return false;
    }
    C = C2;
    x = x2;
  }
  if (j + 1 == count && b.keep[j] >= 0) {
    x += step;
    C = b.keep[j] * C + add;
    ++j;
    if (n + j == cursor.nextStore && !StoreStep(run, s, i, cursor, C, x)) return false;
  }
  if (j > 0) cursor.lossBefore = b.loss[j - 1];
  // From a step that would overshoot on: each step on its own, with the loss
  // rates of the form the sub-steps use.
  for (; j < count; ++j) {
    const double before = x;
    x += step;
    const double E = first.E * u.decay[j], oneMinusE = first.oneMinusE + first.E * u.decayed[j];
    C = AdvanceDeposition(s, cursor.lossBefore, C, before, step, LossPerMetreAt(s, E, oneMinusE));
    if (n + j + 1 == cursor.nextStore && !StoreStep(run, s, i, cursor, C, x)) return false;
  }
  cursor.n = n + count;
  cursor.x = x;
  cursor.C = C;
  return true;
}

// One step of another length, from xBefore to x.
double TakeStep(const ReachSetup& s, StepCursor& cursor, double xBefore, double x, double dx) {
  if (dx == 0) return cursor.C;
  return AdvanceDeposition(s, cursor.lossBefore, cursor.C, xBefore, dx, LossPerMetre(s, x));
}

// The steps of a deposition reach with bed sorption (see WalkDepositionPoints
// for where they lie): the head, a first step to the grid, uniform steps, and
// a last step to the end.
void WalkDepositionSteps(ProfileRun& run, const ReachSetup& s, int i, const ReachWalk& w) {
  const int steps = DepositionStepCount(w.L, w.first, w.step);
  if (steps == 0) return;
  StepCursor cursor;
  cursor.C = run.work.CurrentConcentration;
  cursor.lossBefore = LossPerMetre(s, 0);
  cursor.every = std::max(w.stepsPerPoint, 1);
  if (!StoreStep(run, s, i, cursor, cursor.C, 0)) return;
  cursor.nextStore = std::max(w.stepsToFirstPoint, 1);
  if (steps > 1) {
    cursor.C = TakeStep(s, cursor, 0, w.first, w.first);
    cursor.n = 1;
    cursor.x = w.first;
    if (cursor.nextStore == 1 && !StoreStep(run, s, i, cursor, cursor.C, cursor.x)) return;
    const UniformSteps u = PlanUniformSteps(s, w.step);
    StepBlock b;
    while (cursor.n < steps - 1) {
      const int count = std::min(kDepositionBlock, steps - 1 - cursor.n);
      if (!TakeUniformSteps(run, s, i, u, w, count, cursor, b)) return;
    }
  }
  cursor.C = TakeStep(s, cursor, cursor.x, w.L, w.L - cursor.x);
  StoreStep(run, s, i, cursor, cursor.C, w.L);
}

void ComputeDepositionReachAlong(ProfileRun& run, int i, const ReachWalk& w) {
  const RunParameters& in = run.in;
  ReachWorkingValues& kept = run.results.working;
  RunWorkspace& work = run.work;
  StartReach(run, i);
  ReachSetup s = SetUpReach(in, work, i);
  if (s.sorbs) {
    SetUpDepositionSteps(s);
    WalkDepositionSteps(run, s, i, w);
    return;
  }
  WalkDepositionPoints(w, [&](double x) {
    // Only stored points need their values: the reach's last point, whose
    // working values the inputs keep, is always stored.
    const PointValues v = ValuesAt(s, x);
    if (!s.sorbs) {
      const NoSorptionResult r = NoSorptionSolution(s.c, v.kTotW, s.kTotB, x);
      work.CurrentConcentration = r.C;
      kept.TotalBedConcentration[i] = r.Cb;
    }
    KeepPointValues(run, s, i, v);
    return StoreAndAdvance(run, i, x);
  });
}

}  // namespace

void ComputeReach(ProfileRun& run, int i) {
  if (!ValidReach(i)) return;
  ComputeReachAlong(run, i, PlanWalk(run.in, i, ReachHeadRiverMile(run.in, i), run.steps));
}

void ComputeDepositionReach(ProfileRun& run, int i) {
  if (!ValidReach(i)) return;
  ComputeDepositionReachAlong(run, i,
                              PlanWalk(run.in, i, ReachHeadRiverMile(run.in, i), run.steps));
}

void ComputeReachFlows(const RunParameters& in, RunWorkspace& work) {
  work.ReachFlow.fill(0);
  work.ReachFlow[0] = kLitresPerSecondPerCfs * in.Flow[0];
  const int n = ClampedReachCount(in);
  for (int i = 1; i <= n; ++i) {
    work.ReachFlow[i] = work.ReachFlow[i - 1] + kLitresPerSecondPerMgd * in.Flow[i];
  }
}

int RunProfile(const RunParameters& in, RunWorkspace& work, SimulationResults& results,
               const ProgressFunction& progress) {
  ProfileRun run{in, work, results};
  results.working.Written.fill(0);
  results.working.ProfilePointCount = 0;
  work.CurrentSolids = in.SolidsConcentration[kWater][0];
  work.CurrentConcentration = in.TotalConcentration[kWater][0];
  work.HeadSolids[0] = work.CurrentSolids;
  work.HeadConcentration[0] = work.CurrentConcentration;
  RiverWalks walks;
  run.steps.PointSpacing = PlanSpacing(in, walks);
  const int n = ClampedReachCount(in);
  for (int i = 1; i <= n; ++i) {
    if (progress) progress(i, n);
    if (in.AtmosphericDeposition[i] != 0) {
      ComputeDepositionReachAlong(run, i, walks[i]);
    } else {
      ComputeReachAlong(run, i, walks[i]);
    }
  }
  results.working.ProfilePointCount = run.PointCount;
  return run.PointCount;
}

// The same on the inputs as they stand, for the checks and the tests.
double ChoosePointSpacing(const inputs::ModelInputs& in) {
  return ChoosePointSpacing(ParametersOf(in));
}
int CountProfilePoints(const inputs::ModelInputs& in, double pointSpacing, int limit) {
  return CountProfilePoints(ParametersOf(in), pointSpacing, limit);
}
double PlanReachSteps(const inputs::ModelInputs& in, int reach, StepState& st) {
  return PlanReachSteps(ParametersOf(in), reach, st);
}
double ReachHeadRiverMile(const inputs::ModelInputs& in, int reach) {
  return ReachHeadRiverMile(ParametersOf(in), reach);
}
void ComputeReachFlows(const inputs::ModelInputs& in, RunWorkspace& work) {
  ComputeReachFlows(ParametersOf(in), work);
}

std::string ProgressText(int reach, int reachCount) {
  return "Simulating in reach " + std::to_string(reach) + " of " + std::to_string(reachCount);
}

}  // namespace model
