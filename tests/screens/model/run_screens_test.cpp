// The run menu and the screens of the run modes, driven on the virtual console.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/editing/cell_text.h"
#include "core/inputs/input_file.h"
#include "core/model/allocation.h"
#include "core/model/allowable.h"
#include "core/model/profile.h"
#include "core/model/sensitivity.h"
#include "core/model/simulation.h"
#include "platform/directory.h"
#include "platform/heap.h"
#include "platform/virtual_console.h"
#include "screens/editing/grid_form.h"
#include "screens/model/allocation_screens.h"
#include "screens/model/multiple_runs_screen.h"
#include "screens/model/run_menu.h"
#include "screens/model/sensitivity_screen.h"
#include "tests/console_support.h"
#include "tests/test_support.h"

namespace {

using testing_support::Fixture;

namespace fs = std::filesystem;
using inputs::ModelInputs;
using namespace platform::keys;

// The virtual console, noting every message box's text and every status line.
class RecordingConsole : public platform::VirtualConsole {
 public:
  int ReadKey() override {
    if (const auto message = testing_support::WaitingMessage(*this)) messages.push_back(*message);
    return VirtualConsole::ReadKey();
  }
  void Flush() override {
    const std::string line = testing_support::InsideFrame(RowText(14));
    if (!line.empty() && (status.empty() || status.back() != line)) status.push_back(line);
  }
  std::vector<std::string> messages;
  std::vector<std::string> status;
};

class RunScreensTest : public ::testing::Test {
 protected:
  RunScreensTest() : tk(console) {
    shell::InitScreenToolkit(tk);
    Load("mill_creek.qm3");
  }
  ~RunScreensTest() override { platform::SetLargestFreeBlockForTesting(0); }

  void Load(const std::string& name) {
    in = std::make_unique<ModelInputs>();
    inputs::SetDefaultInputs(*in);
    ASSERT_FALSE(inputs::ReadInputFileInto(Fixture(name), *in).has_value());
  }
  // The run of the inputs by themselves.
  std::unique_ptr<model::SimulationResults> Alone(const ModelInputs& inputs, int& points) {
    auto copy = std::make_unique<ModelInputs>(inputs);
    auto block = std::make_unique<model::SimulationResults>();
    points = model::SimulateInputs(*copy, *block);
    return block;
  }
  // As SameAsAlone, but the inputs may differ from the block's in their last
  // bits (a percentage applied another way round).
  void ExpectCloseToAlone(int block, const ModelInputs& inputs) {
    int points = 0;
    auto alone = Alone(inputs, points);
    ASSERT_EQ(results.BlockPointCount[block], points);
    for (int c = 0; c < model::kResultColumns; ++c) {
      for (int p = 0; p < points; ++p) {
        const double want = alone->at(c, p);
        EXPECT_NEAR(results.ResultBlocks[block]->at(c, p), want, 1e-9 * (1 + std::fabs(want)))
            << "column " << c << ", point " << p;
      }
    }
  }
  bool SameAsAlone(int block, const ModelInputs& inputs) {
    int points = 0;
    auto alone = Alone(inputs, points);
    if (results.BlockPointCount[block] != points) return false;
    for (int c = 0; c < model::kResultColumns; ++c) {
      for (int p = 0; p < points; ++p) {
        if (results.ResultBlocks[block]->at(c, p) != alone->at(c, p)) return false;
      }
    }
    return true;
  }

  RecordingConsole console;
  shell::Toolkit tk;
  std::unique_ptr<ModelInputs> in;
  model::ResultBookkeeping results;
};

TEST_F(RunScreensTest, EscAtOnceTouchesNoResultsAndLeavesTheInputs) {
  ASSERT_TRUE(model::TakeResultBlock(results, 1));
  results.BlockPointCount[1] = 7;
  results.RunCompleted = true;
  model::SimulationResults* earlier = results.ResultBlocks[1].get();
  const auto before = std::make_unique<ModelInputs>(*in);
  console.PushKeys({kEsc});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "mill_creek.qm3"));
  EXPECT_EQ(results.ResultBlocks[1].get(), earlier);
  EXPECT_EQ(in->Depth, before->Depth);
  EXPECT_EQ(in->PartitionCoefficient, before->PartitionCoefficient);
}

TEST_F(RunScreensTest, CalibrationRunsTwiceThenExitPutsTheUserInputsBack) {
  Load("mill_creek_c1.qm3");  // complexity 1: the overrides zero the partition coefficients
  const auto before = std::make_unique<ModelInputs>(*in);
  // Item 1, again Enter on the highlighted item 1, then item 4.
  console.PushKeys({'1', kEnter, kEnter, '4', kEnter});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "mill_creek_c1.qm3"));
  EXPECT_EQ(results.ResultsRunType, model::kCalibrationRun);
  EXPECT_EQ(results.ResultBlocksUsed, 1);
  EXPECT_EQ(results.ResultBlocks[2], nullptr);
  EXPECT_TRUE(SameAsAlone(1, *before));
  EXPECT_EQ(in->PartitionCoefficient, before->PartitionCoefficient);
  EXPECT_EQ(in->Depth, before->Depth);
  EXPECT_EQ(in->ResultsComplexity, 1);
  // Each run showed its progress, reach by reach.
  EXPECT_NE(std::find(console.status.begin(), console.status.end(), "Simulating in reach 4 of 4"),
            console.status.end());
  // The report keeps the inputs as given, not the overridden ones.
  ASSERT_NE(results.ResultsInputs, nullptr);
  EXPECT_EQ(results.ResultsInputs->PartitionCoefficient, before->PartitionCoefficient);
  EXPECT_EQ(results.ResultsFileName, "mill_creek_c1.qm3");
  // The menu came back with item 1 highlighted: the second Enter ran it again.
  EXPECT_EQ(console.KeysRead(), 5);
}

TEST_F(RunScreensTest, NotEnoughMemoryForARunLeavesNoResultsAndReturns) {
  ASSERT_TRUE(model::TakeResultBlock(results, 1));
  results.BlockPointCount[1] = 7;
  results.RunCompleted = true;
  platform::SetLargestFreeBlockForTesting(model::kResultBlockBytes);
  const auto before = std::make_unique<ModelInputs>(*in);
  Load("mill_creek_c2.qm3");
  const auto c2 = std::make_unique<ModelInputs>(*in);
  console.PushKeys({'1', kEnter, ' '});
  EXPECT_FALSE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(console.messages, std::vector<std::string>{"Not Enough Memory to Simulate"});
  EXPECT_EQ(results.ResultBlocks[1], nullptr);
  EXPECT_EQ(results.ResultBlocksUsed, 0);
  EXPECT_EQ(results.SensitivityBlocksUsed, 0);
  EXPECT_EQ(results.ResultsRunType, 1);
  EXPECT_FALSE(model::ResultsAvailable(results));
  EXPECT_EQ(in->Depth, c2->Depth);  // restored
}

