// The input screens in the real program in a real 80 x 25 terminal (tmux): a
// small river typed from the default inputs at complexity 3, saved, read back,
// and run without the screens; its profiles must be those of the same river
// written directly as a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/inputs/input_file.h"
#include "core/inputs/model_inputs.h"
#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Quote;

// The river as the test types it, field by field.
inputs::ModelInputs HandWrittenRiver() {
  // Defaults first, so that a field the typed session leaves alone holds the same value here. Only
  // then can a difference between the two runs be blamed on the typing.
  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  in.ReceivingStreamName = "Typed Creek";
  in.ModelComplexity = 3;
  in.DischargeCount = 1;
  in.ReachCount = 2;
  in.PollutantName = "Zinc";
  in.ConcentrationUnits = "ug/L";
  // No cell takes this factor: the run information screen derives it from the units text, and 1e6
  // goes with ug/L. A river built by hand has to set it itself.
  in.UnitsFactor = 1e6;
  in.RunTitle = "E2E";
  in.PrinterType = "NONE";
  in.GraphQuality = "NONE";
  // Index 0 is the upstream boundary. A discharge uses the index of the reach it enters, so
  // Flow[1] below is the discharge into reach 1.
  in.Flow[0] = 120;
  in.TotalConcentration[1][0] = 1.5;
  in.SolidsConcentration[1][0] = 12;
  // The bed solids are typed once, on the upstream screen, which copies them to indices 0 to 40 at
  // complexity 3. The same range is filled here.
  for (int r = 0; r <= 40; ++r) in.SolidsConcentration[2][r] = 40000;
  in.UpstreamRiverMile = 30;
  in.DischargeReach[1] = 1;
  in.Flow[1] = 3;
  in.EffluentConcentration[1][1] = 25;
  in.SolidsConcentration[1][1] = 30;
  in.DischargerName[1] = "Works";
  in.UpstreamComments[1] = "gauge";
  // The members follow the rows of the reach screen at complexity 3, so each initialiser below can
  // be compared in order with the keys the test types.
  struct Reach {
    double length, depth, velocity, particulateDecay, dissolvedDecay, volatilization,
        bedParticulateDecay, bedDissolvedDecay, settling, resuspension, waterPartition,
        bedPartition, bedDepth, exchange, deposition;
  };
  const Reach reaches[2] = {
      {4, 3, 1.2, 0.1, 0.05, 0.02, 0.01, 0.01, 1.5, 0.002, 0.05, 0.02, 0.1, 0.01, 0},
      {6, 4, 1, 0, 0.1, 0, 0, 0, 2, 0, 0.05, 0.02, 0.2, 0, 100},
  };
  // Reaches are numbered from 1 in the inputs but from 0 in this table, hence the r - 1.
  for (int r = 1; r <= 2; ++r) {
    const Reach& x = reaches[r - 1];
    in.ReachLength[r] = x.length;
    in.Depth[1][r] = x.depth;
    in.Velocity[r] = x.velocity;
    in.ParticulateDecayRate[1][r] = x.particulateDecay;
    in.DissolvedDecayRate[1][r] = x.dissolvedDecay;
    in.VolatilizationRate[r] = x.volatilization;
    in.ParticulateDecayRate[2][r] = x.bedParticulateDecay;
    in.DissolvedDecayRate[2][r] = x.bedDissolvedDecay;
    in.SettlingVelocity[r] = x.settling;
    in.ResuspensionVelocity[r] = x.resuspension;
    in.PartitionCoefficient[1][r] = x.waterPartition;
    in.PartitionCoefficient[2][r] = x.bedPartition;
    in.Depth[2][r] = x.bedDepth;
    in.DiffusiveExchange[r] = x.exchange;
    in.AtmosphericDeposition[r] = x.deposition;
  }
  return in;
}

class InputScreensTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `command -v` prints nothing for a tool it can't find, so empty output means there is no
    // tmux.
    if (testing_support::Shell("command -v tmux").empty()) {
      QUELMA3_TOOL_MISSING("tmux is needed to drive the program in a terminal");
    }
  }
  // Sends keys, then waits for a text that the screen they lead to shows.
  void KeysThenWait(const std::string& keys, const std::string& text) {
    // The wait keeps the next keys from being sent before the screen they are meant for is drawn.
    // A failed ASSERT ends this helper alone, not the test calling it.
    tmux.Keys(keys);
    ASSERT_TRUE(tmux.WaitForText(text)) << "waiting for " << text << " after " << keys;
  }
  std::string Run(const std::string& file, const std::string& csv) {
    // Runs in the test's directory, so the file names can be relative. Errors are merged into the
    // output and the exit status is added last, so a result of exactly "status=0\n" also means
    // that the run printed nothing.
    return testing_support::Shell("cd " + Quote(dir.path().string()) + " && " +
                                  Quote(QUELMA3_BINARY) + " --run " + Quote(file) + " --csv " +
                                  Quote(csv) + " 2>&1; echo status=$?");
  }

  // Members are destroyed in reverse order: the terminal goes first, then the directory its
  // program was started in.
  testing_support::TempDir dir;
  testing_support::Tmux tmux;
};

TEST_F(InputScreensTerminalTest, ARiverTypedSavedAndReadBackRunsLikeTheSameRiverWrittenByHand) {
  tmux.Start(testing_support::ProgramCommand(""), 80, 25, dir.path());
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  KeysThenWait("3 Enter", "RUN INFORMATION");
  // The words are tmux key names or text; the quotes keep the space of the name. The title waited
  // for contains E2E, which proves that the run title was stored before the upstream screen was
  // drawn.
  KeysThenWait(
      "'Typed Creek' Enter 3 Enter 1 Enter 2 Enter Zinc Enter ug/L Enter E2E Enter none Enter "
      "none Enter F1",
      "UPSTREAM RIVER PARAMETERS:  E2E");
  EXPECT_TRUE(tmux.ScreenHas("Total Zinc                  (ug/L)"));
  // Values, then a comment beside the flow (the cursor is back on row 1).
  KeysThenWait("120 Enter 1.5 Enter 12 Enter 40000 Enter 30 Enter Right gauge Left F2",
               "EFFLUENT PARAMETERS FOR DISCHARGE 1:  E2E");
  // The Left before F2 matters: the cursor keeps its column from screen to screen, and the 3 would
  // otherwise land among the comments.
  KeysThenWait("3 Enter 25 Enter 30 Enter 1 Enter Works Enter F3",
               "REACH PARAMETERS FOR REACH 1:  E2E");
  EXPECT_TRUE(tmux.ScreenHas("Atmospheric Deposition      (mg/mile/day)"));
  // Fifteen values for fifteen rows. The last Enter brings the cursor back to row 1, where the
  // values of reach 2 begin after PgDn.
  KeysThenWait(
      "4 Enter 3 Enter 1.2 Enter 0.1 Enter 0.05 Enter 0.02 Enter 0.01 Enter 0.01 Enter 1.5 Enter "
      "0.002 Enter 0.05 Enter 0.02 Enter 0.1 Enter 0.01 Enter 0 Enter PgDn",
      "REACH PARAMETERS FOR REACH 2:  E2E");
  KeysThenWait(
      "6 Enter 4 Enter 1 Enter 0 Enter 0.1 Enter 0 Enter 0 Enter 0 Enter 2 Enter 0 Enter 0.05 "
      "Enter 0.02 Enter 0.2 Enter 0 Enter 100 Enter F4",
      "OBSERVED RIVER DATA:  E2E");
  KeysThenWait("F10", "QUELMA3 MAIN MENU");
  // Saved under a new name, then read back through the dialog.
  KeysThenWait("2 Enter", "Select File");
  KeysThenWait("TYPED Enter", "QUELMA3 MAIN MENU");
  // The program is another process, so the file is waited for. The name was typed without an
  // extension; .qm3 was added on saving.
  ASSERT_TRUE(testing_support::Eventually([&] { return fs::exists(dir.path() / "TYPED.qm3"); }));
  KeysThenWait("1 Enter", "TYPED.qm3");
  KeysThenWait("TYPED Enter", "QUELMA3 MAIN MENU");
  // Read back, the inputs are unchanged: Quit asks nothing.
  KeysThenWait("9 Enter", "PROGRAM-ENDED-0");

  inputs::ModelInputs typed;
  ASSERT_FALSE(inputs::ReadInputFileInto(dir.path() / "TYPED.qm3", typed).has_value());
  EXPECT_EQ(typed.ReceivingStreamName.str(), "Typed Creek");
  EXPECT_EQ(typed.UpstreamComments[1].str(), "gauge");
  EXPECT_EQ(typed.DischargerName[1].str(), "Works");
  EXPECT_EQ(typed.UnitsFactor, 1e6);
  // Index 40 lies far beyond the two reaches and shows that the whole bed array was filled and
  // saved.
  EXPECT_EQ(typed.SolidsConcentration[2][40], 40000);

  // The hand-made river also goes through a file and the same program, which leaves the way the
  // values were entered as the one difference.
  ASSERT_FALSE(inputs::WriteInputFileTo(dir.path() / "hand.qm3", HandWrittenRiver()).has_value());
  EXPECT_EQ(Run("TYPED.qm3", "typed.csv"), "status=0\n");
  EXPECT_EQ(Run("hand.qm3", "hand.csv"), "status=0\n");
  const std::string typedProfiles = testing_support::ReadFile(dir.path() / "typed.csv");
  const std::string handProfiles = testing_support::ReadFile(dir.path() / "hand.csv");
  // Two empty files would be equal too; the line count rules that out.
  EXPECT_GT(testing_support::Lines(typedProfiles).size(), 100u);
  EXPECT_TRUE(typedProfiles == handProfiles) << "the profiles of the typed river differ";
}

