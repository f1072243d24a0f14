#include "model/reach_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace model {

namespace {

// log1p(z) / z, the mean of 1 / (1 + s) over s in [0, z]; 1 at z = 0. Needs z > -1.
double Log1pRatio(double z, double log1pz) {
  return z == 0 ? 1.0 : log1pz / z;
}

// The integral over t' in [0, t] of delta / v(t'), where v(t') = delta + w e^(-t')
// runs from v0 (t' = 0) to delta (t' -> infinity), given ell = ln(v0 / v(t)).
// Equals ln((delta e^t + w) / v0) = t - ell. The difference t - ell loses its
// digits only when ell is close to t (v0 far above delta and t short); the
// logarithm of the first form is taken then.
double ScaledFlowIntegral(double delta, double v0, double ell, double t) {
  if (ell <= 0.5 * t) return t - ell;
  const double X = std::expm1(t);
  if (!std::isfinite(X)) return t - ell;  // t > 709: ell is then far below t
  return std::log1p(delta * X / v0);
}

// t + e^-t - 1 (= t^2 / 2 - t^3 / 6 + ...), without cancellation for small t.
double ExcessOverChord(double t, double oneMinusE) {
  if (t > 0.25) return t - oneMinusE;
  double term = t * t / 2;
  double sum = term;
  for (int k = 3; k < 40; ++k) {
    term *= -t / k;
    sum += term;
    if (std::fabs(term) <= 1e-18 * sum) break;
  }
  return sum;
}

// The integral over t' in [0, t] of (1 - e^-t') / (delta + w e^-t') for w < 0
// (solids rising towards meq; v0 = delta + w >= 1). With Y = 1 - e^-t and
// z = w Y / v0 < 0 it is (t - Y - Y (-ln(1 - z) - z) / z) / delta, two
// positive parts.
double RisingShareIntegral(double delta, double v0, double w, double t, double Y) {
  const double z = w * Y / v0;
  double tail = 0;  // (-ln(1 - z) - z) / z = z/2 + z^2/3 + ...; negative here
  if (z < -0.25) {
    tail = (-std::log1p(-z) - z) / z;
  } else {
    double zk = 1.0;
    for (int k = 2; k < 80; ++k) {
      zk *= z;
      const double term = zk / k;
      tail += term;
      if (std::fabs(term) <= 1e-18 * std::fabs(tail)) break;
    }
  }
  return (ExcessOverChord(t, Y) - Y * tail) / delta;
}

// The mean of 1 / (v (v + eps)) over v between va and vb (both >= 1), with
// vpa = va + eps and vpb = vb + eps given separately, each computed where it
// keeps its precision (they may be tiny when eps is close to -1). d = vb - va,
// ella = ln(vb / va) and ellp = ln(vpb / vpa).
double MeanInverseProduct(double va, double vb, double vpa, double eps, double d, double ella,
                          double ellp) {
  const double vmin = std::min(va, vb);
  if (std::fabs(eps) <= 0.25 * vmin) {
    // 1 / (v (v + eps)) = sum over k of (-eps)^k / v^(k + 2), and the mean of
    // v^-(k+2) over [va, vb] is A B h_k(A, B) / (k + 1) with A = 1 / va,
    // B = 1 / vb and h_k the sum of A^i B^(k-i): every term positive.
    const double A = 1.0 / va;
    const double B = 1.0 / vb;
    double h = 1.0;      // h_k
    double Apow = 1.0;   // A^k
    double epow = 1.0;   // (-eps)^k
    double sum = A * B;  // k = 0
    for (int k = 1; k < 80; ++k) {
      Apow *= A;
      h = B * h + Apow;
      epow *= -eps;
      const double term = epow * A * B * h / (k + 1);
      sum += term;
      if (std::fabs(term) <= 1e-18 * std::fabs(sum)) break;
    }
    return sum;
  }
  // Far from the double root: 1 / (v (v + eps)) = (1 / v - 1 / (v + eps)) / eps,
  // whose two means are ln(vb / va) / d and ln(vpb / vpa) / d.
  const double meanInv = Log1pRatio(d / va, ella) / va;
  const double meanInvP = Log1pRatio(d / vpa, ellp) / vpa;
  return (meanInv - meanInvP) / eps;
}

}  // namespace

