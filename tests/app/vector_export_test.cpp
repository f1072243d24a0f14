// The SVG and PDF figures of a headless run against the PNG of the same graph,
// rasterised again (pdftoppm, rsvg-convert); their text (pdftotext); the look
// options of every figure (--title, --axis, --grid, --mono).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/inputs/input_file.h"
#include "core/model/simulation.h"
#include "core/output/graph_printing.h"
#include "core/output/profile_graph.h"
#include "tests/font_support.h"
#include "tests/headless_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Contains;
using testing_support::ExpectUsageError;
using testing_support::Fixture;
using testing_support::HaveTool;
using testing_support::Headless;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::TempDir;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Image ReadPng(const std::string& bytes) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return image;
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  // Transparent parts of an SVG's raster are composed on white.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&png, &white, rgb.data(), 0, nullptr)) return image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    image.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
  return image;
}

int Distance(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// The share of the pixels of `a` in colour `c` that have a pixel of nearly
// that colour in `b` within `radius` pixels.
double Matched(const Image& a, const Image& b, const Rgb& c, int radius, int& count) {
  int found = 0;
  count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (Distance(a.at(x, y), c) > 60) continue;
      ++count;
      bool near = false;
      for (int dy = -radius; dy <= radius && !near; ++dy) {
        for (int dx = -radius; dx <= radius && !near; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u < 0 || v < 0 || u >= b.width || v >= b.height) continue;
          near = Distance(b.at(u, v), c) <= 120;
        }
      }
      found += near;
    }
  }
  return count == 0 ? 1.0 : static_cast<double>(found) / count;
}

// Every colour of the PNG other than the backgrounds is where the vector
// figure has it, within two pixels; and the curves' colours of the vector
// figure are where the PNG has them (greys and black also come from the
// smoothing of edges and text, so those are checked one way only). The
// outline font's strokes are thinner than the bitmap font's, whose pixels
// therefore find a counterpart a little less often.
void ExpectSameGraph(const Image& png, const Image& vector, const std::string& what) {
  ASSERT_EQ(vector.width, png.width) << what;
  ASSERT_EQ(vector.height, png.height) << what;
  const auto& palette = platform::StandardPalette();
  for (int c : {0, 1, 2, 4, 5, 7, 8, 14}) {
    const Rgb colour{palette[c].r, palette[c].g, palette[c].b};
    int inPng = 0, inVector = 0;
    const double forward = Matched(png, vector, colour, 2, inPng);
    if (inPng >= 20) {
      EXPECT_GE(forward, 0.85) << what << ": colour " << c << ", " << inPng << " pixels of the PNG";
    }
    if (c == 0 || c == 7 || c == 8) continue;
    const double back = Matched(vector, png, colour, 2, inVector);
    if (inVector >= 20) {
      EXPECT_GE(back, 0.95) << what << ": colour " << c << ", " << inVector
                            << " pixels of the vector figure";
    }
  }
}

struct Figures {
  Image png, svg, pdf;
  std::string pdfText;
};

// The graph of a run as PNG, SVG and PDF, the vector ones rasterised at the
// PNG's size.
Figures Draw(const TempDir& dir, std::vector<std::string> args) {
  Figures f;
  const std::string png = (dir.path() / "g.png").string();
  const std::string svg = (dir.path() / "g.svg").string();
  const std::string pdf = (dir.path() / "g.pdf").string();
  args.insert(args.end(), {"--png", png, "--svg", svg, "--pdf", pdf});
  const Outcome run = Headless(args);
  EXPECT_EQ(run.status, 0) << run.err;
  f.png = ReadPng(ReadFile(png));
  const std::string svgPng = (dir.path() / "svg.png").string();
  EXPECT_EQ(std::system(("rsvg-convert -o '" + svgPng + "' '" + svg + "'").c_str()), 0);
  f.svg = ReadPng(ReadFile(svgPng));
  const std::string pdfPng = (dir.path() / "pdf").string();
  EXPECT_EQ(std::system(("pdftoppm -png -r 72 -singlefile '" + pdf + "' '" + pdfPng + "'").c_str()),
            0);
  f.pdf = ReadPng(ReadFile(pdfPng + ".png"));
  const std::string text = (dir.path() / "pdf.txt").string();
  EXPECT_EQ(std::system(("pdftotext '" + pdf + "' '" + text + "'").c_str()), 0);
  f.pdfText = ReadFile(text);
  return f;
}

bool HaveRasterisers() {
  return HaveTool("rsvg-convert") && HaveTool("pdftoppm") && HaveTool("pdftotext");
}

