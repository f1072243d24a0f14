/*
 * Runs several input files as one batch and checks the results against single runs of the same
 * files, then checks what is left behind when a batch cannot finish. Each test starts from inputs
 * that exist only in memory, so overwritten or kept fields can be told apart afterwards. Result
 * blocks and the reported file number count from 1, while the list of files counts from 0. The
 * bookkeeping object holds the blocks and what describes them; the returned outcome says how the
 * batch ended and at which file.
 */
#include "core/model/multiple_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "core/inputs/input_file.h"
#include "core/model/simulation.h"
#include "platform/heap.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using inputs::ModelInputs;
using model::MultipleRunOutcome;
using testing_support::Fixture;
using testing_support::TempDir;

// Defaults go in first because a file does not carry every field, the standards among them. A read
// error is recorded as a test failure without stopping, so the caller still gets an object.
std::unique_ptr<ModelInputs> Load(const std::string& path) {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  EXPECT_FALSE(inputs::ReadInputFileInto(path, *in).has_value()) << path;
  return in;
}

// Inputs in memory that no file holds, to see whether they are kept.
std::unique_ptr<ModelInputs> Unsaved() {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  // Title and standard act as markers: a successful batch replaces the title but keeps the 4, a
  // failed one keeps the title.
  in->RunTitle = "typed, never saved";
  in->Standards[0][1] = 4;
  return in;
}

TEST(RunMultipleFiles, EachFileGoesIntoItsOwnBlockAsItsOwnRunWouldGiveIt) {
  const std::vector<model::MultipleRunFile> files = {
      {Fixture("mill_creek_c2.qm3"), "mill_creek_c2.qm3"},
      {Fixture("mill_creek.qm3"), "mill_creek.qm3"},
      {Fixture("mill_creek_deposition.qm3"), "mill_creek_deposition.qm3"}};
  auto in = Unsaved();
  model::ResultBookkeeping r;
  std::vector<std::string> progress;
  // The callback gets the 1-based number and the display name, not the path, once per file and in
  // list order.
  const MultipleRunOutcome outcome = model::RunMultipleFiles(
      files, *in, r,
      [&](int k, const std::string& name) { progress.push_back(std::to_string(k) + " " + name); });
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(progress, (std::vector<std::string>{"1 mill_creek_c2.qm3", "2 mill_creek.qm3",
                                                "3 mill_creek_deposition.qm3"}));
  EXPECT_TRUE(model::ResultsAvailable(r));
  EXPECT_EQ(r.ResultsRunType, model::kMultipleRun);
  EXPECT_EQ(r.ResultBlocksUsed, 3);
  EXPECT_EQ(model::ResultSetCount(r), 3);
  // Block k belongs to files[k - 1], so block 2 is compared with a single run of files[1].
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    auto alone = Load(files[k - 1].path);
    auto block = std::make_unique<model::SimulationResults>();
    const int points = model::SimulateInputs(*alone, *block);
    ASSERT_EQ(r.BlockPointCount[k], points);
    for (int c = 0; c < model::kResultColumns; ++c) {
      for (int p = 0; p < points; ++p) {
        // Equality is exact, with no tolerance. The single run starts from default standards and
        // the batch from Unsaved(), so the carried-over standard must not alter a result either.
        ASSERT_EQ(r.ResultBlocks[k]->at(c, p), block->at(c, p)) << c << " " << p;
      }
    }
    EXPECT_EQ(r.RunFileNames[k], files[k - 1].name);
  }
  // The last file's inputs are loaded, with the largest complexity met; what
  // files do not carry (the standards) carried over.
  EXPECT_EQ(in->RunTitle, Load(files[2].path)->RunTitle);
  EXPECT_EQ(in->ResultsComplexity, 3);
  EXPECT_EQ(in->Standards[0][1], 4);
  // The report describes the first file.
  ASSERT_NE(r.ResultsInputs, nullptr);
  EXPECT_EQ(r.ResultsInputs->RunTitle, Load(files[0].path)->RunTitle);
  EXPECT_EQ(r.ResultsFileName, "mill_creek_c2.qm3");
}

