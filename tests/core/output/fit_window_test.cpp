// The fit statistics window over a graph, and its key in the graph viewer.
#include "core/output/fit_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/inputs/input_file.h"
#include "core/model/fit_statistics.h"
#include "core/model/simulation.h"
#include "core/output/profile_graph.h"
#include "platform/virtual_console.h"
#include "screens/output/graph_viewer.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;

// mill_creek.qm3 (complexity 3, observed data in every profile) run into
// block 1.
struct RiverRun {
  std::unique_ptr<inputs::ModelInputs> in = std::make_unique<inputs::ModelInputs>();
  model::ResultBookkeeping results;
  int points = 0;

  // Does by hand what a finished run would leave behind: the results in block 1, the point counts
  // and the completed flag. The graph and window code read this bookkeeping, so a test can draw
  // without going through the run screens.
  explicit RiverRun(const char* file = "mill_creek.qm3") {
    inputs::SetDefaultInputs(*in);
    const fs::path path = fs::path(QUELMA3_SOURCE_DIR) / "tests" / "data" / file;
    EXPECT_FALSE(inputs::ReadInputFileInto(path.string(), *in).has_value());
    in->ResultsComplexity = in->ModelComplexity;
    results.ResultBlocks[1] = std::make_unique<model::SimulationResults>();
    points = model::SimulateInputs(*in, *results.ResultBlocks[1]);
    results.BlockPointCount[1] = points;
    results.ProfilePointCount = points;
    results.ResultBlocksUsed = 1;
    results.SensitivityBlocksUsed = 1;
    results.RunCompleted = true;
  }
};

struct Drawn {
  std::unique_ptr<platform::GraphicsDevice> device;
  output::GraphLayout layout;
  std::vector<platform::PlacedText> texts;
};

// Draws the profile and then the window over it, as the viewer would show them. Recording begins
// after the profile is drawn, so texts holds the window's own lines and none of the graph's
// labels.
Drawn DrawWindow(RiverRun& run, int profile, bool recordTexts, int width = 640, int height = 480) {
  Drawn d;
  d.device = std::make_unique<platform::GraphicsDevice>(width, height, 15);
  output::SetGraphLayout(d.layout, *d.device, platform::kVgaDriver);
  output::GraphViewState view;
  output::GraphData data{*run.in, run.results};
  output::DrawProfile(*d.device, d.layout, view, data, profile);
  if (recordTexts) d.device->RecordTextsInto(&d.texts);
  output::DrawFitWindow(*d.device, d.layout, *run.in, run.results, profile);
  // The device keeps a pointer to d.texts, and d may be moved on return, so the recorder has to be
  // detached first.
  d.device->RecordTextsInto(nullptr);
  return d;
}

std::vector<std::string> Texts(const Drawn& d) {
  std::vector<std::string> texts;
  for (const platform::PlacedText& t : d.texts) texts.push_back(t.text);
  return texts;
}

TEST(FitWindow, ShowsTheStatisticsOfTheProfileOnDisplay) {
  RiverRun run;
  for (int profile : {1, 4, 7}) {
    SCOPED_TRACE(profile);
    const Drawn d = DrawWindow(run, profile, true);
    // The expected figures are computed afresh from the same block, so this test checks which
    // profile the window shows and how its lines are arranged, not the statistics themselves.
    const model::FitStatistics s =
        model::ComputeFitStatistics(*run.in, *run.results.ResultBlocks[1], run.points, profile);
    ASSERT_GE(s.n, 2);
    std::vector<std::string> want = {"Fit to the observed data"};
    for (const std::string& line : model::FitSummaryLines(s)) want.push_back(line);
    want.push_back("Press any key to return");
    EXPECT_EQ(Texts(d), want);
    // One line under another, left-aligned, inside the plot area.
    for (std::size_t i = 1; i < d.texts.size(); ++i) {
      EXPECT_EQ(d.texts[i].x, d.texts[0].x);
      EXPECT_GT(d.texts[i].y, d.texts[i - 1].y);
    }
    EXPECT_GT(d.texts.front().x, d.layout.Left);
    EXPECT_GT(d.texts.front().y, d.layout.Top);
    // A line of text is 8 pixels high, so this places the bottom of the last line, and not just
    // its top, above the lower edge of the plot.
    EXPECT_LT(d.texts.back().y + 8, d.layout.Bottom);
    EXPECT_EQ(d.texts.front().colour, d.layout.FrameColour);
  }
}