TEST(VectorExport, EveryKindOfGraphMatchesItsPng) {
  if (!HaveRasterisers()) QUELMA3_TOOL_MISSING("rsvg-convert or poppler-utils missing");
  TempDir dir;
  // The legend of a multiple simulation names the files as given, so the
  // rivers are run by their bare names from the test's own folder: the
  // figures then do not depend on where the checkout lies.
  for (const char* name : {"mill_creek.qm3", "mill_creek_deposition.qm3"}) {
    fs::copy_file(Fixture(name), dir.path() / name);
  }
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  struct Restore {
    fs::path to;
    ~Restore() { fs::current_path(to); }
  } restore{before};
  const std::string mill = "mill_creek.qm3";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* text;  // a text the PDF holds
  };
  const Case cases[] = {
      {"calibration with observations", {"--run", mill}, "Water profile, Total Toxicant"},
      {"suspended solids at another size",
       {"--run", mill, "--graph", "suspended-solids", "--size", "800x500"},
       "Suspended Solids (mg/L)"},
      {"allocation with its standards",
       {"--run", mill, "--standard", "0.3", "--standard", "0.2,3,1", "--discharge", "1=5"},
       "F1 Total Water Toxicant"},
      {"sensitivity sets", {"--run", mill, "--sensitivity", "1=20,4=30"}, "Lower Bound Analysis"},
      {"multiple simulation with its legend",
       {"--run", mill, "mill_creek_deposition.qm3"},
       "mill_creek_deposition.qm3"},
      {"Monte Carlo band",
       {"--run", mill, "--uncertainty", "40", "--vary", "13=0.6,7=0.5", "--seed", "3"},
       "Water profile, Total Toxicant"},
  };
  for (const Case& c : cases) {
    const Figures f = Draw(dir, c.args);
    ASSERT_GT(f.png.width, 0) << c.what;
    ExpectSameGraph(f.png, f.svg, std::string(c.what) + " (SVG)");
    ExpectSameGraph(f.png, f.pdf, std::string(c.what) + " (PDF)");
    // The PDF's text is text, which a reader can search and copy.
    EXPECT_TRUE(Contains(f.pdfText, c.text)) << c.what << ":\n" << f.pdfText;
  }
}

TEST(VectorExport, AMonteCarloBandIsDrawnIntoAVectorFigureOnItsOwn) {
  // Without a PNG or a CSV, the SVG alone still asks for the percentiles at
  // every point: its band is there, light grey under the curve.
  if (!HaveRasterisers()) QUELMA3_TOOL_MISSING("rsvg-convert or poppler-utils missing");
  TempDir dir;
  const std::string svg = (dir.path() / "band.svg").string();
  const Outcome run = Headless({"--run", Fixture("mill_creek.qm3").string(), "--uncertainty", "40",
                                "--vary", "13=0.6,7=0.5", "--seed", "3", "--svg", svg});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string png = (dir.path() / "band.png").string();
  ASSERT_EQ(std::system(("rsvg-convert -o '" + png + "' '" + svg + "'").c_str()), 0);
  const Image image = ReadPng(ReadFile(png));
  const auto& grey = platform::StandardPalette()[7];
  int band = 0;
  for (const Rgb& p : image.pixels) band += Distance(p, {grey.r, grey.g, grey.b}) <= 6;
  EXPECT_GT(band, 2000);
}

TEST(VectorExport, AGraphWithAMissingCurveDoesNotMatch) {
  // The comparison itself: the red curve of one graph is not in another's
  // place (a calibration graph against its suspended-solids graph).
  if (!HaveRasterisers()) QUELMA3_TOOL_MISSING("rsvg-convert or poppler-utils missing");
  TempDir dir;
  const std::string mill = Fixture("mill_creek.qm3").string();
  const Figures water = Draw(dir, {"--run", mill});
  const Figures solids = Draw(dir, {"--run", mill, "--graph", "suspended-solids"});
  const auto& red = platform::StandardPalette()[4];
  int count = 0;
  EXPECT_LT(Matched(water.png, solids.pdf, {red.r, red.g, red.b}, 2, count), 0.5);
}

TEST(VectorExport, TitleModeGivesAFigureWithItsTitleOrNothingBelowThePlot) {
  if (!HaveRasterisers()) QUELMA3_TOOL_MISSING("rsvg-convert or poppler-utils missing");
  TempDir dir;
  const std::string mill = Fixture("mill_creek.qm3").string();
  const Figures titled = Draw(dir, {"--run", mill, "--title", "Figure 3. Mill Creek, August"});
  EXPECT_TRUE(Contains(titled.pdfText, "Figure 3. Mill Creek, August")) << titled.pdfText;
  EXPECT_FALSE(Contains(titled.pdfText, "Press:")) << titled.pdfText;
  EXPECT_FALSE(Contains(titled.pdfText, "F10 To Quit")) << titled.pdfText;
  ExpectSameGraph(titled.png, titled.pdf, "titled figure");

  const Figures bare = Draw(dir, {"--run", mill, "--title", ""});
  // The background is the plot area's white, and below the plot's axis
  // labels (the lower third) there is nothing but the device's frame.
  for (const Image* image : {&bare.png, &bare.svg, &bare.pdf}) {
    ASSERT_EQ(image->width, 640);
    int ink = 0;
    for (int y = 410; y < 476; ++y) {
      for (int x = 4; x < 636; ++x) ink += Distance(image->at(x, y), {255, 255, 255}) > 60;
    }
    EXPECT_EQ(ink, 0);
    EXPECT_LE(Distance(image->at(10, 10), {255, 255, 255}), 10);
  }
  EXPECT_FALSE(Contains(bare.pdfText, "Press:"));
}

