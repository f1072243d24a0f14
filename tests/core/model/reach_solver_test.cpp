#include "core/model/reach_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using model::ReachConstants;
using LD = long double;

constexpr double kMetresPerMile = 1609.344;
constexpr double kMetresPerFoot = 0.3048;
constexpr double kFootPerSecond = 0.3048 * 86400;  // in m/day

// A plausible complexity 3 reach: 5 ft deep, 1 ft/s, a tenth of a foot of
// active bed, head solids above the equilibrium solids.
ReachConstants TypicalReach() {
  ReachConstants c;
  c.kpw = 0.05;
  c.kdw = 0.1 + 0.02;
  c.kpb = 0.01;
  c.kdb = 0.02;
  c.kf = 0.05;
  c.U = 1.0 * kFootPerSecond;
  c.C0 = 10;
  c.wr = 1e-5;
  c.ws = 1.5;
  c.m0 = 25;
  c.mb = 5e5;
  c.Kw = 0.01;
  c.Kb = 0.02;
  c.H = 5 * kMetresPerFoot;
  c.Hb = 0.1 * kMetresPerFoot;
  c.W = 0;
  c.Q = 1e9;
  return c;
}

double Meq(const ReachConstants& c) {
  return c.wr * c.mb / c.ws;
}

// ---------------------------------------------------------------------------
// Reference: the balance dC/dx = lambda(x) C integrated numerically, in long
// double, group by group (each group has one sign along the whole reach).

struct Groups {
  LD particulate = 0;  // -(kpw fpw) / U - ws fpw / (H U)
  LD dissolved = 0;    // -(kdw fdw) / U - kf fdw / (H U)
  LD ret = 0;          // A4 Rb / (H U)
};

Groups Lambda(const ReachConstants& c, LD x) {
  const LD ws = c.ws, H = c.H, U = c.U, Kw = c.Kw, mb = c.mb, Kb = c.Kb;
  const LD t = ws * x / (H * U);
  const LD meq = LD(c.wr) * mb / ws;
  const LD m = LD(c.m0) * std::exp(-t) - meq * std::expm1(-t);
  const LD fdw = 1 / (1 + Kw * m);
  const LD fpw = Kw * m / (1 + Kw * m);
  const LD fdb = 1 / (1 + mb * Kb);
  const LD fpb = mb * Kb / (1 + mb * Kb);
  const LD kb = c.kpb * fpb + c.kdb * fdb;
  const LD A4 = c.wr * fpb + c.kf * fdb;
  Groups g;
  g.particulate = -(c.kpw * fpw) / U - ws * fpw / (H * U);
  g.dissolved = -(c.kdw * fdw) / U - c.kf * fdw / (H * U);
  if (A4 != 0) {
    const LD Rb = (ws * fpw + c.kf * fdw) / (ws * m * fpb / mb + c.kf * fdb + kb * c.Hb);
    g.ret = A4 * Rb / (H * U);
  }
  return g;
}

// Gauss-Kronrod 7-15 nodes and weights on [-1, 1].
constexpr std::array<LD, 8> kXgk = {
    0.991455371120812639206854697526329L, 0.949107912342758524526189684047851L,
    0.864864423359769072789712788640926L, 0.741531185599394439863864773280788L,
    0.586087235467691130294144845693013L, 0.405845151377397166906606412076961L,
    0.207784955007898467600689403773245L, 0.0L};
constexpr std::array<LD, 8> kWgk = {
    0.022935322010529224963732008058970L, 0.063092092629978553290700663189204L,
    0.104790010322250183839876322541518L, 0.140653259715525918745189590510238L,
    0.169004726639267902826583426598550L, 0.190350578064785409913256402421014L,
    0.204432940075298892414161999234649L, 0.209482141084727828012999174891714L};
constexpr std::array<LD, 4> kWg = {
    0.129484966168869693270611432679082L, 0.279705391489276667901467771423780L,
    0.381830050505118944950369775488975L, 0.417959183673469387755102040816327L};

struct Panel {
  Groups kronrod, gauss;
};

Panel GaussKronrod(const ReachConstants& c, LD a, LD b) {
  const LD half = (b - a) / 2, mid = (a + b) / 2;
  Panel p;
  auto add = [](Groups& s, const Groups& g, LD w) {
    s.particulate += w * g.particulate;
    s.dissolved += w * g.dissolved;
    s.ret += w * g.ret;
  };
  for (int i = 0; i < 8; ++i) {
    const int sides = i == 7 ? 1 : 2;
    for (int side = 0; side < sides; ++side) {
      const LD x = mid + (side == 0 ? -1 : 1) * half * kXgk[i];
      const Groups g = Lambda(c, x);
      add(p.kronrod, g, kWgk[i] * half);
      if (i % 2 == 1) add(p.gauss, g, kWg[i / 2] * half);
    }
  }
  return p;
}

LD Spread(const Groups& a, const Groups& b) {
  return std::fabs(a.particulate - b.particulate) + std::fabs(a.dissolved - b.dissolved) +
         std::fabs(a.ret - b.ret);
}
LD Size(const Groups& g) {
  return std::fabs(g.particulate) + std::fabs(g.dissolved) + std::fabs(g.ret);
}

void Integrate(const ReachConstants& c, LD a, LD b, int depth, Groups& total) {
  const Panel p = GaussKronrod(c, a, b);
  if (depth >= 60 || Spread(p.kronrod, p.gauss) <= 1e-17L * Size(p.kronrod)) {
    total.particulate += p.kronrod.particulate;
    total.dissolved += p.kronrod.dissolved;
    total.ret += p.kronrod.ret;
    return;
  }
  const LD mid = (a + b) / 2;
  Integrate(c, a, mid, depth + 1, total);
  Integrate(c, mid, b, depth + 1, total);
}

