// The report's graphs: every kind of run shows its observations.
#include "core/output/document_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/inputs/input_file.h"
#include "core/model/allocation.h"
#include "core/model/simulation.h"
#include "tests/test_support.h"

namespace {

using testing_support::Fixture;

struct Run {
  inputs::ModelInputs in;
  model::ResultBookkeeping results;
  std::unique_ptr<model::SimulationResults> lower, upper;
  output::ProfileBand band;
};

// mill_creek run as a run of `runType` with three sets (the others a little
// below the first, so that no curve leaves the axis the first one gives) and,
// for a band, one about the first set. Its observations are five stations a
// little below the computed total water, so that they do not raise the axis
// either.
std::unique_ptr<Run> MakeRun(int runType, bool withBand) {
  auto run = std::make_unique<Run>();
  inputs::SetDefaultInputs(run->in);
  EXPECT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3").string(), run->in));
  auto block = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(run->in, *block);
  EXPECT_GT(points, 10);
  run->in.ResultsComplexity = run->in.ModelComplexity;
  for (int row = 1; row <= inputs::kObservedRows; ++row) {
    for (int column = 0; column <= 7; ++column) run->in.ObservedData[column][row] = 0;
  }
  for (int row = 1; row <= 5; ++row) {
    const int i = row * (points - 1) / 6;
    run->in.ObservedData[0][row] = block->at(model::kRiverMile, i);
    run->in.ObservedData[1][row] = 0.8 * block->at(model::kTotalWater, i);
  }
  model::ResultBookkeeping& r = run->results;
  for (int k = 1; k <= 3; ++k) {
    r.ResultBlocks[k] = std::make_unique<model::SimulationResults>(*block);
    for (int i = 0; i < points; ++i) {
      r.ResultBlocks[k]->at(model::kTotalWater, i) *= 1 - 0.1 * (k - 1);
    }
    r.BlockPointCount[k] = points;
    r.RunSetTitles[k - 1] = "Set " + std::to_string(k);
    r.RunFileNames[k] = "file" + std::to_string(k) + ".qm3";
  }
  r.ProfilePointCount = points;
  r.ResultsRunType = runType;
  const bool sets = runType == model::kSensitivityRun || runType == model::kMultipleRun;
  r.ResultBlocksUsed = r.SensitivityBlocksUsed = sets ? 3 : 1;
  r.RunCompleted = true;
  if (runType == model::kAllocationRun) {
    run->in.Standards[model::kStandardValue][1] = 0.5 * block->at(model::kTotalWater, 0);
    run->in.Standards[model::kStandardFromMile][1] = block->at(model::kRiverMile, 0);
    run->in.Standards[model::kStandardToMile][1] = block->at(model::kRiverMile, points - 1);
  }
  if (withBand) {
    run->lower = std::make_unique<model::SimulationResults>(*block);
    run->upper = std::make_unique<model::SimulationResults>(*block);
    for (int i = 0; i < points; ++i) {
      run->lower->at(model::kTotalWater, i) *= 0.95;
      run->upper->at(model::kTotalWater, i) *= 1.02;
    }
    run->band = {run->lower.get(), run->upper.get(), points};
  }
  return run;
}

output::ReportContent Content(const Run& run) {
  output::ReportContent content;
  content.inputs = &run.in;
  content.results = &run.results;
  if (run.band.lower) content.band = &run.band;
  content.fileName = "mill_creek.qm3";
  content.view.TitleMode = true;
  content.view.RunType = run.results.ResultsRunType;
  return content;
}

TEST(ReportGraphs, EveryKindOfRunMarksItsObservations) {
  struct Case {
    const char* what;
    int runType;
    bool band;
  };
  const Case cases[] = {
      {"plain run", model::kCalibrationRun, false},
      {"sensitivity analysis", model::kSensitivityRun, false},
      {"multiple simulation", model::kMultipleRun, false},
      {"allocation", model::kAllocationRun, false},
      {"uncertainty band", model::kAllocationRun, true},
      {"uncertainty band without standards", model::kCalibrationRun, true},
  };
  for (const Case& c : cases) {
    const auto observed = MakeRun(c.runType, c.band);
    const auto bare = MakeRun(c.runType, c.band);
    for (int row = 1; row <= inputs::kObservedRows; ++row) bare->in.ObservedData[1][row] = 0;
    const platform::GraphicsDevice with = output::DrawReportGraph(Content(*observed), 1);
    const platform::GraphicsDevice without = output::DrawReportGraph(Content(*bare), 1);
    // The marks are all that differs, in the frame's black, a cross of about
    // 15 by 11 pixels at each of the five stations.
    int changed = 0;
    for (int y = 0; y <= with.GetMaxY(); ++y) {
      for (int x = 0; x <= with.GetMaxX(); ++x) {
        if (with.GetPixel(x, y) == without.GetPixel(x, y)) continue;
        ++changed;
        ASSERT_EQ(with.GetPixel(x, y), 0) << c.what << " at " << x << "," << y;
      }
    }
    EXPECT_GT(changed, 5 * 40) << c.what;
  }
}

TEST(ReportGraphs, TheSetsOfASensitivityAnalysisAreNamedInALegendInColourAsInOne) {
  // A figure has nothing below its plot, where the viewer names the set
  // shown: without a legend its coloured curves could not be told apart.
  for (const bool mono : {false, true}) {
    const auto run = MakeRun(model::kSensitivityRun, false);
    output::ReportContent content = Content(*run);
    content.oneColour = mono;
    std::vector<platform::PlacedText> texts;
    output::DrawReportGraph(content, 1, &texts);
    for (const char* caption : {"Set 1", "Set 2", "Set 3"}) {
      EXPECT_TRUE(
          std::any_of(texts.begin(), texts.end(),
                      [caption](const platform::PlacedText& t) { return t.text == caption; }))
          << caption << (mono ? " in one colour" : " in colour");
    }
  }
}

}  // namespace
