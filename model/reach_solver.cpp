#include "model/reach_solver.h"

#include <cmath>

namespace model {

ReachDerived DeriveReachQuantities(const ReachConstants& c) {
  ReachDerived d;
  d.fdb = 1.0 / (1.0 + c.mb * c.Kb);
  d.fpb = 1.0 - d.fdb;
  d.kb = c.kpb * d.fpb + c.kdb * d.fdb;
  d.meq = c.wr * c.mb / c.ws;
  d.dm = c.m0 - d.meq;
  d.a = c.ws * d.fpb / c.mb;
  d.q = c.kf * d.fdb + d.kb * c.Hb;
  d.A1 = d.a + c.Kw * d.q;
  d.A2 = c.Kw * d.a;
  d.A3 = 2.0 * c.Kw * d.fpb * c.wr;
  d.A4 = c.wr * d.fpb + c.kf * d.fdb;
  d.S = c.wr * c.mb * c.Kw + c.ws;
  d.B = c.m0 * c.ws - c.wr * c.mb;
  return d;
}

double SolidsAt(double m0, double mb, double ws, double wr, double H, double U, double x) {
  const double E = std::exp(-ws * x / (H * U));
  return m0 * E + (wr * mb / ws) * (1.0 - E);
}

double DissolvedFractionOf(double m, double K) {
  return 1.0 / (1.0 + m * K);
}

double BurialVelocityOf(double ws, double m, double mb, double wr) {
  return ws * m / mb - wr;
}

double BedSorptionRatio(double wb, double wr, double fpb, double fdb, double kf, double kTotB,
                        double Kw, double Kb, double Hb) {
  const double up = (wb + wr) * fpb;
  return (up + (Kb / Kw) * kf * fdb) / (up + kf * fdb + kTotB * Hb);
}

double BedConcentrationOf(double m, double mb, double fpw, double fpb, double C, double R) {
  return R * C * mb * fpw / (m * fpb);
}

double ReachSolution(const ReachConstants& c, double x) {
  const ReachDerived d = DeriveReachQuantities(c);
  const double lnE = -c.ws * x / (c.H * c.U);
  const double E = std::exp(lnE);
  const double g = std::log((c.Kw * d.B * E + d.S) / (c.Kw * d.B + d.S));
  const double F = (c.H * c.kpw + c.ws) / c.ws;
  const double L1 = -(c.wr * c.mb * c.Kw / d.S) * (g - lnE) * F;
  const double L2 = g * F;
  const double L3 = -((c.H * c.U / c.ws) * g + x) * (c.H * c.kdw + c.kf) / (c.H * c.U * d.S / c.ws);
  const double c0 = c.kf * d.fdb + d.kb * c.Hb + (c.Kw * d.fpb * c.wr + d.A1) * d.meq;
  const double c1 = (d.A1 + d.A3) * d.dm;
  const double c2 = d.A2 * d.dm * d.dm;
  const double alpha = 4.0 * c0 * c2 - c1 * c1;
  const double T1 = 2.0 * c2 * E + c1;
  const double T0 = 2.0 * c2 + c1;
  double I = 0;
  if (alpha > 0) {
    const double s = std::sqrt(alpha);
    I = (2.0 / s) * (std::atan(T1 / s) - std::atan(T0 / s));
  } else {
    const double s = std::sqrt(-alpha);
    I = (1.0 / s) * (std::log((T1 - s) / (T1 + s)) - std::log((T0 - s) / (T0 + s)));
  }
  double L4 = 0;
  if (!(c.wr == 0 && c.kf == 0)) {
    const double P1 = c0 + c1 + c2;
    const double PE = c0 + c1 * E + c2 * E * E;
    const double K4 = -d.A4 * (c.wr * c.mb * c.Kw + c.kf) / c.ws / (2.0 * c0);
    L4 = K4 * (std::log(E * E * P1 / PE) - c1 * I);
  }
  const double L5 = -(c.Kw / c.ws) * d.A4 * d.B * I;
  return c.C0 * std::exp(L1 + L2 + L3 + L4 + L5);
}

NoSorptionResult NoSorptionSolution(const ReachConstants& c, double kTotW, double kTotB, double x) {
  NoSorptionResult r;
  const bool noBed = c.kf == 0 && kTotB == 0;
  const double k = noBed ? kTotW / c.U
                         : (kTotW * c.H + c.kf - c.kf * c.kf / (c.Hb * kTotB + c.kf)) / (c.H * c.U);
  if (k != 0) {
    r.C = std::exp(-k * x) * c.C0 + (c.W / (c.Q * k)) * (1.0 - std::exp(-k * x));
  } else {
    r.C = c.W * x / c.Q + c.C0;
  }
  r.Cb = noBed ? 0.0 : (c.kf * r.C / c.Hb) / (c.kf / c.Hb + kTotB);
  return r;
}

double DepositionStep(const DepositionCoefficients& k, double C_old, double dx) {
  const double r = k.mb * k.Hb * k.fpw / (k.m * k.H * k.fpb);
  const double loss = k.ws * k.fpw / k.H + k.kTotW + k.kf * k.fdw / k.H -
                      (r * k.R / k.Hb) * (k.wr * k.fpb + k.kf * k.fdb);
  return (1.0 - loss * dx / k.U) * C_old + dx * k.W / k.Q;
}

double SimpleDecay(double C0, double dissolvedDecayRate, double fdw, double U, double x) {
  return C0 * std::exp(-dissolvedDecayRate * fdw * x / U);
}

}  // namespace model
