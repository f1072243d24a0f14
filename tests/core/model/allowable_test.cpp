/*
 * Tests how high discharge concentrations may go before a standard is exceeded. The first tests
 * show that the simulated profiles respond linearly to each discharge, which the superposition
 * rests on. The next ones check the points at which standards are compared with a profile, also
 * against CheckStandards. The last group compares the computed answers with a slow search that
 * reruns the full model, using an exceedance check written separately here, and then covers the
 * cases that have no limit or no solution. Most tests start from the same six-reach river and
 * change a few inputs.
 */
#include "core/model/allowable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/model/allocation.h"
#include "core/model/input_checks.h"
#include "core/model/profile.h"
#include "tests/model_support.h"

namespace {

using testing_support::Overridden;

using inputs::ModelInputs;
using model::AllowanceKind;
using model::SimulationResults;

// The kinds of river the allocation must hold for: every complexity, bed
// sorption or none, atmospheric deposition or none.
struct RiverCase {
  const char* name;
  int complexity;
  bool deposition;
  bool bedSorption;
};

// Later tests pick entries by index (1, 2 and 4), so a new case belongs at the end; inserting one
// earlier would change the river those tests run on.
const RiverCase kRiverCases[] = {
    {"complexity 1", 1, false, true},
    {"complexity 2", 2, false, true},
    {"complexity 3", 3, false, true},
    {"complexity 3 without bed sorption", 3, false, false},
    {"complexity 3 with deposition", 3, true, true},
    {"complexity 3 with deposition, without bed sorption", 3, true, false},
};

// Six reaches of unequal length below mile 31.7 with discharges into reaches
// 1, 3 and 5, plausible for a ug/L toxicant.
std::unique_ptr<ModelInputs> River(const RiverCase& c) {
  auto in = std::make_unique<ModelInputs>();
  // Has to come first: it clears the arrays and sets DischargeCount to 0, from which the discharge
  // helper below counts up.
  inputs::SetDefaultInputs(*in);
  in->ModelComplexity = static_cast<std::int16_t>(c.complexity);
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  in->ReachCount = 6;
  in->UpstreamRiverMile = 31.7;
  in->Flow[0] = 120;
  in->TotalConcentration[1][0] = 0.8;
  in->SolidsConcentration[1][0] = 30;
  for (int i = 0; i <= 40; ++i) in->SolidsConcentration[2][i] = 350000;
  const double lengths[] = {4.3, 6.1, 2.2, 7.9, 3.4, 5.0};
  for (int r = 1; r <= 6; ++r) {
    // The reach heads lie at miles 31.7, 27.4, 21.3, 19.1, 11.2 and 7.8, and the river ends at
    // 2.8. The stretches in the tests below are chosen against these miles, so a changed length
    // alters what they cover.
    in->ReachLength[r] = lengths[r - 1];
    in->Depth[1][r] = 3 + 0.4 * r;
    in->Velocity[r] = 0.6 + 0.05 * r;
    in->ParticulateDecayRate[1][r] = 0.03;
    in->DissolvedDecayRate[1][r] = 0.12 + 0.02 * r;
    in->VolatilizationRate[r] = 0.05;
    in->ParticulateDecayRate[2][r] = 0.004;
    in->DissolvedDecayRate[2][r] = 0.02;
    in->SettlingVelocity[r] = c.complexity == 3 ? 1.2 : 0.4;
    in->ResuspensionVelocity[r] = 5e-5;
    in->PartitionCoefficient[1][r] = c.bedSorption ? 0.03 : 0;  // the screens pair them
    in->PartitionCoefficient[2][r] = c.bedSorption ? 0.05 : 0;
    in->Depth[2][r] = 0.25;
    in->DiffusiveExchange[r] = 0.03;
    // Deposition falls on the even reaches, 80, 160 and 240 for reaches 2, 4 and 6, which receive
    // no discharge.
    in->AtmosphericDeposition[r] = c.deposition && r % 2 == 0 ? 40.0 * r : 0;
  }
  auto discharge = [&](int r, double mgd, double conc, double solids) {
    // Counting up first numbers the discharges from 1. Flow, concentration and solids are stored
    // under the reach and not the discharge, so a second call for the same reach would overwrite
    // the first.
    in->DischargeCount = static_cast<std::int16_t>(in->DischargeCount + 1);
    in->DischargeReach[in->DischargeCount] = static_cast<std::int16_t>(r);
    in->Flow[r] = mgd;
    in->EffluentConcentration[1][r] = conc;
    in->SolidsConcentration[1][r] = solids;
  };
  discharge(1, 8, 20, 40);
  discharge(3, 15, 6, 25);
  discharge(5, 4, 35, 60);
  return in;
}

// Keeps the results together with the number of points in the run; loops over a profile must stop
// at that number.
struct ProfileOf {
  std::unique_ptr<SimulationResults> out = std::make_unique<SimulationResults>();
  int points = 0;
};

ProfileOf Simulate(const ModelInputs& given) {
  // The inputs stay unchanged, since the run works on parameters made from them. The reach flows
  // are computed before the profile with the same workspace, and a new workspace each time keeps
  // earlier runs from leaking in.
  const auto in = std::make_unique<model::RunParameters>(model::ParametersOf(given));
  auto work = std::make_unique<model::RunWorkspace>();
  ProfileOf run;
  model::ComputeReachFlows(*in, *work);
  run.points = model::RunProfile(*in, *work, *run.out);
  return run;
}

void SetStandard(ModelInputs& in, int s, double value, double from, double to) {
  in.Standards[0][s] = value;
  in.Standards[1][s] = from;
  in.Standards[2][s] = to;
}

// ---------------------------------------------------------------------------
// Affinity: the ground the superposition stands on.

TEST(Affinity, EveryToxicantProfileIsAffineInEachDischargeConcentration) {
  const int columns[] = {model::kTotalWater,   model::kTotalBed,         model::kDissolvedWater,
                         model::kDissolvedBed, model::kParticulateWater, model::kParticulateBed};
  for (const RiverCase& c : kRiverCases) {
    SCOPED_TRACE(c.name);
    const auto in = Overridden(River(c));
    ASSERT_TRUE(model::CheckRunnable(*in).empty());
    for (int d = 1; d <= in->DischargeCount; ++d) {
      SCOPED_TRACE("discharge " + std::to_string(d));
      const int r = in->DischargeReach[d];
      // Changes one slot in a copy, so two runs differ by this concentration alone.
      auto at = [&](double conc) {
        ModelInputs changed = *in;
        changed.EffluentConcentration[1][r] = conc;
        return Simulate(changed);
      };
      const ProfileOf zero = at(0), one = at(3), other = at(17.5);
      ASSERT_EQ(zero.points, one.points);
      ASSERT_EQ(zero.points, other.points);
      for (int col : columns) {
        double scale = 0;
        for (int p = 0; p < zero.points; ++p) {
          // The tolerance is scaled by the column's largest value, because a relative tolerance at
          // each point would be too strict where a value is close to zero. The tiny addend below
          // keeps it above zero for a column that is zero throughout.
          scale = std::max({scale, std::abs(one.out->at(col, p)), std::abs(other.out->at(col, p))});
        }
        for (int p = 0; p < zero.points; ++p) {
          const double z = zero.out->at(col, p);
          // Draws a line through the runs at 0 and 3 and extends it to 17.5. If a point has 2 at
          // zero and 2.6 at 3, the line gives 2 + 17.5 / 3 * 0.6 = 5.5, and the third run must
          // agree.
          const double predicted = z + (17.5 / 3) * (one.out->at(col, p) - z);
          ASSERT_NEAR(other.out->at(col, p), predicted, 1e-12 * scale + 1e-300)
              << "column " << col << " point " << p;
        }
      }
    }
  }
}

TEST(Affinity, ResponsesToSeveralDischargesAdd) {
  for (const RiverCase& c : kRiverCases) {
    SCOPED_TRACE(c.name);
    const auto in = Overridden(River(c));
    ModelInputs none = *in;
    for (int d = 1; d <= in->DischargeCount; ++d) {
      none.EffluentConcentration[1][in->DischargeReach[d]] = 0;
    }
    const ProfileOf base = Simulate(none);
    const ProfileOf all = Simulate(*in);
    std::vector<double> sum(base.points);
    for (int p = 0; p < base.points; ++p) sum[p] = base.out->at(model::kTotalWater, p);
    // Relies on each discharge having its own reach. Two discharges in one reach would share a
    // slot, and its response would be added twice.
    for (int d = 1; d <= in->DischargeCount; ++d) {
      ModelInputs one = none;
      const int r = in->DischargeReach[d];
      one.EffluentConcentration[1][r] = in->EffluentConcentration[1][r];
      const ProfileOf alone = Simulate(one);
      for (int p = 0; p < base.points; ++p) {
        // Adds just the rise above the base run, so the background is counted once: a base of 1
        // with single runs of 3 and 4 gives 1 + 2 + 3 = 6.
        sum[p] += alone.out->at(model::kTotalWater, p) - base.out->at(model::kTotalWater, p);
      }
    }
    for (int p = 0; p < base.points; ++p) {
      const double v = all.out->at(model::kTotalWater, p);
      ASSERT_NEAR(sum[p], v, 1e-12 * std::abs(v)) << p;
    }
  }
}

// ---------------------------------------------------------------------------
// Stretch points.

// A profile with the given river miles and total toxicant.
SimulationResults Profile(const std::vector<double>& miles, const std::vector<double>& values) {
  SimulationResults r;
  for (std::size_t p = 0; p < miles.size(); ++p) {
    r.at(model::kRiverMile, static_cast<int>(p)) = miles[p];
    r.at(model::kTotalWater, static_cast<int>(p)) = values[p];
  }
  return r;
}

TEST(StretchPoints, TakeThePointsOnTheStretchAndInterpolateItsEnds) {
  // Reach boundary at mile 8 (two points), ends of the river at 10 and 5.
  const std::vector<double> miles = {10, 9, 8, 8, 7, 6, 5};
  const std::vector<double> values = {1, 2, 3, 7, 6, 5, 4};
  const SimulationResults r = Profile(miles, values);
  struct Case {
    const char* name;
    double from, to;
    std::vector<double> expectedMiles;
    std::vector<double> expectedValues;
  };
  // Mile 9.25 lies between 10 and 9, where the values are 1 and 2, so it gets 1.75. At mile 8 both
  // points are kept, because the value steps from 3 to 7 there. A stretch of one mile gives one
  // point, not two, and a stretch outside the profile gives none.
  const std::vector<Case> cases = {
      {"whole river", 10, 5, {10, 9, 8, 8, 7, 6, 5}, {1, 2, 3, 7, 6, 5, 4}},
      {"ends between points", 9.25, 6.5, {9.25, 9, 8, 8, 7, 6.5}, {1.75, 2, 3, 7, 6, 5.5}},
      {"given upstream end last", 6.5, 9.25, {9.25, 9, 8, 8, 7, 6.5}, {1.75, 2, 3, 7, 6, 5.5}},
      {"beyond the river's ends", 40, -3, {10, 9, 8, 8, 7, 6, 5}, {1, 2, 3, 7, 6, 5, 4}},
      {"ending on a reach boundary", 9.5, 8, {9.5, 9, 8, 8}, {1.5, 2, 3, 7}},
      {"a single mile", 7.5, 7.5, {7.5}, {6.5}},
      {"off the river", 30, 12, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reach data stay at their defaults, because the miles come from the profile and the
    // inputs supply just the standard.
    ModelInputs in;
    inputs::SetDefaultInputs(in);
    SetStandard(in, 2, 4.5, c.from, c.to);
    const auto sp = model::StretchPoints(in, r, static_cast<int>(miles.size()));
    ASSERT_EQ(sp.size(), c.expectedMiles.size());
    for (std::size_t j = 0; j < sp.size(); ++j) {
      EXPECT_EQ(sp[j].standard, 2);
      EXPECT_EQ(sp[j].limit, 4.5);
      EXPECT_DOUBLE_EQ(sp[j].mile, c.expectedMiles[j]) << j;
      EXPECT_DOUBLE_EQ(model::ValueAt(sp[j], r), c.expectedValues[j]) << j;
    }
  }
}

TEST(StretchPoints, IgnoreStandardsWithoutAConcentration) {
  const SimulationResults r = Profile({3, 2, 1}, {1, 1, 1});
  ModelInputs in;
  inputs::SetDefaultInputs(in);
  // Standard 1 covers the same miles but has a concentration of 0, so the three points must all
  // belong to standard 3.
  SetStandard(in, 1, 0, 3, 1);
  SetStandard(in, 3, 2, 3, 1);
  const auto sp = model::StretchPoints(in, r, 3);
  ASSERT_EQ(sp.size(), 3u);
  for (const auto& s : sp) EXPECT_EQ(s.standard, 3);
}

TEST(StretchPoints, ExceedWhereTheAllocationRunsCheckSaysAStandardIsExceeded) {
  for (const RiverCase& c : kRiverCases) {
    SCOPED_TRACE(c.name);
    auto in = Overridden(River(c));
    const ProfileOf run = Simulate(*in);
    // The stretches include one given upstream, a single mile on a reach boundary and one reaching
    // past the top of the river. The limits run from 0.25 to 9.75 to try many levels against each
    // profile.
    const struct {
      double from, to;
    } stretches[] = {{31.7, 0}, {24.35, 12.05}, {5.5, 13.1}, {19.1, 19.1}, {40, 31.0}};
    for (const auto& st : stretches) {
      for (int step = 1; step < 40; ++step) {
        const double limit = 0.25 * step;
        SetStandard(*in, 1, limit, st.from, st.to);
        const auto sp = model::StretchPoints(*in, *run.out, run.points);
        bool exceeded = false;
        // The comparison is strict, as in CheckStandards: a value equal to the limit keeps the
        // standard.
        for (const auto& s : sp) exceeded = exceeded || model::ValueAt(s, *run.out) > s.limit;
        const auto checks = model::CheckStandards(*in, *run.out, run.points);
        ASSERT_EQ(checks.size(), 1u);
        EXPECT_EQ(exceeded, checks[0].exceeded) << st.from << "-" << st.to << " at " << limit;
        EXPECT_EQ(!sp.empty(), checks[0].onRiver) << st.from << "-" << st.to;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Allowable concentrations against a search on the full model.

// Whether a run's water-column total toxicant exceeds any standard on its
// stretch, written out plainly: every point on the stretch, and the stretch
// ends interpolated in river mile between their neighbours.
bool Exceeds(const ModelInputs& in, const ProfileOf& run) {
  const SimulationResults& r = *run.out;
  const double top = r.at(model::kRiverMile, 0);
  const double bottom = r.at(model::kRiverMile, run.points - 1);
  for (int s = 1; s <= 3; ++s) {
    const double limit = in.Standards[0][s];
    if (limit == 0) continue;
    // Accepts the miles in either order and cuts them to the profile. For a stretch off the river
    // lo ends up above hi, so no point lies between them, and neither end falls strictly between
    // two points.
    const double hi = std::min(top, std::max(in.Standards[1][s], in.Standards[2][s]));
    const double lo = std::max(bottom, std::min(in.Standards[1][s], in.Standards[2][s]));
    for (int p = 0; p < run.points; ++p) {
      const double m = r.at(model::kRiverMile, p);
      if (m >= lo && m <= hi && r.at(model::kTotalWater, p) > limit) return true;
      if (p + 1 < run.points) {
        const double m2 = r.at(model::kRiverMile, p + 1);
        for (double e : {lo, hi}) {
          // The strict comparisons skip an end that coincides with a point, already covered above,
          // and pairs at the same mile, where m - m2 would be 0. For an end at 9.25 between miles
          // 10 and 9 the weight of the upstream point is 0.25; values of 1 and 2 then give 1.75.
          if (m > e && e > m2) {
            const double w = (e - m2) / (m - m2);
            const double v =
                w * r.at(model::kTotalWater, p) + (1 - w) * r.at(model::kTotalWater, p + 1);
            if (v > limit) return true;
          }
        }
      }
    }
  }
  return false;
}

// The largest x in [0, high] for which `exceeds(x)` is false, by bisection.
template <typename F>
double Bisect(F&& exceeds, double high) {
  double lo = 0, hi = high;
  // The search needs a start that meets the standards and an end that does not, and it assumes a
  // single change between them. These are EXPECT checks because the fatal ASSERT forms cannot be
  // used in a function that returns a value.
  EXPECT_FALSE(exceeds(lo));
  EXPECT_TRUE(exceeds(hi));
  // Each round keeps lo on the meeting side and hi on the exceeding side. The cap of 200 matters
  // when the answer is 0: hi - lo then stays equal to hi, so the relative test alone would not end
  // the loop.
  for (int i = 0; i < 200 && hi - lo > 1e-14 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (exceeds(mid) ? hi : lo) = mid;
  }
  return lo;
}

TEST(AllowableConcentrations, AgreeWithABisectionOnTheFullModel) {
  for (const RiverCase& c : kRiverCases) {
    SCOPED_TRACE(c.name);
    auto in = Overridden(River(c));
    // Three standards: the whole river, a stretch with interpolated ends, and
    // one that starts below the first discharge.
    SetStandard(*in, 1, 9.0, 31.7, 0);
    SetStandard(*in, 2, 6.0, 24.35, 12.05);
    SetStandard(*in, 3, 4.0, 13.1, 6.3);
    const model::AllocationAnswer answer = model::ComputeAllowableConcentrations(*in);
    ASSERT_FALSE(answer.problem) << *answer.problem;
    ASSERT_EQ(answer.discharges.size(), 3u);
    for (const auto& da : answer.discharges) {
      SCOPED_TRACE("discharge " + std::to_string(da.discharge));
      EXPECT_EQ(da.reach, in->DischargeReach[da.discharge]);
      EXPECT_EQ(da.given, in->EffluentConcentration[1][da.reach]);
      ASSERT_EQ(da.allowance.kind, AllowanceKind::kLimited);
      EXPECT_LE(std::abs(da.allowance.verifiedExcess), model::kAllowableVerifyTolerance);
      // Searches one discharge while the others keep their given concentrations, which is the
      // question each allowance answers. The upper limit of 1e5 must be high enough to exceed a
      // standard, or the search has no change to find.
      const double searched = Bisect(
          [&](double conc) {
            ModelInputs changed = *in;
            changed.EffluentConcentration[1][da.reach] = conc;
            return Exceeds(changed, Simulate(changed));
          },
          1e5);
      EXPECT_NEAR(da.allowance.value, searched, 1e-9 * searched);
      // The answer itself keeps every standard in the model's arithmetic.
      ModelInputs atAnswer = *in;
      atAnswer.EffluentConcentration[1][da.reach] = da.allowance.value;
      EXPECT_FALSE(Exceeds(atAnswer, Simulate(atAnswer)));
    }
    ASSERT_EQ(answer.commonFactor.kind, AllowanceKind::kLimited);
    // The common factor scales the given concentrations together, so 0 switches them all off and 1
    // gives the river as entered.
    const double factor = Bisect(
        [&](double f) {
          ModelInputs changed = *in;
          for (int d = 1; d <= in->DischargeCount; ++d) {
            const int r = in->DischargeReach[d];
            changed.EffluentConcentration[1][r] = f * in->EffluentConcentration[1][r];
          }
          return Exceeds(changed, Simulate(changed));
        },
        1e4);
    EXPECT_NEAR(answer.commonFactor.value, factor, 1e-9 * factor);
  }
}

TEST(AllowableConcentrations, NameTheStandardThatBindsAndWhere) {
  auto in = Overridden(River(kRiverCases[2]));
  // Only a short stretch below the last discharge's reach head (mile 11.2).
  SetStandard(*in, 2, 3.0, 10.0, 8.0);
  const auto answer = model::ComputeAllowableConcentrations(*in);
  ASSERT_FALSE(answer.problem) << *answer.problem;
  for (const auto& da : answer.discharges) {
    ASSERT_EQ(da.allowance.kind, AllowanceKind::kLimited);
    EXPECT_EQ(da.allowance.standard, 2);
    // Toxicant decays downstream of the last discharge: the upstream end binds.
    EXPECT_DOUBLE_EQ(da.allowance.mile, 10.0);
  }
}

TEST(AllowableConcentrations, StandardExceededUpstreamHasNoAnswer) {
  auto in = Overridden(River(kRiverCases[2]));
  in->TotalConcentration[1][0] = 12;  // above the standard before any discharge
  SetStandard(*in, 1, 9.0, 31.7, 0);
  const auto answer = model::ComputeAllowableConcentrations(*in);
  ASSERT_FALSE(answer.problem) << *answer.problem;
  // Even a discharge at zero leaves the river above 9 at its head, so each discharge reports the
  // same standard and mile, and no common factor helps either.
  for (const auto& da : answer.discharges) {
    EXPECT_EQ(da.allowance.kind, AllowanceKind::kNoneMeetsIt);
    EXPECT_EQ(da.allowance.standard, 1);
    EXPECT_EQ(da.allowance.mile, 31.7);
    EXPECT_GT(da.allowance.excess, 0);
  }
  EXPECT_EQ(answer.commonFactor.kind, AllowanceKind::kNoneMeetsIt);
  EXPECT_EQ(answer.commonFactor.mile, 31.7);
}

TEST(AllowableConcentrations, OtherDischargesAloneCanExceedAStandard) {
  auto in = Overridden(River(kRiverCases[2]));
  in->EffluentConcentration[1][1] = 400;  // discharge 1, into reach 1
  SetStandard(*in, 1, 9.0, 31.7, 0);
  const auto answer = model::ComputeAllowableConcentrations(*in);
  ASSERT_FALSE(answer.problem) << *answer.problem;
  ASSERT_EQ(answer.discharges.size(), 3u);
  // The first discharge still has a limit, because lowering it removes the cause. The other two
  // have none that works: at zero they leave its effect in place.
  EXPECT_EQ(answer.discharges[0].allowance.kind, AllowanceKind::kLimited);
  for (int k : {1, 2}) {
    const auto& a = answer.discharges[k].allowance;
    EXPECT_EQ(a.kind, AllowanceKind::kNoneMeetsIt);
    EXPECT_EQ(a.standard, 1);
    // Exceeded at the head of reach 1, where discharge 1 mixes in.
    EXPECT_EQ(a.mile, 31.7);
    EXPECT_GT(a.excess, 0);
  }
}

TEST(AllowableConcentrations, DischargesBelowEveryStretchOrWithoutFlowHaveNoLimit) {
  auto in = Overridden(River(kRiverCases[4]));
  // Only above the head of reach 3 (mile 21.3), where discharge 2 enters.
  SetStandard(*in, 1, 9.0, 31.7, 22.0);
  // The stretch ends above reach 5 too, so this discharge would have no limit in either case; the
  // noFlow flag tells the two reasons apart.
  in->Flow[5] = 0;  // discharge 3 mixes nothing in
  const auto answer = model::ComputeAllowableConcentrations(*in);
  ASSERT_FALSE(answer.problem) << *answer.problem;
  ASSERT_EQ(answer.discharges.size(), 3u);
  EXPECT_EQ(answer.discharges[0].allowance.kind, AllowanceKind::kLimited);
  EXPECT_EQ(answer.discharges[1].allowance.kind, AllowanceKind::kNoLimit);
  EXPECT_FALSE(answer.discharges[1].allowance.noFlow);
  EXPECT_EQ(answer.discharges[2].allowance.kind, AllowanceKind::kNoLimit);
  EXPECT_TRUE(answer.discharges[2].allowance.noFlow);
}

TEST(AllowableConcentrations, WithoutStandardsNothingIsLimited) {
  auto in = Overridden(River(kRiverCases[1]));
  // The default standards have a concentration of 0 and count as absent, so no limit applies to
  // any discharge or to the common factor.
  const auto answer = model::ComputeAllowableConcentrations(*in);
  ASSERT_FALSE(answer.problem);
  for (const auto& da : answer.discharges) EXPECT_EQ(da.allowance.kind, AllowanceKind::kNoLimit);
  EXPECT_EQ(answer.commonFactor.kind, AllowanceKind::kNoLimit);
}

TEST(AllowableConcentrations, DischargesIntoOneReachShareTheirAnswer) {
  auto in = Overridden(River(kRiverCases[2]));
  // A fourth discharge into reach 3: it shares the slot of discharge 2.
  in->DischargeCount = 4;
  in->DischargeReach[4] = 3;
  SetStandard(*in, 1, 9.0, 31.7, 0);
  const auto answer = model::ComputeAllowableConcentrations(*in);
  ASSERT_FALSE(answer.problem);
  ASSERT_EQ(answer.discharges.size(), 4u);
  EXPECT_EQ(answer.discharges[3].reach, 3);
  // Entries follow the discharge numbers from index 0, so 3 and 1 are discharges 4 and 2. Raising
  // either changes the same slot, hence the exact equality.
  EXPECT_EQ(answer.discharges[3].allowance.value, answer.discharges[1].allowance.value);
}

TEST(AllowableConcentrations, LeaveTheInputsAlone) {
  auto in = Overridden(River(kRiverCases[4]));
  SetStandard(*in, 1, 9.0, 31.7, 0);
  // A full copy taken before the call, since the computation has to try other concentrations
  // without writing them into the caller's inputs.
  const ModelInputs before = *in;
  (void)model::ComputeAllowableConcentrations(*in);
  EXPECT_EQ(in->EffluentConcentration, before.EffluentConcentration);
  EXPECT_EQ(in->TotalConcentration, before.TotalConcentration);
}

}  // namespace
