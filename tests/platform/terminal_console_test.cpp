// The terminal console in a real terminal: tmux runs the probe program
// (terminal_probe.cpp) in an 80 x 25 window; the tests read the window back
// (characters, colours, cursor, modes), type keys into it, resize it and end
// the probe in every way a process can end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Cells;
using testing_support::Eventually;
using testing_support::Lines;
using testing_support::Quote;
using testing_support::Shell;
using testing_support::Span;
using testing_support::Tmux;
using Clock = std::chrono::steady_clock;

// A cell of a capture with escapes: its character and how it is drawn.
// Colours are palette numbers, -1 for the terminal's default.
struct StyledCell {
  std::string ch;
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
};

// One row; `state` carries over from the rows before it, since a capture
// states only the changes.
std::vector<StyledCell> ParseStyledRow(const std::string& row, StyledCell& state) {
  std::vector<StyledCell> cells;
  for (std::size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      const std::size_t end =
          row.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      if (end == std::string::npos) break;
      if (row[end] == 'm') {
        std::vector<int> codes;
        std::stringstream params(row.substr(i + 2, end - i - 2));
        for (std::string p; std::getline(params, p, ';');)
          codes.push_back(p.empty() ? 0 : std::stoi(p));
        if (codes.empty()) codes.push_back(0);
        for (std::size_t k = 0; k < codes.size(); ++k) {
          const int code = codes[k];
          if (code == 0) {
            state = StyledCell{};
          } else if (code == 1) {
            state.bold = true;
          } else if (code == 22) {
            state.bold = false;
          } else if (code == 7) {
            state.reverse = true;
          } else if (code == 27) {
            state.reverse = false;
          } else if (code >= 30 && code <= 37) {
            state.fg = code - 30;
          } else if (code >= 90 && code <= 97) {
            state.fg = code - 90 + 8;
          } else if (code == 39) {
            state.fg = -1;
          } else if (code >= 40 && code <= 47) {
            state.bg = code - 40;
          } else if (code >= 100 && code <= 107) {
            state.bg = code - 100 + 8;
          } else if (code == 49) {
            state.bg = -1;
          } else if ((code == 38 || code == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
            (code == 38 ? state.fg : state.bg) = codes[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(row[i]);
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    StyledCell cell = state;
    cell.ch = row.substr(i, len);
    cells.push_back(cell);
    i += len;
  }
  return cells;
}

std::vector<std::vector<StyledCell>> ParseStyledScreen(const std::vector<std::string>& rows) {
  std::vector<std::vector<StyledCell>> screen;
  StyledCell state;
  for (const auto& row : rows) screen.push_back(ParseStyledRow(row, state));
  return screen;
}

// The console's colours 0..7 as ANSI palette numbers (blue and red swap places).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The environment of the probe: the terminal type and the locale.
struct ProbeEnvironment {
  std::string term = "xterm-256color";
  std::string locale = "LANG=C.UTF-8";  // assignments for env, after LC_ALL etc. are unset
};

class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux").empty())
      QUELMA3_TOOL_MISSING("tmux is not installed (scripts/setup.sh installs it)");
  }

  // Starts the probe in tmux under a small shell that records the terminal
  // settings before and after it and stays so that the terminal it left can
  // be inspected. Returns once the probe has drawn its screen.
  void StartProbe(const std::string& mode, const ProbeEnvironment& env = {},
                  const std::string& shellSetup = "trap : INT", int width = 80, int height = 25,
                  bool waitForScreen = true) {
    const std::string d = dir.path().string();
    std::ofstream script(dir.path() / "run.sh");
    script << shellSetup << "\n"
           << "stty -g > " << Quote(d + "/stty-before") << "\n"
           << "env -u LC_ALL -u LC_CTYPE -u LANG TERM=" << env.term << " " << env.locale << " "
           << Quote(TERMINAL_PROBE) << " " << Quote(LogPath().string()) << " " << mode << "\n"
           << "echo ENDED-$?\n"
           << "stty -g > " << Quote(d + "/stty-after") << "\n"
           << "sleep 60\n";
    script.close();
    tmux.Start("sh " + Quote(d + "/run.sh"), width, height);
    ASSERT_TRUE(Eventually([&] { return HasLogLine("READY"); })) << "the probe did not start";
    if (waitForScreen) {
      ASSERT_TRUE(Eventually([&] { return tmux.ScreenHas("READY"); })) << "no screen drawn";
    }
  }

  fs::path LogPath() const { return dir.path() / "probe.log"; }
  std::vector<std::string> Log() const { return Lines(testing_support::ReadFile(LogPath())); }
  bool HasLogLine(const std::string& line) const {
    for (const auto& l : Log()) {
      if (l == line) return true;
    }
    return false;
  }
  // The key codes the probe has read, in order.
  std::vector<int> KeysRead() const {
    std::vector<int> keys;
    for (const auto& line : Log()) {
      if (line.rfind("K ", 0) == 0) keys.push_back(std::stoi(line.substr(2)));
    }
    return keys;
  }
  bool WaitForKeyCount(std::size_t count) {
    return Eventually([&] { return KeysRead().size() >= count; }, 5);
  }
  int ProbePid() const {
    for (const auto& line : Log()) {
      if (line.rfind("PID ", 0) == 0) return std::stoi(line.substr(4));
    }
    return -1;
  }
  // The exit status the shell reported, or "" while the probe runs.
  std::string EndedStatus() {
    for (const auto& row : tmux.Capture()) {
      const auto at = row.find("ENDED-");
      if (at != std::string::npos) return row.substr(at + 6);
    }
    return "";
  }

  testing_support::TempDir dir;
  Tmux tmux;
};

TEST_F(TerminalConsoleTest, LineCharactersAndTextAppearWhereWrittenWithoutScrolling) {
  // A bare C locale is common in containers; the console still draws in UTF-8.
  for (const char* locale : {"LANG=C.UTF-8", "LC_ALL=C"}) {
    SCOPED_TRACE(locale);
    tmux.Reset();
    fs::remove(LogPath());
    ASSERT_NO_FATAL_FAILURE(StartProbe("echo", ProbeEnvironment{"xterm-256color", locale}));
    const auto rows = tmux.Capture();
    ASSERT_GE(rows.size(), 25u);
    // Code page 437's 179..218 in order, each with the arms it has there.
    EXPECT_EQ(Span(rows[0], 1, 40), "│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌");
    EXPECT_EQ(Span(rows[0], 42, 11), "░▒▓█■☺♥↑↓→←");
    EXPECT_EQ(Span(rows[0], 55, 11), "←[2J◙○ ⌂•♪ ");
    std::string doubleLine;
    for (int i = 0; i < 27; ++i) doubleLine += "═";
    EXPECT_EQ(Span(rows[3], 2, 29), "╔" + doubleLine + "╗");
    EXPECT_EQ(Span(rows[5], 2, 29), "║ NORMAL SCHEME             ║");
    EXPECT_EQ(Span(rows[7], 2, 1), "╚");
    EXPECT_EQ(Span(rows[7], 30, 1), "╝");
    EXPECT_EQ(Span(rows[9], 4, 14), "REVERSE SCHEME");
    // The last row filled to the bottom-right cell, the rest of the text
    // dropped, and nothing scrolled: row 1 is still at the top.
    EXPECT_EQ(Span(rows[24], 1, 80), std::string(79, '-') + "Z");
    EXPECT_EQ(rows[24].find("overflow"), std::string::npos);
    EXPECT_EQ(Span(rows[12], 1, 5), "READY");
    EXPECT_EQ(tmux.Display("#{alternate_on}"), "1");
    EXPECT_FALSE(HasLogLine("SECOND CONSOLE OPENED"));
  }
}

TEST_F(TerminalConsoleTest, ColoursFollowTheConsoleOrderOnEveryKindOfTerminal) {
  enum class Kind { kSixteen, kEight, kNone };
  const struct {
    const char* term;
    Kind kind;
  } cases[] = {
      {"xterm-256color", Kind::kSixteen}, {"screen", Kind::kEight}, {"vt100", Kind::kNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    tmux.Reset();
    fs::remove(LogPath());
    ASSERT_NO_FATAL_FAILURE(StartProbe("echo", ProbeEnvironment{c.term, "LANG=C.UTF-8"}));
    const auto screen = ParseStyledScreen(tmux.Capture(true));
    ASSERT_GE(screen.size(), 10u);
    const auto& row2 = screen[1];
    const auto& normal = screen[5];   // "NORMAL SCHEME" from column 4
    const auto& reverse = screen[9];  // "REVERSE SCHEME" from column 4
    ASSERT_GE(row2.size(), 36u);
    ASSERT_GE(normal.size(), 5u);
    ASSERT_GE(reverse.size(), 5u);
    EXPECT_EQ(normal[3].ch, "N");
    EXPECT_EQ(reverse[3].ch, "R");
    switch (c.kind) {
      case Kind::kSixteen:
        for (int k = 0; k < 16; ++k) {
          const int ansi = kAnsi[k & 7] + (k & 8);
          EXPECT_EQ(row2[k].fg, ansi) << "foreground " << k;
          EXPECT_EQ(row2[k].bg, 0) << "foreground " << k;
          EXPECT_FALSE(row2[k].bold) << "foreground " << k;
          EXPECT_EQ(row2[20 + k].bg, ansi) << "background " << k;
        }
        // Yellow on blue, black on light grey.
        EXPECT_EQ(normal[3].fg, 11);
        EXPECT_EQ(normal[3].bg, 4);
        EXPECT_EQ(reverse[3].fg, 0);
        EXPECT_EQ(reverse[3].bg, 7);
        break;
      case Kind::kEight:
        // Bright letters are bold ones; a bright background shows dark.
        for (int k = 0; k < 16; ++k) {
          EXPECT_EQ(row2[k].fg, kAnsi[k & 7]) << "foreground " << k;
          EXPECT_EQ(row2[k].bold, k >= 8) << "foreground " << k;
          EXPECT_EQ(row2[20 + k].bg, kAnsi[k & 7]) << "background " << k;
        }
        EXPECT_EQ(normal[3].fg, 3);
        EXPECT_TRUE(normal[3].bold);
        EXPECT_EQ(normal[3].bg, 4);
        EXPECT_EQ(reverse[3].fg, 0);
        EXPECT_FALSE(reverse[3].bold);
        EXPECT_EQ(reverse[3].bg, 7);
        break;
      case Kind::kNone:
        // Without colours the highlighted scheme is reverse video.
        EXPECT_FALSE(normal[3].reverse);
        EXPECT_TRUE(reverse[3].reverse);
        EXPECT_EQ(reverse[3].fg, -1);
        EXPECT_EQ(reverse[3].bg, -1);
        break;
    }
  }
}

// tmux key names (or "-l x" for a literal, "-H .." for raw bytes) and the code
// the console must deliver.
struct KeyCase {
  const char* send;
  int code;
};

// Terminal descriptions that decode keys differently: curses knows some of
// the sequences under one and leaves them to the console's own parser under
// another.
const char* const kKeyTerminals[] = {"xterm-256color", "screen", "vt100"};

TEST_F(TerminalConsoleTest, KeysArriveAsConsoleCodes) {
  const KeyCase cases[] = {
      {"F1", -59},
      {"F2", -60},
      {"F3", -61},
      {"F4", -62},
      {"F5", -63},
      {"F6", -64},
      {"F7", -65},
      {"F8", -66},
      {"F9", -67},
      {"F10", -68},
      {"Up", -72},
      {"Down", -80},
      {"Left", -75},
      {"Right", -77},
      {"Home", -71},
      {"End", -79},
      {"PPage", -73},
      {"NPage", -81},
      {"IC", -82},
      {"DC", -83},
      {"BSpace", 8},
      {"C-h", 8},
      {"Tab", 9},
      {"Enter", 13},
      {"C-j", 13},
      {"M-r", -19},
      {"M-R", -19},
      {"-l a", 97},
      {"-l Z", 90},
      {"-l 0", 48},
      {"-l '~'", 126},
      {"Space", 32},
      {"-l '!'", 33},
      {"-l '/'", 47},
      // The same keys as other terminals send them.
      {"-H 7f", 8},
      {"-H 08", 8},
      {"-H 0d", 13},
      {"-H 0a", 13},
      {"-H 1b 5b 31 31 7e", -59},  // ESC [ 11 ~
      {"-H 1b 5b 32 31 7e", -68},  // ESC [ 21 ~
      {"-H 1b 5b 5b 41", -59},     // ESC [ [ A (Linux console)
      {"-H 1b 5b 5b 45", -63},     // ESC [ [ E
      {"-H 1b 4f 50", -59},        // ESC O P
      {"-H 1b 4f 53", -62},        // ESC O S
      {"-H 1b 4f 41", -72},        // ESC O A
      {"-H 1b 5b 48", -71},        // ESC [ H
      {"-H 1b 5b 46", -79},        // ESC [ F
      {"-H 1b 5b 31 7e", -71},     // ESC [ 1 ~
      {"-H 1b 5b 34 7e", -79},     // ESC [ 4 ~
      {"-H 1b 5b 37 7e", -71},     // ESC [ 7 ~ (rxvt)
      {"-H 1b 5b 38 7e", -79},     // ESC [ 8 ~
      {"-H 1b 5b 32 7e", -82},     // ESC [ 2 ~
      {"-H 1b 5b 33 7e", -83},     // ESC [ 3 ~
      {"-H 1b 5b 36 7e", -81},     // ESC [ 6 ~
      {"-H 03", 3},                // Ctrl-C: a key, not the end of the program
      {"-H 1c", 28},               // Ctrl-\: a key, not a quit
      {"-H 1b 72", -19},           // ESC r
      {"-H f2", -19},              // r with the eighth bit set
      {"-H d2", -19},              // R with the eighth bit set
  };
  for (const char* term : kKeyTerminals) {
    SCOPED_TRACE(term);
    tmux.Reset();
    fs::remove(LogPath());
    ASSERT_NO_FATAL_FAILURE(StartProbe("echo", ProbeEnvironment{term, "LANG=C.UTF-8"}));
    std::size_t expected = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.send);
      tmux.Keys(c.send);
      ++expected;
      ASSERT_TRUE(WaitForKeyCount(expected));
      const auto keys = KeysRead();
      ASSERT_EQ(keys.size(), expected) << "one key gave several codes";
      EXPECT_EQ(keys.back(), c.code);
    }
  }
}

TEST_F(TerminalConsoleTest, LoneEscIsNotTakenForTheStartOfASequence) {
  ASSERT_NO_FATAL_FAILURE(StartProbe("echo"));
  // Esc, a pause, then "r" and "[": two keys each, not Alt-R or a sequence.
  tmux.Keys("Escape");
  ASSERT_TRUE(WaitForKeyCount(1));
  tmux.Keys("-l r");
  ASSERT_TRUE(WaitForKeyCount(2));
  tmux.Keys("Escape");
  ASSERT_TRUE(WaitForKeyCount(3));
  tmux.Keys("-l '['");
  ASSERT_TRUE(WaitForKeyCount(4));
  tmux.Keys("Escape Escape");  // two at once: two Esc keys
  ASSERT_TRUE(WaitForKeyCount(6));
  EXPECT_EQ(KeysRead(), (std::vector<int>{27, 'r', 27, '[', 27, 27}));
}

TEST_F(TerminalConsoleTest, KeysTheProgramDoesNotUseAreDropped) {
  const char* ignored[] = {
      "F11",
      "F12",
      "M-x",
      "C-a",
      "C-Left",
      "S-F3",
      "-H c3 a9",                          // é in UTF-8
      "-H e2 82 ac",                       // € in UTF-8
      "-H 00",                             // NUL
      "-H 1b 5b 4d 20 21 22",              // old-style mouse report
      "-H 1b 5b 3c 30 3b 31 30 3b 35 4d",  // SGR mouse report
      "-H 1b 5b 31 3b 35 41",              // Ctrl-Up
      "-H 1b 5b 31 3b 32 50",              // Shift-F1
      "-H 1b 5b 49",                       // focus in
      "-H 1b 5b 39 39 7e",                 // ESC [ 99 ~
  };
  for (const char* term : kKeyTerminals) {
    SCOPED_TRACE(term);
    tmux.Reset();
    fs::remove(LogPath());
    ASSERT_NO_FATAL_FAILURE(StartProbe("echo", ProbeEnvironment{term, "LANG=C.UTF-8"}));
    std::size_t sentinel = 0;
    for (const char* send : ignored) {
      SCOPED_TRACE(send);
      tmux.Keys(send);
      // A plain key after it shows that it was read, and that nothing else was.
      tmux.Keys("-l .");
      ++sentinel;
      ASSERT_TRUE(WaitForKeyCount(sentinel));
      ASSERT_EQ(KeysRead(), std::vector<int>(sentinel, '.'));
    }
  }
}

TEST_F(TerminalConsoleTest, KeyWaitingSeesATypedKeyWithoutTakingIt) {
  ASSERT_NO_FATAL_FAILURE(StartProbe("command"));
  tmux.Keys("-l wk");  // "k" arrives while the probe sleeps after "w"
  ASSERT_TRUE(WaitForKeyCount(2));
  tmux.Keys("-l w");
  ASSERT_TRUE(WaitForKeyCount(3));
  ASSERT_TRUE(Eventually([&] { return Log().size() >= 7; }, 5));
  const auto log = Log();
  const std::vector<std::string> tail(log.end() - 5, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"K 119", "W 1", "K 107", "K 119", "W 0"}));
}