ReachDerived DeriveReachQuantities(const ReachConstants& c) {
  ReachDerived d;
  d.fdb = DissolvedFractionOf(c.mb, c.Kb);
  d.fpb = ParticulateFractionOf(c.mb, c.Kb);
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

double ParticulateFractionOf(double m, double K) {
  const double mK = m * K;
  return mK / (1.0 + mK);
}

double BurialVelocityOf(double ws, double m, double mb, double wr) {
  return ws * m / mb - wr;
}

double BedSorptionRatio(double wb, double wr, double fpb, double fdb, double kf, double kTotB,
                        double Kw, double Kb, double Hb) {
  const double solids = (wb + wr) * fpb;
  const double exchange = kf * fdb;
  const double denominator = solids + exchange + kTotB * Hb;
  // Nothing moves toxicant between water and bed but (no) solids: the limit of
  // the ratio as the solids flux vanishes is 1.
  if (denominator == 0) return 1.0;
  const double partition = Kb == 0 ? 0.0 : Kb / Kw;
  return (solids + partition * exchange) / denominator;
}

double BedConcentrationOf(double m, double mb, double fpw, double fpb, double C, double R) {
  return R * C * mb * fpw / (m * fpb);
}

double BedConcentrationAt(double m, double mb, double Kw, double fpb, double C, double R) {
  return R * C * mb * (Kw / (1.0 + Kw * m)) / fpb;
}

// The exponent integrates the balance dC/dx = lambda C along the reach. In the
// dimensionless distance t = ws x / (H U) (so E = e^-t) the solids are
// m = m0 E + meq (1 - E), and the parts of lambda are rational in D1 = 1 + Kw m
// (the water column's 1 / fdw) and D2 = a m + q (the bed balance's
// denominator, in which ws m fpb / mb = a m):
//   particulate loss  -F Kw m / D1,
//   dissolved loss    -((H kdw + kf) / ws) / D1,
//   return            (A4 / ws) (ws Kw m + kf) / (D1 D2).
// D1 D2 is the bed polynomial P(E). Its two roots in E are always real; they
// coincide (alpha = 0) when dm = 0 or a = Kw q. Instead of the roots'
// separation sqrt(-alpha), which vanishes there and carries no precision near
// it, the return is written with D2 = (a / Kw) (D1 + eps), eps = Kw q / a - 1,
// as (A4 / ws) [ws Kw / (a D1) + (kf - ws (1 + eps)) / (D1 D2)]: eps = 0 is the
// double root, and near it the mean of 1 / (D1 (D1 + eps)) is summed as a
// series in eps. Neither part grows where D2 is small (solids near 0 and
// little exchange or bed decay), which keeps the sum free of cancellation.
// ln E is -t itself, so E may underflow to 0 without harm.
ReachExponentTerms ReachExponentParts(const ReachConstants& c, double x) {
  ReachExponentTerms terms;
  if (x == 0) return terms;
  const ReachDerived d = DeriveReachQuantities(c);
  const double t = c.ws * x / (c.H * c.U);

  double E = 0;
  double oneMinusE = 0;
  if (t < 0.6931471805599453) {
    const double em1 = std::expm1(-t);
    E = 1.0 + em1;
    oneMinusE = -em1;
  } else {
    E = std::exp(-t);
    oneMinusE = 1.0 - E;
  }
  const double m = c.m0 * E + d.meq * oneMinusE;

  // D1 at the head (v0), at x (vx) and far downstream (delta); dv = v0 - vx.
  const double Kw = c.Kw;
  const double delta = 1.0 + Kw * d.meq;
  const double v0 = 1.0 + Kw * c.m0;
  const double vx = 1.0 + Kw * m;
  const double w = Kw * d.dm;  // D1 = delta + w E
  const double dv = w * oneMinusE;
  const double ell = std::log1p(dv / vx);  // ln(v0 / vx), that is -g

  // The integral of fdw = 1 / D1 over t.
  const double fdwIntegral = ScaledFlowIntegral(delta, v0, ell, t) / delta;
  const double F = (c.H * c.kpw + c.ws) / c.ws;

  // Particulate loss: the integral of Kw m / D1.
  if (w >= 0) {
    // Falling solids: Kw m / D1 = Kw meq / D1 + w E / D1, whose second part
    // integrates to ln(v0 / vx).
    terms.L1 = -F * (Kw * d.meq) * fdwIntegral;
    terms.L2 = -F * ell;
  } else {
    // Rising solids: Kw m / D1 = Kw meq (1 - E) / D1 + Kw m0 E / D1, two
    // positive parts; near the head the first is far smaller than Kw meq / D1.
    terms.L1 = -F * (Kw * d.meq) * RisingShareIntegral(delta, v0, w, t, oneMinusE);
    terms.L2 = -F * (Kw * c.m0) * oneMinusE * Log1pRatio(dv / vx, ell) / vx;
  }
  terms.L3 = -((c.H * c.kdw + c.kf) / c.ws) * fdwIntegral;

  if (d.A4 == 0) return terms;  // no resuspension and no exchange: nothing returns
  // The far downstream share of A4 in D2: rho = A4 / (a meq + q), 0..1. With
  // deltaP = Kw (a meq + q) / a the factor A4 Kw / a of the return is
  // rho deltaP, which stays finite however small a is.
  const double rho = d.A4 / (d.A4 + d.kb * c.Hb);
  const double kappa = Kw * d.q / d.a;  // 1 + eps
  const double deltaP = Kw * d.meq + kappa;
  if (kappa == 0) {
    // q = 0 (no exchange, no bed decay): D2 = a m, and the return per t is
    // exactly Kw meq / D1.
    terms.L4 = rho * deltaP * fdwIntegral;
    return terms;
  }

  // D1 + eps = Kw D2 / a at the head and at x, each computed from the solids
  // so that none loses precision when eps is near -1.
  const double eps = kappa - 1.0;
  const double v0P = Kw * c.m0 + kappa;
  const double vxP = Kw * m + kappa;
  const double ellP = std::log1p(dv / vxP);  // ln(v0P / vxP)
  // mean of 1 / (D1 (D1 + eps)) over D1 between vx and v0.
  const double M = MeanInverseProduct(vx, v0, vxP, eps, dv, ell, ellP);
  // psi: the integral over t of E / (D1 (D1 + eps)), (1 - E) M.
  const double psi = oneMinusE * M;
  // phi: the integral over t of 1 / (D1 (D1 + eps)), from either of
  //   1 / (D1 (D1+eps)) = (1 / (D1+eps) - w E / (D1 (D1+eps))) / delta
  //                     = (1 / D1 - w E / (D1 (D1+eps))) / deltaP,
  // the integral of w E / (D1 (D1+eps)) being dv M; whichever subtracts less
  // when the solids fall (w > 0). With rising solids both add. Kept as
  // deltaP phi, which stays finite when deltaP is small.
  double deltaPphi = 0;
  if (kappa <= 1.0) {
    deltaPphi = (ScaledFlowIntegral(deltaP, v0P, ellP, t) - deltaP * dv * M) / delta;
  } else {
    deltaPphi = fdwIntegral - dv * M;
  }
  if (w >= 0) {
    // Falling solids: ws Kw m + kf = (wr mb Kw + kf) + Kw B E, both parts >= 0.
    const double n0 = c.wr * c.mb * Kw + c.kf;
    terms.L4 = rho * (n0 / c.ws) * deltaPphi;
    terms.L5 = rho * deltaP * w * psi;
    return terms;
  }
  // Rising solids: the exchange-driven part kf / (D1 D2) and the
  // solids-driven part ws Kw m / (D1 D2), the latter from the integral of
  // Kw m / (D1 (D1 + eps)), either as 1 / D1 - (1 + eps) / (D1 (D1 + eps)),
  // which keeps its precision where the bed's term q is not far larger than
  // a meq, or else as Kw m0 E + Kw meq (1 - E) over D1 (D1 + eps).
  terms.L4 = rho * (c.kf / c.ws) * deltaPphi;
  double solidsShare = 0;  // deltaP times the integral of Kw m / (D1 (D1 + eps))
  if (kappa <= Kw * d.meq) {
    solidsShare = deltaP * fdwIntegral - kappa * deltaPphi;
  } else {
    solidsShare = deltaP * Kw * c.m0 * psi + Kw * d.meq * (deltaPphi - deltaP * psi);
  }
  terms.L5 = rho * solidsShare;
  return terms;
}

double ReachExponent(const ReachConstants& c, double x) {
  return ReachExponentParts(c, x).Sum();
}

double ReachSolution(const ReachConstants& c, double x) {
  if (x == 0) return c.C0;
  return c.C0 * std::exp(ReachExponent(c, x));
}

NoSorptionResult NoSorptionSolution(const ReachConstants& c, double kTotW, double kTotB, double x) {
  NoSorptionResult r;
  const bool bedInert = c.kf == 0 && kTotB == 0;
  // The bed takes dissolved toxicant by exchange and loses it by decay; its
  // steady balance removes kf - kf^2 / (kf + kTotB Hb) = kf kTotB Hb / (kf + kTotB Hb).
  const double bedLoss = bedInert ? 0.0 : c.kf * kTotB * c.Hb / (c.kf + kTotB * c.Hb);
  const double k = bedInert ? kTotW / c.U : (kTotW * c.H + bedLoss) / (c.H * c.U);
  // C0 e^-kx + (W / Q) (1 - e^-kx) / k, with (1 - e^-kx) / k written as
  // x (1 - e^-z) / z (z = kx), so that it runs smoothly into W x / Q at k = 0.
  const double z = k * x;
  const double grow = z == 0 ? 1.0 : -std::expm1(-z) / z;
  r.C = std::exp(-z) * c.C0 + c.W * x * grow / c.Q;
  r.Cb = bedInert ? 0.0 : c.kf * r.C / (c.kf + kTotB * c.Hb);
  return r;
}

double DepositionStep(const DepositionCoefficients& k, double C_old, double dx) {
  if (dx == 0) return C_old;
  // fpw / m, which is Kw fdw where the water carries no solids.
  const double sorbedPerSolids = k.m > 0 ? k.fpw / k.m : k.Kw * k.fdw;
  const double r = k.mb * k.Hb * sorbedPerSolids / (k.H * k.fpb);
  const double loss = k.ws * k.fpw / k.H + k.kTotW + k.kf * k.fdw / k.H -
                      (r * k.R / k.Hb) * (k.wr * k.fpb + k.kf * k.fdb);
  const double z = loss * dx / k.U;
  const double source = dx * k.W / k.Q;
  if (!(z > 1.0)) return (1.0 - z) * C_old + source;
  // n equal sub-steps: C -> (1 - z/n) C + source/n, n times, in closed form.
  const double n = std::ceil(z);
  const double keep = 1.0 - z / n;  // 0 <= keep < 1
  const double keepN = std::pow(keep, n);
  return keepN * C_old + source * (1.0 - keepN) / z;
}

double SimpleDecay(double C0, double dissolvedDecayRate, double fdw, double U, double x) {
  return C0 * std::exp(-dissolvedDecayRate * fdw * x / U);
}

}  // namespace model
