// The tabular viewer and Print Results on the virtual console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/editing/cell_text.h"
#include "core/inputs/input_file.h"
#include "core/model/multiple_runs.h"
#include "core/model/simulation.h"
#include "core/output/report.h"
#include "platform/heap.h"
#include "platform/virtual_console.h"
#include "screens/output/print_results.h"
#include "screens/output/tabular_viewer.h"
#include "tests/console_support.h"
#include "tests/cups_support.h"
#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

using testing_support::Contains;
using testing_support::Fixture;

namespace fs = std::filesystem;
using inputs::ModelInputs;
using namespace platform::keys;

class MessageConsole : public platform::VirtualConsole {
 public:
  int ReadKey() override {
    if (const auto message = testing_support::WaitingMessage(*this)) messages.push_back(*message);
    // The screen as it was when each key was read.
    screens.push_back(ScreenAsUtf8());
    return VirtualConsole::ReadKey();
  }
  std::vector<std::string> messages;
  std::vector<std::string> screens;
};

class OutputScreensTest : public ::testing::Test {
 protected:
  OutputScreensTest() : tk(console) {
    shell::InitScreenToolkit(tk);
    inputs::SetDefaultInputs(*in);
    EXPECT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), *in).has_value());
    fs::current_path(dir.path());
    flags.WorkDirectory = dir.path().string();
    flags.StartDirectory = dir.path().string();
  }
  ~OutputScreensTest() override { platform::SetLargestFreeBlockForTesting(0); }

  // A completed calibration run of the inputs into block 1.
  void Run() {
    ASSERT_TRUE(model::TakeResultBlock(results, 1));
    auto copy = std::make_unique<ModelInputs>(*in);
    points = model::SimulateInputs(*copy, *results.ResultBlocks[1]);
    results.BlockPointCount[1] = points;
    results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
    results.ResultsRunType = model::kCalibrationRun;
    results.RunCompleted = true;
    results.ResultsInputs = std::make_unique<ModelInputs>(*in);
    results.ResultsFileName = "mill_creek.qm3";
  }
  std::string Cell(int col, int p) const {
    return editing::FormatCellNumber(results.ResultBlocks[1]->at(col, p));
  }

  testing_support::TempDir dir;
  MessageConsole console;
  shell::Toolkit tk;
  std::unique_ptr<ModelInputs> in = std::make_unique<ModelInputs>();
  shell::AppFlags flags;
  model::ResultBookkeeping results;
  int points = 0;
};

TEST_F(OutputScreensTest, TheTablePagesByFifteenAndStopsAtTheEnds) {
  Run();
  ASSERT_GT(points, 30);
  console.PushKeys({kPgUp, kPgDn});
  for (int k = 0; k < 30; ++k) console.PushKey(kPgDn);
  console.PushKeys({kF10});
  output::ShowTabularOutput(tk, *in, results);
  ASSERT_EQ(console.screens.size(), 33u);
  const std::string& firstPage = console.screens[0];
  EXPECT_TRUE(Contains(firstPage, "OUTPUT DATA:  Low flow 7Q10, 1991 survey")) << firstPage;
  EXPECT_TRUE(Contains(firstPage, "Use PgUp and PgDn to see other data"));
  // Three heading lines at complexity 3: the first row is on screen row 8.
  const std::vector<std::string> rows = testing_support::Lines(firstPage);
  EXPECT_TRUE(Contains(rows[7], Cell(model::kRiverMile, 0))) << rows[7];
  EXPECT_TRUE(Contains(rows[7], Cell(model::kTotalWater, 0))) << rows[7];
  EXPECT_TRUE(Contains(rows[7], Cell(model::kSuspendedSolids, 0))) << rows[7];
  // PgUp on the first page stays; PgDn shows point 15 first.
  EXPECT_EQ(console.screens[1], firstPage);
  EXPECT_TRUE(Contains(testing_support::Lines(console.screens[2])[7], Cell(0, 15)));
  // The last page shows the last fifteen points, however often PgDn is pressed.
  const std::vector<std::string> last = testing_support::Lines(console.screens.back());
  EXPECT_TRUE(Contains(last[7], Cell(model::kRiverMile, points - 15))) << last[7];
  EXPECT_TRUE(Contains(last[21], Cell(model::kRiverMile, points - 1))) << last[21];
  EXPECT_EQ(console.screens[31], console.screens[32]);
}

