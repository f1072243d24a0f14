/*
 * Checks the graphs and printed pages that a headless run writes. Expected pictures and printer
 * bytes come from running the model directly through Results and handing the outcome to the same
 * drawing and printing functions. The command itself is run through Headless, which gives back the
 * exit status and both output streams, and the file it leaves in a TempDir is then read and
 * compared. Other tests make the run fail and look at the status, the message and whether a file
 * was left behind.
 */
#include "app/graph_export.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "core/inputs/input_file.h"
#include "core/model/simulation.h"
#include "core/output/graph_printing.h"
#include "platform/heap.h"
#include "tests/headless_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Fixture;
using testing_support::Headless;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::TempDir;

// A PNG read back as colour numbers of the 16-colour palette (-1 for a colour
// outside it).
struct Image {
  int width = 0, height = 0;
  std::vector<int> colour;
  // Pixels lie row after row, so (5, 2) in an image 800 wide is element 2 * 800 + 5 = 1605. There
  // is no range check: callers assert the image's size before they read from it.
  int at(int x, int y) const { return colour[static_cast<std::size_t>(y) * width + x]; }
};

// If libpng rejects the header or the pixels, the image returned has width and height 0 and no
// pixels, because the size is set only after a full decode. The tests' size assertions then stop
// them before at() reads an empty vector.
Image ReadPng(const std::string& bytes) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return image;
  // The format has to be set before the buffer is sized, since PNG_IMAGE_SIZE depends on it. It
  // also makes libpng convert whatever the file stores to three bytes a pixel, which the loop
  // below steps through.
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  const auto& palette = platform::StandardPalette();
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    int found = -1;
    for (int c = 0; c < 16; ++c) {
      // The search runs on after a match, so a colour that stood twice in the palette would get
      // the higher number.
      if (palette[c] == platform::Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}) found = c;
    }
    image.colour.push_back(found);
  }
  return image;
}

// The inputs and results of a calibration run of a fixture, as the viewer has them.
struct Results {
  std::unique_ptr<inputs::ModelInputs> in = std::make_unique<inputs::ModelInputs>();
  model::ResultBookkeeping results;
  // Defaults go in first and the file is read over them, before the run uses them. A failed read
  // is only recorded, because ASSERT macros return and cannot be used in a constructor.
  explicit Results(const std::string& file) {
    inputs::SetDefaultInputs(*in);
    EXPECT_FALSE(inputs::ReadInputFileInto(Fixture(file).string(), *in).has_value());
    // The single result set goes into block 1; the point count and the two used counts below must
    // agree with that.
    results.ResultBlocks[1] = std::make_unique<model::SimulationResults>();
    const int points = model::SimulateInputs(*in, *results.ResultBlocks[1]);
    results.BlockPointCount[1] = results.ProfilePointCount = points;
    results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
    results.ResultsRunType = model::kCalibrationRun;
    // Copied from the inputs, so it must come after the file has been read.
    in->ResultsComplexity = in->ModelComplexity;
  }
};

TEST(GraphExport, PngIsTheGraphAsTheViewerDrawsIt) {
  TempDir dir;
  const std::string png = (dir.path() / "solids.png").string();
  const Outcome run = Headless({"--run", Fixture("mill_creek.qm3").string(), "--graph",
                                "suspended-solids", "--png", png, "--size", "800x600"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");  // the graph is all that was asked for
  const Image image = ReadPng(ReadFile(png));
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);

  Results r("mill_creek.qm3");
  output::GraphData data{*r.in, r.results};
  const platform::GraphicsDevice expected =
      output::DrawScreenGraph(800, 600, output::GraphViewState{}, data, 7);
  // Differences are counted so that a wrong picture gives one failure and not up to 480,000. A
  // pixel outside the palette reads as -1 and counts as different.
  int differ = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) differ += image.at(x, y) != expected.raster().at(x, y);
  }
  EXPECT_EQ(differ, 0);
}

