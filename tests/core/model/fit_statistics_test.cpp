#include "core/model/fit_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using inputs::ModelInputs;
using model::FitStatistics;
using model::SimulationResults;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A results block whose points have these miles and, in every profile
// column, these values.
std::unique_ptr<SimulationResults> Profile(const std::vector<double>& miles,
                                           const std::vector<double>& values) {
  auto r = std::make_unique<SimulationResults>();
  for (std::size_t p = 0; p < miles.size(); ++p) {
    r->at(model::kRiverMile, static_cast<int>(p)) = miles[p];
    for (int col = 1; col < model::kResultColumns; ++col)
      r->at(col, static_cast<int>(p)) = values[p];
  }
  return r;
}

struct Row {
  double mile;
  double value;
};

std::unique_ptr<ModelInputs> Observed(const std::vector<Row>& rows, int column = 1) {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    in->ObservedData[0][i + 1] = rows[i].mile;
    in->ObservedData[column][i + 1] = rows[i].value;
  }
  return in;
}

// Hand-worked cases. The model has a point at each observed mile (10, 9, 8,
// ...) holding the modelled value, so no interpolation enters.
struct HandCase {
  const char* name;
  std::vector<double> o, m;
  double bias, rmse;
  std::optional<double> percentBias, nse, r2;
};

// Shown as its name where gtest prints the parameter (the test list, a
// failure), not as the bytes of the object.
void PrintTo(const HandCase& c, std::ostream* os) {
  *os << c.name;
}

class HandWorked : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandWorked, MatchesTheFormulas) {
  const HandCase& c = GetParam();
  std::vector<double> miles;
  std::vector<Row> rows;
  for (std::size_t i = 0; i < c.o.size(); ++i) {
    miles.push_back(10.0 - static_cast<double>(i));
    rows.push_back({miles.back(), c.o[i]});
  }
  const auto results = Profile(miles, c.m);
  const auto in = Observed(rows);
  const FitStatistics s =
      model::ComputeFitStatistics(*in, *results, static_cast<int>(miles.size()), 1);
  EXPECT_EQ(s.n, static_cast<int>(c.o.size()));
  EXPECT_NEAR(s.bias, c.bias, 1e-14);
  EXPECT_NEAR(s.rmse, c.rmse, 1e-14);
  auto expectSame = [](const std::optional<double>& got, const std::optional<double>& want,
                       const char* what) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (want) {
      EXPECT_NEAR(*got, *want, 1e-13) << what;
    }
  };
  expectSame(s.percentBias, c.percentBias, "percent bias");
  expectSame(s.nse, c.nse, "NSE");
  expectSame(s.r2, c.r2, "R2");
  EXPECT_EQ(s.offRiver + s.afterZeroMile + s.notFinite, 0);
}

const std::optional<double> kUndefined = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Cases, HandWorked,
    ::testing::Values(
        // d = 1, 0, 1; mean o 2, Sxx 2, SSE 2; mean m 8/3, Syy 8/3, Sxy 2.
        HandCase{
            "Ordinary", {1, 2, 3}, {2, 2, 4}, 2.0 / 3, std::sqrt(2.0 / 3), 100.0 / 3, 0.0, 0.75},
        HandCase{"Perfect", {1, 2, 3}, {1, 2, 3}, 0, 0, 0.0, 1.0, 1.0},
        HandCase{"OneObservation", {5}, {4}, -1, 1, -20.0, kUndefined, kUndefined},
        HandCase{"ObservationsAllEqual", {2, 2}, {1, 3}, 0, 1, 0.0, kUndefined, kUndefined},
        HandCase{"ModelAllEqual", {1, 3}, {2, 2}, 0, 1, 0.0, 0.0, kUndefined},
        // The observations sum to 0: no percent bias, the rest as usual.
        HandCase{"ObservationsSumToZero", {-1, 1}, {0, 2}, 1, 1, kUndefined, 0.0, 1.0},
        // A falling line fits perfectly in R2 and badly in NSE: 1 - 8 / 2.
        HandCase{"AntiCorrelated", {4, 2}, {2, 4}, 0, 2, 0.0, -3.0, 1.0},
        // SSE 0.0625 + 0.25 + 0.0625 + 0 = 0.375, Sxx 5; mean m 2.5, Syy 5.375, Sxy 5.
        HandCase{"Four",
                 {1, 2, 3, 4},
                 {1.25, 1.5, 3.25, 4},
                 0,
                 std::sqrt(0.375 / 4),
                 0.0,
                 1 - 0.375 / 5,
                 25 / (5 * 5.375)}),
    [](const auto& info) { return std::string(info.param.name); });