TEST_F(RunScreensTest, InputsARunCannotTakeAreRefusedWithTheirMessagesAndNothingIsFreed) {
  ASSERT_TRUE(model::TakeResultBlock(results, 1));
  results.BlockPointCount[1] = 7;
  results.RunCompleted = true;
  in->Velocity[2] = 0;
  console.PushKeys({'1', kEnter, ' ', kEsc});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "x"));
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_NE(console.messages[0].find("Velocity"), std::string::npos) << console.messages[0];
  EXPECT_NE(results.ResultBlocks[1], nullptr);
}

TEST_F(RunScreensTest, SensitivitySetsFromTheScreenWithTheirCaptions) {
  const auto before = std::make_unique<ModelInputs>(*in);
  // Item 3; velocity 10 % (row 1) and volatilization 20 % (row 5); F10; exit.
  console.PushKeys({'3', kEnter});
  console.PushText("10");
  console.PushKeys({kDown, kDown, kDown, kDown});
  console.PushText("20");
  console.PushKeys({kEnter, kF10, '4', kEnter});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "mill_creek.qm3"));
  EXPECT_EQ(in->SensitivityPercent[1], 10);
  EXPECT_EQ(in->SensitivityPercent[5], 20);
  EXPECT_EQ(results.ResultsRunType, model::kSensitivityRun);
  EXPECT_EQ(results.SensitivityBlocksUsed, 5);
  EXPECT_EQ(results.ResultBlocksUsed, 1);
  EXPECT_EQ(results.RunSetTitles[0], "Baseline Simulation");
  EXPECT_EQ(results.RunSetTitles[2], "Velocity,  Lower Bound Analysis");
  EXPECT_EQ(results.RunSetTitles[3], "Volatilization,  Upper Bound Analysis");
  EXPECT_TRUE(SameAsAlone(1, *before));
  auto raised = std::make_unique<ModelInputs>(*before);
  for (int r = 1; r <= raised->ReachCount; ++r) {
    raised->VolatilizationRate[r] += raised->VolatilizationRate[r] * 20 * 0.01;
  }
  EXPECT_TRUE(SameAsAlone(4, *raised));
  EXPECT_EQ(in->VolatilizationRate, before->VolatilizationRate);
}

TEST_F(RunScreensTest, APercentOfOneHundredIsRefusedAndEscThenLeavesWithNoResults) {
  ASSERT_TRUE(model::TakeResultBlock(results, 1));
  results.BlockPointCount[1] = 7;
  results.RunCompleted = true;
  console.PushKeys({'3', kEnter});
  console.PushText("100");
  console.PushKeys({kEnter, kF10, ' ', kEsc});
  EXPECT_FALSE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(console.messages, std::vector<std::string>{"Percent Change May Not Exceed 100"});
  EXPECT_EQ(results.ResultBlocksUsed, 0);
  EXPECT_EQ(results.SensitivityBlocksUsed, 0);
  EXPECT_FALSE(model::ResultsAvailable(results));
}