TEST_F(OutputScreensTest, TheColumnsFollowTheComplexityNowInForce) {
  Run();
  in->ModelComplexity = 2;  // changed after the run
  console.PushKeys({kEsc});
  output::ShowTabularOutput(tk, *in, results);
  const std::vector<std::string> rows = testing_support::Lines(console.screens[0]);
  // Two heading lines: the first row on screen row 7, four data columns of
  // 17: total water, dissolved water, particulate water, suspended solids.
  const std::string& row = rows[6];
  EXPECT_TRUE(Contains(row, Cell(model::kDissolvedWater, 0))) << row;
  EXPECT_TRUE(Contains(row, Cell(model::kParticulateWater, 0))) << row;
  EXPECT_FALSE(Contains(row, Cell(model::kTotalBed, 0))) << row;
  EXPECT_TRUE(Contains(console.screens[0], "Par Water"));
  EXPECT_FALSE(Contains(console.screens[0], "Total Bed"));
}

TEST_F(OutputScreensTest, PicogramUnitsGiveAPerMilligramHeadingInPicograms) {
  Run();
  in->UnitsFactor = 1e12;
  console.PushKeys({kEsc});
  output::ShowTabularOutput(tk, *in, results);
  EXPECT_TRUE(Contains(console.screens[0], "pg/mg")) << console.screens[0];
}

// A pollutant name with no blank within a column's width is broken at the
// width, so that the units below it still show.
TEST_F(OutputScreensTest, HeadingsKeepTheirUnitsWhateverThePollutantName) {
  Run();
  in->PollutantName = "Pentachlorophenol";
  in->ConcentrationUnits = "ug/L";
  console.PushKeys({kEsc});
  output::ShowTabularOutput(tk, *in, results);
  const std::vector<std::string> rows = testing_support::Lines(console.screens[0]);
  // Complexity 3: three heading lines on rows 4 to 6.
  EXPECT_TRUE(Contains(rows[3], "Total Water")) << console.screens[0];
  EXPECT_TRUE(Contains(rows[4], "Pentachloro")) << rows[4];
  EXPECT_TRUE(Contains(rows[5], "phenol ug/L")) << rows[5];
  EXPECT_TRUE(Contains(rows[5], "roph ug/L")) << rows[5];  // the columns of 10

  in->PollutantName = "Hexachlorobenzen";
  in->ConcentrationUnits = "pg/L";
  console.PushKeys({kEsc});
  output::ShowTabularOutput(tk, *in, results);
  const std::string& screen = console.screens.back();
  const std::vector<std::string> again = testing_support::Lines(screen);
  // "Total Bed Hexachlorobenzen pg/L" cannot fit three lines of 9: the units
  // end the last one.
  EXPECT_TRUE(Contains(again[5], "enzen pg/L")) << screen;
  EXPECT_TRUE(Contains(again[5], "oben pg/L")) << again[5];
}

TEST_F(OutputScreensTest, WithoutCompletedResultsOrMemoryTheViewsSaySoAndShowNothing) {
  console.PushKeys({' '});
  output::ShowTabularOutput(tk, *in, results);
  console.PushKeys({' '});
  output::PrintResults(tk, flags, results);
  EXPECT_EQ(console.messages,
            (std::vector<std::string>{"No results to show: the last run did not complete",
                                      "No results to print: the last run did not complete"}));
  Run();
  console.messages.clear();
  platform::SetLargestFreeBlockForTesting(28611);
  console.PushKeys({' '});
  output::ShowTabularOutput(tk, *in, results);
  EXPECT_EQ(console.messages, std::vector<std::string>{"Out of Memory"});
}

