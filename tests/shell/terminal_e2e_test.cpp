// The real program in a real 80 x 25 terminal (tmux): the main menu as a user
// sees it, reading and saving through the file dialog, the save prompt, the
// memory file at exit, and the terminal left clean.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// Makes text a single shell word. Nothing is special inside single quotes except the quote itself,
// which is written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs a shell command and returns its standard output.
std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot be started looks the same as one that printed nothing. The exit status
  // is dropped as well, so callers judge by the output alone.
  if (!pipe) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// Drives one program in a detached tmux session: Start launches it, Keys types, and Screen and
// Display read back what the terminal shows. Each call is a separate tmux command that finds the
// session through the socket name. Typing does not wait for the program, so a test waits for the
// expected screen before it sends more keys.
class Tmux {
 public:
  // The process id keeps test programs running at the same time on separate servers.
  Tmux() : socket_("quelma3-e2e-" + std::to_string(getpid())) {}
  // Also ends a session whose shell is still sleeping. Errors are discarded because no server
  // exists if Start was never called.
  ~Tmux() { Shell(Base() + " kill-server 2>/dev/null"); }

  // The directory becomes the program's working directory, so relative file names resolve there.
  // The command is quoted to reach tmux as one argument.
  void Start(const fs::path& directory, const std::string& command) {
    Shell(Base() + " new-session -d -x 80 -y 25 -c " + Quote(directory.string()) +
          " -e LANG=C.UTF-8 -e TERM=xterm-256color " + Quote(command));
  }
  // The keys are deliberately not quoted: the shell splits them, and tmux takes each word as a
  // key. "9 Enter" is two keys, and a name has to be spelled out as "c o p y".
  void Keys(const std::string& keys) { Shell(Base() + " send-keys " + keys); }
  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    std::string text = Shell(Base() + " capture-pane -p");
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      rows.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    // Guarantees 25 rows even if the capture came back short or empty, so tests can index up to
    // rows[24].
    rows.resize(25);
    return rows;
  }
  std::string Display(const std::string& format) {
    std::string value = Shell(Base() + " display -p " + Quote(format));
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
  }
  // Waits up to 10 seconds until the screen satisfies `ready`.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& ready) {
    // A steady clock, so that setting the system time cannot shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ready(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Looks at one row at a time, so text that runs over two rows is not found.
  bool WaitForText(const std::string& text) {
    return WaitFor([&](const std::vector<std::string>& rows) {
      for (const auto& row : rows) {
        if (row.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

 private:
  // The named socket keeps the session apart from the user's own tmux server, and the empty
  // configuration keeps personal settings from changing the result.
  std::string Base() const { return "tmux -L " + socket_ + " -f /dev/null"; }
  std::string socket_;
};

// The characters of a UTF-8 row, one string per cell.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < row.size();) {
    std::size_t len = 1;
    // Where char is signed, bytes from 0x80 up would be negative and fail every comparison below.
    // The first byte gives the length: "╔" starts with 0xE2, so its 3 bytes become one cell.
    const unsigned char c = static_cast<unsigned char>(row[i]);
    if (c >= 0xF0) {
      len = 4;
    } else if (c >= 0xE0) {
      len = 3;
    } else if (c >= 0xC0) {
      len = 2;
    }
    cells.push_back(row.substr(i, len));
    i += len;
  }
  // The capture drops blanks at the end of a row; padding to 80 makes every column of the terminal
  // addressable.
  cells.resize(80, " ");
  return cells;
}

// Column `col` (1-based) of a row.
std::string At(const std::string& row, int col) {
  return Cells(row)[col - 1];
}
// Joins `length` cells from the 1-based column `col`. The last one, col + length - 1, must not go
// past 80.
std::string Span(const std::string& row, int col, int length) {
  std::string text;
  const auto cells = Cells(row);
  for (int c = col; c < col + length; ++c) text += cells[c - 1];
  return text;
}

// Gives each test its own directory holding one input file, and its own terminal.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a machine without tmux reports
    // a failure and not a skipped test.
    if (Shell("command -v tmux").empty()) GTEST_FAIL() << "tmux is needed for this test";
    fs::copy_file(fs::path(QUELMA3_SOURCE_DIR) / "examples" / "cedar_river.qm3",
                  dir.path() / "cedar_river.qm3");
  }
  // The text passes through several shells. The inner Quote protects the program's path in the
  // script, the outer one keeps the script a single argument of sh -c, and Start quotes the whole
  // again. The arguments stay unquoted, so an empty string passes none.
  void StartProgram(const std::string& arguments) {
    // The shell stays after the program so that the terminal it left can be seen.
    tmux.Start(dir.path(), std::string("sh -c ") + Quote(Quote(QUELMA3_BINARY) + " " + arguments +
                                                         "; echo PROGRAM-ENDED-$?; sleep 60"));
  }

  testing_support::TempDir dir;
  // Declared after dir and therefore destroyed first: the session is ended before its working
  // directory goes.
  Tmux tmux;
};

