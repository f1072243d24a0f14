#include "core/model/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/model/fit_statistics.h"
#include "core/model/results.h"
#include "core/model/simulation.h"

namespace {

using inputs::ModelInputs;

// Twelve reaches of a small river at complexity 3 below river mile 48, with
// two discharges; rates vary a little along the river.
std::unique_ptr<ModelInputs> River() {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  in->ModelComplexity = 3;
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  in->ReachCount = 12;
  in->UpstreamRiverMile = 48;
  in->Flow[0] = 180;
  in->TotalConcentration[1][0] = 1.5;
  in->SolidsConcentration[1][0] = 30;
  for (int i = 0; i <= 40; ++i) in->SolidsConcentration[2][i] = 300000;
  for (int r = 1; r <= 12; ++r) {
    const double f = (r % 5) / 5.0;
    in->ReachLength[r] = 2.5 + 1.5 * f;
    in->Depth[1][r] = 3.5 + 1.5 * f;
    in->Velocity[r] = 1.1 - 0.4 * f;
    in->ParticulateDecayRate[1][r] = 0.05;
    in->DissolvedDecayRate[1][r] = 0.3 + 0.1 * f;
    in->VolatilizationRate[r] = 0.2;
    in->ParticulateDecayRate[2][r] = 0.003;
    in->DissolvedDecayRate[2][r] = 0.005;
    in->SettlingVelocity[r] = 1.5 + 0.5 * f;
    in->ResuspensionVelocity[r] = 3e-5;
    in->PartitionCoefficient[1][r] = 0.03;
    in->PartitionCoefficient[2][r] = 0.03;
    in->Depth[2][r] = 0.15;
    in->DiffusiveExchange[r] = 0.015;
  }
  for (int r : {4, 9}) {
    in->DischargeCount = static_cast<std::int16_t>(in->DischargeCount + 1);
    in->DischargeReach[in->DischargeCount] = static_cast<std::int16_t>(r);
    in->Flow[r] = 6;
    in->EffluentConcentration[1][r] = 20;
    in->SolidsConcentration[1][r] = 45;
  }
  return in;
}

// Observations made by the model itself with the groups' inputs multiplied
// by `truth`: `count` river miles spread over the river, for total water,
// dissolved water, total bed and suspended solids; `noise` > 0 perturbs each
// value by up to that fraction.
void ObserveModel(ModelInputs& in, const std::vector<int>& groups, const std::vector<double>& truth,
                  int count, double noise = 0) {
  auto truthInputs = std::make_unique<ModelInputs>(in);
  model::ApplyMultipliers(*truthInputs, groups, truth);
  auto results = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*truthInputs, *results);
  ASSERT_FALSE(model::ProblemWithResults(*results, points, 3));
  const double top = results->at(model::kRiverMile, 0);
  const double bottom = results->at(model::kRiverMile, points - 1);
  for (int row = 1; row <= count; ++row) {
    const double mile = top - (top - bottom) * (row - 0.5) / count;
    in.ObservedData[0][row] = mile;
    for (int p : {1, 2, 3, 7}) {
      const double v = *model::ModelValueAtMile(*results, points, p, mile);
      in.ObservedData[p][row] = v * (1 + noise * std::sin(row * 2.3 + p));
    }
  }
}

// Water decay, water partition and upstream toxicant.
const std::vector<int> kNoisyGroups = {4, 9, 13};

// The river observed as the model gives it with those groups' multipliers at
// 1.6, 0.7 and 1.25, with noise.
std::unique_ptr<ModelInputs> NoisyRiver() {
  auto in = River();
  ObserveModel(*in, kNoisyGroups, {1.6, 0.7, 1.25}, 20, 0.08);
  return in;
}

TEST(Calibration, RecoversTheMultipliersOfObservationsMadeByTheModel) {
  auto in = River();
  const std::vector<int> groups = {1, 4, 7};  // velocity, water decay rates, settling
  const std::vector<double> truth = {1.3, 0.6, 1.8};
  ObserveModel(*in, groups, truth, 20);

  model::CalibrationSettings settings;
  settings.groups = groups;
  settings.threads = 4;
  ASSERT_FALSE(model::CheckCalibration(*in, settings));
  const model::CalibrationResult r = model::Calibrate(*in, settings);
  ASSERT_EQ(r.multipliers.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(r.multipliers[k] / truth[k], 1, 1e-4) << "group " << groups[k];
  }
  EXPECT_GT(r.objectiveBefore, 0.01);
  EXPECT_LT(r.objectiveAfter, 1e-10);
  EXPECT_EQ(r.profiles, (std::vector<int>{1, 2, 3, 7}));
  ASSERT_TRUE(r.after[1] && r.after[1]->nse);
  EXPECT_NEAR(*r.after[1]->nse, 1, 1e-10);
  EXPECT_EQ(r.threads, 4);
  EXPECT_GT(r.runs, 100);
  // The inputs as given are left as they were.
  EXPECT_EQ(in->Velocity[1], River()->Velocity[1]);
}