TEST_F(OutputScreensTest, ThePrinterFormGoesWholeToThePrinterDestination) {
  Run();
  const fs::path printer = dir.path() / "printer.out";
  flags.Printer.device = printer.string();
  console.PushKeys({kEnter, ' '});
  output::PrintResults(tk, flags, results);
  EXPECT_EQ(testing_support::ReadFile(printer),
            output::FormatPrinterReport(*in, "mill_creek.qm3", *results.ResultBlocks[1], points));
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_TRUE(Contains(console.messages[0], "printer.out")) << console.messages[0];
}

// Without --printer the report is a raw job to the print server's default
// printer: a private cupsd with a raw queue whose device is a file.
TEST_F(OutputScreensTest, TheReportArrivesAtThePrintServerByteForByte) {
  testing_support::PrivateCupsd cupsd;
  if (!cupsd.ready()) QUELMA3_TOOL_MISSING("no private print server: " << cupsd.why());
  testing_support::TempDir home;
  testing_support::ScopedEnv server("CUPS_SERVER", cupsd.socket().c_str());
  testing_support::ScopedEnv homeEnv("HOME", home.path().c_str());
  testing_support::ScopedEnv lpdest("LPDEST", nullptr);
  testing_support::ScopedEnv printerEnv("PRINTER", nullptr);
  Run();
  console.PushKeys({kEnter, ' '});
  output::PrintResults(tk, flags, results);
  EXPECT_EQ(console.messages, std::vector<std::string>{"Sent to printer q3test"});
  const std::string expected =
      output::FormatPrinterReport(*in, "mill_creek.qm3", *results.ResultBlocks[1], points);
  ASSERT_TRUE(testing_support::Eventually(
      [&] { return testing_support::ReadFile(cupsd.Output()).size() >= expected.size(); }, 20))
      << "the job never reached the queue's device";
  EXPECT_TRUE(testing_support::ReadFile(cupsd.Output()) == expected)
      << "the bytes that arrived differ";
  // Nothing was left in the working directory.
  EXPECT_FALSE(fs::exists(dir.path() / "quelma3-print-001.out"));
}

TEST_F(OutputScreensTest, APrinterThatCannotBeWrittenSaysSoAndTheProgramGoesOn) {
  Run();
  flags.Printer.device = (dir.path() / "missing" / "printer.out").string();
  console.PushKeys({kEnter, ' '});
  output::PrintResults(tk, flags, results);
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].rfind("Printer not written", 0), 0u) << console.messages[0];
}

// Without a print server the report falls back to a file in the working
// directory. When that directory is deep and read-only, the message is far
// longer than one line of the box: the user must still read why, and which file.
TEST_F(OutputScreensTest, TheFallbackFileIsNamedWholeEvenInADeepReadOnlyDirectory) {
  testing_support::ScopedEnv server("CUPS_SERVER", (dir.path() / "no-server.sock").c_str());
  const fs::path deep = dir.path() / "projects" / "upper-basin-2026" / "scenarios" /
                        "low-flow-survey" / "printer-output-kept-here";
  fs::create_directories(deep);
  fs::permissions(deep, fs::perms::owner_read | fs::perms::owner_exec);
  flags.WorkDirectory = deep.string();
  Run();
  const bool passed = testing_support::RunUnprivileged(
      [&] {
        console.PushKeys({kEnter, ' '});
        output::PrintResults(tk, flags, results);
        ASSERT_EQ(console.messages.size(), 1u);
        std::string joined = console.messages[0];
        std::replace(joined.begin(), joined.end(), '\n', ' ');
        EXPECT_TRUE(Contains(joined, "file access denied")) << console.messages[0];
        EXPECT_TRUE(Contains(console.messages[0], "quelma3-print-001.out")) << console.messages[0];
        EXPECT_TRUE(Contains(console.messages[0], "printer-output-kept-here/"))
            << console.messages[0];
      },
      {deep});
  EXPECT_TRUE(passed) << "failed as an ordinary user";
  EXPECT_FALSE(fs::exists(deep / "quelma3-print-001.out"));
}