// Writes a copy of the fixture with one change.
std::string Variant(const TempDir& dir, const std::string& name,
                    const std::function<void(ModelInputs&)>& change) {
  auto in = Load(Fixture("mill_creek.qm3"));
  change(*in);
  const fs::path path = dir.path() / name;
  EXPECT_FALSE(inputs::WriteInputFileTo(path, *in).has_value());
  return path.string();
}

TEST(RunMultipleFiles, FailuresLeaveTheInputsAsTheyWereAndNoResults) {
  TempDir dir;
  const std::string longer =
      Variant(dir, "longer.qm3", [](ModelInputs& m) { m.ReachLength[1] += 0.1; });
  const std::string fewer = Variant(dir, "fewer.qm3", [](ModelInputs& m) {
    m.ReachCount = 3;
    m.DischargeCount = 2;
  });
  // The zero velocity can still be written to a file, so this case fails at the check before a
  // run, not as a file error.
  const std::string refused =
      Variant(dir, "refused.qm3", [](ModelInputs& m) { m.Velocity[2] = 0; });
  const std::string damaged = dir.Write("damaged.qm3", "not a number\r\n").string();
  struct Case {
    const char* what;
    std::string second;
    MultipleRunOutcome::Status status;
  };
  const std::vector<Case> cases = {
      {"a reach 0.1 mile longer", longer, MultipleRunOutcome::Status::kNotComparable},
      {"the first reaches only", fewer, MultipleRunOutcome::Status::kNotComparable},
      {"inputs a run cannot take", refused, MultipleRunOutcome::Status::kNotRunnable},
      {"a damaged file", damaged, MultipleRunOutcome::Status::kFileError},
      {"a missing file", (dir.path() / "missing.qm3").string(),
       MultipleRunOutcome::Status::kFileError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto in = Unsaved();
    const auto before = std::make_unique<ModelInputs>(*in);
    model::ResultBookkeeping r;
    // Earlier results are given back when the run starts.
    ASSERT_TRUE(model::TakeResultBlock(r, 1));
    // With block 1 taken, 5 points and the completed flag, r looks like a finished run; on an
    // empty r the checks for cleared results would prove nothing.
    r.BlockPointCount[1] = 5;
    r.RunCompleted = true;
    const MultipleRunOutcome outcome =
        model::RunMultipleFiles({{Fixture("mill_creek.qm3"), "a"}, {c.second, "b"}}, *in, r);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.file, 2);
    EXPECT_FALSE(model::ResultsAvailable(r));
    EXPECT_EQ(r.ResultBlocks[1], nullptr);
    EXPECT_EQ(r.ResultBlocksUsed, 0);
    EXPECT_EQ(in->RunTitle, before->RunTitle);
    EXPECT_EQ(in->ReachLength, before->ReachLength);
    if (c.status == MultipleRunOutcome::Status::kFileError) {
      ASSERT_TRUE(outcome.fileError.has_value());
    }
    if (c.status == MultipleRunOutcome::Status::kNotRunnable) {
      // Must be an ASSERT, since the next line reads the first element.
      ASSERT_FALSE(outcome.problems.empty());
      EXPECT_NE(outcome.problems[0].find("Reach 2"), std::string::npos) << outcome.problems[0];
    }
  }
}

TEST(RunMultipleFiles, NotEnoughMemoryForABlockRunsNothing) {
  auto in = Unsaved();
  model::ResultBookkeeping r;
  // The limit equals exactly one block, and the run is still refused: it needs more free than the
  // block itself.
  platform::SetLargestFreeBlockForTesting(model::kResultBlockBytes);
  const MultipleRunOutcome outcome =
      model::RunMultipleFiles({{Fixture("mill_creek.qm3"), "a"}}, *in, r);
  // Reset before the checks, because the limit is kept outside this test's objects and would
  // affect later tests.
  platform::SetLargestFreeBlockForTesting(0);
  EXPECT_EQ(outcome.status, MultipleRunOutcome::Status::kNoMemory);
  EXPECT_EQ(outcome.file, 1);
  EXPECT_FALSE(model::ResultsAvailable(r));
  EXPECT_EQ(r.ResultBlocks[1], nullptr);
  EXPECT_EQ(in->RunTitle, "typed, never saved");
}

}  // namespace
