// The real program in a real 80 x 25 terminal (tmux): the main menu as a user
// sees it, reading and saving through the file dialog, the save prompt, the
// memory file at exit, and the terminal left clean.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::Span;

// Column `col` (1-based) of a captured row.
std::string At(const std::string& row, int col) {
  return testing_support::Cells(row)[col - 1];
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing_support::Shell("command -v tmux").empty())
      QUELMA3_TOOL_MISSING("tmux is not installed (scripts/setup.sh installs it)");
    fs::copy_file(fs::path(QUELMA3_SOURCE_DIR) / "examples" / "cedar_river.qm3",
                  dir.path() / "cedar_river.qm3");
  }
  void StartProgram(const std::string& arguments) {
    // The shell stays after the program so that the terminal it left can be seen.
    tmux.Start(testing_support::ProgramCommand(arguments), 80, 25, dir.path());
  }

  // What the program left in Quelma3.fil, and what it should hold for `file`
  // in the test's directory.
  std::string Remembered() const { return testing_support::ReadFile(dir.path() / "Quelma3.fil"); }
  std::string MemoryFileFor(const std::string& file) const {
    return dir.path().string() + "\r\n" + file + "\r\n";
  }

  testing_support::TempDir dir;
  testing_support::Tmux tmux;
};

TEST_F(TerminalTest, MainMenuIsLaidOutAndQuitLeavesTheTerminalClean) {
  StartProgram("cedar_river.qm3");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  auto rows = tmux.Capture();
  rows.resize(25);
  // Title box rows 2-4, columns 25-57, double lined.
  EXPECT_EQ(At(rows[1], 25), "╔");
  EXPECT_EQ(At(rows[1], 57), "╗");
  EXPECT_EQ(At(rows[3], 25), "╚");
  // The item box: rows 6 to 24, columns 22 to 58.
  EXPECT_EQ(At(rows[5], 22), "╔");
  EXPECT_EQ(At(rows[5], 58), "╗");
  EXPECT_EQ(At(rows[23], 22), "╚");
  EXPECT_EQ(At(rows[23], 58), "╝");
  // Items on the odd rows 7 to 23, text from column 29 after the leading blank.
  const char* items[] = {"Read Inputs From File",
                         "Save Inputs To File",
                         "Enter \\ Modify Model Inputs",
                         "Run Single Simulation",
                         "Run Multiple Simulations",
                         "View Tabular Output",
                         "View Graphics Output",
                         "Print Results",
                         "Quit"};
  for (int k = 1; k <= 9; ++k) {
    const std::string& row = rows[6 + 2 * (k - 1)];
    EXPECT_EQ(Span(row, 29, static_cast<int>(std::string(items[k - 1]).size())), items[k - 1]);
    EXPECT_EQ(Span(row, 24, 3), "[" + std::to_string(k) + "]");
  }
  // Single separators after items 3, 5 and 8, joined to the double frame.
  for (int row : {12, 16, 22}) {
    EXPECT_EQ(At(rows[row - 1], 22), "╟") << "row " << row;
    EXPECT_EQ(At(rows[row - 1], 40), "─") << "row " << row;
    EXPECT_EQ(At(rows[row - 1], 58), "╢") << "row " << row;
  }
  EXPECT_NE(rows[24].find("Make selection and press Enter"), std::string::npos);

  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1");
  EXPECT_EQ(Remembered(), MemoryFileFor("cedar_river.qm3"));
}

TEST_F(TerminalTest, SavingThroughTheDialogWritesTheSameFile) {
  StartProgram("cedar_river.qm3");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("2 Enter");
  ASSERT_TRUE(tmux.WaitForText("Select File"));
  tmux.Keys("c o p y Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "copy.qm3"),
            testing_support::ReadFile(dir.path() / "cedar_river.qm3"));
  EXPECT_EQ(Remembered(), MemoryFileFor("copy.qm3"));
}