// The integral of lambda over [0, x], on panels that double in length in the
// solids' relaxation distance H U / ws (the integrand changes most near the
// head, and not at all far below it).
Groups Quadrature(const ReachConstants& c, double x) {
  Groups total;
  const LD scale = LD(c.H) * c.U / c.ws;
  LD a = 0;
  for (int j = -80; a < x; ++j) {
    const LD b = std::min<LD>(x, scale * std::ldexp(1.0L, j));
    if (b > a) Integrate(c, a, b, 0, total);
    a = b;
  }
  return total;
}

// ---------------------------------------------------------------------------

struct Agreement {
  double worstTotal = 0;  // |closed form - quadrature| / integral of |lambda|, the whole exponent
  double worstGroup = 0;  // the same, the worst of the three groups
  double worstC = 0;      // |closed form - quadrature| of the exponent: the relative error of C
  std::string where, whereC;
};

void Report(const char* what, const Agreement& a) {
  std::cout << what << ": worst |difference| / integral of |lambda| " << a.worstTotal << " ("
            << a.where << "; " << a.worstGroup << " in a group); worst relative error of C "
            << a.worstC << " (" << a.whereC << ")\n";
}

// Checks the closed form's exponent and its groups against the quadrature:
// each within 1e-12 of the integral of |lambda| (the scale of the relative
// error of C that the balance's own conditioning allows) plus 1e-18, a
// relative error of C far below any that matters, for the first millimetres
// of a reach where that integral vanishes.
void ExpectAgreesWithQuadrature(const ReachConstants& c, double x, const std::string& label,
                                Agreement& worst) {
  SCOPED_TRACE(label);
  const model::ReachExponentTerms parts = model::ReachExponentParts(c, x);
  const double closed[3] = {parts.L1 + parts.L2, parts.L3, parts.L4 + parts.L5};
  for (double v : {parts.L1, parts.L2, parts.L3, parts.L4, parts.L5}) ASSERT_TRUE(std::isfinite(v));
  const Groups q = Quadrature(c, x);
  const LD reference[3] = {q.particulate, q.dissolved, q.ret};
  const LD scale = Size(q);
  ASSERT_GT(scale, 0);
  LD totalReference = 0;
  for (int i = 0; i < 3; ++i) {
    totalReference += reference[i];
    const double rel = double(std::fabs(closed[i] - reference[i]) / scale);
    EXPECT_LE(std::fabs(closed[i] - reference[i]), 1e-12 * scale + 1e-18)
        << "group " << i << ": closed " << closed[i] << " quadrature " << double(reference[i]);
    if (rel > worst.worstGroup) worst.worstGroup = rel;
  }
  const double exponent = model::ReachExponent(c, x);
  const double rel = double(std::fabs(exponent - totalReference) / scale);
  EXPECT_LE(std::fabs(exponent - totalReference), 1e-12 * scale + 1e-18)
      << "exponent " << exponent << " quadrature " << double(totalReference);
  if (rel > worst.worstTotal) {
    worst.worstTotal = rel;
    worst.where = label;
  }
  const double relC = double(std::fabs(exponent - totalReference));
  if (relC > worst.worstC) {
    worst.worstC = relC;
    worst.whereC = label;
  }
  const double C = model::ReachSolution(c, x);
  EXPECT_TRUE(std::isfinite(C));
  EXPECT_GE(C, 0);
  EXPECT_EQ(C, c.C0 * std::exp(exponent));
  EXPECT_EQ(model::ReachSolution(model::PlanReach(c), x), C);
}

struct ReachCase {
  const char* name;
  std::function<void(ReachConstants&)> change;
};