TEST(FitWindow, TheWindowIsFilledAndFramedOverTheGraph) {
  RiverRun run;
  const Drawn d = DrawWindow(run, 1, false);
  // The second drawing is there to find where the text begins; the pixels are read from the first,
  // which was made without a recorder.
  const Drawn texts = DrawWindow(run, 1, true);
  const platform::PlacedText& first = texts.texts.front();
  // The frame is 8 pixels left of the text and the fill between.
  const int frameX = first.x - 8;
  // The border is double: frame colour at columns 0 and 2, with fill between them at 1 and again
  // at 4. The row lies level with the first line of text but left of it, so no letter can cover
  // these pixels.
  EXPECT_EQ(d.device->GetPixel(frameX, first.y + 2), d.layout.FrameColour);
  EXPECT_EQ(d.device->GetPixel(frameX + 1, first.y + 2), d.layout.PlotFill);
  EXPECT_EQ(d.device->GetPixel(frameX + 2, first.y + 2), d.layout.FrameColour);
  EXPECT_EQ(d.device->GetPixel(frameX + 4, first.y + 2), d.layout.PlotFill);
  // The graph outside the window is untouched: the screen background left of the plot.
  EXPECT_EQ(d.device->GetPixel(5, d.layout.Top + 5), d.layout.ScreenBackground);
}

TEST(FitWindow, ProfilesWithoutObservationsSaySo) {
  RiverRun run;
  const Drawn burial = DrawWindow(run, 8, true);  // never observed
  EXPECT_EQ(Texts(burial), (std::vector<std::string>{"Fit to the observed data",
                                                     "No observed data for this profile",
                                                     "Press any key to return"}));
}

TEST(FitKeyHelp, NamedAfterTheLastHelpLineWhereTheDeviceHasRoom) {
  const std::string line = "                   * To Print Graph          F10 To Quit";
  // At 8 pixels a character from x = 31, the help line alone runs past a width of 320, so there is
  // no room for the key and nothing may be drawn.
  for (const auto& [width, shown] : {std::pair{640, true}, std::pair{320, false}}) {
    platform::GraphicsDevice device(width, 200 + width / 2, 15);
    output::GraphLayout layout;
    output::SetGraphLayout(layout, device, platform::kVgaDriver);
    std::vector<platform::PlacedText> texts;
    device.RecordTextsInto(&texts);
    output::DrawFitKeyHelp(device, layout, 31, 100, line);
    ASSERT_EQ(texts.size(), shown ? 1u : 0u) << width;
    if (shown) {
      EXPECT_EQ(texts[0].text, output::kFitKeyHelp);
      EXPECT_EQ(texts[0].x, 31 + 8 * static_cast<int>(line.size()));
      // The key's text has to end at least 2 pixels short of the last column, 639; a longer help
      // line or key text would break this.
      EXPECT_LE(texts[0].x + 8 * static_cast<int>(texts[0].text.size()), 639 - 2);
    }
  }
}

// The viewer on the virtual console with the text rendering as its screen.
struct Viewer {
  platform::VirtualConsole console;
  // The toolkit is built on the console, so console must stay declared above it: members are
  // constructed in order of declaration.
  shell::Toolkit tk{console};
  platform::DriverTable drivers;
  RiverRun run;
  platform::PrinterDestination printer;

