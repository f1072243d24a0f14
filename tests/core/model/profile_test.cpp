#include "core/model/profile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/model/reach_solver.h"
#include "core/model/simulation.h"

namespace {

using inputs::ModelInputs;
using model::SimulationResults;

constexpr double kMile = 1609.344;
constexpr double kFoot = 0.3048;
constexpr double kFeetPerSecondToMetresPerDay = 0.3048 * 86400;

// A plausible river at complexity 3 (ug/L), `reaches` reaches of `length`
// miles below river mile `upstreamMile`, no discharges and no deposition.
std::unique_ptr<ModelInputs> River(int reaches, double length, double upstreamMile) {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  in->ModelComplexity = 3;
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  in->ReachCount = static_cast<std::int16_t>(reaches);
  in->UpstreamRiverMile = upstreamMile;
  in->Flow[0] = 150;
  in->TotalConcentration[1][0] = 2.0;
  in->SolidsConcentration[1][0] = 25;
  for (int i = 0; i <= 40; ++i) in->SolidsConcentration[2][i] = 400000;
  for (int r = 1; r <= 40; ++r) {
    in->ReachLength[r] = r <= reaches ? length : 0;
    in->Depth[1][r] = 4;
    in->Velocity[r] = 0.8;
    in->ParticulateDecayRate[1][r] = 0.02;
    in->DissolvedDecayRate[1][r] = 0.05;
    in->VolatilizationRate[r] = 0.08;
    in->ParticulateDecayRate[2][r] = 0.005;
    in->DissolvedDecayRate[2][r] = 0.01;
    in->SettlingVelocity[r] = 1.5;
    in->ResuspensionVelocity[r] = 6e-5;
    in->PartitionCoefficient[1][r] = 0.02;
    in->PartitionCoefficient[2][r] = 0.02;
    in->Depth[2][r] = 0.2;
    in->DiffusiveExchange[r] = 0.02;
  }
  return in;
}

// A discharge of `mgd` at `conc` with `solids` into reach r.
void Discharge(ModelInputs& in, int r, double mgd, double conc, double solids) {
  in.DischargeCount = static_cast<std::int16_t>(in.DischargeCount + 1);
  in.DischargeReach[in.DischargeCount] = static_cast<std::int16_t>(r);
  in.Flow[r] = mgd;
  in.EffluentConcentration[1][r] = conc;
  in.SolidsConcentration[1][r] = solids;
}

struct RunResult {
  std::unique_ptr<ModelInputs> in;
  std::unique_ptr<model::RunWorkspace> work = std::make_unique<model::RunWorkspace>();
  std::unique_ptr<SimulationResults> out = std::make_unique<SimulationResults>();
  int points = 0;
  std::vector<std::pair<int, int>> progress;