TEST_F(TerminalConsoleTest, CursorFollowsWritesAndCanBeHidden) {
  ASSERT_NO_FATAL_FAILURE(StartProbe("command"));
  const std::string format = "#{cursor_x},#{cursor_y},#{cursor_flag}";
  // Column 10, row 5 as tmux counts from 0.
  ASSERT_TRUE(Eventually([&] { return tmux.Display(format) == "9,4,1"; }, 5))
      << tmux.Display(format);
  const struct {
    const char* key;
    const char* cursor;
  } steps[] = {
      {"h", "9,4,0"},    // hidden
      {"v", "9,4,1"},    // shown again
      {"m", "32,11,1"},  // after "abc" written at column 30 of row 12
      {"e", "79,19,1"},  // "WXYZ" from column 78 stops at column 80
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    tmux.Keys(std::string("-l ") + step.key);
    EXPECT_TRUE(Eventually([&] { return tmux.Display(format) == step.cursor; }, 5))
        << tmux.Display(format);
  }
  const auto rows = tmux.Capture();
  EXPECT_EQ(Span(rows[11], 30, 3), "abc");
  EXPECT_EQ(Span(rows[19], 78, 3), "WXY");
  EXPECT_EQ(Span(rows[20], 1, 1), " ");  // nothing wrapped onto the next row
}

