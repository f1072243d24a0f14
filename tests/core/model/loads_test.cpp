#include "core/model/loads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/inputs/model_inputs.h"
#include "core/model/allowable.h"

namespace {

using inputs::ModelInputs;
using model::AllowanceKind;

// Relative tolerance of the hand-worked figures: they are exact decimals, the
// code's doubles are a few units in the last place away.
constexpr double kRel = 1e-13;

TEST(ConcentrationScale, ReadsTheUnitsTextsAMassPerLitreIsWrittenIn) {
  const struct {
    const char* units;
    double factor;
    double kilogramsPerLitre;  // 0: refused
    const char* unit;
    bool note;
  } cases[] = {
      {"mg/L", 1e3, 1e-6, "mg/L", false},
      {"ug/L", 1e6, 1e-9, "ug/L", false},
      {"ng/l", 1e9, 1e-12, "ng/L", false},
      {"pg/L", 1e12, 1e-15, "pg/L", false},
      {" UG / L ", 1e6, 1e-9, "ug/L", false},
      {"\xC2\xB5g/L", 1e6, 1e-9, "ug/L", false},
      {"mcg/liter", 1e6, 1e-9, "ug/L", false},
      {"ppb", 1e6, 1e-9, "ug/L", true},
      {"PPM", 1e3, 1e-6, "mg/L", true},
      {"ug", 1e6, 1e-9, "ug/L", true},
      // Not a mass per litre, or not one that agrees with the units factor.
      {"ug/m3", 1e6, 0, "", false},
      {"mg/kg", 1e3, 0, "", false},
      {"ug/mL", 1e6, 0, "", false},
      {"kg/L", 1e3, 0, "", false},
      {"", 0, 0, "", false},
      {"ug/L", 1e3, 0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    const model::ConcentrationScaleAnswer a = model::ConcentrationScaleOf(c.units, c.factor);
    if (c.kilogramsPerLitre == 0) {
      EXPECT_FALSE(a.scale.has_value());
      EXPECT_NE(a.problem.find("concentration units \"" + std::string(c.units) + "\""),
                std::string::npos)
          << a.problem;
      continue;
    }
    ASSERT_TRUE(a.scale.has_value()) << a.problem;
    EXPECT_NEAR(a.scale->kilogramsPerLitre, c.kilogramsPerLitre, c.kilogramsPerLitre * kRel);
    EXPECT_EQ(a.scale->unit, c.unit);
    EXPECT_EQ(a.scale->note.has_value(), c.note);
  }
}

// A river with three discharges, in ug/L: discharges 1 and 2 with flow, 3
// into the reach of discharge 1 (so sharing its flow and concentration), and
// an upstream boundary; atmospheric deposition on reach 2.
std::unique_ptr<ModelInputs> HandRiver() {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  in->ReachCount = 3;
  in->DischargeCount = 3;
  in->DischargeReach[1] = 1;
  in->DischargeReach[2] = 3;
  in->DischargeReach[3] = 1;
  in->DischargerName[1] = "Mill";
  in->DischargerName[3] = "Plant";
  in->Flow[0] = 100;  // cfs
  in->TotalConcentration[1][0] = 0.2;
  in->Flow[1] = 2;    // MGD
  in->Flow[3] = 0.5;  // MGD
  in->ReachLength[1] = 4;
  in->ReachLength[2] = 5;
  in->ReachLength[3] = 6;
  in->AtmosphericDeposition[2] = 30;  // mg/mile/day with ug/L concentrations
  return in;
}

model::AllocationAnswer HandAnswer() {
  model::AllocationAnswer a;
  auto discharge = [&](int d, int reach, double given, double allowable) {
    model::DischargeAllowance da;
    da.discharge = d;
    da.reach = reach;
    da.given = given;
    da.allowance.kind = AllowanceKind::kLimited;
    da.allowance.value = allowable;
    a.discharges.push_back(da);
  };
  discharge(1, 1, 20, 12.5);
  discharge(2, 3, 60, 40);
  discharge(3, 1, 20, 12.5);
  a.commonFactor.kind = AllowanceKind::kLimited;
  a.commonFactor.value = 0.5;
  return a;
}

TEST(LoadTable, AgreesWithTheHandWorkedTable) {
  // The table worked by hand, with 1 MGD = 3.785411784e6 L/day,
  // 1 cfs = 0.028316846592 m3/s = 0.028316846592 x 1000 x 86400
  //       = 2446575.5455488 L/day, 1 ug = 1e-9 kg, 1 lb = 0.45359237 kg:
  //
  // Discharge 1 Mill, 2 MGD at 12.5 ug/L:
  //   12.5 x 2 x 3.785411784e6 = 94635294.6 ug/day = 0.0946352946 kg/day
  //   0.0946352946 / 0.45359237 = 0.20863511130048330 lb/day
  // Discharge 2, 0.5 MGD at 40 ug/L:
  //   40 x 0.5 x 3.785411784e6 = 75708235.68 ug/day = 0.07570823568 kg/day
  //   = 0.16690808904038664 lb/day
  // Discharge 3 enters reach 1 with discharge 1: the same flow and
  //   concentration, counted once.
  // Upstream, 100 cfs at 0.2 ug/L:
  //   0.2 x 100 x 2446575.5455488 = 48931510.910976 ug/day
  //   = 0.048931510910976 kg/day = 0.10787551587557789 lb/day
  // Deposition, 30 mg/mile/day on 5 miles = 150 mg/day = 0.00015 kg/day
  //   = 0.00033069339327731637 lb/day
  // Total: 0.0946352946 + 0.07570823568 + 0.048931510910976 + 0.00015
  //   = 0.219425041190976 kg/day = 0.48374940960972514 lb/day
  // At the common factor 0.5 (discharge 1 at 10 ug/L, discharge 2 at 30):
  //   10 x 2 x 3.785411784e6 x 1e-9 = 0.07570823568
  //   30 x 0.5 x 3.785411784e6 x 1e-9 = 0.05678117676
  //   total 0.07570823568 + 0.05678117676 + 0.048931510910976 + 0.00015
  //   = 0.181570923350976 kg/day = 0.40029536508953182 lb/day
  const auto in = HandRiver();
  const auto scale = model::ConcentrationScaleOf("ug/L", 1e6);
  ASSERT_TRUE(scale.scale);
  const model::LoadTable t = model::ComputeLoadTable(*in, HandAnswer(), *scale.scale);
  auto expectNear = [](double actual, double expected) {
    EXPECT_NEAR(actual, expected, std::abs(expected) * kRel);
  };
  ASSERT_EQ(t.discharges.size(), 3u);
  EXPECT_EQ(t.discharges[0].name, "Mill");
  EXPECT_EQ(t.discharges[0].flowMgd, 2);
  EXPECT_EQ(t.discharges[0].allowance.value, 12.5);
  expectNear(t.discharges[0].load.kilogramsPerDay, 0.0946352946);
  expectNear(t.discharges[0].load.poundsPerDay, 0.20863511130048330);
  expectNear(t.discharges[1].load.kilogramsPerDay, 0.07570823568);
  expectNear(t.discharges[1].load.poundsPerDay, 0.16690808904038664);
  EXPECT_EQ(t.discharges[2].sameReachAs, 1);
  EXPECT_EQ(t.discharges[0].sameReachAs, 0);
  EXPECT_EQ(t.upstreamFlowCfs, 100);
  expectNear(t.upstream.kilogramsPerDay, 0.048931510910976);
  expectNear(t.upstream.poundsPerDay, 0.10787551587557789);
  expectNear(t.deposition.kilogramsPerDay, 0.00015);
  expectNear(t.deposition.poundsPerDay, 0.00033069339327731637);
  ASSERT_EQ(t.total.kind, AllowanceKind::kLimited);
  expectNear(t.total.kilogramsPerDay, 0.219425041190976);
  expectNear(t.total.poundsPerDay, 0.48374940960972514);
  ASSERT_EQ(t.commonTotal.kind, AllowanceKind::kLimited);
  expectNear(t.commonTotal.kilogramsPerDay, 0.181570923350976);
  expectNear(t.commonTotal.poundsPerDay, 0.40029536508953182);
}

TEST(LoadTable, ATotalHasNoValueWhenADischargeHasNone) {
  const auto in = HandRiver();
  const auto scale = model::ConcentrationScaleOf("ug/L", 1e6);
  // Discharge 2 below every stretch: no limit on it or on the total.
  model::AllocationAnswer a = HandAnswer();
  a.discharges[1].allowance.kind = AllowanceKind::kNoLimit;
  model::LoadTable t = model::ComputeLoadTable(*in, a, *scale.scale);
  EXPECT_EQ(t.discharges[1].load.kind, AllowanceKind::kNoLimit);
  EXPECT_EQ(t.total.kind, AllowanceKind::kNoLimit);
  EXPECT_EQ(t.total.discharge, 2);
  // Discharge 1 that no concentration lets meet a standard: none, which
  // outweighs a missing limit.
  a.discharges[0].allowance.kind = AllowanceKind::kNoneMeetsIt;
  t = model::ComputeLoadTable(*in, a, *scale.scale);
  EXPECT_EQ(t.total.kind, AllowanceKind::kNoneMeetsIt);
  EXPECT_EQ(t.total.discharge, 1);
  // A discharge without flow carries nothing, limit or none.
  a = HandAnswer();
  in->Flow[3] = 0;
  a.discharges[1].allowance.kind = AllowanceKind::kNoLimit;
  a.discharges[1].allowance.noFlow = true;
  t = model::ComputeLoadTable(*in, a, *scale.scale);
  EXPECT_EQ(t.discharges[1].load.kind, AllowanceKind::kLimited);
  EXPECT_EQ(t.discharges[1].load.kilogramsPerDay, 0);
  EXPECT_EQ(t.total.kind, AllowanceKind::kLimited);
}

// One reach of a conservative river at complexity 1 (no loss, no settling):
// below the discharge the water is the flow-weighted mix of the upstream
// water and the discharge.
std::unique_ptr<ModelInputs> ConservativeRiver() {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  in->ModelComplexity = 1;
  in->ResultsComplexity = 1;
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  in->ReachCount = 1;
  in->DischargeCount = 1;
  in->DischargeReach[1] = 1;
  in->UpstreamRiverMile = 10;
  in->ReachLength[1] = 10;
  in->Depth[1][1] = 3;
  in->Velocity[1] = 1;
  in->Flow[0] = 100;
  in->TotalConcentration[1][0] = 0.2;
  in->Flow[1] = 2;
  in->EffluentConcentration[1][1] = 5;
  in->Standards[0][1] = 1;
  in->Standards[1][1] = 10;
  in->Standards[2][1] = 0;
  return in;
}

TEST(AllowableLoads, TheMarginIsTheLoadTheLoweredStandardsTakeAway) {
  // With Qu and Qd the model's flows in L/s (100 cfs x 28.316847 and
  // 2 MGD x 43.812636), the mix meets the standard S when
  //   (Qu x 0.2 + Qd x C) / (Qu + Qd) = S, so C(S) = (S (Qu + Qd) - 0.2 Qu) / Qd.
  // The load is C x 2 x 3.785411784e6 L/day x 1e-9 kg/ug, and a margin of
  // 10 % takes away (C(1) - C(0.9)) x 2 x 3.785411784e-3
  //   = 0.1 x (Qu + Qd) / Qd x 2 x 3.785411784e-3 kg/day.
  const auto in = ConservativeRiver();
  const double qu = 100 * 28.316847, qd = 2 * 43.812636;
  auto allowable = [&](double s) { return (s * (qu + qd) - 0.2 * qu) / qd; };
  const double upstream = 0.2 * 100 * 2446575.5455488 * 1e-9;

  const model::AllowableLoads plain = model::ComputeAllowableLoads(*in);
  ASSERT_FALSE(plain.problem) << *plain.problem;
  ASSERT_TRUE(plain.loads);
  EXPECT_FALSE(plain.fullLoads);
  ASSERT_EQ(plain.loads->discharges.size(), 1u);
  EXPECT_NEAR(plain.loads->discharges[0].allowance.value, allowable(1), 1e-9);
  EXPECT_NEAR(plain.loads->discharges[0].load.kilogramsPerDay, allowable(1) * 2 * 3.785411784e-3,
              1e-11);
  EXPECT_NEAR(plain.loads->total.kilogramsPerDay, allowable(1) * 2 * 3.785411784e-3 + upstream,
              1e-11);

  const model::AllowableLoads margin = model::ComputeAllowableLoads(*in, 10.0);
  ASSERT_FALSE(margin.problem) << *margin.problem;
  ASSERT_TRUE(margin.loads && margin.fullLoads);
  EXPECT_NEAR(margin.loads->discharges[0].allowance.value, allowable(0.9), 1e-9);
  EXPECT_NEAR(margin.fullLoads->discharges[0].allowance.value, allowable(1), 1e-9);
  ASSERT_EQ(margin.margin.kind, AllowanceKind::kLimited);
  const double expected = 0.1 * (qu + qd) / qd * 2 * 3.785411784e-3;
  EXPECT_NEAR(margin.margin.kilogramsPerDay, expected, expected * 1e-8);
  EXPECT_NEAR(margin.margin.poundsPerDay, expected / 0.45359237, expected * 1e-8);
  // One discharge: the common factor gives the same loads.
  EXPECT_NEAR(margin.commonMargin.kilogramsPerDay, expected, expected * 1e-8);
  // The standards of the inputs are left as they were.
  EXPECT_EQ(in->Standards[0][1], 1);

  const std::string text = model::FormatLoadTable(margin);
  EXPECT_NE(text.find("Margin of safety (10 %)"), std::string::npos) << text;
  EXPECT_NE(text.find("Total at the full standards"), std::string::npos) << text;
}

TEST(AllowableLoads, UnitsWithoutAMassPerLitreGiveConcentrationsButNoLoads) {
  auto in = ConservativeRiver();
  in->ConcentrationUnits = "ug/m3";
  const model::AllowableLoads a = model::ComputeAllowableLoads(*in);
  EXPECT_FALSE(a.problem);
  EXPECT_EQ(a.answer.discharges.size(), 1u);
  EXPECT_FALSE(a.loads);
  ASSERT_TRUE(a.unitsProblem);
  EXPECT_NE(model::FormatLoadTable(a).find("Loads: not computed: the concentration units "
                                           "\"ug/m3\" are not a mass per litre"),
            std::string::npos);
}

TEST(AllowableLoads, RefuseAMarginOutsideZeroToOneHundred) {
  const auto in = ConservativeRiver();
  for (double p : {-1.0, 100.0, 150.0, std::nan("")}) {
    const model::AllowableLoads a = model::ComputeAllowableLoads(*in, p);
    ASSERT_TRUE(a.problem) << p;
    EXPECT_NE(a.problem->find("margin of safety"), std::string::npos);
  }
}

}  // namespace