// Reaches across the range of accepted inputs.
const std::vector<ReachCase>& ReachTable() {
  static const std::vector<ReachCase> table = {
      {"typical", [](ReachConstants&) {}},
      {"head far above equilibrium solids", [](ReachConstants& c) { c.m0 = 5000; }},
      {"head far below equilibrium solids",
       [](ReachConstants& c) {
         c.wr = 3e-3;
         c.m0 = 0.5;
       }},
      {"clear water at the head",
       [](ReachConstants& c) {
         c.m0 = 0;
         c.wr = 1e-4;
       }},
      {"head just above equilibrium", [](ReachConstants& c) { c.m0 = Meq(c) * (1 + 1e-9); }},
      {"head just below equilibrium", [](ReachConstants& c) { c.m0 = Meq(c) * (1 - 1e-12); }},
      {"tiny settling",
       [](ReachConstants& c) {
         c.ws = 1e-4;
         c.wr = 1e-10;
       }},
      {"huge settling", [](ReachConstants& c) { c.ws = 500; }},
      {"no exchange", [](ReachConstants& c) { c.kf = 0; }},
      {"fast exchange", [](ReachConstants& c) { c.kf = 50; }},
      {"no resuspension", [](ReachConstants& c) { c.wr = 0; }},
      {"strong resuspension",
       [](ReachConstants& c) {
         c.wr = 0.01;
         c.m0 = 2;
       }},
      {"no resuspension, slow exchange, no bed decay",
       [](ReachConstants& c) {
         c.wr = 0;
         c.kf = 1e-9;
         c.kpb = c.kdb = 0;
       }},
      {"no resuspension, no exchange (bed only buries)",
       [](ReachConstants& c) {
         c.wr = 0;
         c.kf = 0;
       }},
      {"resuspension only, no exchange, no bed decay, clear head",
       [](ReachConstants& c) {
         c.kf = 0;
         c.kpb = c.kdb = 0;
         c.m0 = 0;
         c.wr = 2e-5;
       }},
      {"clear head, strong resuspension, no dissolved loss or exchange",
       [](ReachConstants& c) {
         c.m0 = 0;
         c.wr = 0.01;
         c.kf = 0;
         c.kdw = 0;
         c.kpw = 0;
       }},
      {"rising solids, tiny bed partition",
       [](ReachConstants& c) {
         c.Kb = 1e-12;
         c.wr = 1e-3;
         c.m0 = 1;
       }},
      {"rising solids, bed decay dominating the bed balance",
       [](ReachConstants& c) {
         c.kpb = c.kdb = 50;
         c.Hb = 3;
         c.wr = 1e-3;
         c.m0 = 0.01;
         c.kf = 1e-3;
       }},
      {"rising solids, no exchange, bed decay near the solids term",
       [](ReachConstants& c) {
         c.kf = 0;
         c.wr = 1e-3;
         c.m0 = 20;
         c.kpb = c.kdb = 0.07;
       }},
      {"solids far above equilibrium, little exchange, no resuspension",
       [](ReachConstants& c) {
         c.Kw = 1;
         c.m0 = 1000;
         c.wr = 0;
         c.kf = 1e-4;
         c.kpb = c.kdb = 0;
       }},
      {"mostly particulate toxicant, slow settling, fast dissolved decay",
       [](ReachConstants& c) {
         c.Kw = 10;
         c.m0 = 1e4;
         c.wr = 0;
         c.kf = 0;
         c.kpw = 0;
         c.kdw = 500;
         c.ws = 0.01;
       }},
      {"no decay anywhere", [](ReachConstants& c) { c.kpw = c.kdw = c.kpb = c.kdb = 0; }},
      {"tiny water partition", [](ReachConstants& c) { c.Kw = 1e-7; }},
      {"huge water partition",
       [](ReachConstants& c) {
         c.Kw = 10;
         c.m0 = 500;
       }},
      {"huge partition and heavy solids, fast exchange, slow settling",
       [](ReachConstants& c) {
         c.Kw = 1;
         c.m0 = 2000;
         c.kf = 5;
         c.ws = 0.05;
       }},
      {"tiny bed partition", [](ReachConstants& c) { c.Kb = 1e-12; }},
      {"huge bed partition", [](ReachConstants& c) { c.Kb = 1e3; }},
      {"thin bed solids",
       [](ReachConstants& c) {
         c.mb = 10;
         c.wr = 1e-3;
       }},
      {"dense bed solids",
       [](ReachConstants& c) {
         c.mb = 2.5e6;
         c.wr = 1e-7;
       }},
      {"shallow and slow",
       [](ReachConstants& c) {
         c.H = 0.1 * kMetresPerFoot;
         c.U = 0.01 * kFootPerSecond;
       }},
      {"deep and fast",
       [](ReachConstants& c) {
         c.H = 100 * kMetresPerFoot;
         c.U = 10 * kFootPerSecond;
       }},
      {"thin active bed", [](ReachConstants& c) { c.Hb = 1e-4 * kMetresPerFoot; }},
      {"thick active bed, fast bed decay",
       [](ReachConstants& c) {
         c.Hb = 10 * kMetresPerFoot;
         c.kpb = 5;
         c.kdb = 3;
       }},
      {"fast decay in the water",
       [](ReachConstants& c) {
         c.kpw = 20;
         c.kdw = 30;
       }},
      {"complexity 2 style (no resuspension, exchange or bed decay)",
       [](ReachConstants& c) {
         c.kpw = c.kpb = c.kdb = 0;
         c.kdw = 0.3;
         c.wr = c.kf = 0;
         c.mb = 1;
         c.Hb = 1;
         c.H = 1;
         c.Kb = 1;
         c.ws = 0.8;
         c.m0 = 40;
       }},
  };
  return table;
}

const std::vector<double>& DistancesInMiles() {
  // From under 2 mm to the longest river (40 reaches of 100 miles).
  static const std::vector<double> miles = {1e-6, 1e-4, 0.002, 0.1, 1, 10, 100, 4000};
  return miles;
}

TEST(ReachSolutionTest, AgreesWithQuadratureAcrossAcceptedInputs) {
  Agreement worst;
  for (const ReachCase& rc : ReachTable()) {
    ReachConstants c = TypicalReach();
    rc.change(c);
    for (double miles : DistancesInMiles()) {
      ExpectAgreesWithQuadrature(c, miles * kMetresPerMile,
                                 std::string(rc.name) + " at " + std::to_string(miles) + " mi",
                                 worst);
    }
  }
  Report("reach table", worst);
}

// The bed polynomial of the closed form, c0 + c1 E + c2 E^2, from the derived
// quantities, and its discriminant alpha = 4 c0 c2 - c1^2.
struct BedPolynomial {
  double c0, c1, c2, alpha;
};
BedPolynomial BedPolynomialOf(const ReachConstants& c) {
  const model::ReachDerived d = model::DeriveReachQuantities(c);
  BedPolynomial p;
  p.c0 = c.kf * d.fdb + d.kb * c.Hb + (c.Kw * d.fpb * c.wr + d.A1) * d.meq;
  p.c1 = (d.A1 + d.A3) * d.dm;
  p.c2 = d.A2 * d.dm * d.dm;
  p.alpha = 4 * p.c0 * p.c2 - p.c1 * p.c1;
  return p;
}

// A reach whose bed polynomial has a double root, in numbers that binary
// floating point holds exactly: mb Kb = 1 (fdb = fpb = 1/2), a = ws fpb / mb
// = 1 and Kw q = 0.5 x kf fdb = 1.
ReachConstants DoubleRootReach() {
  ReachConstants c;
  c.kpw = 0.25;
  c.kdw = 0.5;
  c.kf = 4;
  c.U = 1000;
  c.C0 = 3;
  c.wr = 0.25;
  c.ws = 2;
  c.m0 = 3;
  c.mb = 1;
  c.Kw = 0.5;
  c.Kb = 1;
  c.H = 1;
  c.Hb = 0.5;
  c.Q = 1e6;
  return c;
}