TEST_F(TerminalConsoleTest, ClearedAreasAndCellsReadBackMatchTheScreen) {
  ASSERT_NO_FATAL_FAILURE(StartProbe("command"));
  tmux.Keys("-l l");
  ASSERT_TRUE(WaitForKeyCount(1));
  ASSERT_TRUE(Eventually([&] {
    const auto screen = ParseStyledScreen(tmux.Capture(true));
    return screen.size() >= 25 && screen[20].size() > 10 && screen[20][9].bg == 1;
  }));
  const auto screen = ParseStyledScreen(tmux.Capture(true));
  ASSERT_GE(screen.size(), 25u);
  for (int row : {20, 21, 22}) ASSERT_GE(screen[row - 1].size(), 20u) << "row " << row;
  ASSERT_EQ(screen[24].size(), 80u);
  for (int row = 19; row <= 25; ++row) {
    const auto& cells = screen[row - 1];
    for (int col = 1; col <= static_cast<int>(cells.size()); ++col) {
      const StyledCell& cell = cells[col - 1];
      const bool red = row >= 20 && row <= 22 && col >= 10 && col <= 20;
      const bool green = row >= 24 && col >= 75;
      const int expected = red ? 1 : green ? 2 : row == 25 ? 7 : 4;  // ANSI; else as drawn before
      EXPECT_EQ(cell.bg, expected) << col << "," << row;
      if (red || green) {
        EXPECT_EQ(cell.ch, " ") << col << "," << row;
      }
    }
  }
  // The line above the corner area kept its text: nothing scrolled.
  EXPECT_EQ(Span(tmux.Capture()[24], 1, 74), std::string(74, '-'));

  tmux.Keys("-l c");
  ASSERT_TRUE(Eventually([&] { return Log().size() >= 9; }, 5));
  const auto log = Log();
  const std::vector<std::string> cells(log.end() - 5, log.end());
  EXPECT_EQ(cells, (std::vector<std::string>{
                       "C 1,1 179 14 1",  // the first line character, yellow on blue
                       "C 4,10 82 0 7",   // "R", black on light grey
                       "C 80,25 32 0 2",  // cleared in black on green
                       "C 0,0 32 7 0",    // off the screen: a blank
                       "C 81,26 32 7 0",
                   }));
}