TEST_F(RunScreensTest, TheSensitivityScreenShowsTheRowsOfTheComplexity) {
  Load("mill_creek_c2.qm3");
  in->SensitivityPercent[7] = 12.5;
  console.PushKeys({'3', kEnter, kEsc});
  EXPECT_FALSE(model::ShowRunMenu(tk, *in, results, "x"));
  // The screen had been drawn when Esc was read: six rows, settling on row 3.
  // (The menu redraws nothing after Esc.)
  const std::string screen = console.ScreenAsUtf8();
  EXPECT_NE(screen.find("SENSITIVITY ANALYSIS:  Screening, complexity 2"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Suspended Solids Settling Rate"), std::string::npos);
  EXPECT_NE(screen.find("12.5"), std::string::npos);
  EXPECT_EQ(screen.find("Bed Partition Coefficient"), std::string::npos);
}

TEST_F(RunScreensTest, NotEnoughMemoryForASetKeepsTheSetsTakenAndReturns) {
  in->SensitivityPercent[1] = 10;
  console.PushKeys({'3', kEnter, kF10, ' '});
  // Room for the form and for blocks 1 and 2, not for block 3.
  platform::SetLargestFreeBlockAnswersForTesting({1 << 20, 1 << 20, 1 << 20, 1000});
  EXPECT_FALSE(model::ShowRunMenu(tk, *in, results, "x"));
  platform::SetLargestFreeBlockAnswersForTesting({});
  EXPECT_EQ(console.messages, std::vector<std::string>{"Not Enough Memory to Simulate"});
  EXPECT_EQ(results.SensitivityBlocksUsed, 2);
  EXPECT_EQ(results.ResultBlocksUsed, 2);
  EXPECT_EQ(results.ResultsRunType, model::kSensitivityRun);
  EXPECT_NE(results.ResultBlocks[2], nullptr);
  EXPECT_EQ(results.ResultBlocks[3], nullptr);
  // Nothing was run: the views have nothing to read.
  EXPECT_FALSE(model::ResultsAvailable(results));
}

TEST_F(RunScreensTest, NoRoomForTheParameterScreenIsOutOfMemoryAndLeavesTheResults) {
  ASSERT_TRUE(model::TakeResultBlock(results, 1));
  results.BlockPointCount[1] = 7;
  results.RunCompleted = true;
  platform::SetLargestFreeBlockForTesting(28611);
  console.PushKeys({'3', kEnter, ' '});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(console.messages, std::vector<std::string>{"Out of Memory"});
  EXPECT_TRUE(model::ResultsAvailable(results));
}

// The allocation form on a river of 3 reaches of 2 miles from mile 10.
class AllocationTest : public RunScreensTest {
 protected:
  AllocationTest() {
    in->UpstreamRiverMile = 10;
    in->ReachCount = 3;
    for (int r = 1; r <= 3; ++r) in->ReachLength[r] = 2;
    in->DischargeCount = 3;
    for (int d = 1; d <= 3; ++d) in->DischargeReach[d] = static_cast<std::int16_t>(d);
  }
};

TEST_F(AllocationTest, TheFormOpensWithTheDefaultStandardAndItsFrame) {
  console.PushKeys({kEsc});
  EXPECT_EQ(model::WasteLoadAllocationForm(tk, *in), -1);
  EXPECT_EQ(in->Standards[0][1], 10.5);
  EXPECT_EQ(in->Standards[1][1], 10);
  EXPECT_EQ(in->Standards[2][1], 4);
  // "Standard (ug/L)" is shorter than 24 characters: W = 25.
  EXPECT_EQ(console.TextAt(3, 2, 15), "Standard (ug/L)");
  EXPECT_EQ(console.TextAt(33, 2, 9), "From Mile");
  EXPECT_EQ(console.TextAt(60, 2, 7), "To Mile");
  EXPECT_EQ(console.TextAt(3, 12, 17), "Name of Discharge");
  EXPECT_EQ(console.TextAt(36, 12, 31), "Total Cadmium Discharge  (ug/L)");
  EXPECT_EQ(console.TextAt(23, 25, 36), "Enter text and Press F10 to continue");
  // Standard 1's cells centred in their widths: 23 wide for "10.5", 9 blanks.
  EXPECT_EQ(console.TextAt(2, 4, 23), "         10.5          ");
  EXPECT_EQ(console.TextAt(26, 4, 23), "          10           ");
  EXPECT_EQ(console.TextAt(2, 14, 23).find("Ashford WWTP"), 5u);
}

TEST_F(AllocationTest, TypedStandardsAndConcentrationsAreStoredOnF10WithTheDefaultStretches) {
  // Standard 1 value 0.3; down to standard 2: value 5; down to standard 3,
  // value 5, right, from mile 9; down to discharge 1: 2.5, down, 6; up twice
  // and up again to standard 3's value.
  console.PushText("0.3");
  console.PushKeys({kDown});
  console.PushText("5");
  console.PushKeys({kDown});
  console.PushText("5");
  console.PushKeys({kRight});
  console.PushText("9");
  console.PushKeys({kDown});  // from standard 3's from mile to discharge 1
  console.PushText("2.5");
  console.PushKeys({kDown});
  console.PushText("6");
  console.PushKeys({kEnter, kF10});
  EXPECT_EQ(model::WasteLoadAllocationForm(tk, *in), 10);
  EXPECT_EQ(in->Standards[0][1], 0.3);
  EXPECT_EQ(in->Standards[0][2], 5);
  EXPECT_EQ(in->Standards[1][2], 10);  // both miles 0: the whole river
  EXPECT_EQ(in->Standards[2][2], 4);
  EXPECT_EQ(in->Standards[0][3], 5);
  EXPECT_EQ(in->Standards[1][3], 10);  // only the from mile given: the whole river too
  EXPECT_EQ(in->Standards[2][3], 4);
  EXPECT_EQ(in->EffluentConcentration[1][1], 2.5);
  EXPECT_EQ(in->EffluentConcentration[1][2], 6);
}

TEST_F(AllocationTest, UpFromTheFirstDischargeReachesTheThirdStandard) {
  const double before = in->EffluentConcentration[1][1];
  console.PushKeys({kDown, kDown, kDown, kUp});
  console.PushText("7");
  console.PushKeys({kEnter, kF10});
  EXPECT_EQ(model::WasteLoadAllocationForm(tk, *in), 10);
  EXPECT_EQ(in->Standards[0][3], 7);
  EXPECT_EQ(in->EffluentConcentration[1][1], before);
}

TEST_F(AllocationTest, EscWhileTypingStoresNothingAndLeavesTheRunMenuWithoutARun) {
  const double before = in->EffluentConcentration[1][1];
  console.PushKeys({'2', kEnter, kDown, kDown, kDown});
  console.PushText("99");
  console.PushKeys({kEsc});
  EXPECT_FALSE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(in->EffluentConcentration[1][1], before);
  EXPECT_EQ(results.ResultBlocks[1], nullptr);
}

TEST_F(AllocationTest, F10RunsTheAllocationWithTheTypedConcentrations) {
  console.PushKeys({'2', kEnter, kDown, kDown, kDown});
  console.PushText("20");
  console.PushKeys({kEnter, kF10, '4', kEnter});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(results.ResultsRunType, model::kAllocationRun);
  EXPECT_EQ(in->EffluentConcentration[1][1], 20);
  EXPECT_TRUE(SameAsAlone(1, *in));
}

TEST_F(AllocationTest, NoRoomForEitherFormIsOutOfMemoryAndStoresNothing) {
  const auto before = std::make_unique<ModelInputs>(*in);
  platform::SetLargestFreeBlockForTesting(model::kAllocationCellStoreBytes);
  console.PushKeys({' '});
  EXPECT_EQ(model::EditAllocationInputs(tk, *in), -1);
  in->DischargeCount = 12;
  in->ReachCount = 12;
  platform::SetLargestFreeBlockForTesting(28611);
  console.PushKeys({' '});
  EXPECT_EQ(model::EditAllocationInputs(tk, *in), -1);
  EXPECT_EQ(console.messages, (std::vector<std::string>{"Out of Memory", "Out of Memory"}));
  EXPECT_EQ(in->Standards, before->Standards);
  // From the run menu: back to the main menu without a run.
  in->DischargeCount = 3;
  in->ReachCount = 3;
  platform::SetLargestFreeBlockForTesting(model::kAllocationCellStoreBytes);
  console.PushKeys({'2', kEnter, ' '});
  EXPECT_FALSE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(results.ResultBlocks[1], nullptr);
}

// The run menu tells its caller when the allocation form stored a discharge
// concentration other than the one there was (what a save at a signal must
// keep); standards and values typed as they were are not changes of the file.
TEST_F(AllocationTest, TheRunMenuTellsWhenTheFormStoredAnotherConcentration) {
  const struct {
    const char* what;
    std::vector<int> keys;  // after "2 Enter" in the run menu
    bool changed;
  } cases[] = {
      {"a new concentration", {kDown, kDown, kDown, '2', '0', kEnter, kF10, '4', kEnter}, true},
      {"the same concentration typed",
       {kDown, kDown, kDown, '2', '.', '5', kF10, '4', kEnter},
       false},
      {"only a standard typed", {'3', kEnter, kF10, '4', kEnter}, false},
      {"nothing typed", {kF10, '4', kEnter}, false},
      {"a concentration typed, then Esc", {kDown, kDown, kDown, '2', '0', kEnter, kEsc}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load("mill_creek.qm3");
    in->EffluentConcentration[1][in->DischargeReach[1]] = 2.5;
    console.PushKeys({'2', kEnter});
    for (int key : c.keys) console.PushKeys({key});
    bool changed = false;
    model::ShowRunMenu(tk, *in, results, "x", nullptr, &changed);
    EXPECT_EQ(changed, c.changed);
  }
  // The grids of more than ten discharges alike.
  Load("forty_reaches.qm3");
  in->DischargeCount = 12;
  for (int d = 1; d <= 12; ++d) {
    in->DischargeReach[d] = static_cast<std::int16_t>(d);
    if (in->Flow[d] == 0) in->Flow[d] = 0.5;
  }
  console.PushKeys({'2', kEnter, kF10, '8', kEnter, kF10, '4', kEnter});
  bool changed = false;
  model::ShowRunMenu(tk, *in, results, "x", nullptr, &changed);
  EXPECT_EQ(in->EffluentConcentration[1][in->DischargeReach[1]], 8);
  EXPECT_TRUE(changed);
}

// The answer the allocation form's F2 should give for standard 1 at `value`
// over the whole river, the concentrations as they stand.
model::AllocationAnswer AllowableFor(const ModelInputs& in, double value) {
  auto trial = std::make_unique<ModelInputs>(in);
  trial->Standards[0][1] = value;
  trial->Standards[1][1] = 10;
  trial->Standards[2][1] = 4;
  return model::ComputeAllowableConcentrations(*trial);
}

TEST_F(AllocationTest, F2FillsInTheAllowableConcentrationsAndF10RunsThemTouchingTheStandard) {
  // Discharge 2 of the fixture has no flow, so nothing limits it.
  const model::AllocationAnswer expected = AllowableFor(*in, 1.0);
  ASSERT_FALSE(expected.problem);
  ASSERT_EQ(expected.commonFactor.kind, model::AllowanceKind::kLimited);
  ASSERT_EQ(expected.discharges.size(), 3u);
  EXPECT_EQ(expected.discharges[0].allowance.kind, model::AllowanceKind::kLimited);
  EXPECT_EQ(expected.discharges[1].allowance.kind, model::AllowanceKind::kNoLimit);
  EXPECT_EQ(expected.discharges[2].allowance.kind, model::AllowanceKind::kLimited);
  console.PushText("1");
  console.PushKeys({kF2, kEnter});  // the common factor's message
  console.PushKeys({kF10});
  EXPECT_EQ(model::WasteLoadAllocationForm(tk, *in), 10);
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].rfind("Common factor ", 0), 0u) << console.messages[0];
  EXPECT_NE(console.messages[0].find("for all discharges at once, binding at mile"),
            std::string::npos)
      << console.messages[0];
  for (const auto& da : expected.discharges) {
    // Stored exactly: the cell shows the value in full; the unlimited one
    // keeps what it had.
    const bool limited = da.allowance.kind == model::AllowanceKind::kLimited;
    EXPECT_EQ(in->EffluentConcentration[1][da.reach], limited ? da.allowance.value : da.given)
        << da.discharge;
  }
  // The form is drawn again with its legend, which names the key.
  EXPECT_EQ(console.TextAt(62, 25, 12), "F2 Allowable");
  EXPECT_EQ(console.TextAt(23, 25, 36), "Enter text and Press F10 to continue");

  // Each value alone with the others as typed: the last discharge's keeps the
  // standard and reaches it.
  auto atLast = std::make_unique<ModelInputs>(*in);
  for (const auto& da : expected.discharges) {
    atLast->EffluentConcentration[1][da.reach] = da.given;
  }
  const auto& last = expected.discharges.back();
  atLast->EffluentConcentration[1][last.reach] = last.allowance.value;
  int points = 0;
  auto block = Alone(*atLast, points);
  const auto checks = model::CheckStandards(*atLast, *block, points);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_FALSE(checks[0].exceeded);
  EXPECT_NEAR(checks[0].highest, 1.0, 1e-12);
}

TEST_F(AllocationTest, F2NamesAStandardThatTheUpstreamWaterExceedsAndKeepsTheCells) {
  in->TotalConcentration[1][0] = 5;  // above the standard before any discharge
  const double typed = in->EffluentConcentration[1][2];
  console.PushText("0.5");
  console.PushKeys({kF2, kEnter, kEnter, kF10});
  EXPECT_EQ(model::WasteLoadAllocationForm(tk, *in), 10);
  ASSERT_EQ(console.messages.size(), 2u);
  EXPECT_EQ(console.messages[0],
            "Discharge 1: standard 1 is exceeded at mile 10 even with it at 0");
  EXPECT_EQ(console.messages[1],
            "Standard 1 is exceeded at mile 10 even with every discharge at 0");
  EXPECT_EQ(in->EffluentConcentration[1][2], typed);
}

// F2 works from what F10 would store: the stored values of the cells not
// typed over, not the roundings the cells show.
TEST_F(AllocationTest, F2ComputesFromTheStoredValuesOfCellsNotTypedOver) {
  in->Standards[0][1] = 1.23456789;
  in->Standards[1][1] = 10;
  in->Standards[2][1] = 4;
  in->EffluentConcentration[1][1] = 2.34567891;
  in->EffluentConcentration[1][3] = 3.45678912;
  const model::AllocationAnswer expected = AllowableFor(*in, 1.23456789);
  ASSERT_FALSE(expected.problem);
  console.PushKeys({kF2, kEnter, kF10});
  EXPECT_EQ(model::WasteLoadAllocationForm(tk, *in), 10);
  int limited = 0;
  for (const auto& da : expected.discharges) {
    if (da.allowance.kind != model::AllowanceKind::kLimited) continue;
    ++limited;
    EXPECT_EQ(in->EffluentConcentration[1][da.reach], da.allowance.value) << da.discharge;
  }
  EXPECT_EQ(limited, 2);
  EXPECT_EQ(in->Standards[0][1], 1.23456789);
}

// What is typed is stored, also when it is the text the cell showed.
TEST_F(AllocationTest, ATypedValueIsStoredEvenWhenItIsTheRoundingShown) {
  in->Standards[0][1] = 1.23456789;
  in->Standards[1][1] = 10;  // a from mile: not replaced by the default first standard
  const std::string shown = editing::TrimLeadingBlanks(editing::FormatCellNumber(1.23456789));
  ASSERT_NE(editing::CellTextToReal(shown), 1.23456789);
  console.PushText(shown);
  console.PushKeys({kEnter, kF10});
  EXPECT_EQ(model::WasteLoadAllocationForm(tk, *in), 10);
  EXPECT_EQ(in->Standards[0][1], editing::CellTextToReal(shown));
}

// The forms show a number to four digits or so; what is not typed over
// keeps its stored value, on both allocation forms and the sensitivity form.
TEST_F(AllocationTest, ValuesNotTypedOverPassTheRunFormsWhole) {
  const double kFine = 1.23456789012345;
  for (const int discharges : {3, 12}) {
    SCOPED_TRACE(discharges);
    in->ReachCount = static_cast<std::int16_t>(discharges);
    in->DischargeCount = static_cast<std::int16_t>(discharges);
    for (int r = 1; r <= discharges; ++r) {
      in->ReachLength[r] = 1;
      in->DischargeReach[r] = static_cast<std::int16_t>(r);
      in->EffluentConcentration[1][r] = kFine * r;
    }
    in->Standards[0][1] = kFine;
    in->Standards[1][1] = 9.87654321;
    in->Standards[2][1] = 0.12345678;
    // The small form ends with F10; the two grids each with F10.
    console.PushKeys({kF10});
    if (discharges > 10) console.PushKeys({kF10});
    EXPECT_EQ(model::EditAllocationInputs(tk, *in), 10);
    EXPECT_EQ(in->Standards[0][1], kFine);
    EXPECT_EQ(in->Standards[1][1], 9.87654321);
    EXPECT_EQ(in->Standards[2][1], 0.12345678);
    for (int r = 1; r <= discharges; ++r) EXPECT_EQ(in->EffluentConcentration[1][r], kFine * r);
  }
  in->SensitivityPercent[1] = 12.3456789;
  console.PushKeys({kF10});
  EXPECT_EQ(model::EditSensitivityPercents(tk, *in), editing::kGridF10);
  EXPECT_EQ(in->SensitivityPercent[1], 12.3456789);
}

TEST_F(AllocationTest, MoreThanTenDischargesUseTheTwoGridsWithoutDefaults) {
  in->ReachCount = 12;
  in->DischargeCount = 12;
  for (int r = 1; r <= 12; ++r) {
    in->ReachLength[r] = 1;
    in->DischargeReach[r] = static_cast<std::int16_t>(r);
    in->DischargerName[r] = "Plant " + std::to_string(r);
  }
  // The standards grid: value 4 for standard 1, F10; the discharge grid:
  // 8 for discharge 12 (up from row 1 wraps to the last row), F10.
  console.PushText("4");
  console.PushKeys({kEnter, kF10, kUp});
  console.PushText("8");
  console.PushKeys({kEnter, kF10});
  EXPECT_EQ(model::EditAllocationInputs(tk, *in), 10);
  EXPECT_EQ(in->Standards[0][1], 4);
  EXPECT_EQ(in->Standards[1][1], 0);  // no default stretch on this path
  EXPECT_EQ(in->EffluentConcentration[1][12], 8);
}

}  // namespace