TEST(ReachSolutionTest, DoubleRootOfTheBedPolynomialAgreesWithQuadratureOnBothSides) {
  Agreement worst;
  struct Degenerate {
    const char* name;
    std::function<ReachConstants()> make;
  };
  // A realistic reach with a = Kw q: no bed decay, and the exchange that makes
  // ws fpb / mb = Kw kf fdb.
  auto realistic = [](double eta) {
    ReachConstants c = TypicalReach();
    c.kpb = c.kdb = 0;
    c.Kb = 1e-4;
    const model::ReachDerived d = model::DeriveReachQuantities(c);
    c.kf = d.a / (c.Kw * d.fdb) * (1 + eta);
    return c;
  };
  const std::vector<Degenerate> cases = {
      {"exact binary double root", [] { return DoubleRootReach(); }},
      {"head solids equal to the equilibrium solids",
       [] {
         ReachConstants c = TypicalReach();
         c.wr = 3e-6;
         c.ws = 1.5;
         c.mb = 5e5;
         c.m0 = c.wr * c.mb / c.ws;
         return c;
       }},
      {"realistic reach with a = Kw q", [=] { return realistic(0); }},
  };
  for (const Degenerate& dg : cases) {
    const ReachConstants c = dg.make();
    const BedPolynomial p = BedPolynomialOf(c);
    // The case the plain formula cannot take (the realistic one up to rounding).
    if (std::string(dg.name) == "realistic reach with a = Kw q") {
      ASSERT_LE(std::fabs(p.alpha), 1e-14 * p.c1 * p.c1);
    } else {
      ASSERT_EQ(p.alpha, 0) << dg.name;
    }
    for (double miles : DistancesInMiles()) {
      ExpectAgreesWithQuadrature(c, miles * kMetresPerMile,
                                 std::string(dg.name) + " at " + std::to_string(miles) + " mi",
                                 worst);
    }
  }
  // Close to the double root on either side, by the exchange (the roots draw
  // together: alpha / c1^2 from 1e-8 down to 1e-16 and below) and by the head
  // solids (alpha and c1 vanish together).
  for (double eta : {1e-4, -1e-4, 1e-6, -1e-6, 1e-8, -1e-8, 1e-12, -1e-12, 4e-16, -4e-16}) {
    std::vector<std::pair<std::string, ReachConstants>> near;
    ReachConstants exchange = DoubleRootReach();
    exchange.kf *= 1 + eta;
    near.emplace_back("exchange", exchange);
    near.emplace_back("realistic exchange", realistic(eta));
    ReachConstants head = DoubleRootReach();
    head.m0 = head.wr * head.mb / head.ws * (1 + eta);
    near.emplace_back("head solids", head);
    for (const auto& [what, c] : near) {
      const BedPolynomial p = BedPolynomialOf(c);
      if (what != "head solids") {
        EXPECT_LE(std::fabs(p.alpha) / (p.c1 * p.c1), 2 * eta * eta + 1e-15) << what << eta;
      }
      for (double miles : DistancesInMiles()) {
        ExpectAgreesWithQuadrature(c, miles * kMetresPerMile,
                                   what + " off the double root by " + std::to_string(eta) +
                                       " at " + std::to_string(miles) + " mi",
                                   worst);
      }
    }
  }
  Report("double root", worst);
}

TEST(ReachSolutionTest, ConcentrationStaysFiniteWhereTheSolidsDecayFactorUnderflows) {
  Agreement worst;
  // Fast settling in a shallow, slow reach: ws x / (H U) runs to 1e8 and more,
  // so exp(-ws x / (H U)) is 0 long before the reach ends.
  ReachConstants fast = TypicalReach();
  fast.ws = 500;
  fast.wr = 1e-3;
  fast.H = 0.1 * kMetresPerFoot;
  fast.U = 0.01 * kFootPerSecond;
  // The same with no decay anywhere: at the equilibrium solids nothing is
  // buried and nothing decays, so C levels off at a finite value.
  ReachConstants conservative = fast;
  conservative.kpw = conservative.kdw = conservative.kpb = conservative.kdb = 0;
  for (const ReachConstants& c : {fast, conservative}) {
    for (double miles : {1.0, 100.0, 4000.0}) {
      const double x = miles * kMetresPerMile;
      ASSERT_EQ(std::exp(-c.ws * x / (c.H * c.U)), 0.0);
      ExpectAgreesWithQuadrature(c, x, "underflow at " + std::to_string(miles) + " mi", worst);
    }
  }
  // Beyond 100 miles nothing changes; the closed form's five terms each grow
  // with the distance, so the agreement is to the rounding of their size.
  const double levelled = model::ReachSolution(conservative, 100 * kMetresPerMile);
  EXPECT_GT(levelled, 0);
  const double far = 4000 * kMetresPerMile;
  EXPECT_NEAR(model::ReachSolution(conservative, far), levelled,
              1e-15 * double(Size(Quadrature(conservative, far))) * levelled);
  // Where the true concentration is below the smallest double, 0 is the answer.
  EXPECT_EQ(model::ReachSolution(fast, 4000 * kMetresPerMile), 0.0);
  Report("underflow", worst);
}

