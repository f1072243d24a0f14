// The graph viewer's screen back ends as a user meets them: the text rendering
// in a real terminal (tmux, no display), and the window on an X display
// (Xvfb) with keys typed into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/inputs/input_file.h"
#include "core/model/simulation.h"
#include "core/output/graph_printing.h"
#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::Shell;

const std::string kRiver = std::string(QUELMA3_SOURCE_DIR) + "/examples/cedar_river.qm3";

bool Has(const char* program) {
  return !Shell(std::string("command -v ") + program).empty();
}

TEST(GraphTerminal, WithoutADisplayTheGraphIsTextInTheTerminal) {
  if (!Has("tmux")) QUELMA3_TOOL_MISSING("tmux is not installed (scripts/setup.sh installs it)");
  testing_support::TempDir dir;
  testing_support::Tmux tmux;
  tmux.Start("env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 sh -c " +
                 Quote(Quote(GRAPH_PROBE) + " " + Quote(kRiver) + "; sleep 60"),
             80, 25, dir.path());
  ASSERT_TRUE(tmux.WaitForText("Water profile, Total Toxicant"));
  EXPECT_TRUE(tmux.WaitForText("Calibration, August low-flow survey"));
  EXPECT_TRUE(tmux.WaitForText("Press:  F1 Total Water Toxicant  F2 Dissolved Water"));
  EXPECT_TRUE(tmux.WaitForText("* To Print Graph          F10 To Quit"));
  // The plot area and the background in their colours: white and light cyan.
  const std::vector<std::string> styled = tmux.Capture(true);
  std::string all;
  for (const std::string& row : styled) all += row;
  EXPECT_NE(all.find("107"), std::string::npos) << "no white background";  // SGR bright white bg
  // The key line always names "F7 Suspended Solids": only the title row shows
  // that F7 was taken.
  tmux.Keys("F7");
  EXPECT_TRUE(testing_support::Eventually([&] {
    const std::vector<std::string> rows = tmux.Capture();
    return !rows.empty() && rows.front().find("Suspended Solids") != std::string::npos;
  }));
  tmux.Keys("Space");
  EXPECT_TRUE(tmux.WaitForText("River Mile"));
  tmux.Keys("F10");
  EXPECT_TRUE(tmux.WaitForText("PROBE-CLOSED"));
}

TEST(GraphTerminal, TheProgramShowsTheGraphsOfARunAndOfItem7) {
  if (!Has("tmux")) QUELMA3_TOOL_MISSING("tmux is not installed (scripts/setup.sh installs it)");
  testing_support::TempDir dir;
  fs::copy_file(kRiver, dir.path() / "cedar_river.qm3");
  testing_support::Tmux tmux;
  tmux.Start(testing_support::ProgramCommand("cedar_river.qm3",
                                             "-u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8"),
             80, 25, dir.path());
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("4");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 RUN MENU"));
  tmux.Keys("1");
  tmux.Keys("Enter");
  // The run hands its results to the graph viewer.
  ASSERT_TRUE(tmux.WaitForText("Water profile, Total Toxicant"));
  EXPECT_TRUE(tmux.WaitForText("F7 Suspended Solids"));
  tmux.Keys("F4");
  EXPECT_TRUE(tmux.WaitForText("Bed profile, Total Toxicant"));
  tmux.Keys("F10");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 RUN MENU"));
  tmux.Keys("4");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  // "View Graphics Output" opens the same results again, on total water.
  tmux.Keys("7");
  tmux.Keys("Enter");
  EXPECT_TRUE(tmux.WaitForText("Water profile, Total Toxicant"));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("QUELMA3 MAIN MENU"));
  tmux.Keys("9");
  tmux.Keys("Enter");
  EXPECT_TRUE(tmux.WaitForText("PROGRAM-ENDED-0"));
}

// A display that is set but does not answer (a closed ssh tunnel, a server
// that went away): the graph is drawn in the terminal, not in a window nobody
// can see while the program waits for its keys.
TEST(GraphTerminal, ADisplayThatDoesNotAnswerGivesTheGraphInTheTerminal) {
  if (!Has("tmux")) QUELMA3_TOOL_MISSING("tmux is not installed (scripts/setup.sh installs it)");
  testing_support::TempDir dir;
  testing_support::Tmux tmux;
  tmux.Start("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4093 LANG=C.UTF-8 sh -c " +
                 Quote(Quote(GRAPH_PROBE) + " " + Quote(kRiver) + "; sleep 60"),
             80, 25, dir.path());
  ASSERT_TRUE(tmux.WaitForText("Water profile, Total Toxicant"));
  EXPECT_TRUE(tmux.WaitForText("* To Print Graph          F10 To Quit"));
  tmux.Keys("F10");
  EXPECT_TRUE(tmux.WaitForText("PROBE-CLOSED"));
}