namespace {

// The screens that work on files: a directory of their own with copies of
// the fixtures.
class FileScreensTest : public RunScreensTest {
 protected:
  FileScreensTest() {
    for (const char* name : {"mill_creek.qm3", "mill_creek_c2.qm3", "mill_creek_c1.qm3"}) {
      fs::copy_file(Fixture(name), dir.path() / name);
    }
    fs::current_path(dir.path());
    flags.WorkDirectory = dir.path().string();
    flags.StartDirectory = dir.path().string();
    flags.InputFileName = "mill_creek.qm3";
    flags.InputsLoaded = true;
  }
  testing_support::TempDir dir;
  shell::AppFlags flags;
};

TEST_F(FileScreensTest, TheListStartsWithTheInputFileAndF1AddsAFileThatF10Runs) {
  console.PushKeys({kF1});
  console.PushText("mill_creek_c2");
  console.PushKeys({kEnter});
  // Check the list, then run it.
  console.PushKeys({kF10});
  EXPECT_TRUE(model::RunMultipleSimulations(tk, *in, flags, results));
  EXPECT_EQ(flags.MultiRun.MultiRunFileCount, 2);
  EXPECT_EQ(flags.MultiRun.MultiRunFiles[1].Name, "mill_creek.qm3");
  EXPECT_EQ(flags.MultiRun.MultiRunFiles[2].Name, "mill_creek_c2.qm3");
  EXPECT_EQ(results.ResultsRunType, model::kMultipleRun);
  EXPECT_EQ(model::ResultSetCount(results), 2);
  EXPECT_EQ(results.RunFileNames[2], "mill_creek_c2.qm3");
  // The last file's inputs are loaded and named.
  EXPECT_EQ(in->RunTitle, "Screening, complexity 2");
  EXPECT_EQ(flags.InputFileName, "mill_creek_c2.qm3");
  EXPECT_EQ(in->ResultsComplexity, 3);
  // The report describes the first file.
  EXPECT_EQ(results.ResultsFileName, "mill_creek.qm3");
}

TEST_F(FileScreensTest, ScreenLayoutAndTheListKeptForTheNextCall) {
  flags.InputsLoaded = false;
  console.PushKeys({kF2, kEsc});  // F2 on an empty list does nothing
  EXPECT_FALSE(model::RunMultipleSimulations(tk, *in, flags, results));
  // "FILES CHOSEN:  (11 max)" is 23 long: w = 12, the box from column 28.
  EXPECT_EQ(console.TextAt(30, 9, 23), "FILES CHOSEN:  (11 max)");
  EXPECT_EQ(console.TextAt(30, 11, 13), "None Selected");
  EXPECT_EQ(console.TextAt(10, 25, 63),
            "F1 - To Add File   F2 - To Delete File  F10 - To Run Simulation");
  EXPECT_EQ(flags.MultiRun.MultiRunFileCount, 0);

  // Later calls keep the list: add two, drop the last, Esc.
  flags.MultipleRunsDone = true;
  console.PushKeys({kF1});
  console.PushText("mill_creek");
  console.PushKeys({kEnter, kF1});
  console.PushText("mill_creek_c1");
  console.PushKeys({kEnter, kF2, kEsc});
  EXPECT_FALSE(model::RunMultipleSimulations(tk, *in, flags, results));
  EXPECT_EQ(flags.MultiRun.MultiRunFileCount, 1);
  EXPECT_EQ(flags.MultiRun.MultiRunFiles[2].Name, "*.qm3");
  console.PushKeys({kEsc});
  EXPECT_FALSE(model::RunMultipleSimulations(tk, *in, flags, results));
  EXPECT_EQ(console.TextAt(30, 11, 14), "mill_creek.qm3");
}

// Names longer than the title widen the box rather than run over its frame;
// one too long for the screen keeps its end.
TEST_F(FileScreensTest, LongFileNamesStayInsideTheBox) {
  const std::string longName = "cedar_variant_with_a_long_name_01.qm3";  // 37 characters
  const std::string longest = std::string(70, 'v') + "_end.qm3";         // 78 characters
  fs::copy_file(Fixture("mill_creek.qm3"), dir.path() / longName);
  fs::copy_file(Fixture("mill_creek.qm3"), dir.path() / longest);
  console.PushKeys({kF1});
  console.PushText("cedar_variant_with_a_long_name_01");
  console.PushKeys({kEnter, kEsc});
  EXPECT_FALSE(model::RunMultipleSimulations(tk, *in, flags, results));
  // 37 characters: w = 19, the box on columns 21..61, the names from 23.
  EXPECT_EQ(console.TextAt(23, 12, 37), longName);
  EXPECT_EQ(console.TextAt(21, 12, 1), "\xBA");
  EXPECT_EQ(console.TextAt(61, 12, 1), "\xBA");
  EXPECT_EQ(console.TextAt(61, 8, 1), "\xBB");

  // Too long to type: found by a pattern and taken from the list.
  flags.MultipleRunsDone = true;
  console.PushKeys({kF1});
  console.PushText("v*");
  console.PushKeys({kEnter, kTab, kEnter, kEsc});
  EXPECT_FALSE(model::RunMultipleSimulations(tk, *in, flags, results));
  ASSERT_EQ(flags.MultiRun.MultiRunFileCount, 3);
  EXPECT_EQ(flags.MultiRun.MultiRunFiles[3].Name, longest);
  EXPECT_EQ(console.TextAt(5, 13, 72), "..." + longest.substr(longest.size() - 69));
  EXPECT_EQ(console.TextAt(3, 13, 1), "\xBA");
  EXPECT_EQ(console.TextAt(79, 13, 1), "\xBA");  // the box keeps off column 80
  EXPECT_EQ(console.TextAt(80, 13, 1), " ");
}

TEST_F(FileScreensTest, FilesThatAreNotComparableAbortKeepingTheInputsAndLeavingNoResults) {
  auto other = std::make_unique<ModelInputs>(*in);
  other->ReachLength[1] += 0.1;
  ASSERT_FALSE(inputs::WriteInputFileTo(dir.path() / "longer.qm3", *other).has_value());
  ASSERT_TRUE(model::TakeResultBlock(results, 1));
  results.BlockPointCount[1] = 7;
  results.RunCompleted = true;
  in->RunTitle = "not saved";
  console.PushKeys({kF1});
  console.PushText("longer");
  console.PushKeys({kEnter, kF10, ' '});
  EXPECT_FALSE(model::RunMultipleSimulations(tk, *in, flags, results));
  EXPECT_EQ(console.messages,
            std::vector<std::string>{"Selected Files Are Not Comparable.  Simulation Aborted"});
  EXPECT_EQ(in->RunTitle, "not saved");
  EXPECT_EQ(flags.InputFileName, "mill_creek.qm3");
  EXPECT_FALSE(model::ResultsAvailable(results));
  EXPECT_EQ(results.ResultBlocks[1], nullptr);
}

TEST_F(FileScreensTest, NotEnoughMemoryForTheBlocksRunsNothing) {
  in->RunTitle = "not saved";
  platform::SetLargestFreeBlockForTesting(model::kResultBlockBytes);
  console.PushKeys({kF10, ' '});
  EXPECT_FALSE(model::RunMultipleSimulations(tk, *in, flags, results));
  EXPECT_EQ(console.messages, std::vector<std::string>{"Not Enough Memory to Simulate"});
  EXPECT_EQ(in->RunTitle, "not saved");
  EXPECT_FALSE(model::ResultsAvailable(results));
}

TEST_F(FileScreensTest, AFileThatCannotBeReadStopsTheRunWithItsFileError) {
  std::string text = testing_support::ReadFile(dir.path() / "mill_creek_c2.qm3");
  text.replace(0, 23, "1.2.3");
  dir.Write("mill_creek_c2.qm3", text);
  console.PushKeys({kF1});
  console.PushText("mill_creek_c2");
  console.PushKeys({kEnter, kF10, ' '});
  EXPECT_FALSE(model::RunMultipleSimulations(tk, *in, flags, results));
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].rfind("File error 106", 0), 0u) << console.messages[0];
  EXPECT_FALSE(model::ResultsAvailable(results));
}

}  // namespace

