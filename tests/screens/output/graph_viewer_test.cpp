#include "screens/output/graph_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/inputs/input_file.h"
#include "core/model/simulation.h"
#include "core/output/graph_printing.h"
#include "platform/heap.h"
#include "platform/virtual_console.h"
#include "tests/cups_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;

// The viewer on the virtual console, with the text rendering as its screen,
// on the results of a test river.
struct Viewer {
  platform::VirtualConsole console;
  shell::Toolkit tk{console};
  platform::DriverTable drivers;
  std::unique_ptr<inputs::ModelInputs> in = std::make_unique<inputs::ModelInputs>();
  model::ResultBookkeeping results;
  platform::PrinterDestination printer;
  testing_support::TempDir dir;

  explicit Viewer(const char* file = "mill_creek.qm3", int sets = 1) {
    shell::InitScreenToolkit(tk);
    drivers.RegisterBGIdriver(platform::kTextDriverName);
    inputs::SetDefaultInputs(*in);
    const fs::path path = fs::path(QUELMA3_SOURCE_DIR) / "tests" / "data" / file;
    EXPECT_FALSE(inputs::ReadInputFileInto(path.string(), *in).has_value());
    in->ResultsComplexity = in->ModelComplexity;
    for (int k = 1; k <= sets; ++k) {
      results.ResultBlocks[k] = std::make_unique<model::SimulationResults>();
      const int points = model::SimulateInputs(*in, *results.ResultBlocks[k]);
      // Each set a little higher than the one before.
      for (int p = 0; p < points; ++p) {
        for (int c = 1; c < model::kResultColumns; ++c) results.ResultBlocks[k]->at(c, p) *= k;
      }
      results.BlockPointCount[k] = points;
      results.ProfilePointCount = points;
    }
    results.ResultBlocksUsed = 1;
    results.SensitivityBlocksUsed = sets;
    results.RunCompleted = true;
    printer.device = (dir.path() / "printer.out").string();
  }