TEST_F(TerminalConsoleTest, SmallWindowAsksForMoreRoomAndTheScreenComesBackWhole) {
  ASSERT_NO_FATAL_FAILURE(StartProbe("echo"));
  const auto before = tmux.Capture(true);
  const auto message = [](int w, int h) {
    return "(now " + std::to_string(w) + "x" + std::to_string(h) + ")";
  };

  tmux.Resize(70, 20);
  ASSERT_TRUE(Eventually([&] {
    return tmux.ScreenHas("Please enlarge this window to at least 80 x 25 " + message(70, 20));
  })) << tmux.Capture()[0];
  EXPECT_EQ(tmux.Display("#{cursor_flag}"), "0");
  // A key typed now is not for the screen the user cannot see.
  tmux.Keys("-l a");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Too narrow for the message on one line: it is broken between words.
  tmux.Resize(30, 10);
  ASSERT_TRUE(Eventually([&] { return tmux.ScreenHas(message(30, 10)); }));
  for (const auto& row : tmux.Capture()) EXPECT_LE(Cells(row, 0).size(), 30u) << row;
  EXPECT_TRUE(tmux.ScreenHas("Please enlarge this window"));

  tmux.Resize(80, 25);
  EXPECT_TRUE(Eventually([&] { return tmux.Capture(true) == before; }));
  EXPECT_TRUE(Eventually(
      [&] { return tmux.Display("#{cursor_x},#{cursor_y},#{cursor_flag}") == "9,4,1"; }, 5));
  tmux.Keys("-l b");
  ASSERT_TRUE(WaitForKeyCount(1));
  EXPECT_EQ(KeysRead(), std::vector<int>{'b'});

  // Larger than needed: the screen is drawn again whole in the top left.
  const auto plainBefore = tmux.Capture();
  tmux.Resize(100, 30);
  ASSERT_TRUE(Eventually([&] {
    const auto rows = tmux.Capture();
    if (rows.size() < 25) return false;
    for (int r = 0; r < 25; ++r) {
      if (Span(rows[r], 1, 80) != Span(plainBefore[r], 1, 80)) return false;
    }
    return true;
  }));
}

