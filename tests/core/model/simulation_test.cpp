/*
 * Tests single simulations and the bookkeeping around their results. The combined call is checked
 * against its steps done by hand: parameters are taken from the inputs, overridden for the model's
 * complexity, used to compute reach flows into a workspace, and run into a result block. Four
 * threads must then reproduce a serial run exactly. The rest covers the check for bad values in a
 * block and the rules for taking, counting and freeing numbered blocks.
 */
#include "core/model/simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <thread>

#include "core/inputs/input_file.h"
#include "core/model/profile.h"
#include "core/model/results.h"
#include "platform/heap.h"
#include "tests/model_support.h"
#include "tests/test_support.h"

namespace {

using testing_support::LoadFixture;

using inputs::ModelInputs;
using model::SimulationResults;

// Compares exactly, with no tolerance, and only the first points entries of each column. A NaN in
// both blocks counts as a difference.
bool SameBlock(const SimulationResults& a, const SimulationResults& b, int points) {
  for (int c = 0; c < model::kResultColumns; ++c) {
    for (int p = 0; p < points; ++p) {
      if (a.at(c, p) != b.at(c, p)) return false;
    }
  }
  return true;
}

// The one call gives what the steps it replaces gave, and leaves the user's
// inputs as they were, at every complexity and with deposition.
TEST(SimulateInputs, GivesTheProfileOfTheStepsItReplacesAndLeavesTheInputs) {
  for (const char* name :
       {"mill_creek.qm3", "mill_creek_c1.qm3", "mill_creek_c2.qm3", "mill_creek_deposition.qm3"}) {
    SCOPED_TRACE(name);
    auto in = LoadFixture(name);
    auto expected = std::make_unique<SimulationResults>();
    auto byHand = std::make_unique<model::RunParameters>(model::ParametersOf(*in));
    auto work = std::make_unique<model::RunWorkspace>();
    // Order matters: the overrides change parameters that the later steps read, and RunProfile is
    // handed the flows that ComputeReachFlows leaves in work.
    model::ApplyComplexityOverrides(*byHand);
    model::ComputeReachFlows(*byHand, *work);
    const int expectedPoints = model::RunProfile(*byHand, *work, *expected);

    const auto before = std::make_unique<ModelInputs>(*in);
    auto got = std::make_unique<SimulationResults>();
    int reaches = 0;
    const int points = model::SimulateInputs(*in, *got, [&](int, int n) {
      ++reaches;
      EXPECT_EQ(n, before->ReachCount);
    });
    EXPECT_EQ(points, expectedPoints);
    EXPECT_EQ(reaches, before->ReachCount);
    EXPECT_TRUE(SameBlock(*got, *expected, points));
    // The user's inputs are untouched, working values included; at complexity
    // 1 the overrides would have zeroed the partition coefficients.
    EXPECT_EQ(inputs::FormatInputFile(*in), inputs::FormatInputFile(*before));
    EXPECT_EQ(in->PartitionCoefficient, before->PartitionCoefficient);
    EXPECT_EQ(got->working.ProfilePointCount, points);
  }
}

// Runs of separate inputs share nothing, so they may go on at once.
TEST(RunSimulation, RunsOfSeparateInputsInParallelGiveTheSerialResults) {
  auto base = LoadFixture("mill_creek_deposition.qm3");
  auto serial = std::make_unique<SimulationResults>();
  auto serialInputs = std::make_unique<ModelInputs>(*base);
  const int points = model::SimulateInputs(*serialInputs, *serial);
  std::vector<std::unique_ptr<SimulationResults>> blocks;
  std::vector<std::unique_ptr<ModelInputs>> copies;
  // Results, inputs and counts are all allocated before a thread starts, so no vector can
  // reallocate while threads hold references into it.
  std::vector<int> counts(4);
  for (int t = 0; t < 4; ++t) {
    blocks.push_back(std::make_unique<SimulationResults>());
    copies.push_back(std::make_unique<ModelInputs>(*base));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it; each thread writes only its own
    // block and count.
    threads.emplace_back([&, t] { counts[t] = model::SimulateInputs(*copies[t], *blocks[t]); });
  }
  // Joining first makes the threads' writes visible to the checks below.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(counts[t], points);
    EXPECT_TRUE(SameBlock(*blocks[t], *serial, points));
  }
}