// Reach 1 from mile 10 to 8, reach 2 from 8 to 6; the discharge at the head of
// reach 2 raises the value from 3 to 10.
std::unique_ptr<SimulationResults> TwoReaches() {
  return Profile({10, 9, 8, 8, 7, 6}, {1, 2, 3, 10, 12, 14});
}

TEST(ModelValueAtMile, LinearInMileAndDownstreamAtABoundary) {
  const auto r = TwoReaches();
  struct Case {
    double mile;
    std::optional<double> value;
  };
  const Case cases[] = {
      {10, 1},       // the first point
      {9.5, 1.5},    // halfway between two points
      {8.25, 2.75},  // in reach 1 just above the boundary: the end value, not the mixed one
      {8, 10},       // on the boundary: after mixing
      {7.5, 11},     // in reach 2
      {6, 14},       // the last point
      {6.5, 13},
      {10.0001, std::nullopt},  // above the upstream boundary
      {5.9999, std::nullopt},   // below the river's end
      {kNaN, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto v = model::ModelValueAtMile(*r, 6, model::kTotalWater, c.mile);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.mile;
    if (c.value) {
      EXPECT_DOUBLE_EQ(*v, *c.value) << c.mile;
    }
  }
  EXPECT_FALSE(model::ModelValueAtMile(*r, 0, model::kTotalWater, 8));
}

TEST(ModelValueAtMile, OnlyThePointsOfTheRunCount) {
  // Points past the count hold stale values from a longer run.
  const auto r = Profile({10, 9, 8, 7}, {1, 2, 3, 4});
  EXPECT_FALSE(model::ModelValueAtMile(*r, 3, model::kTotalWater, 7.5));
  EXPECT_DOUBLE_EQ(*model::ModelValueAtMile(*r, 3, model::kTotalWater, 8), 3);
}

TEST(FitStatistics, RowsLeftOutAreCountedByReason) {
  const auto r = TwoReaches();
  const auto in = Observed({
      {9.5, 1.5},  // used
      {11, 5},     // above the river
      {7, 0},      // no observation in this column
      {5, 3},      // below the river
      {8, kNaN},   // not a number
      {0, 4},      // the first river mile 0 ends the observations and is left out
      {8, 10},     // after it: left out too, although on the river
      {0, 0},      // no observation
  });
  const FitStatistics s = model::ComputeFitStatistics(*in, *r, 6, 1);
  EXPECT_EQ(s.n, 1);
  EXPECT_EQ(s.offRiver, 2);
  EXPECT_EQ(s.notFinite, 1);
  EXPECT_EQ(s.afterZeroMile, 2);
  EXPECT_EQ(s.rows(), 6);
  EXPECT_DOUBLE_EQ(s.meanModelled, 1.5);
  EXPECT_DOUBLE_EQ(s.rmse, 0);
}

TEST(FitStatistics, InterpolatedValuesEnterTheStatistics) {
  const auto r = TwoReaches();
  // Model values 1.5, 10 (after mixing), 13.
  const auto in = Observed({{9.5, 2}, {8, 9}, {6.5, 13}});
  const FitStatistics s = model::ComputeFitStatistics(*in, *r, 6, 1);
  ASSERT_EQ(s.n, 3);
  EXPECT_DOUBLE_EQ(s.bias, (-0.5 + 1 + 0) / 3);
  EXPECT_DOUBLE_EQ(s.rmse, std::sqrt((0.25 + 1) / 3));
  EXPECT_DOUBLE_EQ(s.meanModelled, (1.5 + 10 + 13) / 3);
}

TEST(FitStatistics, EachProfileReadsItsOwnColumns) {
  auto r = TwoReaches();
  for (int p = 0; p < 6; ++p) r->at(model::kSuspendedSolids, p) = 20 - p;  // 20 .. 15
  auto in = Observed({{9, 19}}, 7);
  in->ObservedData[1][1] = 2;  // total water at mile 9 too
  const FitStatistics solids = model::ComputeFitStatistics(*in, *r, 6, 7);
  ASSERT_EQ(solids.n, 1);
  EXPECT_DOUBLE_EQ(solids.meanModelled, 19);
  const FitStatistics water = model::ComputeFitStatistics(*in, *r, 6, 1);
  ASSERT_EQ(water.n, 1);
  EXPECT_DOUBLE_EQ(water.meanModelled, 2);
}

TEST(FitStatistics, AllProfilesOnlyThoseTheComplexityComputesAndThatHaveRows) {
  const auto r = TwoReaches();
  auto in = Observed({{9, 2}, {7, 12}});
  in->ObservedData[2][1] = 5;   // total bed: computed at complexity 3 only
  in->ObservedData[7][2] = 30;  // suspended solids from complexity 2
  in->ObservedData[0][3] = 20;  // a row off the river, dissolved water only
  in->ObservedData[3][3] = 1;

  const model::FitTable c3 = model::ComputeAllFitStatistics(*in, *r, 6, 3);
  EXPECT_TRUE(c3[1] && c3[2] && c3[3] && c3[7]);
  EXPECT_FALSE(c3[4] || c3[5] || c3[6]);
  EXPECT_EQ(c3[3]->n, 0);
  EXPECT_EQ(c3[3]->offRiver, 1);

  const model::FitTable c2 = model::ComputeAllFitStatistics(*in, *r, 6, 2);
  EXPECT_TRUE(c2[1] && c2[3] && c2[7]);
  EXPECT_FALSE(c2[2]);
  const model::FitTable c1 = model::ComputeAllFitStatistics(*in, *r, 6, 1);
  EXPECT_TRUE(c1[1]);
  for (int p = 2; p <= 7; ++p) EXPECT_FALSE(c1[p]) << p;
}

TEST(FitStatistics, TableAndCsv) {
  const auto r = Profile({10, 9, 8}, {2, 2, 4});
  auto in = Observed({{10, 1}, {9, 2}, {8, 3}, {20, 7}});
  in->ObservedData[3][1] = 5;  // dissolved water: one observation, no NSE or R2
  const model::FitTable table = model::ComputeAllFitStatistics(*in, *r, 3, 3);

  const std::string csv = model::FormatFitCsv(table);
  EXPECT_EQ(csv,
            "Profile,N,MeanObserved,MeanModelled,Bias,PercentBias,RMSE,NSE,R2,OffRiver,"
            "AfterZeroMile,NotFinite\n"
            "TotalWater,3,2,2.6666666666666665,0.66666666666666663,33.333333333333336,"
            "0.81649658092772603,0,0.75,1,0,0\n"
            "DissolvedWater,1,5,2,-3,-60,3,-,-,0,0,0\n");

  const std::string text = model::FormatFitTable(table);
  EXPECT_EQ(
      text,
      "Profile            n         Bias     Bias (%)         RMSE          NSE           R2\n"
      "TotalWater         3     0.666667      33.3333     0.816497            0         0.75\n"
      "DissolvedWater     1           -3          -60            3            -            -\n"
      "\n"
      "TotalWater: left out 1 row off the computed river\n");
}

TEST(FitStatistics, ProfileWithEveryRowLeftOutShowsDashes) {
  const auto r = Profile({10, 9, 8}, {2, 2, 4});
  const auto in = Observed({{30, 1}, {0, 2}, {9, 3}});
  const model::FitTable table = model::ComputeAllFitStatistics(*in, *r, 3, 1);
  ASSERT_TRUE(table[1]);
  EXPECT_EQ(model::FormatFitCsv(table).substr(model::FormatFitCsv(table).find('\n') + 1),
            "TotalWater,0,-,-,-,-,-,-,-,1,2,0\n");
}

}  // namespace

namespace {

TEST(FitSummaryLines, OneLinePerStatisticAndTheRowsLeftOut) {
  const auto r = Profile({10, 9, 8}, {2, 2, 4});
  const auto in = Observed({{10, 1}, {9, 2}, {8, 3}, {20, 7}, {0, 1}});
  const FitStatistics s = model::ComputeFitStatistics(*in, *r, 3, 1);
  EXPECT_EQ(model::FitSummaryLines(s),
            (std::vector<std::string>{"Observations        3", "Mean observed       2",
                                      "Mean modelled       2.66667", "Bias                0.666667",
                                      "Percent bias        33.3333", "RMSE                0.816497",
                                      "NSE                 0", "R2                  0.75",
                                      "Off the river       1", "After river mile 0  1"}));
  EXPECT_EQ(model::FitSummaryLines(std::nullopt),
            std::vector<std::string>{"No observed data for this profile"});
  const FitStatistics one = model::ComputeFitStatistics(*Observed({{9, 5}}), *r, 3, 1);
  const auto lines = model::FitSummaryLines(one);
  EXPECT_EQ(lines[6], "NSE                 -");
  EXPECT_EQ(lines[7], "R2                  -");
}

}  // namespace