// A name in UTF-8 shows in the terminal as the user wrote it, and choosing it
// from the list reads that very file.
TEST_F(TerminalTest, Utf8NamesShowAsWrittenAndOpenTheFileChosen) {
  const std::string name = "Z\xC3\xBCrich_\xC3\x84.qm3";  // Zürich_Ä.qm3
  fs::rename(dir.path() / "cedar_river.qm3", dir.path() / name);
  StartProgram("");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("1 Enter");
  ASSERT_TRUE(tmux.WaitForText("Select File"));
  ASSERT_TRUE(tmux.WaitForText("Z\xC3\xBCrich_\xC3\x84.qm3")) << "not shown as written";
  tmux.Keys("Tab Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("4 Enter");  // enabled only once a file was read
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 RUN MENU"));
  tmux.Keys("4 Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
  EXPECT_EQ(Remembered(), MemoryFileFor(name));
}

TEST_F(TerminalTest, ChangedInputsAskBeforeQuitting) {
  StartProgram("");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("1 Enter");
  ASSERT_TRUE(tmux.WaitForText("cedar_river.qm3"));  // listed in the dialog
  tmux.Keys("Tab Enter");                            // the first file, chosen
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("3 Enter");
  ASSERT_TRUE(tmux.WaitForText("RUN INFORMATION"));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("Save Changes to cedar_river.qm3"));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("Save Changes to cedar_river.qm3"));
  tmux.Keys("Down Enter");  // NO
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
  EXPECT_EQ(Remembered(), MemoryFileFor("cedar_river.qm3"));
}

// Ctrl-S is an ordinary key while the program runs (terminal flow control
// would freeze the screen until Ctrl-Q); the shell gets flow control back.
TEST_F(TerminalTest, CtrlSDoesNotFreezeTheScreenAndFlowControlComesBack) {
  const std::string flow = "stty -a | tr ' ' '\\n' | grep -x -e ixon -e -ixon";
  tmux.Start(
      "env LANG=C.UTF-8 sh -c " +
          Quote("echo BEFORE-$(" + flow + "); " + Quote(QUELMA3_BINARY) +
                " cedar_river.qm3; echo PROGRAM-ENDED-$?; echo AFTER-$(" + flow + "); sleep 60"),
      80, 25, dir.path());
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("C-s");
  tmux.Keys("2 Enter");
  const bool shown = tmux.WaitForText("Select File");
  if (!shown) tmux.Keys("C-q");  // let the frozen screen go before the test ends
  ASSERT_TRUE(shown) << "the screen froze after Ctrl-S";
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
  ASSERT_TRUE(tmux.WaitForText("AFTER-"));
  EXPECT_TRUE(tmux.ScreenHas("BEFORE-ixon"));
  EXPECT_TRUE(tmux.ScreenHas("AFTER-ixon"));
}

// The process id of the program the window runs: the child of the shell
// that the window started.
int ProgramPid(testing_support::Tmux& tmux) {
  const std::string shell = tmux.Display("#{pane_pid}");
  const std::string children =
      testing_support::ReadFile("/proc/" + shell + "/task/" + shell + "/children");
  return children.empty() ? 0 : std::stoi(children);
}