TEST(VectorExport, MileAxisAndGridAreTheViewersSpaceAndF8) {
  if (!HaveRasterisers()) QUELMA3_TOOL_MISSING("rsvg-convert or poppler-utils missing");
  TempDir dir;
  const std::string mill = Fixture("mill_creek.qm3").string();
  const Figures f = Draw(dir, {"--run", mill, "--axis", "mile", "--grid"});
  EXPECT_TRUE(Contains(f.pdfText, "River Mile")) << f.pdfText;
  EXPECT_FALSE(Contains(f.pdfText, "Reach\n")) << f.pdfText;
  ExpectSameGraph(f.png, f.pdf, "mile axis and grid");

  // The PNG is the viewer's graph after Space and F8.
  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  ASSERT_FALSE(inputs::ReadInputFileInto(mill, in).has_value());
  model::ResultBookkeeping results;
  results.ResultBlocks[1] = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(in, *results.ResultBlocks[1]);
  results.BlockPointCount[1] = results.ProfilePointCount = points;
  results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
  results.ResultsRunType = model::kCalibrationRun;
  in.ResultsComplexity = in.ModelComplexity;
  output::GraphViewState view;
  view.DistanceByReach = false;
  view.Grid = true;
  output::GraphData data{in, results};
  const platform::GraphicsDevice expected = output::DrawScreenGraph(640, 480, view, data, 1);
  const auto& palette = platform::StandardPalette();
  int differ = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const auto& p = palette[expected.raster().at(x, y)];
      differ += Distance(f.png.at(x, y), {p.r, p.g, p.b}) != 0;
    }
  }
  EXPECT_EQ(differ, 0);
}

// The pixels of one row of a one-colour raster between two columns: true for ink.
std::vector<bool> RowInk(const platform::Raster& r, int y, int x1, int x2) {
  std::vector<bool> ink;
  for (int x = x1; x <= x2; ++x) ink.push_back(r.at(x, y) != 0);
  return ink;
}

TEST(VectorExport, OneColourSetsDifferByLineStyleAndTheLegendShowsIt) {
  // A multiple simulation of three files on a device of one colour (a
  // printed page's kind): the legend's stretch of line of each set has its
  // own pattern, and the curves are not all solid.
  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3").string(), in).has_value());
  model::ResultBookkeeping results;
  for (int k = 1; k <= 3; ++k) {
    results.ResultBlocks[k] = std::make_unique<model::SimulationResults>();
    const int points = model::SimulateInputs(in, *results.ResultBlocks[k]);
    results.BlockPointCount[k] = results.ProfilePointCount = points;
    results.RunFileNames[k] = inputs::Text80("set" + std::to_string(k) + ".qm3");
  }
  results.ResultBlocksUsed = results.SensitivityBlocksUsed = 3;
  results.ResultsRunType = model::kMultipleRun;
  in.ResultsComplexity = in.ModelComplexity;
  output::GraphViewState view;
  view.RunType = model::kMultipleRun;
  output::GraphData data{in, results};
  const platform::GraphicsDevice d = output::DrawScreenGraph(640, 480, view, data, 1, true);
  output::GraphLayout g;
  output::SetGraphLayout(g, d, platform::kVgaDriver);
  ASSERT_FALSE(g.ColourDevice);
  double largest = 0;
  for (int i = 0; i < results.ProfilePointCount; ++i) {
    largest = std::max(largest, results.ResultBlocks[1]->at(model::kTotalWater, i));
  }
  view.AxisMaximum = output::AxisMaximumFor(largest);
  const output::GraphScale scale = output::ScaleOf(data, view.AxisMaximum);
  const int x0 = g.Left + static_cast<int>(0.04 * g.MaxX);
  std::vector<std::vector<bool>> rows;
  for (int k = 1; k <= 3; ++k) {
    const int y0 = static_cast<int>(g.MaxY * g.LineSpacing) * (k - 1) +
                   output::ValueToY(g, scale, view.AxisMaximum) + 1;
    const int y = y0 + static_cast<int>(0.01 * g.MaxY) + 1;
    rows.push_back(RowInk(d.raster(), y, x0 - static_cast<int>(0.03 * g.MaxX),
                          x0 + static_cast<int>(0.04 * g.MaxX)));
  }
  EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), true), static_cast<long>(rows[0].size()))
      << "set 1 is solid";
  EXPECT_LT(std::count(rows[1].begin(), rows[1].end(), true), static_cast<long>(rows[1].size()))
      << "set 2 is broken";
  EXPECT_NE(rows[1], rows[2]) << "sets 2 and 3 differ";
}