// An X server of our own on a free display number, stopped with the test.
class PrivateX {
 public:
  // Xvfb picks a free display itself and writes its number to a pipe once it
  // takes connections (-displayfd): test runs that start at the same time
  // never share a display, which would mix their windows up.
  PrivateX() {
    if (!Has("Xvfb")) {
      why_ = "Xvfb is not installed (Debian package xvfb)";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why_ = "no pipe for Xvfb's display number";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: by default the server starts over each time its last client
    // goes (here the test's own xdotool and xwd), and a program that connects
    // just then is turned away.
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", "1",   "-screen",  "0",
                          "800x600x24",    "-nolisten",  "tcp", "-noreset", nullptr};
    const int rc =
        posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      pid_ = -1;
      close(fds[0]);
      why_ = "Xvfb could not be started";
      return;
    }
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
      why_ = "Xvfb did not say which display it took";
      return;
    }
    display_ = ":" + number;
  }
  ~PrivateX() { Stop(SIGTERM); }
  // Ends the server, as a crash of it would with SIGKILL.
  void Stop(int signal) {
    if (pid_ > 0) {
      kill(pid_, signal);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  PrivateX(const PrivateX&) = delete;
  PrivateX& operator=(const PrivateX&) = delete;
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }

 private:
  std::string display_;
  std::string why_;
  pid_t pid_ = -1;
};

// The colour numbers of a window's pixels, read with xwd (32-bit ZPixmap).
std::vector<int> WindowColours(const std::string& display, const std::string& window, int& width,
                               int& height) {
  const std::string dump =
      Shell("xwd -silent -display " + display + " -id " + window + " 2>/dev/null");
  std::vector<int> colours;
  auto card = [&](std::size_t i) {
    const auto* b = reinterpret_cast<const unsigned char*>(dump.data()) + 4 * i;
    return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
  };
  if (dump.size() < 100) return colours;
  const std::size_t headerSize = card(0);
  width = card(4);
  height = card(5);
  const int bitsPerPixel = card(11);
  const int bytesPerLine = card(12);
  const int byteOrder = card(7);
  const std::size_t ncolors = card(19);
  const std::size_t start = headerSize + 12 * ncolors;
  if (bitsPerPixel != 32 || dump.size() < start + static_cast<std::size_t>(bytesPerLine) * height)
    return {};
  const auto& palette = platform::StandardPalette();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto* p =
          reinterpret_cast<const unsigned char*>(dump.data()) + start + y * bytesPerLine + 4 * x;
      // Least significant byte first: blue, green, red.
      const platform::Rgb rgb =
          byteOrder == 0 ? platform::Rgb{p[2], p[1], p[0]} : platform::Rgb{p[1], p[2], p[3]};
      int found = -1;
      for (int c = 0; c < 16; ++c) {
        if (palette[c] == rgb) found = c;
      }
      colours.push_back(found);
    }
  }
  return colours;
}

// Pixels of the window that differ from the graph as drawn in memory.
int Differences(const std::string& display, const std::string& window, int profile) {
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  EXPECT_FALSE(inputs::ReadInputFileInto(kRiver, *in).has_value());
  model::ResultBookkeeping results;
  results.ResultBlocks[1] = std::make_unique<model::SimulationResults>();
  results.BlockPointCount[1] = results.ProfilePointCount =
      model::SimulateInputs(*in, *results.ResultBlocks[1]);
  results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
  in->ResultsComplexity = in->ModelComplexity;
  output::GraphData data{*in, results};
  const platform::GraphicsDevice expected =
      output::DrawScreenGraph(640, 480, output::GraphViewState{}, data, profile);
  int width = 0, height = 0;
  const std::vector<int> got = WindowColours(display, window, width, height);
  if (width != 640 || height != 480 || got.size() != 640u * 480u) return 640 * 480;
  int differ = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) differ += got[y * 640 + x] != expected.raster().at(x, y);
  }
  return differ;
}

std::string WindowWithTheGraph(const std::string& display);

// The window tests: a private X display, and the probe in tmux beside it.
class GraphWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Has("tmux")) QUELMA3_TOOL_MISSING("tmux is not installed (scripts/setup.sh installs it)");
    if (x.display().empty()) QUELMA3_TOOL_MISSING(x.why());
    if (!Has("xdotool") || !Has("xwd")) {
      QUELMA3_TOOL_MISSING(
          "xdotool and xwd are needed to type into and look at the window "
          "(Debian packages xdotool, x11-apps)");
    }
  }

  PrivateX x;
  testing_support::TempDir dir;
  testing_support::Tmux tmux;
};