// The five terms one by one against the textbook closed form (arctan or log
// of the separated roots), where that form is well conditioned: falling
// solids, roots well apart, E far from underflow.
TEST(ReachSolutionTest, TermsMatchTheSeparatedRootsFormWhereThatFormHoldsItsDigits) {
  for (const char* name :
       {"typical", "fast exchange", "huge water partition", "thin bed solids",
        "thick active bed, fast bed decay", "head far above equilibrium solids"}) {
    SCOPED_TRACE(name);
    ReachConstants c = TypicalReach();
    for (const ReachCase& rc : ReachTable()) {
      if (std::string(rc.name) == name) rc.change(c);
    }
    const model::ReachDerived d = model::DeriveReachQuantities(c);
    ASSERT_GT(d.dm, 0);
    const BedPolynomial p = BedPolynomialOf(c);
    ASSERT_LT(p.alpha, -1e-4 * p.c1 * p.c1);
    for (double miles : {0.1, 1.0, 10.0}) {
      const double x = miles * kMetresPerMile;
      const LD E = std::exp(-LD(c.ws) * x / (LD(c.H) * c.U));
      const LD lnE = -LD(c.ws) * x / (LD(c.H) * c.U);
      const LD g = std::log((c.Kw * d.B * E + d.S) / (c.Kw * d.B + d.S));
      const LD F = (LD(c.H) * c.kpw + c.ws) / c.ws;
      const LD L1 = -(LD(c.wr) * c.mb * c.Kw / d.S) * (g - lnE) * F;
      const LD L2 = g * F;
      const LD L3 = -((LD(c.H) * c.U / c.ws) * g + x) * (LD(c.H) * c.kdw + c.kf) /
                    (LD(c.H) * c.U * d.S / c.ws);
      const LD s = std::sqrt(-LD(p.alpha));
      const LD T1 = 2 * LD(p.c2) * E + p.c1, T0 = 2 * LD(p.c2) + p.c1;
      const LD I = (std::log((T1 - s) / (T1 + s)) - std::log((T0 - s) / (T0 + s))) / s;
      const LD PE = p.c0 + p.c1 * E + p.c2 * E * E, P1 = LD(p.c0) + p.c1 + p.c2;
      const LD K4 = -LD(d.A4) * (LD(c.wr) * c.mb * c.Kw + c.kf) / c.ws / (2 * LD(p.c0));
      const LD L4 = K4 * (std::log(E * E * P1 / PE) - p.c1 * I);
      const LD L5 = -(LD(c.Kw) / c.ws) * d.A4 * d.B * I;
      const model::ReachExponentTerms t = model::ReachExponentParts(c, x);
      const LD scale =
          std::fabs(L1) + std::fabs(L2) + std::fabs(L3) + std::fabs(L4) + std::fabs(L5);
      EXPECT_NEAR(t.L1, double(L1), 1e-10 * scale) << miles;
      EXPECT_NEAR(t.L2, double(L2), 1e-10 * scale) << miles;
      EXPECT_NEAR(t.L3, double(L3), 1e-10 * scale) << miles;
      EXPECT_NEAR(t.L4, double(L4), 1e-10 * scale) << miles;
      EXPECT_NEAR(t.L5, double(L5), 1e-10 * scale) << miles;
      EXPECT_EQ(model::ReachExponent(c, x), (((t.L1 + t.L2) + t.L3) + t.L4) + t.L5);
    }
  }
}

// The points of a reach taken all at once give the point forms' values to the
// last bit, on every kind of reach of the table, at the head and at distances
// from millimetres to thousands of miles, across more points than one stage.
TEST(ReachSolutionTest, PointsTakenTogetherEqualThePointFormsBitForBit) {
  std::vector<double> x = {0};
  for (int k = 0; k < 150; ++k) x.push_back(1.7e-3 * std::pow(1.14, k) * kMetresPerMile);
  std::vector<double> E(x.size()), oneMinusE(x.size()), C(x.size());
  std::vector<std::pair<std::string, ReachConstants>> reaches;
  for (const ReachCase& rc : ReachTable()) {
    ReachConstants c = TypicalReach();
    rc.change(c);
    reaches.emplace_back(rc.name, c);
  }
  reaches.emplace_back("double root", DoubleRootReach());
  for (const auto& [name, c] : reaches) {
    const model::ReachPlan plan = model::PlanReach(c);
    const int n = static_cast<int>(x.size());
    model::SolidsDecaysAt(plan, n, x.data(), E.data(), oneMinusE.data());
    model::ReachSolutionsAt(plan, n, x.data(), E.data(), oneMinusE.data(), C.data());
    for (int j = 0; j < n; ++j) {
      const model::SolidsDecay d = model::SolidsDecayAt(plan, x[j]);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(E[j]), std::bit_cast<std::uint64_t>(d.E))
          << name << " at " << x[j];
      ASSERT_EQ(std::bit_cast<std::uint64_t>(oneMinusE[j]),
                std::bit_cast<std::uint64_t>(d.oneMinusE))
          << name << " at " << x[j];
      const double want = model::ReachSolution(plan, x[j], d);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(C[j]), std::bit_cast<std::uint64_t>(want))
          << name << " at " << x[j] << ": " << C[j] << " against " << want;
    }
  }
}

TEST(ReachSolverTest, EveryFormReturnsTheHeadValueAtTheHead) {
  for (const ReachCase& rc : ReachTable()) {
    ReachConstants c = TypicalReach();
    rc.change(c);
    EXPECT_EQ(model::ReachSolution(c, 0), c.C0) << rc.name;
    const model::ReachExponentTerms t = model::ReachExponentParts(c, 0);
    EXPECT_EQ(t.Sum(), 0) << rc.name;
  }
  ReachConstants c = TypicalReach();
  c.C0 = 0.1 + 0.2;  // not a round number
  c.W = 7;
  for (double kTotB : {0.0, 0.3}) {
    for (double kf : {0.0, 0.05}) {
      EXPECT_EQ(model::NoSorptionSolution(c, 0.4, kTotB, 0).C, c.C0);
      c.kf = kf;
    }
  }
  EXPECT_EQ(model::SimpleDecay(c.C0, 0.3, 0.7, c.U, 0), c.C0);
  model::DepositionCoefficients k;  // clear water: m = 0, fpw = 0 (no step there)
  k.mb = 1;
  k.H = k.Hb = k.U = k.Q = 1;
  k.fdw = 1;
  EXPECT_EQ(model::DepositionStep(k, c.C0, 0), c.C0);
}

// ---------------------------------------------------------------------------
// The bed.

