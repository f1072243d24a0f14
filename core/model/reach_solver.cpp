#include "core/model/reach_solver.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/model/double_pairs.h"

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
  // Here v0 > e^(t/2) delta, so (delta / v0) X stays below e^(t/2).
  return std::log1p(delta / v0 * X);
}

// 1 / k for the series below, which stop long before 64 terms.
constexpr int kSeriesTerms = 64;
constexpr auto kReciprocals = [] {
  std::array<double, kSeriesTerms> r{};
  for (int k = 1; k < kSeriesTerms; ++k) r[k] = 1.0 / k;
  return r;
}();

// t + e^-t - 1 (= t^2 / 2 - t^3 / 6 + ...), without cancellation for small t.
double ExcessOverChord(double t, double oneMinusE) {
  if (t > 0.25) return t - oneMinusE;
  double term = t * t / 2;
  double sum = term;
  for (int k = 3; k < kSeriesTerms; ++k) {
    term *= -t * kReciprocals[k];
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
  if (z < -0.05) {
    tail = (-std::log1p(-z) - z) / z;
  } else {
    double zk = 1.0;
    for (int k = 2; k < kSeriesTerms; ++k) {
      zk *= z;
      const double term = zk * kReciprocals[k];
      tail += term;
      if (std::fabs(term) <= 1e-18 * std::fabs(tail)) break;
    }
  }
  return (ExcessOverChord(t, Y) - Y * tail) / delta;
}

// The mean of 1 / (v (v + eps)) over v between va and vb (both >= 1), given
// also vpa = va + eps and vpb = vb + eps, each computed where it keeps its
// precision (they may be tiny when eps is close to -1), and d = vb - va.
// The mean is ln(r) / (eps d) with r = vb vpa / (va vpb) = 1 + z,
// z = eps d / (va vpb): near the double root (eps -> 0) and for a short
// interval (d -> 0) z is small and ln(1 + z) / z runs smoothly into 1; no
// difference of logarithms is taken.
double MeanInverseProduct(double va, double vb, double vpa, double vpb, double eps, double d) {
  const double product = va * vpb;
  const double z = eps * d / product;
  // ln(1 + z) / z / (va vpb) is ln(1 + z) / (eps d), one division less.
  if (std::fabs(z) < 0.5) return z == 0 ? 1.0 / product : std::log1p(z) / (eps * d);
  return std::log((vb / va) * (vpa / vpb)) / (eps * d);
}

}  // namespace