  void Show(int runType, std::initializer_list<int> keys) {
    console.PushKeys(keys);
    output::GraphViewer v{tk, drivers, *in, results, printer};
    output::ShowGraphicsOutput(v, runType);
    EXPECT_EQ(console.PendingKeys(), 0u) << "the viewer left before every key was read";
  }
  bool ScreenHas(const std::string& text) const {
    for (int row = 1; row <= 25; ++row) {
      if (console.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(GraphViewer, OpensOnTotalWaterByReachAndLeavesWithF10OrEsc) {
  Viewer v;
  v.Show(model::kCalibrationRun, {keys::kF10});
  EXPECT_TRUE(v.ScreenHas("Water profile, Total Toxicant"));
  EXPECT_TRUE(v.ScreenHas("Reach"));
  EXPECT_TRUE(v.ScreenHas("Press:  F1 Total Water Toxicant"));
  Viewer esc;
  esc.Show(model::kCalibrationRun, {keys::kEsc});
}

TEST(GraphViewer, ProfileKeysFollowTheResultsComplexity) {
  struct Case {
    const char* file;
    int key;
    const char* title;
  };
  const Case cases[] = {
      {"mill_creek.qm3", keys::kF2, "Water profile, Dissolved Toxicant"},
      {"mill_creek.qm3", keys::kF3, "Water profile, Particulate Toxicant"},
      {"mill_creek.qm3", keys::kF4, "Bed profile, Total Toxicant"},
      {"mill_creek.qm3", keys::kF5, "Bed profile, Dissolved Toxicant"},
      {"mill_creek.qm3", keys::kF6, "Bed profile, Particulate Toxicant"},
      {"mill_creek.qm3", keys::kF7, "Suspended Solids"},
      {"mill_creek.qm3", 'B', "Burial Velocity"},
      {"mill_creek_c2.qm3", keys::kF2, "Water profile, Dissolved Toxicant"},
      {"mill_creek_c2.qm3", keys::kF4, "Water profile, Total Toxicant"},  // no bed at 2
      {"mill_creek_c2.qm3", 'B', "Water profile, Total Toxicant"},
      {"mill_creek_c1.qm3", keys::kF2, "Water profile, Total Toxicant"},  // only F1 at 1
      {"mill_creek_c1.qm3", keys::kF7, "Water profile, Total Toxicant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " key " + std::to_string(c.key));
    Viewer v(c.file);
    v.Show(model::kCalibrationRun, {c.key, keys::kF10});
    EXPECT_TRUE(v.ScreenHas(c.title));
  }
}

TEST(GraphViewer, OverlayDistanceAxisAndGrid) {
  Viewer v;
  v.Show(model::kCalibrationRun, {keys::kF7, 't', ' ', keys::kF8, keys::kF10});
  // "t" jumps back to total water; Space gives river miles.
  EXPECT_TRUE(v.ScreenHas("Water profile, Total Toxicant"));
  EXPECT_TRUE(v.ScreenHas("River Mile"));
}

TEST(GraphViewer, F9TakesATitleThatReplacesTheKeyHelp) {
  Viewer v;
  v.Show(model::kCalibrationRun, {keys::kF9, 'M', 'x', keys::kBackspace, 'y', ' ', 'R', 'i', 'v',
                                  'e', 'r', keys::kEnter, keys::kF10});
  EXPECT_TRUE(v.ScreenHas("My River"));
  EXPECT_FALSE(v.ScreenHas("Press:"));
  // Title mode draws on the plot area's colour.
  EXPECT_EQ(v.console.CellAt(3, 3).bg, platform::kWhite);

  Viewer again;
  again.Show(model::kCalibrationRun,
             {keys::kF9, 'A', 'B', keys::kDel, 'C', keys::kEnter, keys::kF9, keys::kF10});
  EXPECT_TRUE(again.ScreenHas("Press:"));  // title mode left
  EXPECT_EQ(again.console.CellAt(3, 3).bg, platform::kLightCyan);
}

TEST(GraphViewer, StarPrintsOnePageWithTheTitleAndComesBack) {
  Viewer v;
  v.in->PrinterType = "HEWLETT PACKARD LASERJET";
  // Medium: a page whose font is magnified, as the viewer's page must be too.
  v.in->GraphQuality = "MEDIUM";
  v.Show(model::kCalibrationRun, {keys::kF9, 'T', 'i', 't', 'l', 'e', keys::kEnter, keys::kF4, '*',
                                  ' ' /* the message where the page went */, keys::kF10});
  const std::string printed = testing_support::ReadFile(v.printer.device);
  ASSERT_FALSE(printed.empty());
  // Byte for byte the page of the bed profile with the title typed.
  output::GraphViewState view;
  view.UserTitle = "Title";
  output::GraphData data{*v.in, v.results};
  EXPECT_EQ(printed, output::RenderPrintedGraph(platform::PrinterKind::kLaserJet,
                                                platform::kPrinterModeMedium, 11, view, data, 2));
  // Back on the screen: the same profile, in normal mode.
  EXPECT_TRUE(v.ScreenHas("Bed profile, Total Toxicant"));
  EXPECT_TRUE(v.ScreenHas("Press:"));
}

TEST(GraphViewer, APrintedGraphArrivesAtThePrintServerByteForByte) {
  testing_support::PrivateCupsd cupsd;
  if (!cupsd.ready()) QUELMA3_TOOL_MISSING("no private print server: " << cupsd.why());
  testing_support::TempDir home;
  testing_support::ScopedEnv server("CUPS_SERVER", cupsd.socket().c_str());
  testing_support::ScopedEnv homeEnv("HOME", home.path().c_str());  // no user lpoptions
  testing_support::ScopedEnv lpdest("LPDEST", nullptr);
  testing_support::ScopedEnv printerEnv("PRINTER", nullptr);
  Viewer v;
  v.printer.device.clear();  // the system's default printer
  v.printer.fallbackDirectory = v.dir.path().string();
  v.in->PrinterType = "EPSON FX, (9 pin)";
  v.in->GraphQuality = "HIGH";
  v.Show(model::kCalibrationRun, {'*', ' ', keys::kF10});
  ASSERT_TRUE(testing_support::Eventually([&] { return fs::exists(cupsd.Output()); }, 20))
      << "the job did not arrive";
  output::GraphData data{*v.in, v.results};
  const std::string expected = output::RenderPrintedGraph(
      platform::PrinterKind::kEpsonFx, platform::kPrinterModeHigh, 11, {}, data, 1);
  EXPECT_TRUE(testing_support::ReadFile(cupsd.Output()) == expected)
      << "the bytes that arrived differ from the page";
}

TEST(GraphViewer, StarDoesNothingWithoutAPrinterOrAQuality) {
  for (const char* what : {"printer", "quality"}) {
    Viewer v;
    v.in->PrinterType = std::string(what) == "printer" ? "NONE" : "EPSON FX, (9 pin)";
    v.in->GraphQuality = std::string(what) == "quality" ? "NONE" : "HIGH";
    v.Show(model::kCalibrationRun, {'*', keys::kF10});
    EXPECT_FALSE(fs::exists(v.printer.device));
  }
}

TEST(GraphViewer, APrinterThatCannotBeWrittenGivesAMessageAndTheGraphAgain) {
  Viewer v;
  v.in->PrinterType = "EPSON LQ, (24 pin)";
  v.in->GraphQuality = "MEDIUM";
  v.printer.device = (v.dir.path() / "no such directory" / "printer").string();
  // The key after '*' answers the message; F10 then leaves the graph.
  v.Show(model::kCalibrationRun, {'*', ' ', keys::kF10});
  EXPECT_TRUE(v.ScreenHas("Water profile, Total Toxicant"));
  EXPECT_FALSE(fs::exists(v.printer.device));
}

TEST(GraphViewer, NoMemoryForThePageIsAMessageNotACrash) {
  Viewer v;
  v.in->PrinterType = "HEWLETT PACKARD LASERJET";
  v.in->GraphQuality = "HIGH";
  platform::SetLargestFreeBlockForTesting(800000);  // less than the 844 KB page of dots
  // The message waits for a key the script does not give.
  v.console.PushKeys({'*'});
  output::GraphViewer viewer{v.tk, v.drivers, *v.in, v.results, v.printer};
  EXPECT_THROW(output::ShowGraphicsOutput(viewer, model::kCalibrationRun),
               platform::KeyScriptExhausted);
  platform::SetLargestFreeBlockForTesting(0);
  EXPECT_TRUE(v.ScreenHas(platform::GraphErrorMsg(platform::kGrNoLoadMem)));
  EXPECT_FALSE(fs::exists(v.printer.device));
}

TEST(GraphViewer, TabAddsTheSetsOfASensitivityAnalysis) {
  Viewer v("mill_creek.qm3", 3);
  v.results.RunSetTitles[0] = "Baseline Simulation";
  v.results.RunSetTitles[1] = "Velocity, Upper Bound Analysis";
  v.results.RunSetTitles[2] = "Velocity,  Lower Bound Analysis";
  v.Show(model::kSensitivityRun, {keys::kTab, keys::kF10});
  EXPECT_TRUE(v.ScreenHas("Velocity, Upper Bound Analysis   Press Tab to Continue"));
  EXPECT_EQ(v.results.ResultBlocksUsed, 2);
  v.Show(model::kSensitivityRun, {keys::kTab, keys::kTab, keys::kF10});
  EXPECT_EQ(v.results.ResultBlocksUsed, 3);  // the count stays when the viewer is left
  EXPECT_TRUE(v.ScreenHas("Velocity,  Lower Bound Analysis"));
  EXPECT_FALSE(v.ScreenHas("Press Tab"));
}

// A sensitivity graph has a caption line above the key help: the text
// rendering gives up rows of the plot rather than the last lines of help.
TEST(GraphViewer, TheTextRenderingShowsEveryLineOfTheKeyHelp) {
  Viewer v("mill_creek.qm3", 3);
  v.results.RunSetTitles[0] = "Baseline Simulation";
  v.Show(model::kSensitivityRun, {keys::kF10});
  for (const char* line :
       {"Baseline Simulation   Press Tab to Continue", "Press:  F1 Total Water", "* To Print Graph",
        "F10 To Quit", "Water profile, Total Toxicant", "Reach"}) {
    EXPECT_TRUE(v.ScreenHas(line)) << line;
  }
}

// Rivers whose axis label or caption takes more rows: the last line of the key
// help stays on row 25, on the frame's bottom line, never below it, with the
// lines above it inside the frame's sides.
TEST(GraphViewer, TheLastLineOfTheKeyHelpStaysOnTheBottomOfTheFrame) {
  for (const char* file : {"mill_creek.qm3", "../../examples/cedar_river.qm3",
                           "../../examples/alder_creek.qm3", "mill_creek_c1.qm3"}) {
    SCOPED_TRACE(file);
    Viewer v(file, 3);
    v.results.RunSetTitles[0] = "Baseline Simulation";
    v.Show(model::kSensitivityRun, {keys::kF10});
    const std::string last = v.console.RowText(25);
    EXPECT_NE(last.find("* To Print Graph"), std::string::npos) << last;
    EXPECT_NE(last.find("F10 To Quit"), std::string::npos) << last;
    EXPECT_EQ(last.substr(1, 3), "\xDF\xDF\xDF") << last;  // the frame's bottom line
    EXPECT_NE(v.console.RowText(24).find("F9 Add Title"), std::string::npos);
    for (int row = 2; row <= 24; ++row) {
      EXPECT_EQ(v.console.TextAt(1, row, 1), "\xB3") << "row " << row;
      EXPECT_EQ(v.console.TextAt(80, row, 1), "\xB3") << "row " << row;
    }
  }
}

// The fit statistics over a calibration graph in the text rendering: each
// line between the window's two edges, one column each, the values clear of
// the right edge.
TEST(GraphViewer, TheFitWindowKeepsItsLinesBetweenItsEdges) {
  for (const char* file : {"../../examples/cedar_river.qm3", "../../examples/alder_creek.qm3"}) {
    SCOPED_TRACE(file);
    Viewer v(file, 1);
    EXPECT_THROW(v.Show(model::kCalibrationRun, {'S'}), platform::KeyScriptExhausted);
    int framed = 0;
    for (int row = 1; row <= 25; ++row) {
      const std::string text = v.console.RowText(row);
      for (const char* label : {"Observations", "Bias", "Press any key"}) {
        const std::size_t left = text.find("\xB3" + std::string(label));
        if (left == std::string::npos) continue;
        ++framed;
        EXPECT_NE(text[left - 1], '\xB3') << text;  // one left edge, not two
        const std::size_t right = text.find('\xB3', left + 1);
        ASSERT_NE(right, std::string::npos) << text;
        EXPECT_EQ(text[right - 1], ' ') << text;  // a blank before the right edge
      }
    }
    EXPECT_EQ(framed, 3);
  }
}

TEST(GraphViewer, NoScreenMeansAMessage) {
  Viewer v;
  platform::DriverTable none;
  output::GraphViewer viewer{v.tk, none, *v.in, v.results, v.printer};
  // The message waits for a key, which the script does not give.
  EXPECT_THROW(output::ShowGraphicsOutput(viewer, model::kCalibrationRun),
               platform::KeyScriptExhausted);
  EXPECT_TRUE(v.ScreenHas("Can Not initialize graphics"));
}

}  // namespace