TEST(Calibration, TheSameSeedGivesTheSameMultipliersOnAnyNumberOfThreads) {
  auto in = NoisyRiver();
  model::CalibrationSettings settings;
  settings.groups = kNoisyGroups;
  settings.seed = 77;
  std::vector<model::CalibrationResult> results;
  for (int threads : {1, 3, 16}) {
    settings.threads = threads;
    results.push_back(model::Calibrate(*in, settings));
    EXPECT_EQ(results.back().threads, threads);
    EXPECT_EQ(results.back().seed, 77u);
    EXPECT_EQ(results.back().starts, model::kCalibrationStarts);
  }
  for (const model::CalibrationResult& r : results) {
    EXPECT_EQ(r.multipliers, results[0].multipliers);  // bit for bit
    EXPECT_EQ(r.runs, results[0].runs);
    EXPECT_EQ(r.objectiveAfter, results[0].objectiveAfter);
  }
  // Another seed takes other paths.
  settings.seed = 78;
  const model::CalibrationResult other = model::Calibrate(*in, settings);
  EXPECT_TRUE(other.runs != results[0].runs || other.multipliers != results[0].multipliers);
}

TEST(Calibration, StartsRunInPartsGiveTheWholeAnswerBitForBit) {
  auto in = NoisyRiver();
  model::CalibrationSettings settings;
  settings.groups = kNoisyGroups;
  settings.seed = 77;
  settings.threads = 3;
  const model::CalibrationResult whole = model::Calibrate(*in, settings);
  std::vector<model::CalibrationStart> starts;
  settings.threads = 1;
  for (const auto& [first, count] : {std::pair{0, 5}, {5, 1}, {6, 0}, {6, 10}}) {
    const auto part = model::RunCalibrationStarts(*in, settings, first, count);
    ASSERT_EQ(part.size(), static_cast<std::size_t>(count));
    starts.insert(starts.end(), part.begin(), part.end());
  }
  const model::CalibrationResult parted = model::FinishCalibration(*in, settings, starts);
  EXPECT_EQ(parted.multipliers, whole.multipliers);
  EXPECT_EQ(parted.runs, whole.runs);
  EXPECT_EQ(parted.objectiveBefore, whole.objectiveBefore);
  EXPECT_EQ(parted.objectiveAfter, whole.objectiveAfter);
  EXPECT_EQ(parted.profiles, whole.profiles);
  // Starts out of range, or not all of them.
  EXPECT_THROW(model::RunCalibrationStarts(*in, settings, 10, 7), std::invalid_argument);
  EXPECT_THROW(model::RunCalibrationStarts(*in, settings, -1, 2), std::invalid_argument);
  starts.pop_back();
  EXPECT_THROW(model::FinishCalibration(*in, settings, starts), std::invalid_argument);
}

TEST(Calibration, NoisyObservationsEndLowerThanTheyStartAndWithinBounds) {
  auto in = NoisyRiver();

  model::CalibrationSettings settings;
  settings.groups = kNoisyGroups;
  settings.lowerBound = 0.5;
  settings.upperBound = 2;
  settings.threads = 3;
  long lastRuns = 0;
  int reports = 0;
  bool increasing = true;
  settings.progress = [&](long runs, double best) {
    increasing = increasing && runs >= lastRuns && std::isfinite(best);
    lastRuns = runs;
    ++reports;
  };
  ASSERT_FALSE(model::CheckCalibration(*in, settings));
  const model::CalibrationResult r = model::Calibrate(*in, settings);
  EXPECT_LT(r.objectiveAfter, r.objectiveBefore);
  EXPECT_GT(r.objectiveAfter, 0);  // the noise cannot be fitted away
  for (double m : r.multipliers) {
    EXPECT_GE(m, 0.5);
    EXPECT_LE(m, 2);
  }
  EXPECT_GT(reports, 0);
  EXPECT_TRUE(increasing);
  // The objective is the sum of 1 - NSE of the profiles with observations.
  double sum = 0;
  for (int p : r.profiles) sum += 1 - *r.after[p]->nse;
  EXPECT_NEAR(r.objectiveAfter, sum, 1e-12);
}