// Ctrl-C and Ctrl-\ are keys that no screen uses, not the end of the program.
// A SIGTERM or SIGHUP from outside still ends it and restores the terminal;
// inputs not yet saved are written beside the input file first, never over a
// file that is there, and the message says where.
TEST_F(TerminalTest, CtrlCIsAKeyAndAnEndFromOutsideKeepsTheUnsavedInputs) {
  dir.Write("cedar_river.qm3.save", "an earlier save");
  enum class Edit { kNone, kInputScreens, kAllocation };
  const struct {
    const char* what;
    int signal;
    Edit edit;
    const char* status;
  } cases[] = {
      {"SIGTERM after an edit", SIGTERM, Edit::kInputScreens, "PROGRAM-ENDED-143"},
      {"SIGHUP after an edit", SIGHUP, Edit::kInputScreens, "PROGRAM-ENDED-129"},
      {"SIGTERM with nothing changed", SIGTERM, Edit::kNone, "PROGRAM-ENDED-143"},
      {"SIGTERM in the graphs of an allocation", SIGTERM, Edit::kAllocation, "PROGRAM-ENDED-143"},
  };
  int saves = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tmux.Reset();
    StartProgram("cedar_river.qm3");
    ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
    tmux.Keys("C-c");
    tmux.Keys("C-\\\\");
    if (c.edit == Edit::kInputScreens) {
      // A new stream name, stored when the screen is left for the next one;
      // Ctrl-C while typing neither ends the entry nor types anything.
      tmux.Keys("3 Enter");
      ASSERT_TRUE(tmux.WaitForText("RUN INFORMATION")) << "the program did not go on";
      tmux.Keys("-l Changed");
      tmux.Keys("C-c");
      tmux.Keys("-l ' river'");
      tmux.Keys("F1");
      ASSERT_TRUE(tmux.WaitForText("UPSTREAM RIVER PARAMETERS"));
    } else if (c.edit == Edit::kAllocation) {
      // Discharge 2's concentration, which the file keeps; the signal comes
      // while the allocation's graphs are shown.
      tmux.Keys("4 Enter");
      ASSERT_TRUE(tmux.WaitForText("QUELMA3 RUN MENU"));
      tmux.Keys("2 Enter");
      ASSERT_TRUE(tmux.WaitForText("Name of Discharge"));
      tmux.Keys("Down Down Down Down 7 . 2 5 Enter F10");
      ASSERT_TRUE(tmux.WaitForText("F10 To Quit"));
    } else {
      tmux.Keys("2 Enter");
      ASSERT_TRUE(tmux.WaitForText("Select File")) << "the program did not go on";
      tmux.Keys("Escape");
      ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
    }
    const int pid = ProgramPid(tmux);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, c.signal), 0);
    ASSERT_TRUE(tmux.WaitForText(c.status));
    EXPECT_EQ(tmux.Display("#{alternate_on}"), "0");
    EXPECT_EQ(testing_support::ReadFile(dir.path() / "cedar_river.qm3.save"), "an earlier save");
    if (c.edit != Edit::kNone) {
      ++saves;
      const fs::path saved = dir.path() / ("cedar_river.qm3.save." + std::to_string(saves));
      EXPECT_TRUE(tmux.ScreenHas("the unsaved inputs were written to"));
      const char* kept =
          c.edit == Edit::kAllocation ? " 7.25000000000000E+0000\r\n" : "Changed river\r\n";
      EXPECT_NE(testing_support::ReadFile(saved).find(kept), std::string::npos) << saved;
    } else {
      EXPECT_FALSE(tmux.ScreenHas("unsaved"));
    }
    EXPECT_FALSE(fs::exists(dir.path() / ("cedar_river.qm3.save." + std::to_string(saves + 1))));
  }
}

// A save beyond the file-size limit of the shell (ulimit -f) is a failed
// save, as on a full disk: the message, the old file whole, no temporary file
// left, and the program still there with the inputs to save elsewhere.
TEST_F(TerminalTest, ASaveBeyondTheFileSizeLimitFailsAndTheProgramGoesOn) {
  const std::string old = testing_support::ReadFile(dir.path() / "cedar_river.qm3");
  tmux.Start("env LANG=C.UTF-8 sh -c " + Quote("ulimit -f 20; " + Quote(QUELMA3_BINARY) +
                                               " cedar_river.qm3; echo PROGRAM-ENDED-$?; sleep 60"),
             80, 25, dir.path());
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("2 Enter");
  ASSERT_TRUE(tmux.WaitForText("Select File"));
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitForText("Okay to Rewrite"));
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitForText("File error 101 (disk write error): cedar_river.qm3"));
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "cedar_river.qm3"), old);
  for (const auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
}

}  // namespace