ReachDerived DeriveReachQuantities(const ReachConstants& c) {
  ReachDerived d;
  // DissolvedFractionOf and ParticulateFractionOf of the bed, whose
  // denominators are one, in one DivideTwo; the equilibrium solids and a in
  // another.
  const double mK = c.mb * c.Kb;
  const Quotients fractions = DivideTwo(1.0, 1.0 + mK, mK, 1.0 + mK);
  d.fdb = fractions.first;
  d.fpb = fractions.second;
  d.kb = c.kpb * d.fpb + c.kdb * d.fdb;
  const Quotients solids = DivideTwo(c.wr * c.mb, c.ws, c.ws * d.fpb, c.mb);
  d.meq = solids.first;
  d.dm = c.m0 - d.meq;
  d.a = solids.second;
  d.q = c.kf * d.fdb + d.kb * c.Hb;
  d.A1 = d.a + c.Kw * d.q;
  d.A2 = c.Kw * d.a;
  d.A3 = 2.0 * c.Kw * d.fpb * c.wr;
  d.A4 = c.wr * d.fpb + c.kf * d.fdb;
  d.S = c.wr * c.mb * c.Kw + c.ws;
  d.B = c.m0 * c.ws - c.wr * c.mb;
  return d;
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
ReachPlan PlanReach(const ReachConstants& c) {
  const ReachDerived d = DeriveReachQuantities(c);
  ReachPlan p;
  p.C0 = c.C0;
  // The divisions two at once (DivideTwo), the same quotients.
  const Quotients decay = DivideTwo(c.ws, c.H * c.U, c.H * c.kpw + c.ws, c.ws);
  p.u = decay.first;
  p.m0 = c.m0;
  p.meq = d.meq;
  p.Kw = c.Kw;
  p.delta = 1.0 + c.Kw * d.meq;
  p.v0 = 1.0 + c.Kw * c.m0;
  p.w = c.Kw * d.dm;
  p.F = decay.second;
  // dissolvedRate, and the equilibrium rate (ws Kw meq + kf) / ws of the return.
  const Quotients rates = DivideTwo(c.H * c.kdw + c.kf, c.ws, c.wr * c.mb * c.Kw + c.kf, c.ws);
  p.dissolvedRate = rates.first;
  p.returns = d.A4 != 0;  // without resuspension and exchange nothing returns
  if (!p.returns) return p;
  // The far downstream share of A4 in D2: rho = A4 / (a meq + q), 0..1. With
  // deltaP = Kw (a meq + q) / a the factor A4 Kw / a of the return is
  // rho deltaP, which stays finite however small a is.
  const Quotients bed = DivideTwo(d.A4, d.A4 + d.kb * c.Hb, c.Kw * d.q, d.a);
  p.rho = bed.first;
  p.kappa = bed.second;
  p.deltaP = c.Kw * d.meq + p.kappa;
  p.v0P = c.Kw * c.m0 + p.kappa;
  p.exchangeRate = c.kf / c.ws;
  p.equilibriumRate = rates.second;
  return p;
}

ReachExponentTerms ReachExponentParts(const ReachPlan& p, double x) {
  if (x == 0) return ReachExponentTerms{};
  return ReachExponentParts(p, x, SolidsDecayAt(p, x));
}

ReachExponentTerms ReachExponentParts(const ReachPlan& p, double x, const SolidsDecay& d) {
  ReachExponentTerms terms;
  if (x == 0) return terms;
  const double t = p.u * x;
  const double oneMinusE = d.oneMinusE;
  const double m = SolidsOf(p, d);

  // D1 at the head (v0), at x (vx) and far downstream (delta); dv = v0 - vx.
  const double Kw = p.Kw;
  const double vx = 1.0 + Kw * m;
  const double dv = p.w * oneMinusE;
  const double ell = std::log1p(dv / vx);  // ln(v0 / vx), that is -g

  // The integral of fdw = 1 / D1 over t.
  const double fdwIntegral = ScaledFlowIntegral(p.delta, p.v0, ell, t) / p.delta;

  // Particulate loss: the integral of Kw m / D1.
  if (p.w >= 0) {
    // Falling solids: Kw m / D1 = Kw meq / D1 + w E / D1, whose second part
    // integrates to ln(v0 / vx).
    terms.L1 = -p.F * (Kw * p.meq) * fdwIntegral;
    terms.L2 = -p.F * ell;
  } else {
    // Rising solids: Kw m / D1 = Kw meq (1 - E) / D1 + Kw m0 E / D1, two
    // positive parts; near the head the first is far smaller than Kw meq / D1.
    terms.L1 = -p.F * (Kw * p.meq) * RisingShareIntegral(p.delta, p.v0, p.w, t, oneMinusE);
    terms.L2 = -p.F * (Kw * p.m0) * oneMinusE * Log1pRatio(dv / vx, ell) / vx;
  }
  terms.L3 = -p.dissolvedRate * fdwIntegral;

  if (!p.returns) return terms;
  if (p.kappa == 0) {
    // q = 0 (no exchange, no bed decay): D2 = a m, and the return per t is
    // exactly Kw meq / D1.
    terms.L4 = p.rho * p.deltaP * fdwIntegral;
    return terms;
  }

  // D1 + eps = Kw D2 / a at the head and at x, each computed from the solids
  // so that neither loses precision when eps is near -1.
  const double eps = p.kappa - 1.0;
  const double vxP = Kw * m + p.kappa;
  // mean of 1 / (D1 (D1 + eps)) over D1 between vx and v0.
  const double M = MeanInverseProduct(vx, p.v0, vxP, p.v0P, eps, dv);
  // psi: the integral over t of E / (D1 (D1 + eps)), (1 - E) M.
  const double psi = oneMinusE * M;
  // deltaP phi, phi the integral over t of 1 / (D1 (D1 + eps)), from
  //   1 / (D1 (D1 + eps)) = (1 / D1 - w E / (D1 (D1 + eps))) / deltaP,
  // the integral of w E / (D1 (D1 + eps)) being dv M. The difference loses
  // digits only against the integral of 1 / D1, whose own weight in the
  // exponent (the dissolved loss, the settling of the equilibrium solids)
  // bounds the error. It stays finite when deltaP is small.
  const double deltaPphi = fdwIntegral - dv * M;
  if (p.w >= 0) {
    // Falling solids: ws Kw m + kf = (wr mb Kw + kf) + Kw B E, both parts >= 0.
    terms.L4 = p.rho * p.equilibriumRate * deltaPphi;
    terms.L5 = p.rho * p.deltaP * p.w * psi;
    return terms;
  }
  // Rising solids: the exchange-driven part kf / (D1 D2) and the
  // solids-driven part ws Kw m / (D1 D2), the latter from the integral of
  // Kw m / (D1 (D1 + eps)), either as 1 / D1 - (1 + eps) / (D1 (D1 + eps)),
  // which keeps its precision where the bed's term q is not far larger than
  // a meq, or else as Kw m0 E + Kw meq (1 - E) over D1 (D1 + eps).
  terms.L4 = p.rho * p.exchangeRate * deltaPphi;
  double solidsShare = 0;  // deltaP times the integral of Kw m / (D1 (D1 + eps))
  if (p.kappa <= Kw * p.meq) {
    solidsShare = p.deltaP * fdwIntegral - p.kappa * deltaPphi;
  } else {
    solidsShare = p.deltaP * Kw * p.m0 * psi + Kw * p.meq * (deltaPphi - p.deltaP * psi);
  }
  terms.L5 = p.rho * solidsShare;
  return terms;
}

ReachExponentTerms ReachExponentParts(const ReachConstants& c, double x) {
  return ReachExponentParts(PlanReach(c), x);
}

double ReachExponent(const ReachPlan& p, double x) {
  return ReachExponentParts(p, x).Sum();
}

double ReachExponent(const ReachConstants& c, double x) {
  return ReachExponent(PlanReach(c), x);
}

double ReachSolution(const ReachPlan& p, double x) {
  if (x == 0) return p.C0;
  return p.C0 * std::exp(ReachExponent(p, x));
}

double ReachSolution(const ReachPlan& p, double x, const SolidsDecay& d) {
  if (x == 0) return p.C0;
  return p.C0 * std::exp(ReachExponentParts(p, x, d).Sum());
}

double ReachSolution(const ReachConstants& c, double x) {
  return ReachSolution(PlanReach(c), x);
}

void SolidsDecaysAt(const ReachPlan& p, int n, const double* x, double* E, double* oneMinusE) {
  for (int j = 0; j < n; ++j) {
    const double t = p.u * x[j];
    if (t == 0) {
      // The head: expm1(-t) is -t itself, signed zero included.
      E[j] = 1.0 + -t;
      oneMinusE[j] = t;
      continue;
    }
    const SolidsDecay d = SolidsDecayAt(p, x[j]);
    E[j] = d.E;
    oneMinusE[j] = d.oneMinusE;
  }
}

namespace {

// The points of one reach are taken this many at a time, so that the
// intermediate values of a stage stay in a few kilobytes on the stack.
constexpr int kStagePoints = 64;

// ReachSolution's arithmetic for n <= kStagePoints points, a stage at a time;
// every value is formed by the same operations in the same order as in
// ReachExponentParts, so that the result is the same to the last bit. The
// library calls have loops of their own, so that nothing waits on one call's
// result before the next call starts, and the divisions are made two at once
// (DivideTwo) where two are independent.
void ReachSolutionsOfStage(const ReachPlan& p, int n, const double* __restrict x,
                           const double* __restrict E, const double* __restrict oneMinusE,
                           double* __restrict C) {
  double t[kStagePoints], m[kStagePoints], vx[kStagePoints], dv[kStagePoints];
  double ratio[kStagePoints], ell[kStagePoints], fdwIntegral[kStagePoints];
  double sum[kStagePoints];
  // The bed's return through the mean M of 1 / (D1 (D1 + eps)):
  // MeanInverseProduct(vx, v0, Kw m + kappa, v0P, eps, dv), from z.
  double product[kStagePoints], z[kStagePoints], M[kStagePoints];
  const bool mean = p.returns && p.kappa != 0;
  const double Kw = p.Kw, u = p.u, m0 = p.m0, meq = p.meq, w = p.w;
  const double kappa = p.kappa, eps = kappa - 1.0, v0P = p.v0P;
  for (int j = 0; j < n; ++j) {
    t[j] = u * x[j];
    m[j] = m0 * E[j] + meq * oneMinusE[j];
    vx[j] = 1.0 + Kw * m[j];
    dv[j] = w * oneMinusE[j];
  }
  if (mean) {
    for (int j = 0; j < n; ++j) {
      product[j] = vx[j] * v0P;
      const Quotients q = DivideTwo(dv[j], vx[j], eps * dv[j], product[j]);
      ratio[j] = q.first;
      z[j] = q.second;
    }
  } else {
    int j = 0;
    for (; j + 1 < n; j += 2) {
      const Quotients q = DivideTwo(dv[j], vx[j], dv[j + 1], vx[j + 1]);
      ratio[j] = q.first;
      ratio[j + 1] = q.second;
    }
    if (j < n) ratio[j] = dv[j] / vx[j];
  }
  // At the head the ratio is a zero, its own log1p.
  for (int j = 0; j < n; ++j) ell[j] = ratio[j] == 0 ? ratio[j] : std::log1p(ratio[j]);
  const double delta = p.delta, v0 = p.v0;
  for (int j = 0; j < n; ++j) fdwIntegral[j] = ScaledFlowIntegral(delta, v0, ell[j], t[j]);
  if (mean) {
    // The logarithm of the mean first (none where z is 0, the head).
    for (int j = 0; j < n; ++j) {
      if (z[j] == 0) {
        M[j] = 0;
      } else if (std::fabs(z[j]) < 0.5) {
        M[j] = std::log1p(z[j]);
      } else {
        const double vxP = Kw * m[j] + kappa;
        M[j] = std::log((v0 / vx[j]) * (vxP / v0P));
      }
    }
    for (int j = 0; j < n; ++j) {
      const Quotients q = DivideTwo(fdwIntegral[j], delta, M[j], eps * dv[j]);
      fdwIntegral[j] = q.first;
      M[j] = q.second;
    }
    for (int j = 0; j < n; ++j) {
      if (z[j] == 0) M[j] = 1.0 / product[j];
    }
  } else {
    int j = 0;
    for (; j + 1 < n; j += 2) {
      const Quotients q = DivideTwo(fdwIntegral[j], delta, fdwIntegral[j + 1], delta);
      fdwIntegral[j] = q.first;
      fdwIntegral[j + 1] = q.second;
    }
    if (j < n) fdwIntegral[j] = fdwIntegral[j] / delta;
  }

  // The particulate and dissolved losses.
  const double minusF = -p.F, minusDissolved = -p.dissolvedRate;
  const double equilibriumLoss = minusF * (Kw * meq);
  if (w >= 0) {
    for (int j = 0; j < n; ++j) {
      sum[j] = equilibriumLoss * fdwIntegral[j] + minusF * ell[j] + minusDissolved * fdwIntegral[j];
    }
  } else {
    const double headLoss = minusF * (Kw * m0);
    for (int j = 0; j < n; ++j) {
      const double L1 = equilibriumLoss * RisingShareIntegral(delta, v0, w, t[j], oneMinusE[j]);
      const double L2 = headLoss * oneMinusE[j] * Log1pRatio(ratio[j], ell[j]) / vx[j];
      sum[j] = L1 + L2 + minusDissolved * fdwIntegral[j];
    }
  }

  // The return from the bed.
  if (p.returns && p.kappa == 0) {
    const double bedShare = p.rho * p.deltaP;
    for (int j = 0; j < n; ++j) sum[j] = sum[j] + bedShare * fdwIntegral[j] + 0.0;
  } else if (mean) {
    const double rho = p.rho, deltaP = p.deltaP;
    if (w >= 0) {
      const double equilibriumReturn = rho * p.equilibriumRate;
      const double excessReturn = rho * deltaP * w;
      for (int j = 0; j < n; ++j) {
        const double psi = oneMinusE[j] * M[j];
        const double deltaPphi = fdwIntegral[j] - dv[j] * M[j];
        sum[j] = sum[j] + equilibriumReturn * deltaPphi + excessReturn * psi;
      }
    } else {
      const double exchangeReturn = rho * p.exchangeRate;
      const bool fromDissolved = kappa <= Kw * meq;
      const double headShare = deltaP * Kw * m0, equilibriumShare = Kw * meq;
      for (int j = 0; j < n; ++j) {
        const double psi = oneMinusE[j] * M[j];
        const double deltaPphi = fdwIntegral[j] - dv[j] * M[j];
        const double solidsShare =
            fromDissolved ? deltaP * fdwIntegral[j] - kappa * deltaPphi
                          : headShare * psi + equilibriumShare * (deltaPphi - deltaP * psi);
        sum[j] = sum[j] + exchangeReturn * deltaPphi + rho * solidsShare;
      }
    }
  }

  const double C0 = p.C0;
  for (int j = 0; j < n; ++j) C[j] = x[j] == 0 ? C0 : C0 * std::exp(sum[j]);
}

}  // namespace

void ReachSolutionsAt(const ReachPlan& p, int n, const double* x, const double* E,
                      const double* oneMinusE, double* C) {
  for (int first = 0; first < n; first += kStagePoints) {
    const int count = std::min(kStagePoints, n - first);
    ReachSolutionsOfStage(p, count, x + first, E + first, oneMinusE + first, C + first);
  }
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