TEST(GraphExport, PrintIsThePrintersByteStreamOfThePage) {
  TempDir dir;
  struct Case {
    const char* type;
    const char* quality;
    platform::PrinterKind kind;
    int mode;
  };
  const Case cases[] = {
      {"FX", "LOW", platform::PrinterKind::kEpsonFx, platform::kPrinterModeLow},
      {"LQ", "HIGH", platform::PrinterKind::kEpsonLq, platform::kPrinterModeHigh},
      {nullptr, nullptr, platform::PrinterKind::kLaserJet, platform::kPrinterModeMedium},
  };
  for (const Case& c : cases) {
    // Every case prints to the same path, so the second and third comparisons also need --print to
    // replace an existing file and not add to it.
    const std::string out = (dir.path() / "page.out").string();
    std::vector<std::string> args = {"--run", Fixture("mill_creek.qm3").string(), "--print", out};
    // Type and quality are passed together or not at all; a null type leaves both choices to the
    // input file.
    if (c.type) args.insert(args.end(), {"--printer-type", c.type, "--quality", c.quality});
    const Outcome run = Headless(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Results r("mill_creek.qm3");
    output::GraphData data{*r.in, r.results};
    // Without options: the file's HEWLETT PACKARD LASERJET at MEDIUM.
    EXPECT_EQ(ReadFile(out),
              output::RenderPrintedGraph(c.kind, c.mode, 11, output::GraphViewState{}, data, 1))
        << (c.type ? c.type : "the file's printer");
  }
}

TEST(GraphExport, RefusesWhatTheResultsOrTheFileCannotGive) {
  TempDir dir;
  std::string text = ReadFile(Fixture("mill_creek.qm3"));
  const std::string printer = "HEWLETT PACKARD LASERJET";
  // If the fixture no longer held this name, find would give npos and replace would throw, so the
  // test cannot go on with an unchanged file.
  text.replace(text.find(printer), printer.size(), "NONE");
  const fs::path noPrinter = dir.Write("noprinter.qm3", text);
  const std::string out = (dir.path() / "out").string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--run", noPrinter.string(), "--print", out}, "chooses no printer (NONE)"},
      {{"--run", Fixture("mill_creek_c1.qm3").string(), "--graph", "total-bed", "--png", out},
       "model complexity 1 have no total-bed profile"},
      {{"--run", Fixture("mill_creek_c2.qm3").string(), "--graph", "burial-velocity", "--png", out},
       "burial-velocity: the burial-velocity profile needs inputs of model complexity 3\n"},
      {{"--run", noPrinter.string(), "--png", noPrinter.string()}, "names an input file"},
      {{"--run", Fixture("mill_creek.qm3").string(), "--png",
        (dir.path() / "missing" / "g.png").string()},
       "the PNG was not written"},
  };
  // The cases share one output path, so a file left by an earlier case would also fail the later
  // ones.
  for (const Case& c : cases) {
    const Outcome run = Headless(c.args);
    EXPECT_EQ(run.status, 1) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
  // One case names this input file as its PNG; it must come through byte for byte.
  EXPECT_EQ(ReadFile(noPrinter), text);
}

TEST(GraphExport, APageThatDoesNotFitInTheFreeMemoryIsRefusedAndNothingIsWritten) {
  // The page of dots of a LaserJet at 300 dpi, and one byte more.
  const std::size_t page =
      platform::DotPageBytes(platform::PageFor(platform::PrinterKind::kLaserJet, 5));
  ASSERT_LT(model::kResultBlockBytes, page);  // the run itself still fits
  TempDir dir;
  const std::string out = (dir.path() / "page.pcl").string();
  const std::vector<std::string> args = {"--run",          Fixture("mill_creek.qm3").string(),
                                         "--print",        out,
                                         "--printer-type", "LJ",
                                         "--quality",      "HIGH"};
  // The limit is tested on both sides: a largest free block of exactly the page's size is refused,
  // and one byte more is enough.
  platform::SetLargestFreeBlockForTesting(page);
  const Outcome refused = Headless(args);
  // Noted before the second run, which writes to the same path.
  const bool writtenWhenRefused = fs::exists(out);
  platform::SetLargestFreeBlockForTesting(page + 1);
  const Outcome printed = Headless(args);
  // Reset before the results are checked. No ASSERT stands between setting the limit and this
  // line, so the test cannot leave early with the limit in force.
  platform::SetLargestFreeBlockForTesting(0);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "quelma3: not enough memory for the printed page\n");
  EXPECT_FALSE(writtenWhenRefused);
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_TRUE(fs::exists(out));
}

// On the command line a failed write names the whole path and the system's
// reason, as the other outputs' messages do; a message box's width does not
// cut it.
TEST(GraphExport, AFailedWriteIsReportedInFull) {
  TempDir dir;
  // With its extension the name has 84 characters, and the directory is missing, so the write must
  // fail with a path too long for an 80-column line.
  const std::string name = std::string(80, 'g') + ".png";
  const std::string path = (dir.path() / "missing" / name).string();
  for (const char* option : {"--png", "--print"}) {
    const Outcome run = Headless({"--run", Fixture("mill_creek.qm3").string(), option, path});
    EXPECT_EQ(run.status, 1) << option;
    EXPECT_NE(run.err.find(path + " ("), std::string::npos) << run.err;
  }
}

TEST(GraphExport, SeveralSetsAreDrawnAsTheViewerShowsThem) {
  TempDir dir;
  // A multiple simulation of two files: two curves and the file legend.
  const std::string multiple = (dir.path() / "multiple.png").string();
  const Outcome two = Headless({"--run", Fixture("mill_creek.qm3").string(),
                                Fixture("mill_creek_deposition.qm3").string(), "--png", multiple});
  ASSERT_EQ(two.status, 0) << two.err;
  // A sensitivity analysis: every set, in its set colour.
  const std::string sensitivity = (dir.path() / "sensitivity.png").string();
  const Outcome sets = Headless(
      {"--run", Fixture("mill_creek.qm3").string(), "--sensitivity", "1=30", "--png", sensitivity});
  ASSERT_EQ(sets.status, 0) << sets.err;
  for (const std::string& file : {multiple, sensitivity}) {
    const Image image = ReadPng(ReadFile(file));
    // The window scanned below is given in fixed pixel positions for the default picture, so
    // another width would make the counts meaningless.
    ASSERT_EQ(image.width, 640) << file;
    // Palette numbers 4, 1 and 2 are counted in a window of 497 by 316 pixels. More than 100 of a
    // colour is taken as a drawn curve.
    int red = 0, blue = 0, green = 0;
    for (int y = 57; y < 373; ++y) {
      for (int x = 90; x < 587; ++x) {
        red += image.at(x, y) == 4;
        blue += image.at(x, y) == 1;
        green += image.at(x, y) == 2;
      }
    }
    EXPECT_GT(red, 100) << file;
    EXPECT_GT(blue, 100) << file;
    // One group gives a baseline, an upper and a lower set, so three colours; the run of two files
    // has only two curves.
    if (file == sensitivity) {
      EXPECT_GT(green, 100) << file;  // the third set
    }
  }
}

}  // namespace