// The inputs a user enters (the working values a run computes left out).
void ExpectSameUserInputs(const ModelInputs& a, const ModelInputs& b) {
  EXPECT_EQ(a.TotalConcentration[1][0], b.TotalConcentration[1][0]);
  EXPECT_EQ(a.SolidsConcentration, b.SolidsConcentration);
  EXPECT_EQ(a.PartitionCoefficient, b.PartitionCoefficient);
  EXPECT_EQ(a.Depth, b.Depth);
  EXPECT_EQ(a.DissolvedDecayRate, b.DissolvedDecayRate);
  EXPECT_EQ(a.ParticulateDecayRate, b.ParticulateDecayRate);
  EXPECT_EQ(a.EffluentConcentration, b.EffluentConcentration);
  EXPECT_EQ(a.SettlingVelocity, b.SettlingVelocity);
  EXPECT_EQ(a.ResuspensionVelocity, b.ResuspensionVelocity);
  EXPECT_EQ(a.Flow, b.Flow);
  EXPECT_EQ(a.Velocity, b.Velocity);
  EXPECT_EQ(a.DiffusiveExchange, b.DiffusiveExchange);
  EXPECT_EQ(a.AtmosphericDeposition, b.AtmosphericDeposition);
  EXPECT_EQ(a.VolatilizationRate, b.VolatilizationRate);
  EXPECT_EQ(a.ReachLength, b.ReachLength);
  EXPECT_EQ(a.DischargeReach, b.DischargeReach);
  EXPECT_EQ(a.ModelComplexity, b.ModelComplexity);
  EXPECT_EQ(a.ReachCount, b.ReachCount);
  EXPECT_EQ(a.DischargeCount, b.DischargeCount);
  EXPECT_EQ(a.UpstreamRiverMile, b.UpstreamRiverMile);
}