TEST(ProblemWithResults, NamesTheFirstValueThatIsNotFiniteAndBadCounts) {
  auto block = std::make_unique<SimulationResults>();
  // Miles 10, 9 and 8, so a message can be matched to its point.
  for (int p = 0; p < 3; ++p) block->at(model::kRiverMile, p) = 10 - p;
  EXPECT_FALSE(model::ProblemWithResults(*block, 3, 3).has_value());
  EXPECT_TRUE(model::ProblemWithResults(*block, 0, 3).has_value());
  EXPECT_TRUE(model::ProblemWithResults(*block, 302, 3).has_value());
  block->at(model::kBurialVelocityTerm, 1) = std::numeric_limits<double>::quiet_NaN();
  // Column 8 is computed only at complexity 3.
  EXPECT_FALSE(model::ProblemWithResults(*block, 3, 2).has_value());
  EXPECT_EQ(model::ProblemWithResults(*block, 3, 3).value_or(""),
            "BurialVelocityTerm nan at river mile 9");
  // At complexity 2 the NaN still in the block is passed over, and the infinity at point 0 is the
  // one reported.
  block->at(model::kTotalBed, 0) = std::numeric_limits<double>::infinity();
  EXPECT_EQ(model::ProblemWithResults(*block, 3, 2).value_or(""), "TotalBed inf at river mile 10");
}

TEST(ResultBlocks, ABlockIsTakenOnlyWhenTheHeapHasRoomForIt) {
  model::ResultBookkeeping r;
  // Room must be strictly greater than the block size: exactly kResultBlockBytes is refused, one
  // byte more is enough.
  platform::SetLargestFreeBlockForTesting(model::kResultBlockBytes);
  EXPECT_FALSE(model::TakeResultBlock(r, 1));
  EXPECT_EQ(r.ResultBlocks[1], nullptr);
  platform::SetLargestFreeBlockForTesting(model::kResultBlockBytes + 1);
  EXPECT_TRUE(model::TakeResultBlock(r, 1));
  EXPECT_NE(r.ResultBlocks[1], nullptr);
  platform::SetLargestFreeBlockForTesting(0);
  EXPECT_FALSE(model::TakeResultBlock(r, 0));
  EXPECT_FALSE(model::TakeResultBlock(r, 12));
}

TEST(ResultBlocks, ViewsSeeResultsOnlyAfterACompletedRunAndOnlyBlocksWithPoints) {
  model::ResultBookkeeping r;
  EXPECT_FALSE(model::ResultsAvailable(r));
  EXPECT_EQ(model::ResultSetCount(r), 0);
  ASSERT_TRUE(model::TakeResultBlock(r, 1));
  ASSERT_TRUE(model::TakeResultBlock(r, 2));
  r.BlockPointCount[1] = 10;
  r.ResultsRunType = model::kMultipleRun;
  // Three blocks are claimed but only two were taken, and only the first has points, so the count
  // must come from the blocks themselves.
  r.ResultBlocksUsed = r.SensitivityBlocksUsed = 3;
  EXPECT_FALSE(model::ResultsAvailable(r));  // not completed
  r.RunCompleted = true;
  EXPECT_TRUE(model::ResultsAvailable(r));
  EXPECT_EQ(model::ResultSetCount(r), 1);  // block 2 holds no points, block 3 does not exist
  r.BlockPointCount[2] = 10;
  EXPECT_EQ(model::ResultSetCount(r), 2);
  // Freeing must also reset the counts, or a view could look for a block that is gone.
  model::FreeResultBlocks(r);
  EXPECT_FALSE(model::ResultsAvailable(r));
  EXPECT_EQ(r.ResultBlocks[1], nullptr);
  EXPECT_EQ(r.ResultBlocksUsed, 0);
  EXPECT_EQ(r.BlockPointCount[1], 0);
}

}  // namespace