TEST(BedTest, SorptionRatioIsOneWithoutBedDecayWhenBothLayersPartitionAlike) {
  for (double wb : {-1e-4, 0.0, 2e-3, 5.0}) {
    for (double kf : {0.0, 1e-6, 0.05, 40.0}) {
      for (double Kb : {1e-9, 0.02, 30.0}) {
        const double mb = 4e5;
        const double fdb = model::DissolvedFractionOf(mb, Kb);
        const double fpb = model::ParticulateFractionOf(mb, Kb);
        EXPECT_NEAR(model::BedSorptionRatio(wb, 1e-4, fpb, fdb, kf, 0, Kb, Kb, 0.03), 1.0, 1e-15)
            << wb << " " << kf << " " << Kb;
      }
    }
  }
  // Nothing moves toxicant between the layers at all (no solids flux, no
  // exchange, no bed decay): the ratio's limit is 1, not 0 / 0.
  EXPECT_EQ(model::BedSorptionRatio(-1e-4, 1e-4, 0.5, 0.5, 0, 0, 0.01, 0.02, 0.03), 1.0);
}

TEST(BedTest, BedConcentrationIsTheSteadyBedBalanceOfTheWaterBalance) {
  // Cb / C from BedSorptionRatio and BedConcentrationOf equals Rb, the ratio
  // the water balance uses.
  for (const ReachCase& rc : ReachTable()) {
    ReachConstants c = TypicalReach();
    rc.change(c);
    const model::ReachDerived d = model::DeriveReachQuantities(c);
    for (double miles : {0.1, 10.0, 1000.0}) {
      const double x = miles * kMetresPerMile;
      const double m = model::SolidsAt(c.m0, c.mb, c.ws, c.wr, c.H, c.U, x);
      if (m == 0) continue;
      const double fpw = model::ParticulateFractionOf(m, c.Kw);
      const double fdw = model::DissolvedFractionOf(m, c.Kw);
      const double wb = model::BurialVelocityOf(c.ws, m, c.mb, c.wr);
      const double R =
          model::BedSorptionRatio(wb, c.wr, d.fpb, d.fdb, c.kf, d.kb, c.Kw, c.Kb, c.Hb);
      const double Cb = model::BedConcentrationOf(m, c.mb, fpw, d.fpb, c.C0, R);
      const LD Rb = (LD(c.ws) * fpw + LD(c.kf) * fdw) /
                    (LD(c.ws) * m * d.fpb / c.mb + LD(c.kf) * d.fdb + LD(d.kb) * c.Hb);
      EXPECT_NEAR(Cb / c.C0, double(Rb), 1e-9 * double(Rb)) << rc.name << " " << miles;
      EXPECT_NEAR(model::BedConcentrationAt(m, c.mb, c.Kw, d.fpb, c.C0, R), Cb, 1e-13 * Cb);
    }
  }
}

TEST(BedTest, ClearWaterStillGivesAFiniteBed) {
  // With no solids in the water the bed holds toxicant by exchange alone;
  // its total is the limit of the sorbed form as m goes to 0.
  const double mb = 4e5, Kw = 0.01, Kb = 0.02, C = 2, R = 0.3;
  const double fpb = model::ParticulateFractionOf(mb, Kb);
  const double atZero = model::BedConcentrationAt(0, mb, Kw, fpb, C, R);
  const double tiny = 1e-200;
  const double nearZero =
      model::BedConcentrationOf(tiny, mb, model::ParticulateFractionOf(tiny, Kw), fpb, C, R);
  EXPECT_TRUE(std::isfinite(atZero));
  EXPECT_NEAR(atZero, nearZero, 1e-14 * atZero);
}

TEST(DerivedQuantitiesTest, FitTheBedPolynomialAndItsDiscriminant) {
  for (const ReachCase& rc : ReachTable()) {
    SCOPED_TRACE(rc.name);
    ReachConstants c = TypicalReach();
    rc.change(c);
    const model::ReachDerived d = model::DeriveReachQuantities(c);
    EXPECT_NEAR(d.fdb + d.fpb, 1.0, 1e-15);
    EXPECT_NEAR(d.S, c.ws * (1 + c.Kw * d.meq), 1e-14 * d.S);
    EXPECT_NEAR(d.B, c.ws * d.dm, 1e-12 * (c.m0 * c.ws + c.wr * c.mb));
    EXPECT_NEAR(model::BurialVelocityOf(c.ws, d.meq, c.mb, c.wr), 0, 1e-15 * c.wr);
    // P(E) = (1 + Kw m) (ws m fpb / mb + kf fdb + kb Hb) at every E.
    const BedPolynomial p = BedPolynomialOf(c);
    for (double E : {0.0, 0.3, 1.0}) {
      const LD m = LD(c.m0) * E + LD(d.meq) * (1 - E);
      const LD direct =
          (1 + c.Kw * m) * (LD(c.ws) * m * d.fpb / c.mb + LD(c.kf) * d.fdb + LD(d.kb) * c.Hb);
      const LD poly = p.c0 + p.c1 * LD(E) + p.c2 * LD(E) * E;
      const double size = std::fabs(p.c0) + std::fabs(p.c1) * E + std::fabs(p.c2) * E * E;
      EXPECT_NEAR(double(poly), double(direct), 1e-13 * size) << E;
    }
    // alpha = -dm^2 (a - Kw q)^2.
    const LD expected = -LD(d.dm) * d.dm * (d.a - LD(c.Kw) * d.q) * (d.a - LD(c.Kw) * d.q);
    EXPECT_NEAR(p.alpha, double(expected),
                1e-9 * (4 * std::fabs(p.c0 * p.c2) + p.c1 * p.c1) + 1e-300);
  }
  // The particulate fraction keeps its digits when mb Kb is tiny.
  EXPECT_NEAR(model::ParticulateFractionOf(5e5, 1e-25), 5e-20, 1e-34);
  EXPECT_GT(model::ParticulateFractionOf(1, 1e-300), 0);
}