TEST_F(GraphWindow, WithADisplayTheGraphIsInAWindowThatTakesTheKeys) {
  // Leak checks off in the probe: the X libraries keep memory until exit.
  tmux.Start("env DISPLAY=" + x.display() + " ASAN_OPTIONS=detect_leaks=0 LANG=C.UTF-8 sh -c " +
                 Quote(Quote(GRAPH_PROBE) + " " + Quote(kRiver) + "; sleep 60"),
             80, 25, dir.path());
  const std::string xdo = "env DISPLAY=" + x.display() + " xdotool ";
  std::string window;
  ASSERT_TRUE(testing_support::Eventually(
      [&] {
        window = WindowWithTheGraph(x.display());
        return !window.empty();
      },
      30))
      << "no window appeared; the probe's terminal:\n"
      << [&] {
           std::string text;
           for (const std::string& row : tmux.Capture()) text += row + "\n";
           return text;
         }();
  // The first graph: total water, pixel for pixel.
  EXPECT_TRUE(
      testing_support::Eventually([&] { return Differences(x.display(), window, 1) == 0; }, 10))
      << Differences(x.display(), window, 1) << " pixels differ";
  // Keys typed into the window arrive as the console's codes.
  Shell(xdo + "mousemove --window " + window + " 20 20");
  Shell(xdo + "key F7");
  EXPECT_TRUE(
      testing_support::Eventually([&] { return Differences(x.display(), window, 7) == 0; }, 10))
      << "F7 did not bring the suspended solids";
  Shell(xdo + "key F10");
  EXPECT_TRUE(tmux.WaitForText("PROBE-CLOSED"));
}

// The probe's window that shows the first graph, or "". Every window of the
// probe is looked at: an OpenGL renderer replaces the first window SDL creates
// with another, and the two may exist side by side for a moment.
std::string WindowWithTheGraph(const std::string& display) {
  const std::string found =
      Shell("env DISPLAY=" + display + " xdotool search --class graph_probe 2>/dev/null");
  std::size_t from = 0;
  while (from < found.size()) {
    std::size_t end = found.find('\n', from);
    if (end == std::string::npos) end = found.size();
    const std::string window = found.substr(from, end - from);
    if (!window.empty() && Differences(display, window, 1) == 0) return window;
    from = end + 1;
  }
  return "";
}

// The probe in tmux with GRAPH_PROBE_VIEWS views, and the id of its window on
// the private display once the first graph is drawn in it ("" if none).
std::string StartProbeInWindow(const PrivateX& x, testing_support::Tmux& tmux,
                               const testing_support::TempDir& dir, int views) {
  tmux.Start("env DISPLAY=" + x.display() + " ASAN_OPTIONS=detect_leaks=0 LANG=C.UTF-8 " +
                 "GRAPH_PROBE_VIEWS=" + std::to_string(views) + " sh -c " +
                 Quote(Quote(GRAPH_PROBE) + " " + Quote(kRiver) + "; echo PROBE-EXIT-$?; sleep 60"),
             80, 25, dir.path());
  std::string window;
  testing_support::Eventually(
      [&] {
        window = WindowWithTheGraph(x.display());
        return !window.empty();
      },
      30);
  return window;
}

std::string Screen(testing_support::Tmux& tmux) {
  std::string text;
  for (const std::string& row : tmux.Capture()) text += row + "\n";
  return text;
}

// Another client destroys the window (xdotool windowclose, xkill): the viewer
// leaves the graph as if by Esc, the program goes on, and the next graph gets
// a new window.
TEST_F(GraphWindow, AWindowDestroyedFromOutsideEndsTheViewNotTheProgram) {
  const std::string window = StartProbeInWindow(x, tmux, dir, 2);
  ASSERT_FALSE(window.empty()) << "the graph window did not come up:\n" << Screen(tmux);
  const std::string xdo = "env DISPLAY=" + x.display() + " xdotool ";
  Shell(xdo + "windowclose " + window);
  ASSERT_TRUE(tmux.WaitForText("PROBE-VIEW-ENDED")) << Screen(tmux);
  // The server is still there: the second view opens a window of its own
  // (the first is gone, so any window found is the new one).
  std::string again;
  EXPECT_TRUE(testing_support::Eventually(
      [&] {
        again = WindowWithTheGraph(x.display());
        return !again.empty();
      },
      30))
      << "no second window with the graph:\n"
      << Screen(tmux);
  Shell(xdo + "mousemove --window " + again + " 20 20");
  Shell(xdo + "key F10");
  EXPECT_TRUE(tmux.WaitForText("PROBE-CLOSED")) << Screen(tmux);
  EXPECT_TRUE(tmux.WaitForText("PROBE-EXIT-0")) << Screen(tmux);
}

// The X server goes away while the graph is shown: the viewer leaves the
// graph, the program goes on, and the next graph is drawn in the terminal.
TEST_F(GraphWindow, ALostXServerEndsTheViewNotTheProgram) {
  const std::string window = StartProbeInWindow(x, tmux, dir, 2);
  ASSERT_FALSE(window.empty()) << "the graph window did not come up:\n" << Screen(tmux);
  // While the window shows the graph, the terminal does not.
  ASSERT_EQ(Screen(tmux).find("Water profile"), std::string::npos) << Screen(tmux);
  x.Stop(SIGKILL);
  // The first view ended; the second one is drawn in the terminal.
  EXPECT_TRUE(tmux.WaitForText("Water profile, Total Toxicant")) << Screen(tmux);
  EXPECT_TRUE(tmux.WaitForText("F10 To Quit")) << Screen(tmux);
  tmux.Keys("F10");
  EXPECT_TRUE(tmux.WaitForText("PROBE-CLOSED")) << Screen(tmux);
  EXPECT_TRUE(tmux.WaitForText("PROBE-EXIT-0")) << Screen(tmux);
}

}  // namespace