  double at(int col, int p) const { return out->at(col, p); }
  double mile(int p) const { return out->at(model::kRiverMile, p); }
  // Index of the first and last point of each reach (1-based reaches).
  std::vector<std::pair<int, int>> Reaches() const {
    std::vector<std::pair<int, int>> spans;
    int start = 0;
    for (int p = 0; p + 1 < points; ++p) {
      if (mile(p) == mile(p + 1)) {
        spans.emplace_back(start, p);
        start = p + 1;
      }
    }
    spans.emplace_back(start, points - 1);
    return spans;
  }
};

// The way a run mode runs: the parameters with the overrides, the flows, the
// profile, then the working values into the user's inputs.
RunResult Simulate(std::unique_ptr<ModelInputs> in) {
  RunResult run;
  run.in = std::move(in);
  const auto p = std::make_unique<model::RunParameters>(model::RunParametersOf(*run.in));
  model::ComputeReachFlows(*p, *run.work);
  run.points = model::RunProfile(*p, *run.work, *run.out,
                                 [&](int i, int n) { run.progress.emplace_back(i, n); });
  model::KeepWorkingValues(*run.out, *run.in);
  return run;
}

bool NearMultiple(double mile, double spacing) {
  const double k = mile / spacing;
  return std::abs(k - std::round(k)) < 1e-6;
}

// ---------------------------------------------------------------------------
// The spacing ladder and the planning of a reach.

TEST(RoundDownToStep, GivesTheLargestLadderValueStrictlyBelow) {
  const std::vector<std::pair<double, double>> cases = {
      {12, 10},       {10.0001, 10},  {10, 5},       {6, 5},         {5, 1},         {1.2, 1},
      {1, 0.5},       {0.7, 0.5},     {0.5, 0.1},    {0.2, 0.1},     {0.1, 0.05},    {0.06, 0.05},
      {0.05, 0.01},   {0.0333, 0.01}, {0.01, 0.005}, {0.007, 0.005}, {0.005, 0.001}, {0.003, 0.001},
      {0.001, 0.001}, {0, 0.001},     {-4, 0.001},   {1e9, 10},
  };
  for (auto [v, expected] : cases) EXPECT_EQ(model::RoundDownToStep(v), expected) << v;
}

TEST(ChoosePointSpacing, FollowsTheLadderRule) {
  struct Case {
    int reaches;
    double length;  // each
    double spacing;
  };
  const std::vector<Case> cases = {
      {1, 10, 0.05},    // the 0.01 grid would need 1002 points; 0.05 needs 202
      {1, 100, 0.5},    // 200 + 2
      {40, 3.75, 1},    // 150 miles: 0.5 would need 380, 1 needs 230
      {2, 0.5, 0.005},  // 200 + 4
      {1, 2970, 10},    // 297 + 2 still fits at 10 miles
  };
  for (const Case& c : cases) {
    auto in = River(c.reaches, c.length, 5000);
    EXPECT_EQ(model::ChoosePointSpacing(*in), c.spacing) << c.reaches << " x " << c.length;
  }
}

TEST(ChoosePointSpacing, ContinuesTheLadderForRiversTooLongForTenMiles) {
  struct Case {
    int reaches;
    double length;
    double spacing;
  };
  const std::vector<Case> cases = {
      {1, 2990, 50},    // 299 + 2 does not fit at 10 miles
      {40, 60, 50},     // 2400 miles: 240 + 80 does not fit at 10
      {40, 1000, 500},  // 40000 miles: 80 + 80 at 500; 400 + 80 at 100
  };
  for (const Case& c : cases) {
    auto in = River(c.reaches, c.length, 1e5);
    EXPECT_EQ(model::ChoosePointSpacing(*in), c.spacing) << c.reaches << " x " << c.length;
  }
}

TEST(PlanReachSteps, SetsTheStepsOfTheWorkedExamples) {
  struct Case {
    double upstream, length;
    bool deposition;
    double spacing, step, first;  // miles
    int stepsPerPoint, stepsToFirstPoint;
  };
  const std::vector<Case> cases = {
      {10, 10, false, 0.05, 0.05, 0.05, 1, 1},
      {10, 10, true, 0.05, 0.01, 0.01, 5, 5},  // five computation steps per point
      {70.3, 60, false, 0.5, 0.5, 0.3, 1, 1},  // head off the grid: 0.3 to mile 70
      {70.3, 60, true, 0.5, 0.1, 0.1, 5, 3},   // 70.2, 70.1, 70.0
      {10.37, 10, true, 0.05, 0.01, 0.01, 5, 2},
      {10.3737, 10, true, 0.05, 0.01, 0.0037, 5, 3},
  };
  for (const Case& c : cases) {
    auto in = River(1, c.length, c.upstream);
    if (c.deposition) in->AtmosphericDeposition[1] = 100;
    model::StepState st;
    st.PointSpacing = model::ChoosePointSpacing(*in);
    ASSERT_EQ(st.PointSpacing, c.spacing) << c.upstream;
    const double first = model::PlanReachSteps(*in, 1, st);
    EXPECT_NEAR(first, c.first * kMile, 1e-9) << c.upstream;
    EXPECT_NEAR(st.StepLength, c.step * kMile, 1e-9) << c.upstream;
    EXPECT_EQ(st.StepsPerPoint, c.stepsPerPoint) << c.upstream;
    EXPECT_EQ(st.StepsToFirstPoint, c.stepsToFirstPoint) << c.upstream;
  }
}

// ---------------------------------------------------------------------------
// The grid of stored points.

TEST(RunProfile, StoresTheTenMileRiverOnItsGrid) {
  for (bool deposition : {false, true}) {
    auto in = River(1, 10, 10);
    if (deposition) in->AtmosphericDeposition[1] = 1000;
    const RunResult run = Simulate(std::move(in));
    ASSERT_EQ(run.points, 201) << deposition;
    for (int p = 0; p < run.points; ++p) {
      EXPECT_NEAR(run.mile(p), 10 - 0.05 * p, 1e-9) << deposition << " point " << p;
    }
    EXPECT_EQ(run.mile(0), 10.0);
    EXPECT_EQ(run.mile(200), 0.0);
  }
}

TEST(RunProfile, HeadOffTheGridIsFollowedByTheNextMultiple) {
  for (bool deposition : {false, true}) {
    auto in = River(1, 60, 70.3);
    if (deposition) in->AtmosphericDeposition[1] = 1000;
    const RunResult run = Simulate(std::move(in));
    // 70.3, then 70.0, 69.5, ..., 10.5, then the end at 10.3.
    ASSERT_EQ(run.points, 1 + 120 + 1) << deposition;
    EXPECT_EQ(run.mile(0), 70.3);
    for (int p = 1; p <= 120; ++p) {
      EXPECT_NEAR(run.mile(p), 70.0 - 0.5 * (p - 1), 1e-9) << deposition << " point " << p;
    }
    EXPECT_EQ(run.mile(121), 70.3 - 60);
  }
}

TEST(RunProfile, HeadOnTheGridStepsAWholeSpacing) {
  auto in = River(2, 2.5, 20);  // heads at 20 and 17.5, spacing 0.05
  const RunResult run = Simulate(std::move(in));
  const auto reaches = run.Reaches();
  ASSERT_EQ(reaches.size(), 2u);
  for (auto [head, end] : reaches) {
    EXPECT_NEAR(run.mile(head) - run.mile(head + 1), 0.05, 1e-9);
    EXPECT_EQ(end - head, 50);
  }
}

TEST(RunProfile, HeadsOnTheGridOnlyThroughRoundingAddNoPoints) {
  // Lengths of one decimal: the head miles summed from them land a hair above
  // multiples of the spacing at many heads.
  auto in = River(40, 0.5, 34.2);
  const std::vector<int> longer = {1,  2,  4,  5,  6,  7,  8,  9,  11, 12,
                                   13, 15, 19, 21, 23, 24, 25, 32, 37};
  for (int r : longer) in->ReachLength[r] = 0.6;
  const RunResult run = Simulate(std::move(in));
  // 219 grid intervals, every head and end on the grid: 179 interior points.
  EXPECT_EQ(run.points, 179 + 2 * 40);
  for (int p = 0; p + 1 < run.points; ++p) {
    const double gap = run.mile(p) - run.mile(p + 1);
    if (gap == 0) continue;  // a reach boundary
    EXPECT_NEAR(gap, 0.1, 1e-9) << "point " << p;
    EXPECT_TRUE(NearMultiple(run.mile(p), 0.1)) << run.mile(p);
  }
}

TEST(RunProfile, EveryReachEndsAtItsLengthAndSharesTheMileWithTheNextHead) {
  for (bool deposition : {false, true}) {
    auto in = River(4, 1, 30);
    in->ReachLength[1] = 2.37;
    in->ReachLength[2] = 0.004;                // shorter than the grid spacing
    in->ReachLength[3] = 3.326 + 0.5 / kMile;  // ends half a metre below mile 24.3
    in->ReachLength[4] = 1.999;
    if (deposition) {
      for (int r = 1; r <= 4; ++r) in->AtmosphericDeposition[r] = 2000;
    }
    Discharge(*in, 3, 4, 20, 40);
    const RunResult run = Simulate(std::move(in));
    const auto reaches = run.Reaches();
    ASSERT_EQ(reaches.size(), 4u) << deposition;
    double mile = 30;
    for (int r = 1; r <= 4; ++r) {
      auto [head, end] = reaches[r - 1];
      EXPECT_NEAR(run.mile(head), mile, 1e-12) << deposition << " reach " << r;
      mile -= run.in->ReachLength[r];
      EXPECT_NEAR(run.mile(end), mile, 1e-12) << deposition << " reach " << r;
      for (int p = head; p < end; ++p) EXPECT_GT(run.mile(p), run.mile(p + 1)) << p;
    }
    // The end is computed at x = L: a grid point within 1 metre of it is not
    // stored beside it, and the solids there are those at the full length.
    auto [head3, end3] = reaches[2];
    EXPECT_GT((run.mile(end3 - 1) - run.mile(end3)) * kMile, 1.0) << deposition;
    const ModelInputs& in2 = *run.in;
    const double H = kFoot * in2.Depth[1][3];
    const double U = kFeetPerSecondToMetresPerDay * in2.Velocity[3];
    EXPECT_DOUBLE_EQ(run.at(model::kSuspendedSolids, end3),
                     model::SolidsAt(run.at(model::kSuspendedSolids, head3), 400000, 1.5, 6e-5, H,
                                     U, kMile * in2.ReachLength[3]))
        << deposition;
  }
}

// ---------------------------------------------------------------------------
// Mixing at reach heads.

TEST(ComputeReachFlows, ConvertsCfsAndMgdToLitresPerSecond) {
  auto in = River(3, 1, 10);
  in->Flow[0] = 100;
  in->Flow[1] = 2;
  in->Flow[3] = 0.5;
  in->Flow[4] = 9;  // beyond the reach count
  model::RunWorkspace work;
  model::ComputeReachFlows(*in, work);
  EXPECT_DOUBLE_EQ(work.ReachFlow[0], 2831.6847);
  EXPECT_DOUBLE_EQ(work.ReachFlow[1], 2831.6847 + 87.625272);
  EXPECT_DOUBLE_EQ(work.ReachFlow[2], 2831.6847 + 87.625272);
  EXPECT_DOUBLE_EQ(work.ReachFlow[3], 2831.6847 + 87.625272 + 21.906318);
  EXPECT_EQ(work.ReachFlow[4], 0);
}

TEST(MixFlows, WeighsByFlow) {
  EXPECT_DOUBLE_EQ(model::MixFlows(100, 2, 50, 8), 4);
  EXPECT_DOUBLE_EQ(model::MixFlows(3, 0, 1, 10), 2.5);
  // No second flow: the first value exactly, whatever the second one holds.
  for (double c : {0.1, 0.3, 1.0 / 3, 7e-13}) {
    EXPECT_EQ(model::MixFlows(0.7, c, 0, 1e300), c);
  }
}

TEST(RunProfile, MixesEveryDischargeAtItsReachHead) {
  // Complexity 2 without settling and without decay: within a reach the
  // toxicant and the solids stay at their mixed head values.
  auto in = River(4, 5, 20);
  in->ModelComplexity = 2;
  for (int r = 1; r <= 4; ++r) {
    in->SettlingVelocity[r] = 0;
    in->DissolvedDecayRate[1][r] = 0;
  }
  in->Flow[0] = 100;
  in->TotalConcentration[1][0] = 10;
  in->SolidsConcentration[1][0] = 20;
  Discharge(*in, 2, 10, 100, 60);
  Discharge(*in, 4, 5, 0, 200);
  const RunResult run = Simulate(std::move(in));

  const double q0 = 28.316847 * 100, q2 = 43.812636 * 10, q4 = 43.812636 * 5;
  const double c2 = (q0 * 10 + q2 * 100) / (q0 + q2);
  const double m2 = (q0 * 20 + q2 * 60) / (q0 + q2);
  const double c4 = ((q0 + q2) * c2 + q4 * 0) / (q0 + q2 + q4);
  const double m4 = ((q0 + q2) * m2 + q4 * 200) / (q0 + q2 + q4);
  const std::vector<std::pair<double, double>> expected = {{10, 20}, {c2, m2}, {c2, m2}, {c4, m4}};

  const auto reaches = run.Reaches();
  ASSERT_EQ(reaches.size(), 4u);
  for (int r = 1; r <= 4; ++r) {
    auto [head, end] = reaches[r - 1];
    for (int p : {head, end}) {
      EXPECT_NEAR(run.at(model::kTotalWater, p), expected[r - 1].first, 1e-12) << r;
      EXPECT_NEAR(run.at(model::kSuspendedSolids, p), expected[r - 1].second, 1e-12) << r;
    }
    EXPECT_NEAR(run.work->HeadConcentration[r], expected[r - 1].first, 1e-12);
    EXPECT_NEAR(run.work->HeadSolids[r], expected[r - 1].second, 1e-12);
  }
  // Reach 3 takes no discharge: its head repeats the end of reach 2 exactly.
  EXPECT_EQ(run.at(model::kTotalWater, reaches[2].first),
            run.at(model::kTotalWater, reaches[1].second));
  EXPECT_EQ(run.at(model::kSuspendedSolids, reaches[2].first),
            run.at(model::kSuspendedSolids, reaches[1].second));
}

TEST(RunProfile, HeadValuesMixTheEndOfTheReachAbove) {
  // Complexity 3 with decay: the end of reach 1 differs from its head, and the
  // head of reach 2 is that end mixed with the discharge.
  for (bool deposition : {false, true}) {
    auto in = River(3, 4, 20);
    if (deposition) {
      for (int r = 1; r <= 3; ++r) in->AtmosphericDeposition[r] = 5000;
    }
    Discharge(*in, 2, 12, 30, 80);
    const RunResult run = Simulate(std::move(in));
    const auto reaches = run.Reaches();
    ASSERT_EQ(reaches.size(), 3u);
    const double q1 = 28.316847 * 150, q2 = 43.812636 * 12;
    const int end1 = reaches[0].second, head2 = reaches[1].first;
    EXPECT_LT(run.at(model::kTotalWater, end1), 2.0);
    EXPECT_NEAR(run.at(model::kTotalWater, head2),
                (q1 * run.at(model::kTotalWater, end1) + q2 * 30) / (q1 + q2), 1e-12);
    EXPECT_NEAR(run.at(model::kSuspendedSolids, head2),
                (q1 * run.at(model::kSuspendedSolids, end1) + q2 * 80) / (q1 + q2), 1e-12);
    const int end2 = reaches[1].second, head3 = reaches[2].first;
    EXPECT_EQ(run.at(model::kTotalWater, head3), run.at(model::kTotalWater, end2));
    EXPECT_EQ(run.at(model::kSuspendedSolids, head3), run.at(model::kSuspendedSolids, end2));
  }
}

// ---------------------------------------------------------------------------
// Complexity overrides and the simpler complexities.

TEST(ApplyComplexityOverrides, ReplacesProcessParametersAndLeavesTheInputs) {
  for (int complexity : {1, 2, 3}) {
    auto in = River(3, 2, 10);
    in->ModelComplexity = static_cast<std::int16_t>(complexity);
    for (int i = 0; i <= 40; ++i) {
      in->SolidsConcentration[1][i] = 10 + i;
      in->AtmosphericDeposition[i] = 7 + i;
      in->Depth[1][i] = 3 + i;
      in->PartitionCoefficient[1][i] = i % 2 == 0 ? 0 : 0.01 * i;
      in->PartitionCoefficient[2][i] = 0.5 + i;
      in->SettlingVelocity[i] = 0.1 * i;
    }
    const auto original = std::make_unique<ModelInputs>(*in);
    const auto overridden = std::make_unique<model::RunParameters>(model::RunParametersOf(*in));
    const model::RunParameters* p = overridden.get();
    for (int i : {0, 1, 2, 17, 40}) {
      const ModelInputs& o = *original;
      if (complexity == 3) {
        EXPECT_EQ(p->Depth[1][i], o.Depth[1][i]);
        EXPECT_EQ(p->AtmosphericDeposition[i], o.AtmosphericDeposition[i]);
        EXPECT_EQ(p->PartitionCoefficient[2][i], o.PartitionCoefficient[2][i]);
        continue;
      }
      for (double v :
           {p->ParticulateDecayRate[1][i], p->ParticulateDecayRate[2][i],
            p->DissolvedDecayRate[2][i], p->VolatilizationRate[i], p->ResuspensionVelocity[i],
            p->DiffusiveExchange[i], p->AtmosphericDeposition[i]}) {
        EXPECT_EQ(v, 0) << complexity << " index " << i;
      }
      EXPECT_EQ(p->SolidsConcentration[2][i], 1);
      EXPECT_EQ(p->Depth[2][i], 1);
      EXPECT_EQ(p->DissolvedDecayRate[1][i], o.DissolvedDecayRate[1][i]);
      if (complexity == 2) {
        EXPECT_EQ(p->Depth[1][i], 3.28084);
        EXPECT_EQ(p->PartitionCoefficient[2][i], o.PartitionCoefficient[1][i] == 0 ? 0 : 1);
        EXPECT_EQ(p->PartitionCoefficient[1][i], o.PartitionCoefficient[1][i]);
        EXPECT_EQ(p->SolidsConcentration[1][i], o.SolidsConcentration[1][i]);
        EXPECT_EQ(p->SettlingVelocity[i], o.SettlingVelocity[i]);
      } else {
        EXPECT_EQ(p->Depth[1][i], 1);
        EXPECT_EQ(p->PartitionCoefficient[2][i], 0);
        EXPECT_EQ(p->PartitionCoefficient[1][i], 0);
        EXPECT_EQ(p->SolidsConcentration[1][i], 0);
        EXPECT_EQ(p->SettlingVelocity[i], 1);
      }
    }

    // The overrides are idempotent: the run modes may meet parameters that
    // already have them.
    auto twice = std::make_unique<model::RunParameters>(*p);
    model::ApplyComplexityOverrides(*twice);
    EXPECT_EQ(twice->SolidsConcentration, p->SolidsConcentration);
    EXPECT_EQ(twice->Depth, p->Depth);
    EXPECT_EQ(twice->PartitionCoefficient, p->PartitionCoefficient);
    EXPECT_EQ(twice->SettlingVelocity, p->SettlingVelocity);
    // The inputs themselves keep the user's values.
    EXPECT_EQ(in->SolidsConcentration, original->SolidsConcentration);
    EXPECT_EQ(in->Depth, original->Depth);
    EXPECT_EQ(in->ParticulateDecayRate, original->ParticulateDecayRate);
    EXPECT_EQ(in->DissolvedDecayRate, original->DissolvedDecayRate);
    EXPECT_EQ(in->PartitionCoefficient, original->PartitionCoefficient);
    EXPECT_EQ(in->VolatilizationRate, original->VolatilizationRate);
    EXPECT_EQ(in->SettlingVelocity, original->SettlingVelocity);
    EXPECT_EQ(in->ResuspensionVelocity, original->ResuspensionVelocity);
    EXPECT_EQ(in->DiffusiveExchange, original->DiffusiveExchange);
    EXPECT_EQ(in->AtmosphericDeposition, original->AtmosphericDeposition);
  }
}

TEST(RunProfile, ComplexityOneIsFirstOrderLossWithNoBed) {
  auto in = River(2, 6, 12);
  in->ModelComplexity = 1;
  in->DissolvedDecayRate[1][1] = 0.4;
  in->DissolvedDecayRate[1][2] = 0.9;
  in->Velocity[2] = 0.3;
  Discharge(*in, 2, 8, 15, 30);
  const RunResult run = Simulate(std::move(in));
  const auto reaches = run.Reaches();
  ASSERT_EQ(reaches.size(), 2u);
  for (int r = 1; r <= 2; ++r) {
    auto [head, end] = reaches[r - 1];
    const double head_c = run.at(model::kTotalWater, head);
    const double U = kFeetPerSecondToMetresPerDay * run.in->Velocity[r];
    for (int p = head; p <= end; ++p) {
      const double x = (run.mile(head) - run.mile(p)) * kMile;
      const double c = head_c * std::exp(-run.in->DissolvedDecayRate[1][r] * x / U);
      EXPECT_NEAR(run.at(model::kTotalWater, p), c, 1e-12 * head_c) << r << " " << p;
      EXPECT_EQ(run.at(model::kDissolvedWater, p), run.at(model::kTotalWater, p));
      for (int col :
           {model::kTotalBed, model::kDissolvedBed, model::kParticulateBed,
            model::kParticulateWater, model::kSuspendedSolids, model::kBurialVelocityTerm}) {
        EXPECT_EQ(run.at(col, p), 0) << "column " << col << " point " << p;
      }
    }
  }
  EXPECT_EQ(run.at(model::kTotalWater, 0), 2.0);
  const double q1 = 28.316847 * 150, q2 = 43.812636 * 8;
  EXPECT_NEAR(run.at(model::kTotalWater, reaches[1].first),
              (q1 * run.at(model::kTotalWater, reaches[0].second) + q2 * 15) / (q1 + q2), 1e-12);
}

TEST(RunProfile, ComplexityTwoWithoutSettlingDecaysTheDissolvedPart) {
  auto in = River(1, 8, 8);
  in->ModelComplexity = 2;
  in->SettlingVelocity[1] = 0;
  in->PartitionCoefficient[1][1] = 0.05;
  in->SolidsConcentration[1][0] = 20;  // fdw = 1 / (1 + 20 x 0.05) = 0.5
  in->DissolvedDecayRate[1][1] = 0.6;
  const RunResult run = Simulate(std::move(in));
  const double U = kFeetPerSecondToMetresPerDay * 0.8;
  for (int p = 0; p < run.points; ++p) {
    const double x = (8 - run.mile(p)) * kMile;
    const double c = 2.0 * std::exp(-0.6 * 0.5 * x / U);
    EXPECT_NEAR(run.at(model::kTotalWater, p), c, 1e-12) << p;
    EXPECT_NEAR(run.at(model::kDissolvedWater, p), 0.5 * c, 1e-12);
    EXPECT_NEAR(run.at(model::kParticulateWater, p), 0.5 * c, 1e-12);
    EXPECT_EQ(run.at(model::kSuspendedSolids, p), 20);
    EXPECT_EQ(run.at(model::kTotalBed, p), 0);
    EXPECT_EQ(run.at(model::kParticulateBed, p), 0);
    EXPECT_EQ(run.at(model::kBurialVelocityTerm, p), 0);
  }
  EXPECT_DOUBLE_EQ(run.in->DissolvedFraction[1][1], 0.5);
}

TEST(RunProfile, ComplexityTwoWithSettlingLosesTheSettlingParticulates) {
  // With no resuspension, exchange or bed decay the balance integrates by hand:
  // m = m0 e^(-b x), b = ws / (H U), g = ln((1 + Kw m) / (1 + Kw m0)),
  // ln(C / C0) = g - kd (x + g / b) / U.
  auto in = River(1, 5, 5);
  in->ModelComplexity = 2;
  in->SettlingVelocity[1] = 0.8;  // a rate per day at this complexity
  in->PartitionCoefficient[1][1] = 0.04;
  in->DissolvedDecayRate[1][1] = 0.3;
  in->Velocity[1] = 0.2;
  const RunResult run = Simulate(std::move(in));
  const double H = 3.28084 * kFoot;  // not quite 1 metre
  const double U = kFeetPerSecondToMetresPerDay * 0.2;
  const double b = 0.8 / (H * U);
  const double b1 = 0.8 / (1.0 * U);  // what a depth of exactly 1 metre would give
  bool depthShows = false;
  for (int p = 1; p < run.points; ++p) {
    const double x = (5 - run.mile(p)) * kMile;
    const double m = 25 * std::exp(-b * x);
    const double g = std::log((1 + 0.04 * m) / (1 + 0.04 * 25));
    const double c = 2.0 * std::exp(g - 0.3 * (x + g / b) / U);
    EXPECT_NEAR(run.at(model::kSuspendedSolids, p), m, 1e-11 * 25) << p;
    EXPECT_NEAR(run.at(model::kTotalWater, p), c, 1e-10 * c) << p;
    EXPECT_NEAR(run.at(model::kDissolvedWater, p), c / (1 + 0.04 * m), 1e-10 * c) << p;
    EXPECT_EQ(run.at(model::kTotalBed, p), 0);
    EXPECT_EQ(run.at(model::kBurialVelocityTerm, p), 0);
    if (std::abs(25 * std::exp(-b1 * x) - m) > 1e-8 * m) depthShows = true;
  }
  EXPECT_TRUE(depthShows);
}

// ---------------------------------------------------------------------------
// Stored columns and working values.

TEST(StoreProfilePoint, ParticulateBedIsPerMilligramOfBedSolids) {
  // UnitsFactor and the scale from the bed total per litre to the sorbed
  // toxicant per milligram of bed solids: ug/mg, except pg/mg for pg/L.
  const std::vector<std::pair<double, double>> cases = {
      {1e3, 1000}, {1e6, 1}, {1e9, 0.001}, {1e12, 1}};
  const double mb = 400000, Kb = 0.02;
  const double fpb = 1 - 1 / (1 + mb * Kb);
  std::vector<double> bed;
  for (auto [factor, scale] : cases) {
    auto in = River(2, 3, 6);
    in->UnitsFactor = factor;
    in->AtmosphericDeposition[2] = 3000;
    const RunResult run = Simulate(std::move(in));
    ASSERT_GT(run.points, 100);
    for (int p = 0; p < run.points; ++p) {
      const double total = run.at(model::kTotalBed, p);
      EXPECT_GT(total, 0);
      const double perSolids = total * fpb * scale / mb;
      EXPECT_NEAR(run.at(model::kParticulateBed, p), perSolids, 1e-12 * perSolids)
          << factor << " point " << p;
      const double dissolved = total / (1 + mb * Kb);
      EXPECT_NEAR(run.at(model::kDissolvedBed, p), dissolved, 1e-12 * dissolved);
    }
    bed.push_back(run.at(model::kTotalBed, run.points - 1));
  }
  for (double b : bed) EXPECT_EQ(b, bed.front());
}

TEST(StoreProfilePoint, BurialTermIsExpOfBurialVelocityInMmPerYearCapped) {
  // wr 7.5e-5 puts the solids equilibrium at 20 mg/L: near the head (25 mg/L)
  // the term is far above the cap, downstream it falls towards e^0.
  auto in = River(1, 20, 20);
  in->ResuspensionVelocity[1] = 7.5e-5;
  in->Velocity[1] = 0.3;
  const RunResult run = Simulate(std::move(in));
  bool capped = false, below = false;
  for (int p = 0; p < run.points; ++p) {
    const double m = run.at(model::kSuspendedSolids, p);
    const double term = std::min(std::exp(365000 * (m / 400000 * 1.5 - 7.5e-5)), 4.5);
    EXPECT_NEAR(run.at(model::kBurialVelocityTerm, p), term, 1e-9 * term) << p;
    capped = capped || run.at(model::kBurialVelocityTerm, p) == 4.5;
    below = below || run.at(model::kBurialVelocityTerm, p) < 2;
  }
  EXPECT_TRUE(capped);
  EXPECT_TRUE(below);
}

TEST(RunProfile, ColumnsAreConsistentAndWorkingValuesHoldEachReachEnd) {
  auto in = River(3, 2.5, 9);
  in->AtmosphericDeposition[2] = 4000;
  in->PartitionCoefficient[1][3] = 0;  // reach 3 without sorption
  in->PartitionCoefficient[2][3] = 0;
  Discharge(*in, 2, 6, 9, 45);
  const RunResult run = Simulate(std::move(in));
  const ModelInputs& in2 = *run.in;
  EXPECT_EQ(in2.ProfilePointCount, run.points);
  EXPECT_EQ(in2.ProfileStepCount, run.points);
  const auto reaches = run.Reaches();
  ASSERT_EQ(reaches.size(), 3u);
  for (int r = 1; r <= 3; ++r) {
    const double Kw = in2.PartitionCoefficient[1][r];
    for (int p = reaches[r - 1].first; p <= reaches[r - 1].second; ++p) {
      const double c = run.at(model::kTotalWater, p), m = run.at(model::kSuspendedSolids, p);
      const double fdw = 1 / (1 + m * Kw);
      EXPECT_NEAR(run.at(model::kDissolvedWater, p), c * fdw, 1e-14 * c);
      EXPECT_NEAR(run.at(model::kParticulateWater, p), c * (1 - fdw), 1e-14 * c);
    }
    const int end = reaches[r - 1].second;
    const double m = run.at(model::kSuspendedSolids, end);
    EXPECT_EQ(in2.TotalConcentration[2][r], run.at(model::kTotalBed, end)) << r;
    EXPECT_EQ(in2.DissolvedConcentration[1][r], run.at(model::kDissolvedWater, end)) << r;
    EXPECT_EQ(in2.DissolvedConcentration[2][r], run.at(model::kDissolvedBed, end)) << r;
    EXPECT_EQ(in2.ParticulateConcentration[1][r], run.at(model::kParticulateWater, end)) << r;
    EXPECT_EQ(in2.ParticulateConcentration[2][r], run.at(model::kParticulateBed, end)) << r;
    const double fdw = 1 / (1 + m * Kw);
    EXPECT_DOUBLE_EQ(in2.DissolvedFraction[1][r], fdw);
    EXPECT_DOUBLE_EQ(in2.ParticulateFraction[1][r], 1 - fdw);
    EXPECT_DOUBLE_EQ(in2.DissolvedFraction[2][r],
                     1 / (1 + 400000 * in2.PartitionCoefficient[2][r]));
    EXPECT_DOUBLE_EQ(in2.OverallDecayRate[1][r], (0.05 + 0.08) * fdw + 0.02 * (1 - fdw));
  }
  EXPECT_DOUBLE_EQ(in2.BurialVelocity[1],
                   1.5 * run.at(model::kSuspendedSolids, reaches[0].second) / 400000 - 6e-5);
  // Without sorption the bed only exchanges dissolved toxicant.
  const int end3 = reaches[2].second;
  EXPECT_EQ(run.at(model::kParticulateBed, end3), 0);
  EXPECT_GT(run.at(model::kTotalBed, end3), 0);
  EXPECT_EQ(run.at(model::kDissolvedBed, end3), run.at(model::kTotalBed, end3));
}

TEST(RunProfile, ReportsProgressBeforeEachReach) {
  auto in = River(3, 1, 5);
  const RunResult run = Simulate(std::move(in));
  const std::vector<std::pair<int, int>> expected = {{1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(run.progress, expected);
  EXPECT_EQ(model::ProgressText(3, 12), "Simulating in reach 3 of 12");
  EXPECT_EQ(model::ProgressText(40, 40), "Simulating in reach 40 of 40");
}

// ---------------------------------------------------------------------------
// Deposition reaches.

// The coefficients of the explicit step at x, from the solver's functions.
model::DepositionCoefficients CoefficientsAt(const ModelInputs& in, int r, double m0, double Q,
                                             double x) {
  model::DepositionCoefficients k;
  k.H = kFoot * in.Depth[1][r];
  k.Hb = kFoot * in.Depth[2][r];
  k.U = kFeetPerSecondToMetresPerDay * in.Velocity[r];
  k.mb = in.SolidsConcentration[2][r];
  k.ws = in.SettlingVelocity[r];
  k.wr = in.ResuspensionVelocity[r];
  k.kf = in.DiffusiveExchange[r];
  k.m = model::SolidsAt(m0, k.mb, k.ws, k.wr, k.H, k.U, x);
  k.fdw = model::DissolvedFractionOf(k.m, in.PartitionCoefficient[1][r]);
  k.fpw = 1 - k.fdw;
  k.fdb = model::DissolvedFractionOf(k.mb, in.PartitionCoefficient[2][r]);
  k.fpb = 1 - k.fdb;
  k.kTotW = (in.DissolvedDecayRate[1][r] + in.VolatilizationRate[r]) * k.fdw +
            in.ParticulateDecayRate[1][r] * k.fpw;
  const double kTotB = in.DissolvedDecayRate[2][r] * k.fdb + in.ParticulateDecayRate[2][r] * k.fpb;
  const double wb = model::BurialVelocityOf(k.ws, k.m, k.mb, k.wr);
  k.R = model::BedSorptionRatio(wb, k.wr, k.fpb, k.fdb, k.kf, kTotB, in.PartitionCoefficient[1][r],
                                in.PartitionCoefficient[2][r], k.Hb);
  k.W = in.AtmosphericDeposition[r] * 1000 / kMile;
  k.Q = Q;
  k.Kw = in.PartitionCoefficient[1][r];
  return k;
}

TEST(ComputeDepositionReach, TakesExplicitStepsWithTheCoefficientsAtTheirEnds) {
  auto in = River(1, 10, 10);
  in->AtmosphericDeposition[1] = 20000;
  const RunResult run = Simulate(std::move(in));
  // Five steps of 0.01 mile to the first stored point, 0.05 mile below the head.
  const double Q = 28.316847 * 150 * 86400, s = 0.01 * kMile;
  double c = 2.0;
  for (int j = 1; j <= 5; ++j) {
    c = model::DepositionStep(CoefficientsAt(*run.in, 1, 25, Q, j * s), c, s);
  }
  EXPECT_NEAR(run.at(model::kTotalWater, 1), c, 1e-13 * c);
  EXPECT_GT(run.at(model::kTotalWater, 1), 0);
}

TEST(ComputeDepositionReach, EndsWithAStepToTheReachEnd) {
  // A reach of about 0.05 mile is stepped and stored every 0.001 mile; its
  // last step runs from the last grid point (or, within 1 metre of the end,
  // the one above it) to the end.
  for (double length : {0.0503, 0.0507}) {
    auto in = River(1, length, 1);
    in->AtmosphericDeposition[1] = 20000;
    const RunResult run = Simulate(std::move(in));
    const double Q = 28.316847 * 150 * 86400, L = length * kMile;
    const int last = run.points - 1;
    ASSERT_EQ(last, length == 0.0503 ? 50 : 51) << length;
    EXPECT_EQ(run.mile(last), 1 - length);
    const double xBefore = (1 - run.mile(last - 1)) * kMile;
    EXPECT_NEAR(xBefore, (length == 0.0503 ? 0.049 : 0.050) * kMile, 1e-9);
    const double c = model::DepositionStep(CoefficientsAt(*run.in, 1, 25, Q, L),
                                           run.at(model::kTotalWater, last - 1), L - xBefore);
    EXPECT_NEAR(run.at(model::kTotalWater, last), c, 1e-14 * c) << length;
  }
}

TEST(ComputeDepositionReach, AgreesWithTheClosedFormAsDepositionVanishes) {
  struct Case {
    double velocity;   // fps
    double length;     // miles
    double tolerance;  // on ln(C / C0), relative
  };
  const std::vector<Case> cases = {
      {0.8, 10, 1e-3},     // an ordinary river: small explicit steps
      {4e-6, 0.05, 0.06},  // so slow that one explicit step would lose 2.5 times C
  };
  for (const Case& cs : cases) {
    auto closed = River(1, cs.length, 10);
    closed->Velocity[1] = cs.velocity;
    auto stepped = std::make_unique<ModelInputs>(*closed);
    stepped->AtmosphericDeposition[1] = 1e-200;
    const RunResult a = Simulate(std::move(closed));
    const RunResult b = Simulate(std::move(stepped));
    ASSERT_EQ(a.points, b.points);
    for (int p = 1; p < a.points; ++p) {
      ASSERT_NEAR(a.mile(p), b.mile(p), 1e-9);
      const double exact = std::log(a.at(model::kTotalWater, p) / 2.0);
      const double explicit_ = std::log(b.at(model::kTotalWater, p) / 2.0);
      if (!(exact > -600)) break;  // below what doubles hold
      EXPECT_NEAR(explicit_, exact, cs.tolerance * std::abs(exact)) << cs.velocity << " " << p;
    }
  }
}

// Loss x dx / U of an explicit step: the step is C + dx (W / Q - Loss C / U).
double LossFactorOf(const model::DepositionCoefficients& k, double dx) {
  const double r = k.mb * k.Hb * k.fpw / (k.m * k.H * k.fpb);
  const double loss = k.ws * k.fpw / k.H + k.kTotW + k.kf * k.fdw / k.H -
                      (r * k.R / k.Hb) * (k.wr * k.fpb + k.kf * k.fdb);
  return loss * dx / k.U;
}

TEST(ComputeDepositionReach, SlowRiverStaysPositiveAndSettlesOnItsEquilibrium) {
  auto in = River(1, 0.05, 10);
  in->Velocity[1] = 4e-6;
  in->AtmosphericDeposition[1] = 50000;
  const double Q = 28.316847 * 150 * 86400;
  // One explicit step of 0.001 mile would take the toxicant far below zero.
  const double s = 0.001 * kMile;
  EXPECT_GT(LossFactorOf(CoefficientsAt(*in, 1, 25, Q, s), s), 2);

  const RunResult run = Simulate(std::move(in));
  ASSERT_EQ(run.points, 51);
  for (int p = 0; p < run.points; ++p) {
    EXPECT_GT(run.at(model::kTotalWater, p), 0) << p;
    EXPECT_TRUE(std::isfinite(run.at(model::kTotalWater, p))) << p;
    EXPECT_GT(run.at(model::kTotalBed, p), 0) << p;
  }
  // Far down the reach the toxicant sits where deposition balances the loss.
  const model::DepositionCoefficients k = CoefficientsAt(*run.in, 1, 25, Q, 0.05 * kMile);
  const double equilibrium = (s * k.W / k.Q) / LossFactorOf(k, s);
  EXPECT_NEAR(run.at(model::kTotalWater, run.points - 1), equilibrium, 1e-6 * equilibrium);
}

TEST(ComputeDepositionReach, StepsThatCannotOvershootAreTakenWhole) {
  // A slow river whose explicit steps lose between a tenth and all of C: they
  // cannot go below zero, so each stored point is one literal step from the
  // one before (5 steps of 0.001 mile would each be cut if they were split).
  auto in = River(1, 0.05, 10);
  in->Velocity[1] = 4e-5;
  in->AtmosphericDeposition[1] = 50000;
  const double Q = 28.316847 * 150 * 86400;
  const double s = 0.001 * kMile;
  const double factor = LossFactorOf(CoefficientsAt(*in, 1, 25, Q, s), s);
  ASSERT_GT(factor, 0.1);
  ASSERT_LT(factor, 1);
  const RunResult run = Simulate(std::move(in));
  ASSERT_EQ(run.points, 51);
  for (int p = 1; p < run.points; ++p) {
    const double x = (10 - run.mile(p)) * kMile;
    const double c = model::DepositionStep(CoefficientsAt(*run.in, 1, 25, Q, x),
                                           run.at(model::kTotalWater, p - 1), s);
    EXPECT_NEAR(run.at(model::kTotalWater, p), c, 1e-13 * c) << p;
  }
}

TEST(RunProfile, SolidsThatSettleOutLeaveEveryColumnFinite) {
  // No resuspension and a settling length of about 40 m: the solids fall to
  // exactly 0 well inside the 25-mile reach.
  for (bool deposition : {false, true}) {
    auto in = River(1, 25, 30);
    in->ResuspensionVelocity[1] = 0;
    in->SettlingVelocity[1] = 10;
    in->Depth[1][1] = 1;
    in->Velocity[1] = 0.05;
    in->AtmosphericDeposition[1] = deposition ? 3000 : 0;
    const RunResult run = Simulate(std::move(in));
    ASSERT_GT(run.points, 100);
    const int last = run.points - 1;
    EXPECT_EQ(run.at(model::kSuspendedSolids, last), 0) << deposition;
    for (int p = 0; p < run.points; ++p) {
      for (int col = 0; col < model::kResultColumns; ++col) {
        EXPECT_TRUE(std::isfinite(run.at(col, p))) << deposition << " " << col << " " << p;
      }
      EXPECT_GE(run.at(model::kTotalWater, p), 0);
      EXPECT_GE(run.at(model::kTotalBed, p), 0);
    }
    EXPECT_EQ(run.at(model::kParticulateWater, last), 0);
    EXPECT_EQ(run.at(model::kBurialVelocityTerm, last), 1);  // e^0: no burial without solids
  }
}

TEST(RunProfile, ComplexityTwoKeepsItsFormWhereTheSolidsSettleOut) {
  // The solids fall to exactly 0 some 60 miles down an 80-mile reach; the
  // toxicant keeps falling smoothly there instead of jumping to simple decay.
  auto in = River(1, 80, 80);
  in->ModelComplexity = 2;
  in->SettlingVelocity[1] = 10;
  in->PartitionCoefficient[1][1] = 0.05;
  in->DissolvedDecayRate[1][1] = 0.02;
  in->Velocity[1] = 0.05;
  const RunResult run = Simulate(std::move(in));
  ASSERT_EQ(run.at(model::kSuspendedSolids, run.points - 1), 0);
  for (int p = 1; p < run.points; ++p) {
    EXPECT_LE(run.at(model::kTotalWater, p), run.at(model::kTotalWater, p - 1)) << p;
    EXPECT_GT(run.at(model::kTotalWater, p), 0) << p;
  }
}

TEST(RunProfile, SmallParticulateFractionsKeepTheirDigits) {
  // The particulate fraction m K / (1 + m K) of a weakly sorbing toxicant is
  // far below 1; taken as 1 - 1 / (1 + m K) it keeps only the digits of m K
  // above 1e-16: at m K = 5e-11 (Kw 2e-12, 25 mg/L) about five digits, below
  // 1.1e-16 none, so that the water's particulate toxicant reads 0.
  struct Case {
    int complexity;
    double settling;
    double deposition;
  };
  const std::vector<Case> cases = {{3, 1.5, 0}, {3, 1.5, 3000}, {2, 0.8, 0}, {2, 0, 0}};
  for (double Kw : {2e-12, 1e-18}) {
    for (const Case& k : cases) {
      auto in = River(1, 5, 5);
      in->ModelComplexity = k.complexity;
      in->SettlingVelocity[1] = k.settling;
      in->AtmosphericDeposition[1] = k.deposition;
      in->PartitionCoefficient[1][1] = Kw;
      const RunResult run = Simulate(std::move(in));
      ASSERT_GT(run.points, 50);
      for (int p = 0; p < run.points; ++p) {
        const double c = run.at(model::kTotalWater, p), m = run.at(model::kSuspendedSolids, p);
        const double fpw = m * Kw / (1 + m * Kw);
        EXPECT_NEAR(run.at(model::kParticulateWater, p), c * fpw, 1e-12 * c * fpw)
            << Kw << " complexity " << k.complexity << " settling " << k.settling << " point " << p;
      }
      EXPECT_GT(run.in->ParticulateFraction[1][1], 0);
    }
  }
}

TEST(RunProfile, SolidsRisingWithoutSettlingKeepTheirDigits) {
  // Settling 1e-10 m/day and resuspension 1e-3 m/day from 1e5 mg/L of bed
  // solids: the solids rise almost linearly, by wr mb x / (H U), some 37 mg/L
  // a mile here. By the series of 1 - E (t = ws x / (H U) < 1e-9),
  // m = m0 + (meq - m0) (t - t^2 / 2); taken as 1 - exp(-t) the rise kept only
  // about six digits, in the solids column and in every fraction of them.
  for (double deposition : {0.0, 3000.0}) {
    auto in = River(1, 5, 5);
    in->SettlingVelocity[1] = 1e-10;
    in->ResuspensionVelocity[1] = 1e-3;
    in->SolidsConcentration[2][1] = 1e5;
    in->AtmosphericDeposition[1] = deposition;
    const RunResult run = Simulate(std::move(in));
    ASSERT_GT(run.points, 50);
    const double H = 4 * kFoot, U = kFeetPerSecondToMetresPerDay * 0.8;
    const double meq = 1e-3 * 1e5 / 1e-10, m0 = 25, Kw = 0.02;
    for (int p = 1; p < run.points; ++p) {
      const double x = (5 - run.mile(p)) * kMile;
      const double t = 1e-10 * x / (H * U);
      const double m = m0 + (meq - m0) * (t - t * t / 2);
      EXPECT_NEAR(run.at(model::kSuspendedSolids, p), m, 1e-13 * m) << deposition << " " << p;
      const double c = run.at(model::kTotalWater, p);
      EXPECT_NEAR(run.at(model::kDissolvedWater, p), c / (1 + m * Kw), 1e-13 * c);
    }
  }
}

TEST(RunProfile, BedOfClearWaterOverAResuspendingBedKeepsItsDigits) {
  // Nearly clear water (0.05 mg/L) over a bed that resuspends 0.05 m/day and
  // takes 1e-5 m/day of settling: the bed's solids turnover wb + wr = ws m / mb
  // is some 1e-12 m/day against wr = 0.05, so taken as (ws m / mb - wr) + wr it
  // kept only the digits above 1e-17 m/day. With no exchange the sorption
  // ratio is R = s fpb / (s fpb + kTotB Hb), s = ws m / mb, and the bed total
  // Cb = R C mb (Kw / (1 + Kw m)) / fpb.
  auto in = River(1, 5, 5);
  in->SolidsConcentration[1][0] = 0.05;
  in->SettlingVelocity[1] = 1e-5;
  in->ResuspensionVelocity[1] = 0.05;
  in->DiffusiveExchange[1] = 0;
  const RunResult run = Simulate(std::move(in));
  ASSERT_GT(run.points, 50);
  const double ws = 1e-5, mb = 400000, Kw = 0.02, Kb = 0.02, Hb = 0.2 * kFoot;
  const double fdb = 1 / (1 + mb * Kb), fpb = mb * Kb / (1 + mb * Kb);
  const double kTotB = 0.01 * fdb + 0.005 * fpb;
  for (int p = 0; p < run.points; ++p) {
    const double c = run.at(model::kTotalWater, p), m = run.at(model::kSuspendedSolids, p);
    const double turnover = ws * m / mb * fpb;
    const double R = turnover / (turnover + kTotB * Hb);
    const double bed = R * c * mb * (Kw / (1 + Kw * m)) / fpb;
    EXPECT_NEAR(run.at(model::kTotalBed, p), bed, 1e-12 * bed) << p;
  }
}

TEST(RunProfile, BedThatBarelySorbsHasAFiniteBed) {
  // Bed partition coefficient 1e-22 L/mg with 400000 mg/L of bed solids:
  // mb Kb = 4e-17, so 1 - fdb is 0 in doubles and the bed total came out as
  // 1 / 0. Its limit: with fpb = mb Kb / (1 + mb Kb) the bed balance gives
  // exactly Cb = C fdw (ws m Kw + kf) / (ws m fpb / mb + kf fdb + kTotB Hb),
  // that is C fdw (ws m Kw + kf) / (kf + kdb Hb) to some 1e-16.
  for (double deposition : {0.0, 3000.0}) {
    auto in = River(1, 5, 5);
    in->PartitionCoefficient[2][1] = 1e-22;
    in->AtmosphericDeposition[1] = deposition;
    const RunResult run = Simulate(std::move(in));
    ASSERT_GT(run.points, 50);
    const double Kw = 0.02, ws = 1.5, kf = 0.02, kdb = 0.01, Hb = 0.2 * kFoot;
    for (int p = 0; p < run.points; ++p) {
      const double c = run.at(model::kTotalWater, p), m = run.at(model::kSuspendedSolids, p);
      const double bed = c / (1 + m * Kw) * (ws * m * Kw + kf) / (kf + kdb * Hb);
      EXPECT_NEAR(run.at(model::kTotalBed, p), bed, 1e-12 * bed) << deposition << " " << p;
      EXPECT_NEAR(run.at(model::kDissolvedBed, p), bed, 1e-12 * bed);
      // ug/L: per milligram of bed solids, bed fpb / mb = bed Kb / (1 + mb Kb).
      EXPECT_NEAR(run.at(model::kParticulateBed, p), bed * 1e-22, 1e-12 * bed * 1e-22);
    }
  }
}

// ---------------------------------------------------------------------------
// Long rivers, a full block and counts out of range.

void ExpectSoundProfile(const RunResult& run, double spacing) {
  ASSERT_GT(run.points, 0);
  ASSERT_LE(run.points, model::kMaxProfilePoints);
  const auto reaches = run.Reaches();
  ASSERT_EQ(static_cast<int>(reaches.size()), run.in->ReachCount);
  double mile = run.in->UpstreamRiverMile;
  for (int r = 1; r <= run.in->ReachCount; ++r) {
    auto [head, end] = reaches[r - 1];
    const double tolerance = 1e-12 * std::max(1.0, std::abs(mile));
    EXPECT_NEAR(run.mile(head), mile, tolerance);
    mile -= run.in->ReachLength[r];
    EXPECT_NEAR(run.mile(end), mile, tolerance);
    for (int p = head + 1; p < end; ++p) {
      EXPECT_TRUE(NearMultiple(run.mile(p), spacing)) << run.mile(p);
    }
  }
  for (int p = 0; p < run.points; ++p) {
    for (int col = 0; col < model::kResultColumns; ++col) {
      EXPECT_TRUE(std::isfinite(run.at(col, p))) << col << " " << p;
    }
  }
}

TEST(RunProfile, LongRiversGetACoarserSpacingThatFits) {
  struct Case {
    int reaches;
    double length;
    bool deposition;
    double spacing;
  };
  const std::vector<Case> cases = {
      {40, 60, false, 50},
      {40, 60, true, 50},
      {1, 6000, true, 50},  // deposition steps of 10 miles
      {3, 1e5, true, 5000},
  };
  for (const Case& c : cases) {
    auto in = River(c.reaches, c.length, 4e5);
    for (int r = 1; r <= c.reaches; ++r) in->AtmosphericDeposition[r] = c.deposition ? 100 : 0;
    EXPECT_EQ(model::ChoosePointSpacing(*in), c.spacing);
    const RunResult run = Simulate(std::move(in));
    ExpectSoundProfile(run, c.spacing);
  }
}

// The walk's rule itself: positions summed one by one, the first step `first`
// long and the others `step`, until a step would end past L or within 1 metre
// of it; that step ends at L.
int StepsOneByOne(double L, double first, double step) {
  double x = 0, dx = first;
  for (int k = 1;; ++k) {
    if (x + dx > L || std::abs(x + dx - L) < 1) return k;
    x += dx;
    dx = step;
  }
}

TEST(DepositionStepCount, IsTheWalksCountAlsoWhereASumLandsAHairFromTheEnd) {
  std::vector<std::array<double, 3>> cases;  // L, first, step
  // Ends placed on summed positions: exactly 1 metre beyond one (not within
  // it), a bit less or more than that, exactly on one, and between.
  for (double step : {0.001 * kMile, 0.005 * kMile, 0.01 * kMile, 0.1 * kMile, 0.7 * kMile}) {
    for (double first : {step, 0.37 * step, 1e-3 * step}) {
      double x = first;
      for (int k = 2; k <= 2600; ++k) {
        x += step;
        if (k % 97 != 0 && k != 2 && k != 3) continue;
        for (double L : {x + 1, std::nextafter(x + 1, 0.0), std::nextafter(x + 1, 1e300), x,
                         x + 0.5 * step, x + 1 + 1e-9, x + 1 - 1e-9}) {
          cases.push_back({L, first, step});
        }
      }
    }
  }
  // Short reaches, where the first step may already end it.
  for (double L : {0.0, 0.5, 1.0, 1.5, 2.0, 3.0, 16.0, 17.0, 17.09344}) {
    cases.push_back({L, 16.09344, 16.09344});
    cases.push_back({L, 0.7, 16.09344});
  }
  for (const auto& [L, first, step] : cases) {
    EXPECT_EQ(model::DepositionStepCount(L, first, step), StepsOneByOne(L, first, step))
        << std::hexfloat << L << " " << first << " " << step;
  }
  // A reach that is not there has no steps, not even a head; an endless one
  // more than any run stores.
  EXPECT_EQ(model::DepositionStepCount(std::numeric_limits<double>::quiet_NaN(), 1, 1), 0);
  EXPECT_EQ(model::DepositionStepCount(-5, 1, 1), 0);
  EXPECT_GT(model::DepositionStepCount(std::numeric_limits<double>::infinity(), 1, 1), 1e6);
}

TEST(CountProfilePoints, CountsExactlyWhatTheRunStores) {
  struct Case {
    int reaches;
    double length;
    double upstream;
    int depositionEvery;  // 0: none
  };
  const std::vector<Case> cases = {
      {1, 10, 10, 0},          {1, 10, 10.3737, 1},     {7, 3.3, 50.21, 2},
      {40, 0.5475, 100.05, 0}, {40, 0.5475, 100.05, 3}, {12, 17.01, 300, 1},
  };
  for (const Case& c : cases) {
    auto in = River(c.reaches, c.length, c.upstream);
    for (int r = 1; c.depositionEvery && r <= c.reaches; r += c.depositionEvery) {
      in->AtmosphericDeposition[r] = 500;
    }
    const double spacing = model::ChoosePointSpacing(*in);
    const int counted = model::CountProfilePoints(*in, spacing);
    const RunResult run = Simulate(std::move(in));
    EXPECT_EQ(counted, run.points) << c.reaches << " x " << c.length;
    ExpectSoundProfile(run, spacing);
  }
}

TEST(RunProfile, FillsTheBlockToThePointTheSpacingAllows) {
  // 40 reaches, 21.95 miles with every head off the 0.1 grid: 220 grid points
  // and 80 heads and ends, the most the ladder's reserve leaves room for.
  auto in = River(40, 0.5475, 100.004);
  in->ReachLength[40] = 0.5975;
  const RunResult run = Simulate(std::move(in));
  EXPECT_EQ(model::ChoosePointSpacing(*run.in), 0.1);
  EXPECT_EQ(run.points, 300);
  ExpectSoundProfile(run, 0.1);
}

TEST(ComputeReach, NeverWritesPastAFullBlock) {
  for (bool deposition : {false, true}) {
    auto in = River(1, 10, 10);
    if (deposition) in->AtmosphericDeposition[1] = 1000;
    model::RunWorkspace work;
    model::ComputeReachFlows(*in, work);
    work.CurrentSolids = 25;
    work.CurrentConcentration = 2;
    auto out = std::make_unique<SimulationResults>();
    for (auto& column : out->column) column.fill(-7);
    const model::RunParameters p = model::ParametersOf(*in);
    model::ProfileRun run{p, work, *out};
    run.steps.PointSpacing = model::ChoosePointSpacing(*in);
    run.PointCount = 299;
    if (deposition) {
      model::ComputeDepositionReach(run, 1);
    } else {
      model::ComputeReach(run, 1);
    }
    EXPECT_EQ(run.PointCount, model::kMaxProfilePoints);
    EXPECT_FALSE(model::StoreProfilePoint(run, 1, 0));
    // A point past the end of a column would land at the start of the next.
    for (int col = 0; col < model::kResultColumns; ++col) {
      for (int p = 0; p < 299; ++p) ASSERT_EQ(out->at(col, p), -7) << col << " " << p;
    }
    EXPECT_EQ(out->at(model::kRiverMile, 299), 10.0);
    EXPECT_NEAR(out->at(model::kRiverMile, 300), 9.95, 1e-9);
  }
}

TEST(RunProfile, StaysWithinTheArraysWhateverTheCountsHold) {
  for (int count : {-5, 0, 41, 32767}) {
    auto in = River(40, 1, 50);
    in->ReachCount = static_cast<std::int16_t>(count);
    in->DischargeCount = static_cast<std::int16_t>(count);
    const RunResult run = Simulate(std::move(in));
    if (count > 40) {
      EXPECT_EQ(run.progress.size(), 40u);
      EXPECT_EQ(run.progress.back(), std::make_pair(40, 40));
      EXPECT_LE(run.points, model::kMaxProfilePoints);
      EXPECT_EQ(run.mile(run.points - 1), 10.0);
    } else {
      EXPECT_EQ(run.points, 0);
      EXPECT_TRUE(run.progress.empty());
    }
  }
  auto in = River(1, 1, 5);
  model::RunWorkspace work;
  auto out = std::make_unique<SimulationResults>();
  const model::RunParameters p = model::ParametersOf(*in);
  model::ProfileRun run{p, work, *out};
  run.steps.PointSpacing = 0.01;
  model::ComputeReach(run, 0);
  model::ComputeDepositionReach(run, 41);
  EXPECT_EQ(run.PointCount, 0);
}

TEST(RunProfile, LengthsThatAreNotFiniteEndTheRunWithinTheBlock) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double length : {inf, nan, 1e308}) {
    for (bool deposition : {false, true}) {
      auto in = River(3, 2, 10);
      in->ReachLength[2] = length;
      in->AtmosphericDeposition[2] = deposition ? 100 : 0;
      const RunResult run = Simulate(std::move(in));
      EXPECT_LE(run.points, model::kMaxProfilePoints) << length << " " << deposition;
      EXPECT_EQ(run.in->ProfilePointCount, run.points);
    }
  }
}

}  // namespace