TEST(DerivedQuantitiesTest, SolidsRelaxTowardsTheEquilibriumSolids) {
  const ReachConstants c = TypicalReach();
  const double meq = Meq(c);
  auto at = [&](double m0, double x) { return model::SolidsAt(m0, c.mb, c.ws, c.wr, c.H, c.U, x); };
  EXPECT_EQ(at(c.m0, 0), c.m0);
  EXPECT_NEAR(at(c.m0, 4000 * kMetresPerMile), meq, 1e-15 * meq);
  EXPECT_NEAR(at(0, 4000 * kMetresPerMile), meq, 1e-15 * meq);
  // Walking 3 miles then 4 is walking 7.
  const double x1 = 3 * kMetresPerMile, x2 = 4 * kMetresPerMile;
  EXPECT_NEAR(at(at(c.m0, x1), x2), at(c.m0, x1 + x2), 1e-13 * c.m0);
  // The excess over meq halves over H U ln 2 / ws.
  EXPECT_NEAR(at(c.m0, c.H * c.U * std::log(2.0) / c.ws) - meq, (c.m0 - meq) / 2, 1e-13 * c.m0);
}

TEST(DerivedQuantitiesTest, SolidsKeepTheirDigitsWhereTheyBarelyRelax) {
  // Resuspension with a settling velocity near 0: meq = wr mb / ws is huge
  // and t = ws x / (H U) tiny, so m = m0 + (meq - m0) (1 - E) rests on 1 - E,
  // which 1 - exp(-t) gives with only some 16 + log10(t) digits. By the
  // series, m = m0 + (meq - m0) (t - t^2 / 2 + t^3 / 6).
  ReachConstants c = TypicalReach();
  c.ws = 1e-10;
  c.wr = 1e-3;
  c.mb = 1e5;
  const double meq = c.wr * c.mb / c.ws;  // 1e12 mg/L
  for (double x : {1.0, 50.0, 1000.0, 5 * kMetresPerMile}) {
    const double t = c.ws * x / (c.H * c.U);
    const double expected = c.m0 + (meq - c.m0) * (t - t * t / 2 + t * t * t / 6);
    EXPECT_NEAR(model::SolidsAt(c.m0, c.mb, c.ws, c.wr, c.H, c.U, x), expected, 1e-14 * expected)
        << x;
  }
}

// ---------------------------------------------------------------------------
// No bed sorption, and simple decay.

TEST(NoSorptionTest, MatchesTheExactSolutionOfItsBalance) {
  // dC/dx = -k C + W / Q, with k = (kTotW + (kf / H) (1 - Cb / C)) / U and the
  // bed in its steady balance kf (C - Cb) = kTotB Hb Cb.
  struct Case {
    const char* name;
    double kTotW, kTotB, kf, W;
  };
  const std::vector<Case> cases = {
      {"inert bed, no decay, deposition (grows linearly)", 0, 0, 0, 5},
      {"inert bed, no decay, no deposition", 0, 0, 0, 0},
      {"inert bed, decay", 0.4, 0, 0, 0},
      {"inert bed, decay and deposition", 0.4, 0, 0, 5},
      {"exchange with a bed that does not decay", 0.4, 0, 0.05, 5},
      {"exchange with a decaying bed", 0.4, 0.3, 0.05, 5},
      {"a decaying bed without exchange", 0.4, 0.3, 0, 5},
      {"a vanishing loss (k x far below 1)", 1e-13, 0, 0, 5},
      {"fast loss", 500, 2, 30, 5},
  };
  const ReachConstants base = TypicalReach();
  for (const Case& k : cases) {
    ReachConstants c = base;
    c.kf = k.kf;
    c.W = k.W;
    const bool inert = k.kf == 0 && k.kTotB == 0;
    const LD bedRatio = inert ? 0 : LD(k.kf) / (LD(k.kf) + LD(k.kTotB) * c.Hb);
    const LD rate = (k.kTotW + (LD(k.kf) / c.H) * (1 - bedRatio)) / c.U;
    for (double miles : {0.001, 1.0, 50.0, 4000.0}) {
      const LD x = miles * kMetresPerMile;
      const LD source = LD(c.W) / c.Q;
      // Near the head C0 + (W / Q - k C0) (1 - e^-kx) / k, further down
      // Ceq + (C0 - Ceq) e^-kx with Ceq = W / (Q k).
      LD C = 0;
      if (rate * x < 1) {
        const LD spread = rate == 0 ? x : -std::expm1(-rate * x) / rate;
        C = c.C0 + (source - rate * c.C0) * spread;
      } else {
        const LD Ceq = source / rate;
        C = Ceq + (c.C0 - Ceq) * std::exp(-rate * x);
      }
      const model::NoSorptionResult r = model::NoSorptionSolution(c, k.kTotW, k.kTotB, double(x));
      EXPECT_NEAR(r.C, double(C), 1e-13 * double(C) + 1e-300) << k.name << " " << miles;
      EXPECT_NEAR(r.Cb, double(bedRatio * C), 1e-13 * double(C) + 1e-300) << k.name;
    }
  }
  // A bed that does not decay holds the water's concentration exactly.
  ReachConstants c = base;
  c.kf = 0.05;
  const model::NoSorptionResult held = model::NoSorptionSolution(c, 0.4, 0, 10 * kMetresPerMile);
  EXPECT_EQ(held.Cb, held.C);
  // No loss: exactly C0 + W x / Q.
  c.kf = 0;
  c.W = 5;
  const double x = 10 * kMetresPerMile;
  EXPECT_EQ(model::NoSorptionSolution(c, 0, 0, x).C, c.C0 + c.W * x / c.Q);
}

