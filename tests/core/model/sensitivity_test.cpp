/*
 * Tests the planning and running of sensitivity analyses. Percentages go into an array indexed by
 * group number; the planner turns them into a baseline set followed by a raised and a lowered set
 * for each accepted group, and the runner simulates the sets into result blocks taken beforehand.
 * The tests pin captions and limits, check which array elements a group's change touches, and
 * compare whole runs with simulations of inputs changed by hand. Changes to run parameters start
 * from a baseline, so they replace one another rather than accumulate.
 */
#include "core/model/sensitivity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/inputs/input_file.h"
#include "core/model/profile.h"
#include "core/model/simulation.h"
#include "platform/heap.h"
#include "tests/model_support.h"
#include "tests/test_support.h"

namespace {

using testing_support::LoadFixture;

using inputs::ModelInputs;
using model::SimulationResults;

// Uses the group number directly as the index. Groups left out stay 0, which the planner treats as
// not requested, and the order of the pairs is lost here.
std::array<double, 16> Percents(std::initializer_list<std::pair<int, double>> given) {
  std::array<double, 16> p{};
  for (auto [k, v] : given) p[k] = v;
  return p;
}

std::vector<std::string> Captions(const std::vector<model::SensitivitySet>& sets) {
  std::vector<std::string> c;
  for (const auto& s : sets) c.push_back(s.caption);
  return c;
}

TEST(PlanSensitivitySets, BaselineThenRaisedAndLoweredRunsOfEachGroupInTableOrder) {
  EXPECT_EQ(Captions(model::PlanSensitivitySets(Percents({}))),
            std::vector<std::string>{"Baseline Simulation"});
  EXPECT_EQ(Captions(model::PlanSensitivitySets(Percents({{1, 10}}))),
            (std::vector<std::string>{"Baseline Simulation", "Velocity, Upper Bound Analysis",
                                      "Velocity,  Lower Bound Analysis"}));
  // Groups 5 and 2 given: the depth first, as the table orders them.
  EXPECT_EQ(Captions(model::PlanSensitivitySets(Percents({{5, 20}, {2, 5}}))),
            (std::vector<std::string>{"Baseline Simulation", "River Depth, Upper Bound Analysis",
                                      "River Depth,  Lower Bound Analysis",
                                      "Volatilization,  Upper Bound Analysis",
                                      "Volatilization,  Lower Bound Analysis"}));
  // At or below 0.0001, and negative, count as no percentage.
  EXPECT_EQ(model::PlanSensitivitySets(Percents({{3, 0.0001}, {4, -5}, {14, 0.00011}})).size(), 3u);
  // Index 2 is the lowered set of the only requested group, after the baseline and the raised set.
  // This caption has a period where the others checked here have a comma.
  EXPECT_EQ(model::PlanSensitivitySets(Percents({{14, 1}}))[2].caption,
            "Upstream Suspended Solids.  Lower Bound Analysis");
}

TEST(PlanSensitivitySets, SixGroupsGiveElevenSetsAndTheSixthIsNotAnalysed) {
  const auto sets =
      model::PlanSensitivitySets(Percents({{1, 1}, {3, 1}, {6, 1}, {8, 1}, {10, 1}, {12, 1}}));
  // One baseline plus two sets for each of the first five groups makes 11; group 12, the sixth,
  // would need 13. The raised set of group 10 is therefore at index 9 and its lowered set comes
  // last.
  ASSERT_EQ(sets.size(), 11u);
  EXPECT_EQ(sets[9].group, 10);
  EXPECT_EQ(sets[9].sign, +1);
  EXPECT_EQ(sets[10].caption, "Bed Partition,  Lower Bound Analysis");
  for (const auto& s : sets) EXPECT_NE(s.group, 12);
}

TEST(FirstPercentTooLarge, ExactlyOneHundredIsRefused) {
  // Staying below 100 keeps the lowered run's multiplier, 1 - percent / 100, above zero. Negative
  // values pass here because the planner ignores them.
  EXPECT_FALSE(model::FirstPercentTooLarge(Percents({{1, 99.999}, {14, -300}})).has_value());
  // The lowest offending group is reported, so 7 wins over 9.
  EXPECT_EQ(model::FirstPercentTooLarge(Percents({{4, 50}, {7, 100}, {9, 200}})), 7);
  // NaN must be refused too, although a plain test for 100 or more is false for it.
  EXPECT_EQ(model::FirstPercentTooLarge(Percents({{2, std::nan("")}})), 2);
}

TEST(SensitivityScreenRows, RowsAndGroupsAtEachComplexityWithLabelsOfFortyCharacters) {
  const auto c3 = model::SensitivityScreenRows(3);
  ASSERT_EQ(c3.size(), 14u);
  EXPECT_EQ(c3[13].label, "Upstream Suspended Solids Concentration ");
  for (const auto& row : c3) EXPECT_EQ(row.label.size(), 40u);
  std::vector<int> groups2, groups1;
  for (const auto& row : model::SensitivityScreenRows(2)) groups2.push_back(row.group);
  for (const auto& row : model::SensitivityScreenRows(1)) groups1.push_back(row.group);
  // Row position does not give the group number at lower complexities: the third row at complexity
  // 2 is group 7, and the second row at complexity 1 is group 4.
  EXPECT_EQ(groups2, (std::vector<int>{1, 4, 7, 9, 13, 14}));
  EXPECT_EQ(groups1, (std::vector<int>{1, 4, 13}));
  EXPECT_EQ(model::SensitivityScreenRows(2)[2].label.substr(0, 31),
            "Suspended Solids Settling Rate ");
  EXPECT_EQ(model::SensitivityScreenRows(1)[1].label.substr(0, 11), "Total Loss ");
}

// Each group changes exactly its parameters, at its indices, by the percentage.
TEST(ApplySensitivityChange, EachGroupChangesOnlyItsParametersAtItsIndices) {
  using model::RunParameters;
  using Get = std::function<inputs::PerIndex&(RunParameters&)>;
  // Pairs a printable name with an accessor that returns a reference, so the same loops can fill,
  // read and compare arrays that are separate members or elements of members.
  struct Field {
    const char* name;
    Get get;
  };
  // The explicit reference return type is needed: a deduced one would drop the reference and yield
  // a copy instead of the array to be written.
  const std::vector<Field> fields = {
      {"Velocity", [](RunParameters& m) -> inputs::PerIndex& { return m.Velocity; }},
      {"Depth1", [](RunParameters& m) -> inputs::PerIndex& { return m.Depth[1]; }},
      {"Depth2", [](RunParameters& m) -> inputs::PerIndex& { return m.Depth[2]; }},
      {"Kp1", [](RunParameters& m) -> inputs::PerIndex& { return m.ParticulateDecayRate[1]; }},
      {"Kd1", [](RunParameters& m) -> inputs::PerIndex& { return m.DissolvedDecayRate[1]; }},
      {"Kv", [](RunParameters& m) -> inputs::PerIndex& { return m.VolatilizationRate; }},
      {"Kp2", [](RunParameters& m) -> inputs::PerIndex& { return m.ParticulateDecayRate[2]; }},
      {"Kd2", [](RunParameters& m) -> inputs::PerIndex& { return m.DissolvedDecayRate[2]; }},
      {"Ws", [](RunParameters& m) -> inputs::PerIndex& { return m.SettlingVelocity; }},
      {"Wr", [](RunParameters& m) -> inputs::PerIndex& { return m.ResuspensionVelocity; }},
      {"Pi1", [](RunParameters& m) -> inputs::PerIndex& { return m.PartitionCoefficient[1]; }},
      {"Pi2", [](RunParameters& m) -> inputs::PerIndex& { return m.PartitionCoefficient[2]; }},
      {"Kf", [](RunParameters& m) -> inputs::PerIndex& { return m.DiffusiveExchange; }},
      {"M2", [](RunParameters& m) -> inputs::PerIndex& { return m.SolidsConcentration[2]; }},
      {"C1", [](RunParameters& m) -> inputs::PerIndex& { return m.TotalConcentration[1]; }},
      {"M1", [](RunParameters& m) -> inputs::PerIndex& { return m.SolidsConcentration[1]; }},
  };
  // group -> the fields it changes; groups 13 and 14 change the upstream slot only.
  const std::vector<std::vector<std::string>> changes = {
      {},     {"Velocity"}, {"Depth1"}, {"Depth2"}, {"Kp1", "Kd1"}, {"Kv"}, {"Kp2", "Kd2"}, {"Ws"},
      {"Wr"}, {"Pi1"},      {"Pi2"},    {"Kf"},     {"M2"},         {"C1"}, {"M1"}};
  auto inputs = LoadFixture("mill_creek.qm3");
  auto base = std::make_unique<RunParameters>(model::ParametersOf(*inputs));
  // Every value non-zero, so that a change shows.
  for (const Field& f : fields) {
    for (int i = 0; i <= 40; ++i) f.get(*base)[i] = 1 + i;
  }
  const int reaches = base->ReachCount;
  for (int group = 1; group <= 14; ++group) {
    SCOPED_TRACE(group);
    auto p = std::make_unique<RunParameters>(*base);
    model::ApplySensitivityChange(*p, *base, group, -25);
    for (const Field& f : fields) {
      bool inGroup = false;
      for (const auto& name : changes[group]) inGroup = inGroup || name == f.name;
      for (int i = 0; i <= 40; ++i) {
        // Groups 13 and 14 touch index 0, the upstream slot; the others touch reaches 1 to
        // ReachCount and must leave index 0 and the unused tail alone. For group 1, element 1 of
        // Velocity goes from 2 to 1.5 while element 0 stays 1.
        const bool covered = group >= 13 ? i == 0 : (i >= 1 && i <= reaches);
        const double expected = inGroup && covered ? (1 + i) * 0.75 : 1 + i;
        EXPECT_DOUBLE_EQ(f.get(*p)[i], expected) << f.name << "[" << i << "]";
      }
    }
    // A multiplier from the baseline, over parameters that hold another
    // group's change, gives the same; a multiplier of 1 takes the group back.
    auto scaled = std::make_unique<RunParameters>(*base);
    // The other group is 1, or 2 when group 1 itself is under test, so the two never coincide. Its
    // change of 40 percent is undone by the multiplier 1.0 before the tested group is scaled;
    // scaling the current values instead of the baseline would leave the factor 1.4 behind.
    model::ApplySensitivityChange(*scaled, *base, group == 1 ? 2 : 1, 40);
    model::ScaleSensitivityGroup(*scaled, *base, group == 1 ? 2 : 1, 1.0);
    model::ScaleSensitivityGroup(*scaled, *base, group, 0.75);
    for (const Field& f : fields) EXPECT_EQ(f.get(*scaled), f.get(*p)) << f.name;
    model::ScaleSensitivityGroup(*p, *base, group, 1.0);
    for (const Field& f : fields) EXPECT_EQ(f.get(*p), f.get(*base)) << f.name;
    // The inputs' own scaling, for writing calibrated inputs, changes the same.
    auto scaledInputs = std::make_unique<ModelInputs>(*inputs);
    auto inputsBase = std::make_unique<RunParameters>(model::ParametersOf(*inputs));
    // This overload has no separate baseline and scales the inputs in place, so each group starts
    // from a fresh copy. The fixture's own values are used here, not the 1 + i pattern.
    model::ScaleSensitivityGroup(*scaledInputs, group, 0.75);
    auto fromInputs = std::make_unique<RunParameters>(model::ParametersOf(*scaledInputs));
    auto expectedScaled = std::make_unique<RunParameters>(*inputsBase);
    model::ScaleSensitivityGroup(*expectedScaled, *inputsBase, group, 0.75);
    for (const Field& f : fields) EXPECT_EQ(f.get(*fromInputs), f.get(*expectedScaled)) << f.name;
  }
}

double RelativeDifference(double a, double b) {
  // Dividing by the larger magnitude makes the result symmetric, and two zeros count as equal
  // rather than giving 0 / 0. A zero against a nonzero finite value gives 1.
  const double scale = std::max(std::fabs(a), std::fabs(b));
  return scale == 0 ? 0 : std::fabs(a - b) / scale;
}

// The sets of an analysis agree with runs of inputs changed by hand, and the
// inputs are those of the baseline afterwards.
TEST(RunSensitivitySets, SetsMatchRunsOfInputsChangedByHand) {
  for (const char* name : {"mill_creek.qm3", "mill_creek_c2.qm3", "mill_creek_deposition.qm3"}) {
    SCOPED_TRACE(name);
    auto in = LoadFixture(name);
    const auto before = std::make_unique<ModelInputs>(*in);
    // The baseline as the runs see it: the parameters with the overrides.
    const auto baseline = testing_support::Overridden(std::make_unique<ModelInputs>(*in));

    // Given out of order, the groups still run as 1, 7, 13: sets 2 and 3 change velocity, 4 and 5
    // settling, 6 and 7 the upstream toxicant.
    const auto sets = model::PlanSensitivitySets(Percents({{1, 10}, {13, 20}, {7, 30}}));
    ASSERT_EQ(sets.size(), 7u);
    model::ResultBookkeeping r;
    // Blocks are numbered from 1 like the sets and are taken before the run, which writes its
    // results into them. Titles are stored from 0, so set 7 has title 6.
    for (int s = 1; s <= 7; ++s) ASSERT_TRUE(model::TakeResultBlock(r, s));
    std::vector<std::pair<int, std::string>> progress;
    const int points = model::RunSensitivitySets(
        *in, sets, r, [&](int s, const std::string& c) { progress.emplace_back(s, c); });
    ASSERT_EQ(progress.size(), 7u);
    EXPECT_EQ(progress[3],
              (std::pair<int, std::string>{4, "Settling Velocity, Upper Bound Analysis"}));
    EXPECT_EQ(r.RunSetTitles[0], "Baseline Simulation");
    EXPECT_EQ(r.RunSetTitles[6], "Upstream Toxicant, Lower Bound Analysis");

    // Each set against a run of the baseline changed by hand.
    struct Hand {
      int set;
      std::function<void(ModelInputs&)> change;
    };
    const std::vector<Hand> hands = {
        {1, [](ModelInputs&) {}},
        {2,
         [](ModelInputs& m) {
           for (int i = 1; i <= m.ReachCount; ++i) m.Velocity[i] *= 1.1;
         }},
        {3,
         [](ModelInputs& m) {
           for (int i = 1; i <= m.ReachCount; ++i) m.Velocity[i] *= 0.9;
         }},
        {4,
         [](ModelInputs& m) {
           for (int i = 1; i <= m.ReachCount; ++i) m.SettlingVelocity[i] *= 1.3;
         }},
        {5,
         [](ModelInputs& m) {
           for (int i = 1; i <= m.ReachCount; ++i) m.SettlingVelocity[i] *= 0.7;
         }},
        {6, [](ModelInputs& m) { m.TotalConcentration[1][0] *= 1.2; }},
        {7, [](ModelInputs& m) { m.TotalConcentration[1][0] *= 0.8; }},
    };
    for (const Hand& h : hands) {
      SCOPED_TRACE(h.set);
      // A fresh copy of the baseline for each set keeps one change from carrying into the next.
      auto byHand = std::make_unique<ModelInputs>(*baseline);
      h.change(*byHand);
      auto expected = std::make_unique<SimulationResults>();
      const int n = model::RunSimulation(model::ParametersOf(*byHand), *expected);
      ASSERT_EQ(n, points);
      EXPECT_EQ(r.BlockPointCount[h.set], points);
      double worst = 0;
      for (int c = 0; c < model::kResultColumns; ++c) {
        for (int p = 0; p < n; ++p) {
          worst = std::max(worst,
                           RelativeDifference(r.ResultBlocks[h.set]->at(c, p), expected->at(c, p)));
        }
      }
      // A tiny difference is allowed, since 1.1 and a multiplier worked out from 10 percent may
      // round differently.
      EXPECT_LT(worst, 1e-12);
    }
    // The inputs are untouched: the sets vary copies of the parameters.
    EXPECT_EQ(inputs::FormatInputFile(*in), inputs::FormatInputFile(*before));
  }
}

}  // namespace