// Every way through the run menu leaves the inputs as the user gave them: the
// file they would be saved to is the same before and after.
TEST_F(RunScreensTest, EveryWayThroughTheRunMenuPutsTheInputsBack) {
  struct Case {
    const char* file;
    const char* what;
    std::vector<int> keys;
    int sets = 0;  // of a sensitivity analysis that ran
    const char* lastCaption = "";
    int reaches = 0;     // when not 0: the river cut to this many reaches,
    int discharges = 0;  // with a discharge into each of the first ones
  };
  const std::vector<int> allGroups = [] {
    // Item 3, 50 % on each of the rows shown (the first five groups run).
    std::vector<int> k{'3', kEnter};
    for (int row = 1; row <= 14; ++row) {
      k.push_back('5');
      k.push_back('0');
      k.push_back(kEnter);
    }
    k.push_back(kF10);
    k.push_back('4');
    k.push_back(kEnter);
    return k;
  }();
  const std::vector<Case> cases = {
      {"mill_creek.qm3", "Esc at once", {kEsc}},
      {"mill_creek_c1.qm3", "calibration", {'1', kEnter, '4', kEnter}},
      {"mill_creek_c2.qm3", "calibration", {'1', kEnter, kEsc}},
      {"mill_creek_deposition.qm3", "calibration", {'1', kEnter, '4', kEnter}},
      {"forty_reaches.qm3", "calibration", {'1', kEnter, '4', kEnter}},
      // Every row shown gets 50 %: groups 1 to 5 at complexity 3, groups 1,
      // 4 and 13 at complexity 1, groups 1, 4, 7, 9 and 13 at complexity 2.
      {"mill_creek.qm3", "sensitivity", allGroups, 11, "Volatilization,  Lower Bound Analysis"},
      {"mill_creek_c1.qm3", "sensitivity", allGroups, 7, "Upstream Toxicant, Lower Bound Analysis"},
      {"mill_creek_c2.qm3", "sensitivity", allGroups, 11,
       "Upstream Toxicant, Lower Bound Analysis"},
      {"forty_reaches.qm3", "sensitivity", allGroups, 11, "Volatilization,  Lower Bound Analysis"},
      {"mill_creek_c1.qm3", "sensitivity, Esc on its screen", {'3', kEnter, kEsc}},
      {"mill_creek_c2.qm3",
       "sensitivity, 100 % refused then Esc",
       {'3', kEnter, '1', '0', '0', kEnter, kF10, ' ', kEsc}},
      {"mill_creek_c1.qm3", "allocation, Esc", {'2', kEnter, kEsc}},
      {"mill_creek_c2.qm3", "allocation, F10 as shown", {'2', kEnter, kF10, '4', kEnter}},
      {"mill_creek.qm3", "one reach: sensitivity", allGroups, 11,
       "Volatilization,  Lower Bound Analysis", 1, 1},
      {"mill_creek_c1.qm3", "one reach: allocation", {'2', kEnter, kF10, '4', kEnter}, 0, "", 1, 1},
      {"forty_reaches.qm3",
       "40 discharges: allocation",
       {'2', kEnter, kF10, kF10, '4', kEnter},
       0,
       "",
       40,
       40},
      {"forty_reaches.qm3",
       "11 discharges: allocation",
       {'2', kEnter, kF10, kF10, '4', kEnter},
       0,
       "",
       40,
       11},
      {"forty_reaches.qm3",
       "10 discharges: allocation",
       {'2', kEnter, kF10, '4', kEnter},
       0,
       "",
       40,
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.what);
    Load(c.file);
    if (c.reaches > 0) {
      in->ReachCount = static_cast<std::int16_t>(c.reaches);
      in->DischargeCount = static_cast<std::int16_t>(c.discharges);
      for (int d = 1; d <= c.discharges; ++d) {
        in->DischargeReach[d] = static_cast<std::int16_t>(d);
        if (in->Flow[d] == 0) in->Flow[d] = 0.5;
      }
    }
    const auto before = std::make_unique<ModelInputs>(*in);
    model::ResultBookkeeping fresh;
    RecordingConsole quiet;
    shell::Toolkit t(quiet);
    shell::InitScreenToolkit(t);
    for (int key : c.keys) quiet.PushKeys({key});
    model::ShowRunMenu(t, *in, fresh, c.file);
    EXPECT_TRUE(quiet.messages.empty() || std::string(c.what).find("100") != std::string::npos)
        << quiet.messages.front();
    ExpectSameUserInputs(*in, *before);
    if (c.reaches > 0) {
      EXPECT_TRUE(model::ResultsAvailable(fresh));
    }
    if (c.sets > 0) {
      EXPECT_EQ(fresh.SensitivityBlocksUsed, c.sets);
      EXPECT_EQ(fresh.RunSetTitles[c.sets - 1], c.lastCaption);
      EXPECT_TRUE(model::ResultsAvailable(fresh));
    }
  }
}

