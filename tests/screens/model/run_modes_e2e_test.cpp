// The run modes in the real program in a real 80 x 25 terminal (tmux): a
// calibration run from the run menu, its table and its printed report, and a
// multiple simulation whose .prn report describes the first file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Quote;

class RunModesTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing_support::Shell("command -v tmux").empty()) {
      QUELMA3_TOOL_MISSING("tmux is not installed (scripts/setup.sh installs it)");
    }
    for (const char* name : {"cedar_river.qm3", "cedar_river_upgrade.qm3"}) {
      fs::copy_file(fs::path(QUELMA3_SOURCE_DIR) / "examples" / name, dir.path() / name);
    }
  }
  void StartProgram(const std::string& arguments) {
    tmux.Start(testing_support::ProgramCommand(arguments, "LANG=C.UTF-8 DISPLAY="), 80, 25,
               dir.path());
  }
  // After a run the graph viewer shows the results: wait for it (the menu
  // that started the run is still on the screen until the program has read
  // the keys that start it), then leave it for that menu. F10 goes once to
  // each finished viewer screen (the same text on two looks in a row): a second one
  // sent before the program has drawn the menu would pick the highlighted
  // item there and start the run again.
  bool BackAt(const std::string& menu) {
    auto has = [](const std::vector<std::string>& screen, const std::string& text) {
      for (const std::string& row : screen) {
        if (row.find(text) != std::string::npos) return true;
      }
      return false;
    };
    const bool viewer = testing_support::Eventually(
        [&] {
          const std::vector<std::string> screen = tmux.Capture();
          return has(screen, "F10 To Quit") && !has(screen, menu);
        },
        15);
    if (!viewer) return false;
    std::vector<std::string> last;
    std::vector<std::string> pressedOn;
    return testing_support::Eventually(
        [&] {
          const std::vector<std::string> screen = tmux.Capture();
          if (has(screen, menu)) return true;
          const bool settled = screen == last;
          last = screen;
          if (!settled || screen == pressedOn || !has(screen, "F10 To Quit")) return false;
          tmux.Keys("F10");
          pressedOn = screen;
          return false;
        },
        15);
  }

  // The output of the same run without the screens.
  std::string Headless(const std::string& arguments) {
    return testing_support::Shell("cd " + Quote(dir.path().string()) + " && " +
                                  Quote(QUELMA3_BINARY) + " " + arguments);
  }

  testing_support::TempDir dir;
  testing_support::Tmux tmux;
};

TEST_F(RunModesTerminalTest, ACalibrationRunItsTableAndItsPrintedReport) {
  StartProgram("--printer report.out cedar_river.qm3");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("4 Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 RUN MENU"));
  EXPECT_TRUE(tmux.ScreenHas("Calibration \\ Verification"));
  tmux.Keys("1 Enter");
  ASSERT_TRUE(BackAt("QUELMA3 RUN MENU"));
  tmux.Keys("4 Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));

  tmux.Keys("6 Enter");
  ASSERT_TRUE(tmux.WaitForText("OUTPUT DATA:  Calibration, August low-flow survey"));
  EXPECT_TRUE(tmux.ScreenHas("48.6"));
  tmux.Keys("PageDown");
  ASSERT_TRUE(tmux.WaitForText("Use PgUp and PgDn to see other data"));
  tmux.Keys("F10");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));

  tmux.Keys("8 Enter");
  ASSERT_TRUE(tmux.WaitForText("Write to Printer or to File"));
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitForText("Printer output written to report.out"));
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));

  const std::string report = testing_support::ReadFile(dir.path() / "report.out");
  EXPECT_EQ(report.rfind("FILENAME: cedar_river.qm3\r\n\r\n\r\nRUN INFORMATION:\r\n", 0), 0u);
  EXPECT_NE(report.find("\f\r\n\r\n\r\n\r\nOUTPUT RESULTS:\r\n"), std::string::npos);
  EXPECT_EQ(report.back(), '\f');
}

TEST_F(RunModesTerminalTest, AMultipleSimulationAndItsPrnReportOfTheFirstFile) {
  StartProgram("cedar_river.qm3");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("5 Enter");
  ASSERT_TRUE(tmux.WaitForText("FILES CHOSEN:  (11 max)"));
  EXPECT_TRUE(tmux.ScreenHas("cedar_river.qm3"));
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitForText("*.qm3"));
  tmux.Keys("c e d a r _ r i v e r _ u p g r a d e Enter");
  ASSERT_TRUE(tmux.WaitForText("cedar_river_upgrade.qm3"));
  ASSERT_TRUE(tmux.WaitForText("FILES CHOSEN:  (11 max)"));
  tmux.Keys("F10");
  ASSERT_TRUE(BackAt("QUELMA3 MAIN MENU"));

  tmux.Keys("8 Enter");
  ASSERT_TRUE(tmux.WaitForText("Write to Printer or to File"));
  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.WaitForText("*.prn"));
  tmux.Keys("b o t h Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  // The last file is loaded now: Quit without changes, no question.
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));

  EXPECT_EQ(testing_support::ReadFile(dir.path() / "both.prn"),
            Headless("--run cedar_river.qm3 --prn -"));
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "Quelma3.fil"),
            dir.path().string() + "\r\ncedar_river_upgrade.qm3\r\n");
}

TEST_F(RunModesTerminalTest, AnAllocationRunWithATypedConcentration) {
  StartProgram("cedar_river.qm3");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("4 Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 RUN MENU"));
  tmux.Keys("2 Enter");
  ASSERT_TRUE(tmux.WaitForText("Name of Discharge"));
  EXPECT_TRUE(tmux.ScreenHas("Northside Plating Works"));
  EXPECT_TRUE(tmux.ScreenHas("10.5"));  // the default first standard
  // Down past the three standards to discharge 1, down to discharge 2.
  tmux.Keys("Down Down Down Down 2 . 5 Enter F10");
  ASSERT_TRUE(BackAt("QUELMA3 RUN MENU"));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("8 Enter");
  ASSERT_TRUE(tmux.WaitForText("Write to Printer or to File"));
  tmux.Keys("Down Enter");
  ASSERT_TRUE(tmux.WaitForText("*.prn"));
  tmux.Keys("a l l o c Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  // The concentration typed is not a change to save: Quit asks nothing.
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "alloc.prn"),
            Headless("--run cedar_river.qm3 --discharge 2=2.5 --prn - 2>/dev/null"));
}

}  // namespace