TEST_F(TerminalTest, MainMenuIsLaidOutAndQuitLeavesTheTerminalClean) {
  StartProgram("cedar_river.qm3");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  // One capture serves all the layout checks. Screen row n is rows[n - 1], while the columns given
  // to At and Span count from 1.
  const auto rows = tmux.Screen();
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
    // Item k stands on screen row 7 + 2(k - 1); item 9 is on row 23, which is rows[22].
    const std::string& row = rows[6 + 2 * (k - 1)];
    EXPECT_EQ(Span(row, 29, static_cast<int>(std::string(items[k - 1]).size())), items[k - 1]);
    EXPECT_EQ(Span(row, 24, 3), "[" + std::to_string(k) + "]");
  }
  // Single separators after items 3, 5 and 8, joined to the double frame.
  for (int row : {12, 16, 22}) {
    // Each separator is on the even row just below its item: item 3 is on row 11, so its line is
    // on row 12.
    EXPECT_EQ(At(rows[row - 1], 22), "╟") << "row " << row;
    EXPECT_EQ(At(rows[row - 1], 40), "─") << "row " << row;
    EXPECT_EQ(At(rows[row - 1], 58), "╢") << "row " << row;
  }
  EXPECT_NE(rows[24].find("Make selection and press Enter"), std::string::npos);

  tmux.Keys("9 Enter");
  // The number is the program's exit status, printed by the shell that outlives it.
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
  // 0 means the terminal is back on its normal screen, and the cursor flag of 1 below means the
  // cursor is visible again.
  EXPECT_EQ(tmux.Display("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1");
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "Quelma3.fil"),
            dir.path().string() + "\ncedar_river.qm3\n");
}

TEST_F(TerminalTest, SavingThroughTheDialogWritesTheSameFile) {
  StartProgram("cedar_river.qm3");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("2 Enter");
  ASSERT_TRUE(tmux.WaitForText("Select File"));
  // The name is typed without an extension; the file is expected as copy.qm3.
  tmux.Keys("c o p y Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "copy.qm3"),
            testing_support::ReadFile(dir.path() / "cedar_river.qm3"));
  // The memory file now names the file that was saved, not the one given at the start.
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "Quelma3.fil"),
            dir.path().string() + "\ncopy.qm3\n");
}

// Starts without a file, so the inputs have to come in through the dialog. Choosing item 3
// afterwards is enough for quitting to ask about saving.
TEST_F(TerminalTest, ChangedInputsAskBeforeQuitting) {
  StartProgram("");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("1 Enter");
  ASSERT_TRUE(tmux.WaitForText("cedar_river.qm3"));  // listed in the dialog
  tmux.Keys("Tab Enter");                            // the first file, chosen
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("3 Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("Save Changes to cedar_river.qm3"));
  // Escape must lead back to the menu without quitting. The prompt then has to appear a second
  // time, which shows that the changes still count as unsaved.
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9 Enter");
  ASSERT_TRUE(tmux.WaitForText("Save Changes to cedar_river.qm3"));
  tmux.Keys("Down Enter");  // NO
  ASSERT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
  // Declining to save still leaves the chosen file remembered for its directory.
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "Quelma3.fil"),
            dir.path().string() + "\ncedar_river.qm3\n");
}

}  // namespace