namespace {

// Eleven files fill the list: F1 then opens no dialog, the box reaches line
// 22, and F10 runs every file into its own block; a calibration run after it
// gives back all eleven.
TEST_F(FileScreensTest, ElevenFilesFillTheListAndAllRun) {
  for (int k = 2; k <= 11; ++k) {
    fs::copy_file(dir.path() / "mill_creek.qm3",
                  dir.path() / ("copy" + std::to_string(k) + ".qm3"));
    console.PushKeys({kF1});
    console.PushText("copy" + std::to_string(k));
    console.PushKeys({kEnter});
  }
  // F1 on the full list opens no dialog: the Esc that follows leaves the list.
  console.PushKeys({kF1, kEsc});
  EXPECT_FALSE(model::RunMultipleSimulations(tk, *in, flags, results));
  EXPECT_EQ(flags.MultiRun.MultiRunFileCount, 11);
  EXPECT_EQ(console.TextAt(30, 21, 11), "copy11.qm3 ");
  EXPECT_EQ(console.TextAt(28, 22, 1), "\xc8");  // the box's corner, CP437
  EXPECT_FALSE(model::ResultsAvailable(results));

  flags.MultipleRunsDone = true;
  console.PushKeys({kF10});
  EXPECT_TRUE(model::RunMultipleSimulations(tk, *in, flags, results));
  EXPECT_EQ(results.ResultBlocksUsed, 11);
  EXPECT_EQ(results.SensitivityBlocksUsed, 11);
  EXPECT_EQ(model::ResultSetCount(results), 11);
  EXPECT_EQ(results.RunFileNames[11], "copy11.qm3");
  EXPECT_EQ(flags.InputFileName, "copy11.qm3");

  // A calibration run next frees the eleven blocks and takes one.
  console.PushKeys({'1', kEnter, '4', kEnter});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "copy11.qm3"));
  EXPECT_EQ(results.ResultsRunType, model::kCalibrationRun);
  EXPECT_EQ(model::ResultSetCount(results), 1);
  for (int k = 2; k <= 11; ++k) EXPECT_EQ(results.ResultBlocks[k], nullptr) << k;
}

}  // namespace

