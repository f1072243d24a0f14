/*
 * Checks the Monte Carlo uncertainty analysis of the river model against answers that can be
 * worked out by hand, and against itself. The first tests vary the decay rate of a reach simple
 * enough to have a closed form, so percentiles and exceedance counts have known bounds. Later
 * tests use a busier river with no such form and compare two routes to one answer: different
 * thread counts, merged partial ranges, or values all kept in memory. Those comparisons are exact,
 * so they rely on equal seeds and run counts on both sides. The last tests cover refused options,
 * failing runs and the CSV text.
 */
#include "core/model/uncertainty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/model/csv_output.h"
#include "core/model/profile.h"
#include "core/model/sampling.h"
#include "tests/model_support.h"

namespace {

using testing_support::Overridden;

using inputs::ModelInputs;

constexpr double kMile = 1609.344;
// Velocities are in feet per second while the decay rate is per day, so x / U needs U in metres
// per day. At 0.9 ft/s, U is 0.9 * 26334.72, about 23701 m/day, and a mile takes about 0.068 days.
constexpr double kFeetPerSecondToMetresPerDay = 0.3048 * 86400;
// Varying this group must scale the same rate that DecayedAt multiplies by its factor,
// DissolvedDecayRate[1]; otherwise the closed form and the runs describe different things.
constexpr int kWaterDecayGroup = 4;

// One reach whose toxicant neither sorbs nor reaches the bed: the total in the
// water decays as C0 exp(-kdw x / U), whichever complexity computes it.
std::unique_ptr<ModelInputs> DecayingReach(int complexity) {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  in->ModelComplexity = static_cast<std::int16_t>(complexity);
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  in->ReachCount = 1;
  in->UpstreamRiverMile = 18;
  // Index 0 holds the values at the upstream end and the reaches count from 1, which is why
  // DecayedAt reads C0 from TotalConcentration[1][0].
  in->Flow[0] = 90;
  in->TotalConcentration[1][0] = 5;
  in->SolidsConcentration[1][0] = 20;
  // The whole row is filled, not just reach 1, because BusyRiver builds on these inputs with five
  // reaches and does not set this row itself.
  for (int i = 0; i <= 40; ++i) in->SolidsConcentration[2][i] = 300000;
  in->ReachLength[1] = 15;
  in->Depth[1][1] = 4;
  in->Velocity[1] = 0.9;
  in->DissolvedDecayRate[1][1] = 0.6;
  in->SettlingVelocity[1] = 1.0;
  in->Depth[2][1] = 0.2;
  return in;
}

// The total toxicant at x metres with the decay rate multiplied by the
// lognormal factor at quantile u.
double DecayedAt(const ModelInputs& in, double x, double sigma, double u) {
  // The normal quantile at u = 0.5 is 0, so the factor is exp(0) = 1 and the median run is the
  // unvaried one. A higher u gives a higher factor, faster decay and a lower concentration.
  const double factor = std::exp(sigma * model::InverseStandardNormal(u));
  const double U = kFeetPerSecondToMetresPerDay * in.Velocity[1];
  return in.TotalConcentration[1][0] * std::exp(-in.DissolvedDecayRate[1][1] * factor * x / U);
}

TEST(Uncertainty, PercentilesOfADecayingReachMatchTheClosedForm) {
  for (int complexity : {1, 3}) {
    SCOPED_TRACE("complexity " + std::to_string(complexity));
    const auto in = Overridden(DecayingReach(complexity));
    model::UncertaintyOptions options;
    options.runs = 2000;
    options.seed = 11;
    options.vary = {{kWaterDecayGroup, 0.4}};
    const model::UncertaintyResult r = model::RunUncertainty(*in, options);
    ASSERT_FALSE(r.problem) << *r.problem;
    // Without a lower limit on the points, the loop below could pass having compared next to
    // nothing.
    ASSERT_GT(r.points, 20);
    // A coefficient of variation of 0.4 gives a lognormal sigma of sqrt(ln 1.16), about 0.385.
    // Fifteen miles down, the decay exponent is about 0.61 at factor 1, and the 5% and 95% factors
    // are about 0.53 and 1.88, so the band there spans a ratio near 2.3. The check after the loop
    // asks for 1.5.
    const double sigma = model::LognormalSigma(0.4);
    const int n = options.runs;
    for (int p = 0; p < r.points; ++p) {
      // River miles fall going downstream, so the distance travelled is the upstream mile less the
      // mile of the point: mile 12 is 6 miles, or about 9656 m, below mile 18.
      const double x = (in->UpstreamRiverMile - r.baseline->at(model::kRiverMile, p)) * kMile;
      // The baseline is the run with the factor 1, the median.
      EXPECT_NEAR(r.baseline->at(model::kTotalWater, p), DecayedAt(*in, x, sigma, 0.5),
                  1e-12 * in->TotalConcentration[1][0]);
      for (std::size_t k = 0; k < model::kUncertaintyPercents.size(); ++k) {
        const double q = model::kUncertaintyPercents[k] / 100.0;
        const double got = r.percentile[model::kTotalWater][k][p];
        // C falls as the factor rises, so C's order statistics j and j + 1
        // come from the factor's strata n-1-j and n-2-j: the interpolated
        // percentile lies between C at the outer edges of those strata.
        const int j = static_cast<int>(std::floor((n - 1) * q));
        // The lower quantile gives the higher concentration. For the 5th percentile of 2000 runs,
        // 1999 * 0.05 = 99.95, so j = 99 and the value lies between order statistics 99 and 100,
        // counted from 0. They come from strata 1900 and 1899, whose outer edges are u = 1899/2000
        // here and 1901/2000 for the low bound. The max and min keep u within 0 to 1 for small n.
        const double high = DecayedAt(*in, x, sigma, std::max(n - 2 - j, 0) / double(n));
        const double low = DecayedAt(*in, x, sigma, std::min(n - j, n) / double(n));
        // The relative slack of 1e-12 allows for rounding alone; the width of the two strata is
        // already in the bounds.
        EXPECT_GE(got, low * (1 - 1e-12)) << "point " << p << " q " << q;
        EXPECT_LE(got, high * (1 + 1e-12)) << "point " << p << " q " << q;
        // And no toxicant sorbs: the dissolved part is the whole.
        EXPECT_DOUBLE_EQ(r.percentile[model::kDissolvedWater][k][p], got);
      }
      // The band is a band.
      EXPECT_LE(r.percentile[model::kTotalWater][0][p], r.percentile[model::kTotalWater][1][p]);
      EXPECT_LE(r.percentile[model::kTotalWater][1][p], r.percentile[model::kTotalWater][2][p]);
    }
    // Well down the reach the band is wide: the 95th above the 5th by much.
    EXPECT_GT(r.percentile[model::kTotalWater][2][r.points - 1],
              1.5 * r.percentile[model::kTotalWater][0][r.points - 1]);
  }
}

TEST(Uncertainty, ExceedanceProbabilityOfADecayingReachMatchesTheClosedForm) {
  const auto in = Overridden(DecayingReach(3));
  // Exceeded where C at mile 12 (6 miles down) is above 3.6: since C falls
  // along the reach, that is where the stretch's highest value lies.
  in->Standards[0][1] = 3.6;
  // Row 0 is the limit and rows 1 and 2 are the miles where its stretch begins and ends. This
  // stretch runs from mile 12 to mile 3, where the 15-mile reach that began at mile 18 ends.
  in->Standards[1][1] = 12;
  in->Standards[2][1] = 3;
  // A second standard off the river.
  in->Standards[0][2] = 1;
  // Miles 40 to 30 lie wholly upstream of mile 18, so no point of the river falls in this stretch.
  in->Standards[1][2] = 40;
  in->Standards[2][2] = 30;
  model::UncertaintyOptions options;
  options.runs = 1000;
  options.seed = 5;
  options.vary = {{kWaterDecayGroup, 0.5}};
  const model::UncertaintyResult r = model::RunUncertainty(*in, options);
  ASSERT_FALSE(r.problem) << *r.problem;
  ASSERT_EQ(r.exceedances.size(), 2u);
  const auto& e = r.exceedances[0];
  // Standards are numbered from 1 in the inputs, while the list of exceedances starts at 0.
  EXPECT_EQ(e.standard, 1);
  EXPECT_TRUE(e.onRiver);
  // C(6 miles) > 3.6 when the factor is below F*, with probability
  // Phi(ln F* / sigma); a Latin hypercube puts the count within one of n P.
  const double U = kFeetPerSecondToMetresPerDay * in->Velocity[1];
  // Here a is the decay exponent at factor 1, about 0.244. C is 3.6 when a times the factor equals
  // ln(5 / 3.6), about 0.329, so fStar is about 1.344. With sigma about 0.472, P is Phi(0.626),
  // about 0.734, or some 734 of the 1000 runs.
  const double a = in->DissolvedDecayRate[1][1] * 6 * kMile / U;
  const double fStar = std::log(in->TotalConcentration[1][0] / 3.6) / a;
  const double P = model::StandardNormalCdf(std::log(fStar) / model::LognormalSigma(0.5));
  // A probability close to 0 or 1 would let the count match almost regardless of the distribution,
  // so the example must stay well between them if its numbers change.
  ASSERT_GT(P, 0.1);
  ASSERT_LT(P, 0.9);
  // Strata wholly below P exceed and strata wholly above it do not, so just the one stratum that
  // contains P is left to chance.
  EXPECT_NEAR(e.runsExceeding, P * options.runs, 1.0);
  EXPECT_DOUBLE_EQ(e.probability, e.runsExceeding / 1000.0);
  // This is the binomial standard error, about 0.014 here. It treats the runs as independent
  // draws, though the stratified count itself varies less than that.
  EXPECT_DOUBLE_EQ(e.standardError, std::sqrt(e.probability * (1 - e.probability) / 1000));
  EXPECT_FALSE(e.upperBound95);
  EXPECT_FALSE(e.lowerBound95);
  EXPECT_FALSE(r.exceedances[1].onRiver);
  EXPECT_EQ(r.exceedances[1].runsExceeding, 0);
  EXPECT_FALSE(r.exceedances[1].upperBound95);  // off the river: nothing to bound
}

// A river of several reaches with discharges and deposition, every process on.
std::unique_ptr<ModelInputs> BusyRiver() {
  // The upstream flow, concentrations and units stay as DecayingReach set them; the loop then
  // overwrites the values of reach 1 along with the rest.
  auto in = DecayingReach(3);
  in->ReachCount = 5;
  for (int r = 1; r <= 5; ++r) {
    // The lengths are 3, 4, 5, 6 and 7 miles, 25 in all, so the river runs from mile 40 to mile
    // 15.
    in->ReachLength[r] = 2 + r;
    in->Depth[1][r] = 3 + 0.3 * r;
    in->Velocity[r] = 0.7 + 0.1 * r;
    in->ParticulateDecayRate[1][r] = 0.02;
    in->DissolvedDecayRate[1][r] = 0.1;
    in->VolatilizationRate[r] = 0.06;
    in->ParticulateDecayRate[2][r] = 0.003;
    in->DissolvedDecayRate[2][r] = 0.01;
    in->SettlingVelocity[r] = 1.4;
    in->ResuspensionVelocity[r] = 4e-5;
    in->PartitionCoefficient[1][r] = 0.02;
    in->PartitionCoefficient[2][r] = 0.03;
    in->Depth[2][r] = 0.2;
    in->DiffusiveExchange[r] = 0.02;
    in->AtmosphericDeposition[r] = r == 3 ? 300 : 0;
  }
  in->UpstreamRiverMile = 40;
  in->DischargeCount = 2;
  // These two entries name the reaches that receive discharges. The flow and effluent values below
  // are indexed by that reach number, 2 and 4, not by the discharge number, so moving a discharge
  // means changing both.
  in->DischargeReach[1] = 2;
  in->DischargeReach[2] = 4;
  in->Flow[2] = 6;
  in->EffluentConcentration[1][2] = 30;
  in->SolidsConcentration[1][2] = 50;
  in->Flow[4] = 3;
  in->EffluentConcentration[1][4] = 60;
  in->SolidsConcentration[1][4] = 30;
  // The limit is above the upstream concentration of 5, so an excess has to come from the loads
  // further down. The thread test needs it to be exceeded in some runs but not in others; changing
  // the loads may call for another limit.
  in->Standards[0][1] = 8.5;
  in->Standards[1][1] = 40;
  in->Standards[2][1] = 0;
  return in;
}

// Percentiles are compared with no tolerance, since the tests claim identical results and not just
// close ones. A problem on either side counts as a difference. NaN is unequal to itself, so
// results taken without every point cannot be compared this way.
bool SameAnswer(const model::UncertaintyResult& a, const model::UncertaintyResult& b) {
  if (a.problem || b.problem || a.points != b.points) return false;
  // Column 0 is left out; the comparison covers the columns after it, for which percentiles are
  // taken.
  for (int col = 1; col < model::kResultColumns; ++col) {
    for (std::size_t k = 0; k < model::kUncertaintyPercents.size(); ++k) {
      if (a.percentile[col][k] != b.percentile[col][k]) return false;
    }
  }
  if (a.exceedances.size() != b.exceedances.size()) return false;
  for (std::size_t s = 0; s < a.exceedances.size(); ++s) {
    if (a.exceedances[s].runsExceeding != b.exceedances[s].runsExceeding) return false;
  }
  return true;
}

// The percentiles as they were taken before they were streamed: every
// value of every series kept and selected.
model::UncertaintyResult EveryValueKept(const ModelInputs& in,
                                        const model::UncertaintyOptions& options) {
  model::UncertaintyPlan plan = model::PlanUncertainty(in, options);
  model::WorkerPool pool(options.threads);
  // Asking for a repeat of the plan's whole list of series makes the partial hold their individual
  // values, which is otherwise a fallback for chosen series.
  const model::UncertaintyPlan all = model::RepeatPlan(plan, plan.series);
  const model::UncertaintyPartial kept = model::ComputeUncertaintyRuns(all, 0, options.runs, pool);
  // The same runs are passed on twice: once without their values, as the ordinary partial, and
  // once with them, as the repeat to select from. The copy has to come before the clear, because
  // kept must still hold its values when it is passed on.
  model::UncertaintyPartial counted = kept;
  counted.everything.clear();
  return model::FinishUncertainty(plan, counted, &kept, &all);
}

TEST(Uncertainty, TheSameSeedGivesTheSameAnswerOnAnyNumberOfThreads) {
  const auto in = BusyRiver();
  model::UncertaintyOptions options;
  options.runs = 3000;
  options.seed = 424242;
  options.vary = {{1, 0.2}, {4, 0.5}, {7, 0.3}, {13, 0.25}};
  options.threads = 1;
  const model::UncertaintyResult one = model::RunUncertainty(*in, options);
  ASSERT_FALSE(one.problem) << *one.problem;
  // No run was done a second time, so the streamed percentiles were settled in one pass and the
  // comparison with EveryValueKept really sets two methods side by side.
  EXPECT_EQ(one.repeatedRuns, 0);
  EXPECT_EQ(one.threads, 1);
  options.threads = 8;
  const model::UncertaintyResult eight = model::RunUncertainty(*in, options);
  EXPECT_EQ(eight.threads, 8);
  EXPECT_TRUE(SameAnswer(one, eight));
  // Exactly the percentiles of every value kept and selected.
  EXPECT_TRUE(SameAnswer(one, EveryValueKept(*in, options)));
  // Another seed gives other numbers.
  options.seed = 424243;
  // Had the seed no effect, the equalities above would prove little about reproducibility.
  EXPECT_FALSE(SameAnswer(one, model::RunUncertainty(*in, options)));
  // The standard is exceeded in some runs but not all.
  ASSERT_EQ(one.exceedances.size(), 1u);
  EXPECT_GT(one.exceedances[0].probability, 0);
  EXPECT_LT(one.exceedances[0].probability, 1);
}

TEST(Uncertainty, PartialsOfRangesOfRunsMergeIntoTheWholeAnswer) {
  const auto in = BusyRiver();
  model::UncertaintyOptions options;
  options.runs = 2500;
  options.seed = 99;
  options.vary = {{1, 0.2}, {4, 0.5}, {9, 0.4}};
  const model::UncertaintyResult whole = model::RunUncertainty(*in, options);
  ASSERT_FALSE(whole.problem) << *whole.problem;
  const model::UncertaintyPlan plan = model::PlanUncertainty(*in, options);
  model::WorkerPool pool(3);
  // Uneven ranges, merged out of order.
  const std::int64_t cuts[] = {0, 1, 700, 1900, 2500};
  std::vector<model::UncertaintyPartial> parts;
  for (int i = 0; i < 4; ++i) {
    parts.push_back(model::ComputeUncertaintyRuns(plan, cuts[i], cuts[i + 1] - cuts[i], pool));
  }
  // After this and the next two merges, runs 1 to 699 are still absent, which leaves a gap in the
  // middle and not merely a short tail.
  model::UncertaintyPartial merged = parts[2];
  model::MergeUncertaintyPartials(merged, parts[0]);
  model::MergeUncertaintyPartials(merged, parts[3]);
  // Not all runs yet: no answer.
  EXPECT_TRUE(model::FinishUncertainty(plan, merged).problem);
  // The refused finish above must leave the merged partial usable, since the last range is now
  // added to that same object.
  model::MergeUncertaintyPartials(merged, parts[1]);
  const model::UncertaintyResult r = model::FinishUncertainty(plan, merged);
  ASSERT_FALSE(r.problem) << *r.problem;
  // No series is left needing a repeat, so the answer is final without the extra partial that
  // EveryValueKept supplies.
  EXPECT_TRUE(r.unresolved.empty());
  EXPECT_TRUE(SameAnswer(whole, r));
}

TEST(Uncertainty, OnlyTheDownstreamEndIsTakenWhenTheBandsAreNotWanted) {
  const auto in = BusyRiver();
  model::UncertaintyOptions options;
  options.runs = 500;
  options.seed = 3;
  options.vary = {{4, 0.5}};
  const model::UncertaintyResult every = model::RunUncertainty(*in, options);
  // The seed and factors stay the same, so both results come from the same runs and can be
  // compared exactly. Points that were not taken hold NaN instead of a number that could be
  // mistaken for a result, and so does the bed total even at the last point.
  options.everyPoint = false;
  const model::UncertaintyResult end = model::RunUncertainty(*in, options);
  ASSERT_FALSE(end.problem) << *end.problem;
  const auto last = static_cast<std::size_t>(end.points - 1);
  for (std::size_t k = 0; k < model::kUncertaintyPercents.size(); ++k) {
    EXPECT_EQ(end.percentile[model::kTotalWater][k][last],
              every.percentile[model::kTotalWater][k][last]);
    EXPECT_TRUE(std::isnan(end.percentile[model::kTotalWater][k][0]));
    EXPECT_TRUE(std::isnan(end.percentile[model::kTotalBed][k][last]));
  }
  EXPECT_EQ(end.exceedances[0].runsExceeding, every.exceedances[0].runsExceeding);
}

TEST(Uncertainty, LeavesTheInputsAsTheyWere) {
  const auto in = BusyRiver();
  // The copy has to be taken before the runs. Group 1 scales the velocities, so Velocity is the
  // field that would show a factor left behind in the caller's inputs.
  const ModelInputs before = *in;
  model::UncertaintyOptions options;
  options.runs = 20;
  options.vary = {{1, 0.2}};
  (void)model::RunUncertainty(*in, options);
  EXPECT_EQ(in->Velocity, before.Velocity);
  EXPECT_EQ(in->TotalConcentration, before.TotalConcentration);
}

TEST(Uncertainty, RefusesOptionsItCannotRun) {
  struct Case {
    int runs;
    std::vector<model::UncertainGroup> vary;
    const char* message;
  };
  // Each row breaks one rule, so the expected message does not depend on the order of the checks.
  // The values sit just outside the limits where there are limits: 0 and 10000001 runs, groups 0
  // and 15. Infinity is positive but still refused.
  const Case cases[] = {
      {0, {{1, 0.1}}, "the number of runs must be from 1 to 10000000"},
      {10000001, {{1, 0.1}}, "the number of runs must be from 1 to 10000000"},
      {10, {}, "no sensitivity group is varied"},
      {10, {{15, 0.1}}, "group 15 is not a sensitivity group (1 to 14)"},
      {10, {{0, 0.1}}, "group 0 is not a sensitivity group (1 to 14)"},
      {10, {{3, 0}}, "the coefficient of variation of group 3 must be a positive number"},
      {10, {{3, -1}}, "the coefficient of variation of group 3 must be a positive number"},
      {10, {{3, INFINITY}}, "the coefficient of variation of group 3 must be a positive number"},
      {10, {{3, 0.1}, {3, 0.2}}, "group 3 is given twice"},
  };
  const auto in = BusyRiver();
  for (const Case& c : cases) {
    model::UncertaintyOptions options;
    options.runs = c.runs;
    options.vary = c.vary;
    // Options that are accepted give an empty string here, which matches none of the messages, so
    // a missing refusal fails the test. RunUncertainty must then report the same text as the check
    // alone.
    EXPECT_EQ(model::CheckUncertaintyOptions(options).value_or(""), c.message);
    const auto r = model::RunUncertainty(*in, options);
    EXPECT_EQ(r.problem.value_or(""), c.message);
  }
}

TEST(Uncertainty, ARunThatFailsIsNamedWithItsFactors) {
  const auto in = BusyRiver();
  // A coefficient of variation so large that the velocities become 0 or
  // infinite.
  model::UncertaintyOptions options;
  options.runs = 50;
  // The value is finite and positive, so it passes the options check and the failure arises in a
  // run.
  options.vary = {{1, 1e300}};
  const auto r = model::RunUncertainty(*in, options);
  ASSERT_TRUE(r.problem);
  EXPECT_NE(r.problem->find("group 1 x"), std::string::npos) << *r.problem;
  // A find result of 0 means that the message begins with the run, so a reader can tell which one
  // failed.
  EXPECT_EQ(r.problem->find("run "), 0u) << *r.problem;
}

TEST(Uncertainty, CsvHasAMileAndThreePercentilesPerProfileColumn) {
  const auto in = BusyRiver();
  model::UncertaintyOptions options;
  options.runs = 10;
  options.vary = {{13, 0.3}};
  const auto r = model::RunUncertainty(*in, options);
  ASSERT_FALSE(r.problem);
  const std::string csv = model::FormatUncertaintyCsv(r);
  std::istringstream lines(csv);
  std::string header;
  std::getline(lines, header);
  EXPECT_TRUE(header.starts_with(
      "RiverMile,TotalWater_p5,TotalWater_p50,TotalWater_p95,TotalBed_p5,TotalBed_p50,"))
      << header;
  EXPECT_TRUE(
      header.ends_with(",BurialVelocityTerm_p5,BurialVelocityTerm_p50,BurialVelocityTerm_p95"))
      << header;
  // The header has already been read, so rows counts data lines from 0 and doubles as the index of
  // the point that the line must describe.
  int rows = 0;
  for (std::string line; std::getline(lines, line); ++rows) {
    // Twenty-four commas make 25 fields: the mile and three percentiles for each of eight profile
    // columns.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 24) << line;
    const std::string mile = line.substr(0, line.find(','));
    // The comparison is exact, so the mile must be written with enough digits to read back as the
    // same double.
    EXPECT_EQ(std::stod(mile), r.baseline->at(model::kRiverMile, rows));
  }
  EXPECT_EQ(rows, r.points);
}

}  // namespace