TEST_F(OutputScreensTest, TheFileFormIsWrittenToTheChosenPrnFile) {
  Run();
  console.PushKeys({kDown, kEnter});  // "File"
  console.PushText("results");
  console.PushKeys({kEnter});
  output::PrintResults(tk, flags, results);
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "results.prn"),
            output::FormatPrnReport(*in, *results.ResultBlocks[1], points));
  EXPECT_EQ(flags.WorkDirectory.str(), dir.path().string());
  // Esc in the menu writes nothing.
  console.PushKeys({kEsc});
  output::PrintResults(tk, flags, results);
  EXPECT_EQ(console.messages.size(), 0u);
}

TEST_F(OutputScreensTest, ThePdfReportIsWrittenToTheChosenPdfFile) {
  Run();
  console.PushKeys({kDown, kDown, kEnter});  // "PDF Report"
  console.PushText("survey");
  console.PushKeys({kEnter});
  output::PrintResults(tk, flags, results);
  EXPECT_EQ(console.messages.size(), 0u);
  const std::string pdf = testing_support::ReadFile(dir.path() / "survey.pdf");
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
  EXPECT_TRUE(Contains(pdf, "%%EOF"));
  EXPECT_FALSE(fs::exists(dir.path() / "survey.prn"));
  EXPECT_EQ(flags.WorkDirectory.str(), dir.path().string());
  // Its text is the printed report's, with the graphs' titles.
  const fs::path text = dir.path() / "survey.txt";
  if (std::system(("pdftotext '" + (dir.path() / "survey.pdf").string() + "' '" + text.string() +
                   "' 2>/dev/null")
                      .c_str()) == 0) {
    const std::string t = testing_support::ReadFile(text);
    EXPECT_TRUE(Contains(t, "FILENAME: mill_creek.qm3")) << t;
    EXPECT_TRUE(Contains(t, "OUTPUT RESULTS:")) << t;
    EXPECT_TRUE(Contains(t, "Water profile, Total Toxicant")) << t;
  } else if (std::getenv("CI") != nullptr) {
    ADD_FAILURE() << "pdftotext is missing (scripts/setup.sh installs it)";
  }
  // Esc in the dialog writes nothing.
  console.PushKeys({kDown, kDown, kEnter, kEsc});
  output::PrintResults(tk, flags, results);
  EXPECT_EQ(console.messages.size(), 0u);
}

TEST_F(OutputScreensTest, AfterAMultipleSimulationTheReportDescribesTheFirstFile) {
  const std::vector<model::MultipleRunFile> files = {
      {Fixture("mill_creek.qm3"), "mill_creek.qm3"},
      {Fixture("mill_creek_c2.qm3"), "mill_creek_c2.qm3"}};
  ASSERT_TRUE(model::RunMultipleFiles(files, *in, results).ok());
  EXPECT_EQ(in->RunTitle, "Screening, complexity 2");  // the last file is loaded
  const fs::path printer = dir.path() / "printer.out";
  flags.Printer.device = printer.string();
  console.PushKeys({kEnter, ' '});
  output::PrintResults(tk, flags, results);
  const std::string report = testing_support::ReadFile(printer);
  EXPECT_EQ(report.rfind("FILENAME: mill_creek.qm3\r\n", 0), 0u);
  EXPECT_TRUE(Contains(report, "Low flow 7Q10, 1991 survey"));
  EXPECT_FALSE(Contains(report, "Screening, complexity 2"));
}

}  // namespace