namespace {

// At complexity 2 the screen shows six rows; a group it does not show (depth)
// keeps the percentage it got before and is analysed too, in table order.
TEST_F(RunScreensTest, AGroupTheScreenDoesNotShowKeepsItsPercentAndIsAnalysed) {
  Load("mill_creek_c2.qm3");
  in->SensitivityPercent[2] = 10;
  const auto before = std::make_unique<ModelInputs>(*in);
  console.PushKeys({'3', kEnter});
  console.PushText("20");  // row 1, velocity
  console.PushKeys({kEnter, kF10, '4', kEnter});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(in->SensitivityPercent[1], 20);
  EXPECT_EQ(in->SensitivityPercent[2], 10);
  ASSERT_EQ(results.SensitivityBlocksUsed, 5);
  EXPECT_EQ(results.RunSetTitles[1], "Velocity, Upper Bound Analysis");
  EXPECT_EQ(results.RunSetTitles[3], "River Depth, Upper Bound Analysis");
  EXPECT_EQ(results.RunSetTitles[4], "River Depth,  Lower Bound Analysis");
  auto slower = std::make_unique<ModelInputs>(*before);
  for (int r = 1; r <= slower->ReachCount; ++r) slower->Velocity[r] *= 0.8;
  ExpectCloseToAlone(3, *slower);
  // The depth varied is the one the complexity puts in force, not the one
  // typed: at complexity 2 the overridden mean depth, raised by 10 %.
  auto deeper = std::make_unique<model::RunParameters>(model::RunParametersOf(*before));
  for (int r = 1; r <= deeper->ReachCount; ++r) deeper->Depth[1][r] *= 1.1;
  auto block = std::make_unique<model::SimulationResults>();
  const int points = model::RunSimulation(*deeper, *block, {});
  ASSERT_EQ(results.BlockPointCount[4], points);
  for (int p = 0; p < points; ++p) {
    const double want = block->at(model::kTotalWater, p);
    EXPECT_NEAR(results.ResultBlocks[4]->at(model::kTotalWater, p), want, 1e-9 * (1 + want)) << p;
  }
  // And that differs from the baseline: the raised depth was in force.
  EXPECT_NE(results.ResultBlocks[4]->at(model::kTotalWater, points - 1),
            results.ResultBlocks[1]->at(model::kTotalWater, points - 1));
  ExpectSameUserInputs(*in, *before);
}

}  // namespace

namespace {

// A lowered run whose velocity is all but zero gives values that are not
// numbers: the analysis is refused with a message, no set is kept, the
// inputs are put back and the run menu stays.
TEST_F(RunScreensTest, ASetThatGivesNoNumbersRefusesTheAnalysisAndPutsTheInputsBack) {
  in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  ASSERT_FALSE(
      inputs::ReadInputFileInto(std::string(QUELMA3_SOURCE_DIR) + "/examples/cedar_river.qm3", *in)
          .has_value());
  const auto before = std::make_unique<ModelInputs>(*in);
  console.PushKeys({'3', kEnter});
  console.PushText("99.99999999999999");
  console.PushKeys({kEnter, kF10, ' ', '4', kEnter});
  EXPECT_FALSE(model::ShowRunMenu(tk, *in, results, "cedar_river.qm3"));
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].rfind("Run not usable: ", 0), 0u) << console.messages[0];
  EXPECT_FALSE(model::ResultsAvailable(results));
  EXPECT_EQ(model::ResultSetCount(results), 0);
  ExpectSameUserInputs(*in, *before);
  // The menu came back: "4" and Enter were read after the message.
  EXPECT_EQ(console.KeysRead(), static_cast<int>(2 + 17 + 2 + 1 + 2));
}

}  // namespace

namespace {

// The captions belong to the sets: a later visit to the run menu that runs
// nothing keeps them for the graphs, and the next run empties them.
TEST_F(RunScreensTest, AVisitWithoutARunKeepsTheCaptionsOfTheSensitivitySets) {
  in->SensitivityPercent[1] = 10;
  console.PushKeys({'3', kEnter, kF10, '4', kEnter});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "x"));
  ASSERT_EQ(results.SensitivityBlocksUsed, 3);
  console.PushKeys({kEsc});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(results.RunSetTitles[0], "Baseline Simulation");
  EXPECT_EQ(results.RunSetTitles[1], "Velocity, Upper Bound Analysis");
  EXPECT_EQ(results.RunSetTitles[2], "Velocity,  Lower Bound Analysis");
  EXPECT_EQ(model::ResultSetCount(results), 3);

  console.PushKeys({'1', kEnter, '4', kEnter});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(results.RunSetTitles[0], "Baseline Simulation");
  EXPECT_EQ(results.RunSetTitles[1], "");
}

}  // namespace

namespace {

// A refused percentage brings the screen back with what was typed; once every
// percentage is below 100 the analysis runs with the corrected values.
TEST_F(RunScreensTest, ARefusedPercentCorrectedOnTheScreenShownAgainRuns) {
  console.PushKeys({'3', kEnter, kDown, kDown, kDown, kDown});
  console.PushText("150");  // volatilization
  console.PushKeys({kEnter, kF10, ' '});
  // The screen again, the cursor back on row 1: velocity 0.0001 (no set),
  // volatilization 99.9999.
  console.PushText("0.0001");
  console.PushKeys({kDown, kDown, kDown, kDown});
  console.PushText("99.9999");
  console.PushKeys({kEnter, kF10, '4', kEnter});
  EXPECT_TRUE(model::ShowRunMenu(tk, *in, results, "x"));
  EXPECT_EQ(console.messages, std::vector<std::string>{"Percent Change May Not Exceed 100"});
  EXPECT_EQ(in->SensitivityPercent[5], 99.9999);
  EXPECT_EQ(results.SensitivityBlocksUsed, 3);
  EXPECT_EQ(results.RunSetTitles[1], "Volatilization,  Upper Bound Analysis");
  EXPECT_EQ(results.RunSetTitles[2], "Volatilization,  Lower Bound Analysis");
  EXPECT_TRUE(model::ResultsAvailable(results));
}

}  // namespace