TEST(SimpleDecayTest, DecaysTheDissolvedPartAtItsRate) {
  const double C0 = 8, kd = 0.3, fdw = 0.25, U = 0.5 * kFootPerSecond;
  const double halfLife = std::log(2.0) * U / (kd * fdw);
  EXPECT_NEAR(model::SimpleDecay(C0, kd, fdw, U, halfLife), C0 / 2, 1e-14 * C0);
  const double x1 = 2 * kMetresPerMile, x2 = 5 * kMetresPerMile;
  EXPECT_NEAR(model::SimpleDecay(model::SimpleDecay(C0, kd, fdw, U, x1), kd, fdw, U, x2),
              model::SimpleDecay(C0, kd, fdw, U, x1 + x2), 1e-14 * C0);
  EXPECT_EQ(model::SimpleDecay(C0, 0, fdw, U, x1), C0);
}

// ---------------------------------------------------------------------------
// The explicit deposition step.

model::DepositionCoefficients CoefficientsAt(const ReachConstants& c, double x) {
  const model::ReachDerived d = model::DeriveReachQuantities(c);
  model::DepositionCoefficients k;
  k.m = model::SolidsAt(c.m0, c.mb, c.ws, c.wr, c.H, c.U, x);
  k.mb = c.mb;
  k.H = c.H;
  k.Hb = c.Hb;
  k.U = c.U;
  k.fpw = model::ParticulateFractionOf(k.m, c.Kw);
  k.fdw = model::DissolvedFractionOf(k.m, c.Kw);
  k.fpb = d.fpb;
  k.fdb = d.fdb;
  k.ws = c.ws;
  k.wr = c.wr;
  k.kf = c.kf;
  k.kTotW = c.kdw * k.fdw + c.kpw * k.fpw;
  const double wb = model::BurialVelocityOf(c.ws, k.m, c.mb, c.wr);
  k.R = model::BedSorptionRatio(wb, c.wr, d.fpb, d.fdb, c.kf, d.kb, c.Kw, c.Kb, c.Hb);
  k.W = c.W;
  k.Q = c.Q;
  k.Kw = c.Kw;
  return k;
}

TEST(DepositionStepTest, LossIsTheWaterBalanceAndDepositionTheSource) {
  for (const ReachCase& rc : ReachTable()) {
    ReachConstants c = TypicalReach();
    rc.change(c);
    for (double miles : {0.01, 1.0, 30.0}) {
      const double x = miles * kMetresPerMile;
      const model::DepositionCoefficients k = CoefficientsAt(c, x);
      const Groups lambda = Lambda(c, x);
      const LD rate = lambda.particulate + lambda.dissolved + lambda.ret;
      // A step that moves C by half (explicit throughout): dC = dx lambda C.
      const double dx = 0.5 / std::fabs(double(rate));
      const double C1 = model::DepositionStep(k, 1.0, dx);
      EXPECT_NEAR((C1 - 1.0) / dx, double(rate), 1e-12 * double(Size(lambda)))
          << rc.name << " " << miles;
    }
  }
  ReachConstants c = TypicalReach();
  c.W = 3;
  const model::DepositionCoefficients k = CoefficientsAt(c, 1000);
  EXPECT_NEAR(model::DepositionStep(k, 0, 50), 50 * c.W / c.Q, 1e-15 * 50 * c.W / c.Q);
}

TEST(DepositionStepTest, ClearWaterWithoutResuspensionStepsFinitely) {
  ReachConstants c = TypicalReach();
  c.m0 = 0;
  c.wr = 0;
  c.W = 2;
  const model::DepositionCoefficients k = CoefficientsAt(c, 500);
  ASSERT_EQ(k.m, 0);
  // The step is the limit of steps through ever clearer water (the bed ratio
  // does not change at this scale).
  model::DepositionCoefficients nearly = k;
  nearly.m = 1e-200;
  nearly.fpw = model::ParticulateFractionOf(nearly.m, c.Kw);
  const double step = model::DepositionStep(k, 5, 30);
  EXPECT_TRUE(std::isfinite(step));
  EXPECT_NEAR(step, model::DepositionStep(nearly, 5, 30), 1e-14 * step);
}

TEST(DepositionStepTest, LongStepsNeitherOvershootNorBlowUp) {
  // Fast settling in a shallow, slow reach: Loss dx / U far above 1 for the
  // step length a 10 mile reach gets (1/500 of it).
  ReachConstants c = TypicalReach();
  c.ws = 200;
  c.H = 0.1 * kMetresPerFoot;
  c.U = 0.05 * kFootPerSecond;
  c.W = 4;
  const double dx = 10 * kMetresPerMile / 500;
  c.m0 = 500;
  // Just below the head, where the settling solids are far above meq.
  const model::DepositionCoefficients k = CoefficientsAt(c, 0.2);
  const double C_old = 2;
  const double Cnew = model::DepositionStep(k, C_old, dx);
  // The step's Loss, from a short probing step without deposition.
  model::DepositionCoefficients dry = k;
  dry.W = 0;
  const double probe = 1e-3;
  const double loss = (1.0 - model::DepositionStep(dry, 1.0, probe)) * k.U / probe;
  const double z = loss * dx / k.U;
  ASSERT_GT(z, 3);
  // Any step over the explicit limit is ceil(z) explicit sub-steps of dx / n.
  for (double factor : {1.7, 2.5, z}) {
    const double h = factor * k.U / loss;
    const int n = int(std::ceil(factor));
    double C = C_old;
    for (int i = 0; i < n; ++i) C = model::DepositionStep(k, C, h / n);
    EXPECT_NEAR(model::DepositionStep(k, C_old, h), C, 1e-12 * C) << factor;
  }
  EXPECT_GE(Cnew, 0);
  // Stepping on with frozen coefficients settles at the balance of loss and
  // deposition, W U / (Q Loss), without going negative or growing.
  const double equilibrium = k.W * k.U / (k.Q * loss);
  double walked = C_old;
  for (int i = 0; i < 500; ++i) {
    walked = model::DepositionStep(k, walked, dx);
    ASSERT_GE(walked, 0);
    ASSERT_LE(walked, std::max(C_old, equilibrium) * (1 + 1e-12));
  }
  EXPECT_NEAR(walked, equilibrium, 1e-9 * equilibrium);
}

}  // namespace
