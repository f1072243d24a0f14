/*
 * Checks the defaults for standards, the storage of discharge concentrations and the comparison of
 * a profile with the standards. The tests share a three-reach river, and the profiles are written
 * by hand so that the expected miles can be worked out on paper. In Standards the first index
 * picks the concentration (0), the from mile (1) or the to mile (2), and the second index picks
 * the standard.
 */
#include "core/model/allocation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/model/simulation.h"

namespace {

using inputs::ModelInputs;
using model::SimulationResults;

std::unique_ptr<ModelInputs> ThreeReaches() {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  // The river runs from mile 10 down to 10 - 3 * 2 = 4, the two ends that a default stretch must
  // get.
  in->UpstreamRiverMile = 10;
  in->ReachCount = 3;
  for (int r = 1; r <= 3; ++r) in->ReachLength[r] = 2;
  return in;
}

TEST(AllocationDefaults, FirstStandardOpensAsTenPointFiveOverTheWholeRiver) {
  auto in = ThreeReaches();
  model::ApplyDefaultFirstStandard(*in);
  EXPECT_EQ(in->Standards[0][1], 10.5);
  EXPECT_EQ(in->Standards[1][1], 10);
  EXPECT_EQ(in->Standards[2][1], 4);
  // Once it has a from mile, it is left alone.
  in->Standards[0][1] = 3;
  in->Standards[1][1] = 9;
  model::ApplyDefaultFirstStandard(*in);
  EXPECT_EQ(in->Standards[0][1], 3);
  EXPECT_EQ(in->Standards[1][1], 9);
}

TEST(AllocationDefaults, AStandardWithoutBothMilesGetsTheWholeRiver) {
  auto in = ThreeReaches();
  in->Standards[0][2] = 5;  // both miles 0
  in->Standards[0][3] = 5;  // only the from mile
  // Standard 3 has no to mile, so both its miles are replaced and the 7 is not kept.
  in->Standards[1][3] = 7;
  in->Standards[1][1] = 9;  // no concentration: stays as typed
  model::ApplyDefaultStretches(*in);
  EXPECT_EQ(in->Standards[1][2], 10);
  EXPECT_EQ(in->Standards[2][2], 4);
  EXPECT_EQ(in->Standards[1][3], 10);
  EXPECT_EQ(in->Standards[2][3], 4);
  EXPECT_EQ(in->Standards[1][1], 9);
  EXPECT_EQ(in->Standards[2][1], 0);
}

TEST(DischargeConcentration, LivesAtTheReachTheDischargeEnters) {
  auto in = ThreeReaches();
  in->DischargeCount = 2;
  // Both discharges enter reach 2 and share the slot EffluentConcentration[1][2], so reading
  // discharge 1 later gives 25, not 40.
  in->DischargeReach[1] = 2;
  in->DischargeReach[2] = 2;
  EXPECT_TRUE(model::SetDischargeConcentration(*in, 1, 40));
  EXPECT_TRUE(model::SetDischargeConcentration(*in, 2, 25));  // the later one wins
  EXPECT_EQ(in->EffluentConcentration[1][2], 25);
  EXPECT_EQ(model::DischargeConcentration(*in, 1), 25);
  // Discharges are numbered from 1 to DischargeCount, here 2; other numbers are refused.
  EXPECT_FALSE(model::SetDischargeConcentration(*in, 3, 1));
  EXPECT_FALSE(model::SetDischargeConcentration(*in, 0, 1));
  in->DischargeReach[1] = 41;  // a damaged entry is never used as an index
  EXPECT_FALSE(model::SetDischargeConcentration(*in, 1, 1));
}

// A hand-made profile: miles and totals.
std::unique_ptr<SimulationResults> Profile(const std::vector<std::pair<double, double>>& pts) {
  auto b = std::make_unique<SimulationResults>();
  for (std::size_t p = 0; p < pts.size(); ++p) {
    b->at(model::kRiverMile, static_cast<int>(p)) = pts[p].first;
    b->at(model::kTotalWater, static_cast<int>(p)) = pts[p].second;
  }
  return b;
}

// The value is the standard's concentration, and the stretches are the expected pieces of river
// above it, listed downstream.
struct StretchCase {
  const char* what;
  double value, from, to;
  bool exceeded;
  std::vector<model::Exceedance> stretches;
};

TEST(CheckStandards, ExceedancesWithInterpolatedCrossingsAndStepsAtBoundaries) {
  // Reach 1 from mile 10 to 6 falls from 8 to 4; a discharge at mile 6 raises
  // it to 9; reach 2 falls to 5 at mile 2.
  auto in = ThreeReaches();
  const auto block = Profile({{10, 8}, {8, 6}, {6, 4}, {6, 9}, {4, 7}, {2, 5}});
  // For a standard of 5, the total falls from 6 at mile 8 to 4 at mile 6 and crosses at mile 7,
  // which ends the first piece. The jump to 9 opens the second at mile 6 itself, and it ends at
  // mile 2, where the total is 5. Miles beyond the profile are cut to its ends, 10 and 2, whatever
  // the reach lengths say.
  const std::vector<StretchCase> cases = {
      {"below everywhere", 10, 10, 2, false, {}},
      {"crossing then the step", 5, 10, 2, true, {{10, 7}, {6, 2}}},
      {"direction given upstream", 5, 2, 10, true, {{10, 7}, {6, 2}}},
      {"stretch narrowed to part of the river", 5, 9, 5, true, {{9, 7}, {6, 5}}},
      {"beyond the profile's ends", 5, 30, -4, true, {{10, 7}, {6, 2}}},
      {"equal to the standard is not above it", 9, 10, 2, false, {}},
      {"everywhere above", 3, 10, 2, true, {{10, 2}}},
  };
  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case so that standard 2 is the single one checked.
    in->Standards = {};
    in->Standards[0][2] = c.value;
    in->Standards[1][2] = c.from;
    in->Standards[2][2] = c.to;
    const auto checks = model::CheckStandards(*in, *block, 6);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].standard, 2);
    EXPECT_TRUE(checks[0].onRiver);
    EXPECT_EQ(checks[0].exceeded, c.exceeded);
    ASSERT_EQ(checks[0].stretches.size(), c.stretches.size());
    for (std::size_t k = 0; k < c.stretches.size(); ++k) {
      EXPECT_NEAR(checks[0].stretches[k].fromMile, c.stretches[k].fromMile, 1e-12);
      EXPECT_NEAR(checks[0].stretches[k].toMile, c.stretches[k].toMile, 1e-12);
    }
  }
  in->Standards = {};
  // Miles 40 to 30 lie above the whole profile: the standard still gets an entry, marked as off
  // the river.
  in->Standards[0][1] = 5;
  in->Standards[1][1] = 40;
  in->Standards[2][1] = 30;
  const auto off = model::CheckStandards(*in, *block, 6);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_FALSE(off[0].onRiver);
  EXPECT_FALSE(off[0].exceeded);
  // Standards whose concentration is 0 are absent.
  in->Standards = {};
  EXPECT_TRUE(model::CheckStandards(*in, *block, 6).empty());
}

TEST(CheckStandards, TheHighestValueOnTheStretchIsReported) {
  auto in = ThreeReaches();
  const auto block = Profile({{10, 8}, {8, 6}, {6, 4}, {6, 9}, {4, 7}, {2, 5}});
  // The peak is reported even though 100 is not exceeded. Mile 6 has two points, 4 and 9, and the
  // higher counts.
  in->Standards[0][1] = 100;
  in->Standards[1][1] = 10;
  in->Standards[2][1] = 2;
  const auto checks = model::CheckStandards(*in, *block, 6);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].highest, 9);
  EXPECT_EQ(checks[0].highestMile, 6);
}

}  // namespace