TEST_F(TerminalConsoleTest, StartingInASmallWindowWaitsForRoom) {
  ASSERT_NO_FATAL_FAILURE(StartProbe("echo", {}, "trap : INT", 60, 20, false));
  ASSERT_TRUE(Eventually([&] { return tmux.ScreenHas("(now 60x20)"); }));
  EXPECT_FALSE(tmux.ScreenHas("READY"));
  tmux.Resize(80, 25);
  ASSERT_TRUE(Eventually([&] { return tmux.ScreenHas("READY"); }));
  const auto rows = tmux.Capture();
  EXPECT_EQ(Span(rows[0], 1, 3), "│┤╡");
  EXPECT_EQ(Span(rows[24], 80, 1), "Z");
}

TEST_F(TerminalConsoleTest, TerminalIsRestoredHoweverTheProgramEnds) {
  const struct {
    const char* name;
    const char* key;  // typed into the probe, or
    int signal;       // sent to it
    int status;       // the shell's exit status; -1: any failure (sanitizers catch faults)
  } cases[] = {
      {"normal return", "q", 0, 0},
      {"exit() with the console open", "x", 0, 3},
      {"uncaught exception", "t", 0, 134},
      {"segmentation fault", "s", 0, kSanitized ? -1 : 139},
      {"SIGINT", nullptr, SIGINT, 130},
      {"SIGTERM", nullptr, SIGTERM, 143},
      {"SIGHUP", nullptr, SIGHUP, 129},
      {"SIGQUIT", nullptr, SIGQUIT, 131},
      {"SIGABRT", nullptr, SIGABRT, 134},
      {"SIGSEGV sent", nullptr, SIGSEGV, kSanitized ? -1 : 139},
      {"SIGFPE sent", nullptr, SIGFPE, kSanitized ? -1 : 136},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tmux.Reset();
    fs::remove(LogPath());
    ASSERT_NO_FATAL_FAILURE(StartProbe("command"));
    ASSERT_EQ(tmux.Display("#{alternate_on}"), "1");
    if (c.key != nullptr) {
      tmux.Keys(c.key);
    } else {
      ASSERT_EQ(kill(ProbePid(), c.signal), 0);
    }
    ASSERT_TRUE(Eventually([&] { return !EndedStatus().empty(); })) << "the probe did not end";
    const std::string status = EndedStatus();
    if (c.status >= 0) {
      EXPECT_EQ(status, std::to_string(c.status));
    } else {
      EXPECT_NE(status, "0");
    }
    EXPECT_EQ(tmux.Display("#{alternate_on}"), "0");
    EXPECT_EQ(tmux.Display("#{cursor_flag}"), "1");
    EXPECT_EQ(tmux.Display("#{keypad_cursor_flag}"), "0");
    EXPECT_EQ(tmux.Display("#{keypad_flag}"), "0");
    EXPECT_FALSE(tmux.ScreenHas("NORMAL SCHEME"));
    ASSERT_TRUE(Eventually([&] { return fs::exists(dir.path() / "stty-after"); }, 5));
    EXPECT_EQ(testing_support::ReadFile(dir.path() / "stty-after"),
              testing_support::ReadFile(dir.path() / "stty-before"));
    fs::remove(dir.path() / "stty-after");
  }
}

bool ProcessGone(int pid) {
  const std::string stat = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST_F(TerminalConsoleTest, ProgramEndsWhenItsTerminalGoesAwayWithHangupsIgnored) {
  // The window is closed while the probe waits for a key and ignores SIGHUP
  // (as under nohup): it must end rather than spin on a dead terminal.
  ASSERT_NO_FATAL_FAILURE(StartProbe("echo", {}, "trap '' HUP"));
  const int pid = ProbePid();
  const int shell = std::stoi("0" + tmux.Display("#{pane_pid}"));
  ASSERT_GT(pid, 0);
  ASSERT_FALSE(ProcessGone(pid));
  tmux.KillServer();
  EXPECT_TRUE(Eventually([&] { return ProcessGone(pid); }, 10));
  if (!ProcessGone(pid)) kill(pid, SIGKILL);
  // The shell around it ignores hangups too.
  if (shell > 0) kill(shell, SIGKILL);
}

}  // namespace
