// The kinetics of one reach: given a reach's parameters and the toxicant and
// suspended solids at its head, the solids, fractions and toxicant in water and
// bed at a distance x (metres) below the head. Pure functions; no state.
//
// Units inside: metres, days, litres; concentrations in the run's units.
#pragma once

#include <cmath>

namespace model {

// One reach's constants, already converted to the solver's units.
struct ReachConstants {
  double kpw = 0;  // particulate decay in the water column, 1/day
  double kdw = 0;  // dissolved loss in the water column (decay + volatilization), 1/day
  double kpb = 0;  // particulate decay in the bed, 1/day
  double kdb = 0;  // dissolved decay in the bed, 1/day
  double kf = 0;   // diffusive exchange velocity, m/day
  double U = 0;    // stream velocity, m/day
  double C0 = 0;   // total water toxicant at the head
  double wr = 0;   // resuspension velocity, m/day
  double ws = 0;   // settling velocity, m/day
  double m0 = 0;   // suspended solids at the head, mg/L
  double mb = 0;   // bed solids, mg/L
  double Kw = 0;   // water column partition coefficient, L/mg
  double Kb = 0;   // bed partition coefficient, L/mg
  double H = 0;    // mean depth, m
  double Hb = 0;   // active bed depth, m
  double W = 0;    // atmospheric deposition per metre of reach per day
  double Q = 0;    // flow through the reach, L/day
};

// The quantities of a reach that do not depend on x.
struct ReachDerived {
  double fdb = 0, fpb = 0, kb = 0, meq = 0, dm = 0, a = 0, q = 0;
  double A1 = 0, A2 = 0, A3 = 0, A4 = 0, S = 0, B = 0;
};
ReachDerived DeriveReachQuantities(const ReachConstants& c);

// The small per-point operations are inline: a profile calls them at every
// point of every reach.

// m0 E + meq (1 - E) with E = e^-t, from one exponential. Below t = ln 2 (E
// above 1/2) both E and 1 - E come from expm1: near the head, or with a
// settling velocity near 0, 1 - exp(-t) would keep few digits of what
// resuspension adds.
inline double RelaxedSolids(double m0, double meq, double t) {
  if (t < 0.6931471805599453) {
    const double em1 = std::expm1(-t);
    return m0 * (1.0 + em1) + meq * -em1;
  }
  const double E = std::exp(-t);
  return m0 * E + meq * (1.0 - E);
}

// Suspended solids at x: they relax from m0 towards meq = wr mb / ws over the
// length H U / ws.
inline double SolidsAt(double m0, double mb, double ws, double wr, double H, double U, double x) {
  return RelaxedSolids(m0, wr * mb / ws, ws * x / (H * U));
}

inline double DissolvedFractionOf(double m, double K) {
  return 1.0 / (1.0 + m * K);
}

// 1 - DissolvedFractionOf(m, K), computed as m K / (1 + m K) so that it keeps
// its precision (and stays above 0) when m K is far below 1.
inline double ParticulateFractionOf(double m, double K) {
  const double mK = m * K;
  return mK / (1.0 + mK);
}

inline double BurialVelocityOf(double ws, double m, double mb, double wr) {
  return ws * m / mb - wr;
}

// The toxicant sorbed per milligram of solids in the bed over that in the
// water column, from the bed's solids turnover wb + wr (= ws m / mb, m/day).
inline double BedSorptionRatioOfTurnover(double turnover, double fpb, double fdb, double kf,
                                         double kTotB, double Kw, double Kb, double Hb) {
  const double solids = turnover * fpb;
  const double exchange = kf * fdb;
  const double denominator = solids + exchange + kTotB * Hb;
  // Nothing moves toxicant between water and bed but (absent) solids: the
  // ratio's limit as the solids flux vanishes is 1.
  if (denominator == 0) return 1.0;
  const double partition = Kb == 0 ? 0.0 : Kb / Kw;
  return (solids + partition * exchange) / denominator;
}

// The same from the burial velocity wb. Where resuspension far outweighs
// the settling flux, wb + wr keeps only the digits of ws m / mb that lie above
// those of wr: a point that knows ws m / mb passes it to the form above.
inline double BedSorptionRatio(double wb, double wr, double fpb, double fdb, double kf,
                               double kTotB, double Kw, double Kb, double Hb) {
  return BedSorptionRatioOfTurnover(wb + wr, fpb, fdb, kf, kTotB, Kw, Kb, Hb);
}

// Total bed toxicant from the water's C and the ratio R.
inline double BedConcentrationOf(double m, double mb, double fpw, double fpb, double C, double R) {
  return R * C * mb * fpw / (m * fpb);
}

// The same bed total from the water partition coefficient Kw instead of fpw
// (fpw / m = Kw / (1 + Kw m)), finite also where the water carries no solids.
inline double BedConcentrationAt(double m, double mb, double Kw, double fpb, double C, double R) {
  return R * C * mb * (Kw / (1.0 + Kw * m)) / fpb;
}

// Total water toxicant at x for a reach with bed sorption and no deposition.
double ReachSolution(const ReachConstants& c, double x);

// ln(C(x) / C0) of ReachSolution in its five parts, whose sum in this order is
// the exponent: L1 + L2 is the loss of the particulate toxicant (particulate
// decay and settling), L3 the loss of the dissolved toxicant (dissolved decay,
// volatilization and diffusion into the bed), L4 + L5 the return from the bed.
// Where the solids fall towards meq (m0 >= meq) the five are the closed form's
// terms one by one; where they rise, the particulate loss and the return are
// split into other parts with the same sums, so that no part cancels another.
// Finite for every reach the forms accept, however long x is.
struct ReachExponentTerms {
  double L1 = 0, L2 = 0, L3 = 0, L4 = 0, L5 = 0;
  double Sum() const { return L1 + L2 + L3 + L4 + L5; }
};
ReachExponentTerms ReachExponentParts(const ReachConstants& c, double x);
double ReachExponent(const ReachConstants& c, double x);

// The part of the reach solution that does not depend on x, prepared once for
// a reach whose points are computed one after another (the forms above
// prepare it on every call). D1 = 1 + Kw m is 1 / fdw; D2 the bed balance's
// denominator ws m fpb / mb + kf fdb + kb Hb.
struct ReachPlan {
  double C0 = 0;
  double u = 0;  // ws / (H U), 1/m: the decay rate of the solids excess
  double m0 = 0, meq = 0, Kw = 0;
  double delta = 0, v0 = 0;    // D1 far downstream and at the head
  double w = 0;                // Kw (m0 - meq): D1 = delta + w e^(-u x)
  double F = 0;                // (H kpw + ws) / ws
  double dissolvedRate = 0;    // (H kdw + kf) / ws
  bool returns = false;        // whether the bed returns toxicant (A4 > 0)
  double rho = 0;              // A4 / D2 far downstream
  double kappa = 0;            // Kw q / a: Kw D2 / a = Kw m + kappa
  double deltaP = 0, v0P = 0;  // Kw D2 / a far downstream and at the head
  double exchangeRate = 0;     // kf / ws
  double equilibriumRate = 0;  // (wr mb Kw + kf) / ws
};
ReachPlan PlanReach(const ReachConstants& c);

// E = e^(-u x), the decay factor of the solids excess at x, and 1 - E, each
// computed where it keeps its digits (from expm1 while E is above 1/2).
struct SolidsDecay {
  double E = 1, oneMinusE = 0;
};
inline SolidsDecay SolidsDecayAt(const ReachPlan& p, double x) {
  const double t = p.u * x;
  if (t < 0.6931471805599453) {
    const double em1 = std::expm1(-t);
    return {1.0 + em1, -em1};
  }
  const double E = std::exp(-t);
  return {E, 1.0 - E};
}
// The solids at x from that decay.
inline double SolidsOf(const ReachPlan& p, const SolidsDecay& d) {
  return p.m0 * d.E + p.meq * d.oneMinusE;
}

ReachExponentTerms ReachExponentParts(const ReachPlan& p, double x);
// The same for the decay at x already known (a point that needs the solids
// too computes it once).
ReachExponentTerms ReachExponentParts(const ReachPlan& p, double x, const SolidsDecay& d);
double ReachSolution(const ReachPlan& p, double x, const SolidsDecay& d);
double ReachExponent(const ReachPlan& p, double x);
double ReachSolution(const ReachPlan& p, double x);

// The same at the n points x[0..n) of one reach (each x >= 0) at once, bit for
// bit as the point forms above give them: E[j] and oneMinusE[j] as
// SolidsDecayAt(p, x[j]), and C[j] as ReachSolution(p, x[j], {E[j],
// oneMinusE[j]}). A reach's points do not depend on each other, so each step
// of the closed form is taken for all of them before the next: the library
// calls of different points then overlap, and the arithmetic between them runs
// in loops without calls.
void SolidsDecaysAt(const ReachPlan& p, int n, const double* x, double* E, double* oneMinusE);
void ReachSolutionsAt(const ReachPlan& p, int n, const double* x, const double* E,
                      const double* oneMinusE, double* C);

struct NoSorptionResult {
  double C = 0;   // total water toxicant
  double Cb = 0;  // total bed toxicant
};
// A reach whose bed does not sorb (deposition allowed).
NoSorptionResult NoSorptionSolution(const ReachConstants& c, double kTotW, double kTotB, double x);

// The coefficients of one explicit deposition step, evaluated at the step's end.
struct DepositionCoefficients {
  double m = 0, mb = 0, H = 0, Hb = 0, U = 0;
  double fpw = 0, fdw = 0, fpb = 0, fdb = 0;
  double ws = 0, wr = 0, kf = 0, kTotW = 0;
  double R = 0;  // BedSorptionRatio at the step's end
  double W = 0, Q = 0;
  double Kw = 0;  // water partition coefficient: needed only where m is 0
};
// C after a step of dx metres from C_old. A step so long that the explicit
// update would overshoot (Loss dx / U above 1, which would make C negative and
// grow without bound from step to step) is taken as the smallest number of
// equal explicit sub-steps with the same coefficients that does not.
double DepositionStep(const DepositionCoefficients& k, double C_old, double dx);

// No settling and no bed: first-order loss of the dissolved part.
double SimpleDecay(double C0, double dissolvedDecayRate, double fdw, double U, double x);

}  // namespace model
