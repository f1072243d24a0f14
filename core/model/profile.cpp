#include "core/model/profile.h"

#include <algorithm>
#include <array>
#include <cmath>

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
  for (int n = kMaxProfilePoints - 1; n >= 1; --n) {
    const double spacing = RoundDownToStep(total / n);
    if (fits(spacing)) return spacing;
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

// The computation steps of a deposition reach: `visit(xBefore, x, dx, store)`
// for every step (dx = 0 at the head), `store` on the head, every
// StepsPerPoint-th step on the grid and the end. A step that would land within
// 1 metre of the end, or past it, ends at the end, so the last point is at
// x = L exactly. `visit` returns false to stop the walk.
template <typename Visit>
void WalkDepositionReach(const ReachWalk& w, Visit&& visit) {
  double x = 0;
  double xBefore = 0;
  double step = w.first;
  double dx = 0;
  bool head = true;
  bool atEnd = false;
  int counter = 0;
  int stepsToFirst = w.stepsToFirstPoint;
  while (x <= w.L) {
    ++counter;
    bool store = false;
    if (head) {
      counter = 0;
      store = true;
    } else if (counter >= stepsToFirst) {
      stepsToFirst = w.stepsPerPoint;
      counter = 0;
      store = true;
    }
    if (atEnd) store = true;
    if (!visit(xBefore, x, dx, store)) return;
    if (atEnd) return;
    if (!head) step = w.step;
    head = false;
    xBefore = x;
    if (x + step > w.L || std::abs(x + step - w.L) < kEndSnapMetres) {
      step = w.L - x;
      x = w.L;
      atEnd = true;
    } else {
      x += step;
    }
    dx = step;
  }
}

int CountReachPoints(const ReachWalk& w, bool deposition, int limit) {
  int count = 0;
  if (deposition) {
    WalkDepositionReach(w, [&](double, double, double, bool store) {
      if (store) ++count;
      return count <= limit;
    });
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
// The same from E = exp(-ws x / (H U)) at x. Without branches, so that a loop
// over a block of steps vectorises.
inline double LossPerMetreAt(const ReachSetup& s, double E) {
  const double m = s.c.m0 * E + s.solidsEquilibrium * (1 - E);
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

double LossPerMetre(const ReachSetup& s, double x) {
  // One exponential per step: the few digits 1 - E can lose near the head of a
  // reach that barely settles shift the loss rate, not C, by a part in 1e11.
  return LossPerMetreAt(s, std::exp(-s.solidsDecay * x));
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
  // is the head of reach i + 1 to the last bit.
  double above = 0;
  for (int r = 1; r < i; ++r) above += run.in.ReachLength[r];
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
  st.StepsPerPoint = NearestCount(spacing / s);
  const double tolerance = kOnGridTolerance * std::max(std::abs(M), 1.0);
  // Distance from the head to the next multiple of s below it; a head on a
  // multiple (also one that rounding put a hair above it) steps a whole s.
  double first = M - std::trunc(M / s) * s;
  if (first <= tolerance) first = s;
  const double P = std::trunc(M / spacing) * spacing;
  if (P >= M - tolerance) {
    st.StepsToFirstPoint = st.StepsPerPoint;
  } else {
    st.StepsToFirstPoint = 1 + NearestCount((M - P - first) / s);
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
  for (int j = 0; j < count; ++j) {
    const double exponent = kBurialExponentPerMetrePerDay * (pts.m[j] * inverseBedSolids * ws - wr);
    double burial = exponent > kBurialExponentAboveCap ? kBurialTermCap : std::exp(exponent);
    if (burial > kBurialTermCap) burial = kBurialTermCap;
    burialTerm[j] = burial;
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
  for (int j = 0; j < n; ++j) {
    const double m = m0 * pts.E[j] + meq * pts.oneMinusE[j];
    pts.m[j] = m;
    pts.fdw[j] = DissolvedFractionOf(m, Kw);
    pts.fpw[j] = ParticulateFractionOf(m, Kw);
    const double solidsFlux = ws * m / mb * fpb;
    const double denominator = solidsFlux + exchange + bedDecay;
    pts.R[j] = denominator == 0 ? 1.0 : (solidsFlux + partition * exchange) / denominator;
  }
  const bool full = Complexity(run.in) == 3;
  SetStoreScales(run, i);
  const double bedScale = run.BedScale;
  for (int j = 0; j < n; ++j) pts.bed[j] = full ? pts.R[j] * pts.C[j] * pts.fdw[j] * bedScale : 0;
  KeepPointValues(run, s, i, ValuesOfSolids(s, pts.m[n - 1]));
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

// Walks reach i with deposition along its planned steps.
// The steps of a deposition reach with bed sorption, a block at a time: the
// walk's positions first; then the loss rates of the block's steps in a loop
// whose steps do not depend on each other (E by its recurrence E e^(-ws step
// / (H U)) along the uniform step, computed exactly again at the start of
// every block and at every step of another length, so that it stays within a
// few parts in 1e15 of the exponential); then the explicit steps of C, one
// multiply and add each, with the stored points.
constexpr int kDepositionBlock = 32;

// The loss rates LossPerMetreAt(s, E[j]) of a whole block (a last block's
// unused entries hold finite values of earlier steps), with the reach's
// constants held in locals: a loop of fixed length that vectorises.
void BlockLossRates(const ReachSetup& s, const double* __restrict E, double* __restrict loss) {
  constexpr int n = kDepositionBlock;
  if (!(s.bedLoss > 0)) {
    // The bed's turnover may vanish with the solids: the form that knows it.
    for (int j = 0; j < n; ++j) loss[j] = LossPerMetreAt(s, E[j]);
    return;
  }
  const double m0 = s.c.m0, meq = s.solidsEquilibrium, Kw = s.c.Kw;
  const double kdw = s.kdw, kpw = s.kpw, uptakeRate = s.bedUptake, bedLoss = s.bedLoss;
  const double bedGain = s.bedGain, settle = s.settle, exchange = s.exchange;
  const double bedReturn = s.bedReturn, perVelocity = s.perVelocity;
  for (int j = 0; j < n; ++j) {
    const double e = E[j];
    const double m = m0 * e + meq * (1 - e);
    const double mK = m * Kw;
    const double fdw = 1 / (1 + mK);
    const double fpw = mK * fdw;
    const double kTotW = kdw * fdw + kpw * fpw;
    const double uptake = uptakeRate * m;
    const double R = (uptake + bedGain) / (uptake + bedLoss);  // bedLoss > 0, uptake >= 0
    const double l = fpw * settle + kTotW + fdw * exchange - R * Kw * fdw * bedReturn;
    loss[j] = l * perVelocity;
  }
}

// One block of deposition steps.
struct DepositionBlock {
  std::array<double, kDepositionBlock> xBefore{}, x{}, dx{}, loss{};
  std::array<double, kDepositionBlock> E = [] {
    std::array<double, kDepositionBlock> ones{};
    ones.fill(1);
    return ones;
  }();
  std::array<bool, kDepositionBlock> store{};
  int n = 0;
};

// The block's steps from C = work.CurrentConcentration; false once the
// results block is full.
bool TakeDepositionBlock(ProfileRun& run, const ReachSetup& s, int i, const ReachWalk& w,
                         double stepDecay, double& lossBefore, DepositionBlock& b) {
  const int n = b.n;
  b.n = 0;
  double e = 1;  // in a register: the recurrence is a chain of multiplies
  for (int j = 0; j < n; ++j) {
    e = j > 0 && b.dx[j] == w.step ? e * stepDecay : std::exp(-s.solidsDecay * b.x[j]);
    b.E[j] = e;
  }
  BlockLossRates(s, b.E.data(), b.loss.data());
  const double source = s.sourcePerMetre;
  double C = run.work.CurrentConcentration;
  double before = lossBefore;
  for (int j = 0; j < n; ++j) {
    const double dx = b.dx[j];
    if (dx != 0) {
      const double f = b.loss[j] * dx;
      if (!(f > kLargestWholeLossFactor)) {
        C = (1 - f) * C + dx * source;
        before = b.loss[j];
      } else {
        C = AdvanceDeposition(s, before, C, b.xBefore[j], dx, b.loss[j]);
      }
    }
    if (!b.store[j]) continue;
    // Only stored points need their values: the reach's last point, whose
    // working values the inputs keep, is always stored.
    run.work.CurrentConcentration = C;
    KeepPointValues(run, s, i, ValuesAt(s, b.x[j]));
    if (!StoreAndAdvance(run, i, b.x[j])) return false;
  }
  lossBefore = before;
  run.work.CurrentConcentration = C;
  return true;
}

// The steps of a deposition reach with bed sorption, a block at a time: the
// walk's positions first; then the loss rates of the block's steps in a loop
// whose steps do not depend on each other (E by its recurrence E e^(-ws step
// / (H U)) along the uniform step, computed exactly again at the start of
// every block and at every step of another length, so that it stays within a
// few parts in 1e15 of the exponential); then the explicit steps of C, one
// multiply and add each, with the stored points.
void WalkDepositionBlocks(ProfileRun& run, const ReachSetup& s, int i, const ReachWalk& w) {
  double lossBefore = LossPerMetre(s, 0);
  const double stepDecay = std::exp(-s.solidsDecay * w.step);
  DepositionBlock b;
  bool going = true;
  WalkDepositionReach(w, [&](double before, double at, double step, bool stored) {
    const int j = b.n++;
    b.xBefore[j] = before;
    b.x[j] = at;
    b.dx[j] = step;
    b.store[j] = stored;
    if (b.n == kDepositionBlock)
      going = TakeDepositionBlock(run, s, i, w, stepDecay, lossBefore, b);
    return going;
  });
  if (going && b.n > 0) TakeDepositionBlock(run, s, i, w, stepDecay, lossBefore, b);
}

void ComputeDepositionReachAlong(ProfileRun& run, int i, const ReachWalk& w) {
  const RunParameters& in = run.in;
  ReachWorkingValues& kept = run.results.working;
  RunWorkspace& work = run.work;
  StartReach(run, i);
  ReachSetup s = SetUpReach(in, work, i);
  if (s.sorbs) {
    SetUpDepositionSteps(s);
    WalkDepositionBlocks(run, s, i, w);
    return;
  }
  WalkDepositionReach(w, [&](double, double x, double, bool store) {
    // Only stored points need their values: the reach's last point, whose
    // working values the inputs keep, is always stored.
    if (!store) return true;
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