TEST_F(InputScreensTerminalTest, AltRCopiesARowToEveryReachAndTheCursorCellIsHighlighted) {
  const fs::path example = fs::path(QUELMA3_SOURCE_DIR) / "examples" / "cedar_river.qm3";
  inputs::ModelInputs river;
  ASSERT_FALSE(inputs::ReadInputFileInto(example, river).has_value());
  // Reach 2 must start with another velocity than reach 1, or the copy made by Alt-R could not be
  // seen.
  ASSERT_EQ(river.Velocity[1], 1.45);
  ASSERT_NE(river.Velocity[2], 1.45);
  fs::copy_file(example, dir.path() / "cedar.qm3");
  const std::string before = testing_support::ReadFile(dir.path() / "cedar.qm3");

  tmux.Start(testing_support::ProgramCommand("cedar.qm3"), 80, 25, dir.path());
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  KeysThenWait("3 Enter", "RUN INFORMATION");
  KeysThenWait("F3", "REACH PARAMETERS FOR REACH 1:");
  // The velocity row, Alt-R (as the terminal sends it, Esc r), then reach 2.
  KeysThenWait("Down Down M-r PgDn", "REACH PARAMETERS FOR REACH 2:");
  // Velocity is the third row of a single-spaced form that starts on screen row 6, so it stands on
  // screen row 8, which is rows[7].
  std::vector<std::string> rows = tmux.Capture();
  ASSERT_GE(rows.size(), 8u);
  EXPECT_EQ(testing_support::Span(rows[7], 46, 11), "    1.45   ");
  // The cursor stayed on the velocity cell, drawn black on light grey.
  rows = tmux.Capture(true);
  EXPECT_NE(rows[7].find("\x1b[30m\x1b[47m    1.45   "), std::string::npos) << rows[7];
  KeysThenWait("F10", "QUELMA3 MAIN MENU");
  // The copied row changed the inputs in memory, so Quit asks before it drops them.
  KeysThenWait("9 Enter", "Save Changes to cedar.qm3");
  KeysThenWait("Down Enter", "PROGRAM-ENDED-0");  // NO: the file stays as it was
  EXPECT_TRUE(testing_support::ReadFile(dir.path() / "cedar.qm3") == before);
}

}  // namespace
