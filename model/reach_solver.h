// The kinetics of one reach: given a reach's parameters and the toxicant and
// suspended solids at its head, the solids, fractions and toxicant in water and
// bed at a distance x (metres) below the head. Pure functions; no state.
//
// Units inside: metres, days, litres; concentrations in the run's units.
#pragma once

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

double SolidsAt(double m0, double mb, double ws, double wr, double H, double U, double x);
double DissolvedFractionOf(double m, double K);
// 1 - DissolvedFractionOf(m, K), computed as m K / (1 + m K) so that it keeps
// its precision (and stays above 0) when m K is far below 1.
double ParticulateFractionOf(double m, double K);
double BurialVelocityOf(double ws, double m, double mb, double wr);
double BedSorptionRatio(double wb, double wr, double fpb, double fdb, double kf, double kTotB,
                        double Kw, double Kb, double Hb);
double BedConcentrationOf(double m, double mb, double fpw, double fpb, double C, double R);
// The same bed total from the water partition coefficient Kw instead of fpw
// (fpw / m = Kw / (1 + Kw m)), finite also where the water carries no solids.
double BedConcentrationAt(double m, double mb, double Kw, double fpb, double C, double R);

// Total water toxicant at x for a reach with bed sorption and no deposition.
double ReachSolution(const ReachConstants& c, double x);

// ln(C(x) / C0) of ReachSolution in its five parts, whose sum in this order is
// the exponent: L1 + L2 is the loss of the particulate toxicant (particulate
// decay and settling), L3 the loss of the dissolved toxicant (dissolved decay,
// volatilization and diffusion into the bed), L4 + L5 the return from the bed.
// Finite for every reach the forms accept, however long x is.
struct ReachExponentTerms {
  double L1 = 0, L2 = 0, L3 = 0, L4 = 0, L5 = 0;
  double Sum() const { return L1 + L2 + L3 + L4 + L5; }
};
ReachExponentTerms ReachExponentParts(const ReachConstants& c, double x);
double ReachExponent(const ReachConstants& c, double x);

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