TEST(VectorExport, AMonoPdfHasNoColour) {
  if (!HaveRasterisers()) QUELMA3_TOOL_MISSING("rsvg-convert or poppler-utils missing");
  TempDir dir;
  const std::string mill = Fixture("mill_creek.qm3").string();
  const Figures f = Draw(dir, {"--run", mill, Fixture("mill_creek_deposition.qm3").string(),
                               "--mono", "--title", "Two scenarios"});
  for (const Image* image : {&f.png, &f.svg, &f.pdf}) {
    int coloured = 0, dark = 0;
    for (const Rgb& p : image->pixels) {
      coloured += std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 16;
      dark += p.r < 100;
    }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(dark, 1000);
  }
  ExpectSameGraph(f.png, f.pdf, "one-colour figure");
}

TEST(VectorExport, BadFigureOptionsAreUsageErrors) {
  const std::string mill = Fixture("mill_creek.qm3").string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--run", mill, "--svg", "-"}, "--svg - : an SVG goes to a file"},
      {{"--run", mill, "--pdf", ""}, "--pdf needs a file name"},
      {{"--run", mill, "--png", "a.png", "--axis", "river"}, "--axis river: give reach or mile"},
      {{"--run", mill, "--grid"}, "--grid needs a graph"},
      {{"--run", mill, "--title", "x"}, "--title needs a graph"},
      {{"--run", mill, "--svg", "a.svg", "--title", std::string(71, 'x')}, "at most 70"},
      {{"--run", mill, "--size", "300x200"}, "--size needs --png OUT, --svg OUT or --pdf OUT"},
      {{"--run", mill, "--svg", "a.svg", "--pdf", "a.svg"}, "name the same file"},
      {{"--svg", "a.svg"}, "need --run FILE"},
      {{"--run", mill, "--report", "r.txt"}, "name a .pdf file"},
      {{"--run", mill, "--report", "-"}, "a report goes to a file"},
      {{"--run", mill, "--paper", "A4"}, "--paper needs --report OUT"},
      {{"--run", mill, "--report", "r.pdf", "--paper", "A5"}, "--paper A5: give A4 or Letter"},
      {{"--run", mill, "--report", "r.pdf", "--csv", "r.pdf"}, "name the same file"},
      {{"--run", mill, "--mono=1", "--svg", "a.svg"}, "--mono takes no value"},
  };
  for (const Case& c : cases) ExpectUsageError(c.args, c.says);
}

TEST(VectorExport, AFigureIsNeverWrittenOverTheInputFile) {
  TempDir dir;
  const fs::path input = dir.Write("river.qm3", ReadFile(Fixture("mill_creek.qm3")));
  const std::string before = ReadFile(input);
  const Outcome run = Headless({"--run", input.string(), "--svg", input.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "names an input file")) << run.err;
  EXPECT_EQ(ReadFile(input), before);
}

}  // namespace

namespace {

TEST(VectorExport, APrintedPageCarriesTheTitleOfTheCommandLine) {
  TempDir dir;
  const std::string out = (dir.path() / "page.out").string();
  const Outcome run =
      Headless({"--run", Fixture("mill_creek.qm3").string(), "--print", out, "--printer-type", "LJ",
                "--quality", "LOW", "--title", "Figure 2", "--axis", "mile"});
  ASSERT_EQ(run.status, 0) << run.err;
  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3").string(), in).has_value());
  model::ResultBookkeeping results;
  results.ResultBlocks[1] = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(in, *results.ResultBlocks[1]);
  results.BlockPointCount[1] = results.ProfilePointCount = points;
  results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
  results.ResultsRunType = model::kCalibrationRun;
  in.ResultsComplexity = in.ModelComplexity;
  output::GraphViewState view;
  view.UserTitle = "Figure 2";
  view.DistanceByReach = false;
  output::GraphData data{in, results};
  const std::string titled = output::RenderPrintedGraph(
      platform::PrinterKind::kLaserJet, platform::kPrinterModeLow, 11, view, data, 1);
  EXPECT_EQ(ReadFile(out), titled);
  view.UserTitle.clear();
  EXPECT_NE(titled, output::RenderPrintedGraph(platform::PrinterKind::kLaserJet,
                                               platform::kPrinterModeLow, 11, view, data, 1));
}

}  // namespace