// An error in one start (here the progress report, called from inside the
// optimiser on a worker thread) reaches the caller, after the other starts
// have stopped at their next model run rather than run to their end.
TEST(Calibration, AnErrorInOneStartStopsTheOthersAndReachesTheCaller) {
  auto in = NoisyRiver();
  model::CalibrationSettings settings;
  settings.groups = kNoisyGroups;
  settings.threads = 4;
  ASSERT_FALSE(model::CheckCalibration(*in, settings));
  const long whole = model::Calibrate(*in, settings).runs;

  long runsAtError = 0;
  int reports = 0;
  settings.progress = [&](long runs, double) {
    if (++reports == 3) {
      runsAtError = runs;
      throw std::runtime_error("no room for the progress line");
    }
  };
  try {
    model::Calibrate(*in, settings);
    ADD_FAILURE() << "the error was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no room for the progress line");
  }
  EXPECT_EQ(reports, 3) << "a start went on reporting after the error";
  EXPECT_GT(whole, 20 * runsAtError);  // the error came early in the search
  // The pool and the optimiser are whole after it: the same answer as before.
  settings.progress = nullptr;
  EXPECT_EQ(model::Calibrate(*in, settings).runs, whole);
}

TEST(Calibration, ObjectiveCountsOnlyProfilesWithAnNse) {
  model::FitTable table;
  model::FitStatistics a;
  a.n = 3;
  a.rmse = 2;
  a.observedVariance = 8;
  a.nse = 0.5;
  model::FitStatistics b;  // one observation: no NSE
  b.n = 1;
  b.rmse = 5;
  table[1] = a;
  table[7] = b;
  EXPECT_DOUBLE_EQ(*model::CalibrationObjective(table), 0.5);
  table[1]->nse.reset();
  EXPECT_FALSE(model::CalibrationObjective(table));
}

TEST(Calibration, CheckRefusesWhatCannotBeFitted) {
  auto in = River();
  ObserveModel(*in, {1}, {1}, 5);
  auto settings = [](std::vector<int> groups, double lo = 0.1, double hi = 10) {
    model::CalibrationSettings s;
    s.groups = std::move(groups);
    s.lowerBound = lo;
    s.upperBound = hi;
    return s;
  };
  EXPECT_FALSE(model::CheckCalibration(*in, settings({1, 12, 14})));
  const struct {
    model::CalibrationSettings s;
    int complexity;
    const char* says;
  } cases[] = {
      {settings({}), 3, "no sensitivity group"},
      {settings({15}), 3, "there is no sensitivity group 15"},
      {settings({1, 4, 1}), 3, "group 1 is named twice"},
      {settings({3}), 2,
       "group 3 (Active Bed Depth) is not a parameter at model complexity 2; "
       "the groups there are 1, 4, 7, 9, 13, 14"},
      {settings({7}), 1, "the groups there are 1, 4, 13"},
      {settings({1}, 0, 10), 3, "0 < LOW < HIGH"},
      {settings({1}, 2, 2), 3, "0 < LOW < HIGH"},
      {settings({1}, 0.1, INFINITY), 3, "0 < LOW < HIGH"},
  };
  for (const auto& c : cases) {
    auto copy = std::make_unique<ModelInputs>(*in);
    copy->ModelComplexity = static_cast<std::int16_t>(c.complexity);
    const auto problem = model::CheckCalibration(*copy, c.s);
    ASSERT_TRUE(problem) << c.says;
    EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
  }
  // One observation of each profile: nothing to fit to.
  for (auto& column : in->ObservedData) column.fill(0);
  ObserveModel(*in, {1}, {1}, 1);
  const auto none = model::CheckCalibration(*in, settings({1}));
  ASSERT_TRUE(none);
  EXPECT_NE(none->find("nothing to fit"), std::string::npos) << *none;
}

TEST(Calibration, LabelsFollowTheComplexity) {
  EXPECT_EQ(model::GroupLabelAt(4, 3), "Water Column Decay Rates");
  EXPECT_EQ(model::GroupLabelAt(4, 2), "Total Decay Rate");
  EXPECT_EQ(model::GroupLabelAt(4, 1), "Total Loss");
  EXPECT_TRUE(model::GroupExistsAt(14, 2));
  EXPECT_FALSE(model::GroupExistsAt(14, 1));
}

}  // namespace