  Viewer() {
    shell::InitScreenToolkit(tk);
    // With the text driver the graph is drawn as characters on the virtual console, which lets the
    // tests search the screen for words.
    drivers.RegisterBGIdriver(platform::kTextDriverName);
  }
  // The whole key script is queued before the viewer starts. The call returns when a key quits the
  // viewer; if the keys run out first, KeyScriptExhausted is thrown and the console keeps the
  // screen as it stood at that moment.
  void Show(int runType, std::initializer_list<int> keys) {
    console.PushKeys(keys);
    output::GraphViewer v{tk, drivers, *run.in, run.results, printer};
    output::ShowGraphicsOutput(v, runType);
  }
  // Rows are numbered from 1 and searched one at a time, so text broken across two rows is not
  // found.
  bool ScreenHas(const std::string& text) const {
    for (int row = 1; row <= 25; ++row) {
      if (console.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(FitWindowInTheViewer, SShowsTheWindowUntilAKeyThenTheGraphAgain) {
  Viewer open;
  // The keys run out while the window is up.
  EXPECT_THROW(open.Show(model::kCalibrationRun, {keys::kF7, 's'}), platform::KeyScriptExhausted);
  EXPECT_TRUE(open.ScreenHas("Suspended Solids"));
  EXPECT_TRUE(open.ScreenHas("Observations")) << open.console.ScreenAsUtf8();
  EXPECT_TRUE(open.ScreenHas("Press any key to return"));

  // Esc closes the window, not the viewer; the graph comes back as it was.
  Viewer closed;
  closed.Show(model::kCalibrationRun, {keys::kF7, 'S', keys::kEsc, keys::kF10});
  // An empty queue shows that Esc closed just the window: had it ended the viewer as well, F10
  // would still be waiting.
  EXPECT_EQ(closed.console.PendingKeys(), 0u);
  EXPECT_FALSE(closed.ScreenHas("Observations"));
  EXPECT_TRUE(closed.ScreenHas("Suspended Solids"));
  EXPECT_TRUE(closed.ScreenHas("S Statistics")) << closed.console.ScreenAsUtf8();
}

// In the text rendering every line of the window stands inside its frame:
// the cell left of each line is the frame's edge.
TEST(FitWindowInTheViewer, TheTextRenderingKeepsEveryLineInsideTheFrame) {
  Viewer open;
  EXPECT_THROW(open.Show(model::kCalibrationRun, {'S'}), platform::KeyScriptExhausted);
  auto framed = [&](const std::string& line) {
    for (int row = 1; row <= 25; ++row) {
      // Character B3 is the vertical line of the PC character set. Searching for it joined to the
      // text means that the frame must stand in the very next cell, with no gap and no overlap.
      if (open.console.RowText(row).find("\xB3" + line) != std::string::npos) return true;
    }
    return false;
  };
  for (const char* line : {"Observations", "Mean observed", "Mean modelled", "Percent bias", "RMSE",
                           "Press any key to return"}) {
    EXPECT_TRUE(framed(line)) << line << "\n" << open.console.ScreenAsUtf8();
  }
}

TEST(FitWindowInTheViewer, OnlyCalibrationRunsHaveIt) {
  Viewer v;
  v.run.results.SensitivityBlocksUsed = 1;
  // If S opened the window here, F10 would be spent on closing it and the viewer would then run
  // out of keys and throw. A normal return with no keys left shows that S did nothing.
  v.Show(model::kSensitivityRun, {'S', keys::kF10});
  EXPECT_EQ(v.console.PendingKeys(), 0u);
  EXPECT_FALSE(v.ScreenHas("Observations"));
  EXPECT_FALSE(v.ScreenHas("S Statistics"));
  // The help line is on the screen, so the absence of the S key above is not due to a blank
  // display.
  EXPECT_TRUE(v.ScreenHas("F10 To Quit"));
}

}  // namespace
