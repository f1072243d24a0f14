#include "core/output/profile_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/output/graph_printing.h"

namespace {

using output::DrawProfile;
using output::GraphData;
using output::GraphLayout;
using output::GraphViewState;
using platform::GraphicsDevice;
using platform::PlacedText;

// A river of `lengths` below UpstreamRiverMile, with one block whose profile 1
// (total water) is `total` at every point: a head and an end point per reach.
struct River {
  inputs::ModelInputs in;
  model::ResultBookkeeping results;

  River(double upstream, std::vector<double> lengths, int complexity = 3) {
    inputs::SetDefaultInputs(in);
    in.UpstreamRiverMile = upstream;
    in.ReachCount = static_cast<std::int16_t>(lengths.size());
    in.ModelComplexity = static_cast<std::int16_t>(complexity);
    in.ResultsComplexity = static_cast<std::int16_t>(complexity);
    in.PollutantName = "Cadmium";
    in.ConcentrationUnits = "ug/L";
    in.UnitsFactor = 1e6;
    in.RunTitle = "Test run";
    for (std::size_t k = 0; k < lengths.size(); ++k) in.ReachLength[k + 1] = lengths[k];
    results.ResultsRunType = model::kCalibrationRun;
    results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
    results.RunCompleted = true;
    AddBlock(1, 1.0);
  }

  // Block k with every column `value` (river miles from the reach ends).
  void AddBlock(int k, double value) {
    auto block = std::make_unique<model::SimulationResults>();
    double mile = in.UpstreamRiverMile;
    int p = 0;
    for (int r = 1; r <= in.ReachCount; ++r) {
      block->at(model::kRiverMile, p++) = mile;
      mile -= in.ReachLength[r];
      block->at(model::kRiverMile, p++) = mile;
    }
    for (int col = 1; col < model::kResultColumns; ++col) {
      for (int i = 0; i < p; ++i) block->at(col, i) = value;
    }
    results.ResultBlocks[k] = std::move(block);
    results.BlockPointCount[k] = p;
    results.ProfilePointCount = p;
  }
};

struct Drawn {
  std::unique_ptr<GraphicsDevice> device;
  GraphLayout layout;
  std::vector<PlacedText> texts;  // recorded instead of drawn when asked for
};

Drawn Draw(River& river, GraphViewState view, int profile, bool recordTexts, int width = 640,
           int height = 480, int maxColour = 15) {
  Drawn d;
  d.device = std::make_unique<GraphicsDevice>(width, height, maxColour);
  if (recordTexts) d.device->RecordTextsInto(&d.texts);
  output::SetGraphLayout(d.layout, *d.device, platform::kVgaDriver);
  GraphData data{river.in, river.results};
  DrawProfile(*d.device, d.layout, view, data, profile);
  return d;
}

const PlacedText* FindText(const Drawn& d, const std::string& text, int y = -1) {
  for (const PlacedText& t : d.texts) {
    if (t.text == text && (y < 0 || t.y == y)) return &t;
  }
  return nullptr;
}

GraphViewState View(int runType, bool byReach = true) {
  GraphViewState v;
  v.RunType = runType;
  v.DistanceByReach = byReach;
  return v;
}

TEST(AxisMaximum, StepsOfTheLadderAfterTheMargin) {
  struct Case {
    double largest, axis;
  };
  const Case cases[] = {
      {1.2 / 1.05, 5},  // no step at 2 between 1 and 5
      {12 / 1.05, 20}, {120 / 1.05, 200}, {0, 1e-6},    {1e-9, 1e-6}, {1 / 1.05, 1}, {0.3, 0.5},
      {4.0, 5},        {95.3, 200},       {3e-6, 5e-6}, {7e5, 1e6},   {-5, 1e-6},  // negative
                                                                                   // values do not
                                                                                   // raise the axis
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(output::AxisMaximumFor(c.largest), c.axis) << c.largest;
  }
  // Values that are not finite are left out: the loop always ends.
  EXPECT_DOUBLE_EQ(output::AxisMaximumFor(std::numeric_limits<double>::infinity()), 1e-6);
  EXPECT_DOUBLE_EQ(output::AxisMaximumFor(std::nan("")), 1e-6);
  EXPECT_TRUE(std::isfinite(output::AxisMaximumFor(std::numeric_limits<double>::max())));
}

TEST(RoundToDecimals, RoundsHalfUpAtPositiveAndNegativeDecimals) {
  EXPECT_EQ(output::RoundToDecimals(0, 3), 0);
  EXPECT_DOUBLE_EQ(output::RoundToDecimals(1.2345, 2), 1.23);
  EXPECT_DOUBLE_EQ(output::RoundToDecimals(1.235, 1), 1.2);
  EXPECT_NEAR(output::RoundToDecimals(1260, -2), 1300, 1e-9);
  EXPECT_NEAR(output::RoundToDecimals(1240, -2), 1200, 1e-9);
}

TEST(GraphLayout, FromTheDeviceAndTheDriver) {
  GraphicsDevice screen(640, 480, 15);
  GraphLayout g;
  output::SetGraphLayout(g, screen, platform::kVgaDriver);
  EXPECT_EQ(g.Left, 89);
  EXPECT_EQ(g.Right, 587);
  EXPECT_EQ(g.Top, 57);
  EXPECT_EQ(g.Bottom, 373);
  EXPECT_EQ(g.MidX(), 338);
  EXPECT_EQ(g.TickLength, 5);
  EXPECT_EQ(g.ScreenBackground, 11);
  EXPECT_EQ(g.PlotFill, 15);
  EXPECT_EQ(g.CurveColour, 4);
  EXPECT_EQ(g.SetColours[1], 4);
  EXPECT_EQ(g.SetColours[5], 14);
  EXPECT_EQ(g.SetColours[11], 7);

  GraphicsDevice cga(320, 200, 15);
  output::SetGraphLayout(g, cga, platform::kCgaDriver);
  EXPECT_EQ(g.Top, 29);
  EXPECT_EQ(g.Bottom, 135);
  EXPECT_DOUBLE_EQ(g.LineSpacing, 0.045);
  EXPECT_EQ(g.TickLength, 3);

  GraphicsDevice page(750, 563, 1);
  output::SetGraphLayout(g, page, 11);
  EXPECT_FALSE(g.LowResolution);
  EXPECT_EQ(g.ScreenBackground, 0);
  EXPECT_EQ(g.PlotFill, 0);
  EXPECT_EQ(g.FrameColour, 1);
  EXPECT_EQ(g.SetColours[3], 1);
}

TEST(ProfileGraph, FrameTicksAndValueLabels) {
  River river(37.5, {10});
  river.AddBlock(1, 3.3);  // axis up to 5, the curve between the ticks
  const Drawn d = Draw(river, View(model::kCalibrationRun), 1, true);
  const GraphicsDevice& dev = *d.device;
  // Background, outer border, plot area and its frame.
  EXPECT_EQ(dev.GetPixel(0, 0), 11);
  EXPECT_EQ(dev.GetPixel(1, 1), 0);
  EXPECT_EQ(dev.GetPixel(638, 478), 0);
  EXPECT_EQ(dev.GetPixel(5, 5), 11);
  EXPECT_EQ(dev.GetPixel(89, 373), 0);
  EXPECT_EQ(dev.GetPixel(587, 57), 0);
  EXPECT_EQ(dev.GetPixel(300, 100), 15);
  // Value ticks from the axis, 5 pixels long.
  for (int y : {309, 246, 183, 120}) {
    EXPECT_EQ(dev.GetPixel(94, y), 0) << y;
    EXPECT_EQ(dev.GetPixel(95, y), 15) << y;
  }
  // Labels 0..5 end 4 pixels left of the axis, centred on their ticks.
  const int ys[] = {373, 309, 246, 183, 120, 57};
  for (int q = 0; q <= 5; ++q) {
    const PlacedText* t = FindText(d, std::to_string(q));
    ASSERT_NE(t, nullptr) << q;
    EXPECT_EQ(t->x, 89 - 8 - 4);
    EXPECT_EQ(t->y, ys[q] - 4);
  }
  // The labels of the axes and the title box.
  const PlacedText* reach = FindText(d, "Reach");
  ASSERT_NE(reach, nullptr);
  EXPECT_EQ(reach->x, 338 - 20);
  EXPECT_EQ(reach->y, 373 + static_cast<int>((0.015 + 0.03) * 479));
  const PlacedText* value = FindText(d, "Cadmium ug/L");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->direction, platform::TextDirection::kVertical);
  EXPECT_EQ(value->x, 12 - 4);
  EXPECT_EQ(value->y, (373 + 57) / 2 - 48);
  const PlacedText* title = FindText(d, "Water profile, Total Toxicant");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->y, static_cast<int>(0.03 * 479));
  EXPECT_NE(FindText(d, "Test run"), nullptr);
}

TEST(ProfileGraph, LabelDecimalsFollowTheAxisMaximum) {
  struct Case {
    double value;
    const char* top;  // the label at the axis maximum
  };
  const Case cases[] = {{4.0, "5"},       {0.3, "0.5"},      {0.04, "0.05"},     {0.004, "0.005"},
                        {4e-4, "0.0005"}, {4e-5, "0.00005"}, {4e-6, "0.000005"}, {4000, "5000"}};
  for (const Case& c : cases) {
    River river(10, {10});
    river.AddBlock(1, c.value);
    const Drawn d = Draw(river, View(model::kCalibrationRun), 1, true);
    EXPECT_NE(FindText(d, c.top), nullptr) << c.value;
  }
}

// The labels left of the value axis, from the bottom tick up.
std::vector<const PlacedText*> ValueLabels(const Drawn& d) {
  std::vector<const PlacedText*> labels;
  for (const PlacedText& t : d.texts) {
    if (t.direction == platform::TextDirection::kHorizontal && t.x < d.layout.Left &&
        t.y < d.layout.Bottom) {
      labels.push_back(&t);
    }
  }
  std::sort(labels.begin(), labels.end(),
            [](const PlacedText* a, const PlacedText* b) { return a->y > b->y; });
  return labels;
}

// Every label says the value of its tick, tells it from the others, and fits
// between the axis and the vertical label beside it; where the fixed
// decimals cannot, a short exponent form does.
TEST(ProfileGraph, ValueLabelsSayTheirValueAtEveryMagnitude) {
  struct Case {
    double value;
    const char* top;  // the label at the axis maximum
  };
  const Case cases[] = {
      {0.95e-6, "1e-6"},    // fixed: 0.000000 three times, then 0.000001
      {2.9e11, "5e11"},     // fixed: 12 digits
      {1.5e11, "2.0e11"},   // fixed: 12 digits; 4e10, 8e10, 1.2e11 need a decimal
      {0.95e127, "1e127"},  // fixed: 128 digits
      {7e7, "1e8"},         // fixed: 100000000 runs into the vertical label
      {4e-6, "0.000005"},   // the fixed form says it: kept
      {4000, "5000"},       // kept
      {4e6, "5000000"},     // kept: 7 digits fit
      {1.0, "5"},           // kept
      {0.3, "0.5"},         // kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    River river(10, {10});
    river.AddBlock(1, c.value);
    const Drawn d = Draw(river, View(model::kCalibrationRun), 1, true);
    const std::vector<const PlacedText*> labels = ValueLabels(d);
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels.back()->text, c.top);
    const double axis = output::AxisMaximumFor(c.value);
    const PlacedText* vertical = FindText(d, "Cadmium ug/L");
    ASSERT_NE(vertical, nullptr);
    for (std::size_t q = 0; q < labels.size(); ++q) {
      const std::string& text = labels[q]->text;
      EXPECT_GT(labels[q]->x, vertical->x + 8) << text << " runs into the vertical label";
      for (std::size_t r = q + 1; r < labels.size(); ++r) EXPECT_NE(text, labels[r]->text);
      // It reads back as its tick's value, to within a tenth of a step.
      const double tick = axis * static_cast<double>(q) / 5;
      EXPECT_NEAR(std::strtod(text.c_str(), nullptr), tick, axis / 50) << text;
    }
  }
}

// Mile labels have the decimals their ticks' positions need.
TEST(ProfileGraph, RiverMileLabelsSayWhereTheirTicksAre) {
  struct Case {
    double upstream, length;
    std::vector<const char*> labels;
  } cases[] = {
      {3.37, 0.8, {"3.37", "3.27", "3.17", "3.07", "2.97", "2.87", "2.77", "2.67", "2.57"}},
      {3.37, 3, {"3.07", "2.57", "2.07", "1.57", "1.07", "0.57"}},
      {2.3, 1.6, {"2.2", "2.0", "1.8", "1.6", "1.4", "1.2", "1.0", "0.8"}},
      {37.5, 10, {"36", "34", "32", "30", "28"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upstream);
    River river(c.upstream, {c.length});
    const Drawn d = Draw(river, View(model::kCalibrationRun, false), 1, true);
    std::vector<std::string> shown;
    for (const PlacedText& t : d.texts) {
      if (t.y == 377) shown.push_back(t.text);
    }
    EXPECT_EQ(shown, std::vector<std::string>(c.labels.begin(), c.labels.end()));
  }
}

TEST(ProfileGraph, RiverMileTicksFromTheUpstreamBoundary) {
  River river(37.5, {10});
  const Drawn d = Draw(river, View(model::kCalibrationRun, false), 1, true);
  EXPECT_NE(FindText(d, "River Mile"), nullptr);
  const double ps[] = {1.5, 3.5, 5.5, 7.5, 9.5};
  const char* labels[] = {"36", "34", "32", "30", "28"};
  for (int i = 0; i < 5; ++i) {
    const int x = static_cast<int>(89 + 498 * ps[i] / 10);
    const PlacedText* t = FindText(d, labels[i]);
    ASSERT_NE(t, nullptr) << labels[i];
    EXPECT_EQ(t->x, x - 8);
    EXPECT_EQ(t->y, 377);
    EXPECT_EQ(d.device->GetPixel(x, 378), 0);  // the tick below the axis
  }
  EXPECT_EQ(FindText(d, "26"), nullptr);
  // Tenths of a mile on a short river.
  River shortRiver(2.3, {1.6});
  const Drawn s = Draw(shortRiver, View(model::kCalibrationRun, false), 1, true);
  for (const char* label : {"2.2", "1.8", "1.4", "1.0"}) EXPECT_NE(FindText(s, label), nullptr);
}

TEST(ProfileGraph, ReachAxisWithBoundaryLines) {
  River one(10, {5});
  const Drawn d1 = Draw(one, View(model::kCalibrationRun), 1, true);
  const PlacedText* label = FindText(d1, "1", 377);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->x, static_cast<int>(89 + 0.5 * 498) - 4);
  // No boundary line in the plot with one reach.
  int dark = 0;
  for (int x = 95; x < 587; ++x) dark += d1.device->GetPixel(x, 70) == 0;
  EXPECT_EQ(dark, 0);

  River two(10, {1, 3});
  const Drawn d2 = Draw(two, View(model::kCalibrationRun), 1, false);
  const int x = static_cast<int>(89 + 498 * 0.25);
  // Dotted: two on, two off, whatever the grid setting.
  std::string column;
  for (int y = 373; y > 360; --y) column += d2.device->GetPixel(x, y) == 0 ? '#' : '.';
  EXPECT_EQ(column.substr(0, 8), "##..##..");
}

TEST(ProfileGraph, ReachNumbersThatWouldRunTogetherAreLeftOut) {
  // Forty reaches of a mile give 12.45 pixels a reach: the numbers 10 to 40
  // are 16 wide. Those written keep a character's width between them, the
  // first is always there; ten reaches keep every number.
  struct Case {
    int reaches;
    int fewest, most;
  };
  for (const Case c : {Case{40, 15, 25}, Case{10, 10, 10}}) {
    River river(100, std::vector<double>(c.reaches, 1.0));
    const Drawn d = Draw(river, View(model::kCalibrationRun), 1, true);
    std::vector<const PlacedText*> numbers;
    for (const PlacedText& t : d.texts) {
      if (t.y == 377) numbers.push_back(&t);
    }
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front()->text, "1");
    EXPECT_GE(static_cast<int>(numbers.size()), c.fewest);
    EXPECT_LE(static_cast<int>(numbers.size()), c.most);
    for (std::size_t i = 1; i < numbers.size(); ++i) {
      const int rightOfPrevious =
          numbers[i - 1]->x + 8 * static_cast<int>(numbers[i - 1]->text.size());
      EXPECT_GE(numbers[i]->x, rightOfPrevious + 8)
          << numbers[i - 1]->text << " and " << numbers[i]->text << " run together";
    }
  }
}

TEST(ProfileGraph, AGridDrawsDottedLinesAcrossThePlot) {
  River river(10, {10});
  river.AddBlock(1, 3.3);
  GraphViewState view = View(model::kCalibrationRun, false);
  view.Grid = true;
  const Drawn d = Draw(river, view, 1, false);
  std::string row;
  for (int x = 89; x < 101; ++x) row += d.device->GetPixel(x, 120) == 0 ? '#' : '.';
  EXPECT_EQ(row, "##..##..##..");
}

TEST(ProfileGraph, ObservedMarkersOnlyInCalibrationRunsAndNeverForBurialVelocity) {
  River river(10, {10});
  river.AddBlock(1, 0.0);
  river.in.ObservedData[0][1] = 5;  // mid-river
  river.in.ObservedData[1][1] = 4;  // total water
  river.in.ObservedData[0][2] = 2;
  river.in.ObservedData[1][2] = 0;  // no observation
  const int x = static_cast<int>(89 + 0.5 * 498);
  const int y = static_cast<int>(373 + (57 - 373) * 4 / 5.0);  // axis up to 5
  const int a = static_cast<int>(0.011 * 639), b = static_cast<int>(0.012 * 479);
  const Drawn d = Draw(river, View(model::kCalibrationRun), 1, false);
  EXPECT_EQ(d.device->GetPixel(x + a, y), 0);
  EXPECT_EQ(d.device->GetPixel(x - a, y + 1), 0);  // thick
  EXPECT_EQ(d.device->GetPixel(x, y - b), 0);
  EXPECT_EQ(d.device->GetPixel(x + a + 2, y), 15);
  const int x2 = static_cast<int>(89 + 0.8 * 498);
  EXPECT_EQ(d.device->GetPixel(x2, 373 - b), 15);  // the row without a value

  const Drawn allocation = Draw(river, View(model::kAllocationRun), 1, false);
  EXPECT_NE(allocation.device->GetPixel(x + a, y), 0);
  river.in.ObservedData[8 - 1][1] = 0;
  const Drawn burial = Draw(river, View(model::kCalibrationRun), 8, true);
  EXPECT_NE(FindText(burial, "exp(mm/year)"), nullptr);
  EXPECT_NE(burial.device->GetPixel(x + a, y), 0);
}

TEST(ProfileGraph, StandardsAreNarrowedToTheProfileAndDrawnAsOneSteppedLine) {
  River river(37.5, {10});
  river.AddBlock(1, 0.0);
  river.in.Standards[0][1] = 4;
  river.in.Standards[1][1] = 100;  // upstream of the river
  river.in.Standards[2][1] = 30;
  river.in.Standards[0][2] = 2;
  river.in.Standards[1][2] = 30;
  river.in.Standards[2][2] = 0;  // downstream of the river
  const Drawn d = Draw(river, View(model::kAllocationRun), 1, false);
  EXPECT_DOUBLE_EQ(river.in.Standards[1][1], 37.5);
  EXPECT_DOUBLE_EQ(river.in.Standards[2][2], 27.5);
  // The axis reaches the largest standard.
  const int y4 = static_cast<int>(373 + (57 - 373) * 4 / 5.0);
  const int y2 = static_cast<int>(373 + (57 - 373) * 2 / 5.0);
  const int x30 = static_cast<int>(89 + 498 * 7.5 / 10);
  EXPECT_EQ(d.device->GetPixel(150, y4), 0);
  EXPECT_EQ(d.device->GetPixel(560, y2), 0);
  EXPECT_EQ(d.device->GetPixel(x30, (y4 + y2) / 2), 0);  // the step between them
  // Not on other profiles or other runs.
  River plain(37.5, {10});
  plain.in.Standards = river.in.Standards;
  const Drawn calibration = Draw(plain, View(model::kCalibrationRun), 1, false);
  EXPECT_NE(calibration.device->GetPixel(150, y4), 0);
}

TEST(ProfileGraph, AStandardBeyondTheRiverStaysInsideThePlot) {
  // Miles left at 0 (the grids of more than ten discharges give no default
  // stretch) below a river that ends at mile 27.5, and a stretch typed from
  // the far end upstream past the river's head.
  const struct {
    double from, to;
    double clampedFrom, clampedTo;
  } cases[] = {{0, 0, 27.5, 27.5}, {20, 90, 27.5, 37.5}};
  for (const auto& c : cases) {
    River river(37.5, {10});
    river.AddBlock(1, 0.0);
    river.in.Standards[0][1] = 4;
    river.in.Standards[1][1] = c.from;
    river.in.Standards[2][1] = c.to;
    const Drawn d = Draw(river, View(model::kAllocationRun), 1, false);
    EXPECT_DOUBLE_EQ(river.in.Standards[1][1], c.clampedFrom) << c.from;
    EXPECT_DOUBLE_EQ(river.in.Standards[2][1], c.clampedTo) << c.to;
    const int y4 = static_cast<int>(373 + (57 - 373) * 4 / 5.0);
    // Right of the frame (x 587) and left of it (x 89) the margin is bare.
    for (int x : {600, 620, 639, 40, 60}) {
      EXPECT_NE(d.device->GetPixel(x, y4), 0) << "x " << x << ", from " << c.from;
    }
  }
}

TEST(ProfileGraph, MultipleSimulationCurvesInSetColoursWithAFileLegend) {
  River river(10, {10});
  river.results.ResultsRunType = model::kMultipleRun;
  river.results.ResultBlocksUsed = river.results.SensitivityBlocksUsed = 2;
  river.AddBlock(1, 1.0);
  river.AddBlock(2, 3.0);
  river.results.RunFileNames[1] = "LOWFLOW.QM3";
  river.results.RunFileNames[2] = "H\xC3\x96HE.QM3";  // HÖHE.QM3, in UTF-8
  const Drawn d = Draw(river, View(model::kMultipleRun), 1, true);
  const PlacedText* first = FindText(d, "LOWFLOW.QM3");
  const PlacedText* second = FindText(d, "H\x99HE.QM3");  // the font's Ö
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const int x0 = 89 + static_cast<int>(0.04 * 639);
  EXPECT_EQ(first->x, x0);
  EXPECT_EQ(first->y, 57 + 1 + 3);
  EXPECT_EQ(second->y, static_cast<int>(479 * 0.03) + 57 + 1 + 3);
  EXPECT_EQ(first->colour, 4);
  EXPECT_EQ(second->colour, 1);
  EXPECT_EQ(d.device->GetPixel(x0 - static_cast<int>(0.03 * 639), 57 + 3), 4);  // legend bar
  // Curves: set 1 red at 1, set 2 blue at 3 on an axis up to 5.
  EXPECT_EQ(d.device->GetPixel(300, static_cast<int>(373 - 316 * 0.2)), 4);
  EXPECT_EQ(d.device->GetPixel(300, static_cast<int>(373 - 316 * 0.6)), 1);
}

TEST(ProfileGraph, SensitivityAxisCoversEverySetAndTheCaptionAsksForTab) {
  River river(10, {10});
  river.results.ResultsRunType = model::kSensitivityRun;
  river.results.SensitivityBlocksUsed = 3;
  river.results.ResultBlocksUsed = 1;
  river.AddBlock(1, 1.0);
  river.AddBlock(2, 1.1);
  river.AddBlock(3, 18.0);  // not shown yet, but it sets the axis
  river.results.RunSetTitles[0] = "Baseline Simulation";
  river.results.RunSetTitles[1] = "Velocity, Upper Bound Analysis";
  river.results.RunSetTitles[2] = "Velocity,  Lower Bound Analysis";
  const Drawn d = Draw(river, View(model::kSensitivityRun), 1, true);
  EXPECT_NE(FindText(d, "20"), nullptr);
  const PlacedText* caption = FindText(d, "Baseline Simulation   Press Tab to Continue");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->x, static_cast<int>(0.05 * 639));
  EXPECT_EQ(caption->y, 373 + static_cast<int>(2.1 * 479 * 0.03));
  EXPECT_EQ(caption->colour, 4);
  // The set 3 curve is not drawn yet.
  EXPECT_NE(d.device->GetPixel(300, static_cast<int>(373 - 316 * 0.9)), 2);

  river.results.ResultBlocksUsed = 3;
  const Drawn all = Draw(river, View(model::kSensitivityRun), 1, true);
  const PlacedText* last = FindText(all, "Velocity,  Lower Bound Analysis");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->y, 373 + static_cast<int>(2.0 * 479 * 0.03));
  EXPECT_EQ(last->colour, 2);
}

TEST(ProfileGraph, KeyHelpByResultsComplexityWithItsBlanks) {
  for (int complexity = 1; complexity <= 3; ++complexity) {
    River river(10, {10}, complexity);
    const Drawn d = Draw(river, View(model::kCalibrationRun), 1, true);
    int lines = 0;
    for (const output::KeyHelpLine& line : output::kKeyHelp) {
      if (line.complexity != complexity) continue;
      const PlacedText* t = FindText(d, line.text);
      ASSERT_NE(t, nullptr) << line.text;
      EXPECT_EQ(t->x, 31);
      EXPECT_EQ(t->y, 373 + static_cast<int>(line.slot * 479 * 0.03));
      ++lines;
    }
    EXPECT_EQ(lines, complexity == 3 ? 4 : 3);
  }
  EXPECT_EQ(std::string(output::kKeyHelp[8].text).find_first_not_of(' '), 22u);
  EXPECT_EQ(std::string(output::kKeyHelp[3].text).find_first_not_of(' '), 19u);
}

TEST(ProfileGraph, TitleModeShowsTheUserTitleAlone) {
  River river(10, {10});
  GraphViewState view = View(model::kCalibrationRun);
  view.TitleMode = true;
  view.UserTitle = "Cedar River, August 2026";
  const Drawn d = Draw(river, view, 1, true);
  const PlacedText* t = FindText(d, view.UserTitle);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->x, 319 - 8 * 24 / 2);
  EXPECT_EQ(t->y, 373 + static_cast<int>(4 * 479 * 0.03));
  EXPECT_EQ(FindText(d, output::kKeyHelp[0].text), nullptr);
}

TEST(ScreenGraph, LinesBelowThePlotStayApartInAShortImage) {
  // A sensitivity caption and the key help's first line both start at 5 % of
  // the width, left of the plot: in every image size their ink rows there form
  // two bands with a blank row between them.
  for (const auto& [width, height] : {std::pair{640, 480}, {640, 200}, {320, 200}, {640, 270}}) {
    River river(10, {10});
    river.results.ResultsRunType = model::kSensitivityRun;
    river.results.SensitivityBlocksUsed = river.results.ResultBlocksUsed = 2;
    river.AddBlock(2, 1.1);
    river.results.RunSetTitles[0] = "Baseline Simulation";
    river.results.RunSetTitles[1] = "Velocity, Upper Bound Analysis";
    GraphData data{river.in, river.results};
    const GraphicsDevice d =
        output::DrawScreenGraph(width, height, View(model::kSensitivityRun), data, 1);
    int bottom = 0;  // the last row of the white plot area
    for (int y = 0; y <= d.GetMaxY(); ++y) {
      if (d.GetPixel(d.GetMaxX() / 2, y) == 15) bottom = y;
    }
    const int left = static_cast<int>(0.14 * d.GetMaxX());
    int bands = 0;
    bool inBand = false;
    for (int y = bottom + 6; y < d.GetMaxY() - 2; ++y) {
      bool ink = false;
      for (int x = 3; x < left - 3; ++x) ink = ink || (d.GetPixel(x, y) != 11);
      if (ink && !inBand) ++bands;
      inBand = ink;
    }
    EXPECT_EQ(bands, 2) << width << " x " << height;
  }
}

TEST(PrintedGraph, TextIsAboutANinthOfAnInchOnEveryPageAndKeepsItsShape) {
  // The user title's ink on the page (the page with the title less the page
  // without), measured in inches on the sheet: the 8 x 8 font at the page's
  // own dots would be a fortieth of an inch at 300 dpi and squashed where the
  // dots are not square.
  using platform::PrinterKind;
  for (const PrinterKind kind :
       {PrinterKind::kEpsonFx, PrinterKind::kEpsonLq, PrinterKind::kLaserJet}) {
    for (const int mode :
         {platform::kPrinterModeLow, platform::kPrinterModeMedium, platform::kPrinterModeHigh}) {
      const platform::PageGeometry g = platform::PageFor(kind, mode);
      River river(10, {10});
      GraphViewState view = View(model::kCalibrationRun);
      GraphData data{river.in, river.results};
      const GraphicsDevice blank = output::DrawPrintedGraph(kind, mode, 11, view, data, 1);
      view.UserTitle = "HHHHHHHHHH";
      const GraphicsDevice titled = output::DrawPrintedGraph(kind, mode, 11, view, data, 1);
      int minX = g.width, maxX = -1, minY = g.height, maxY = -1;
      for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
          if (titled.GetPixel(x, y) == blank.GetPixel(x, y)) continue;
          minX = std::min(minX, x), maxX = std::max(maxX, x);
          minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
      }
      ASSERT_GE(maxX, 0) << "no title on the page";
      const double high = (maxY - minY + 1.0) / g.dpiAlongHeight;
      const double perCharacter = (maxX - minX + 1.0) / 10 / g.dpiAlongWidth;
      SCOPED_TRACE(::testing::Message()
                   << "kind " << static_cast<int>(kind) << " mode " << mode << ": " << high
                   << " in high, " << perCharacter << " in a character");
      EXPECT_GE(high, 0.07);
      EXPECT_LE(high, 0.13);
      EXPECT_GE(perCharacter, 0.07);
      EXPECT_LE(perCharacter, 0.13);
      EXPECT_LT(std::max(high, perCharacter) / std::min(high, perCharacter), 1.6);
    }
  }
}

TEST(PrintedGraph, APageOfDotsHoldsWhatAOneColourRasterOfThePageShows) {
  // Every printer page drawn on its page of dots and on a one-colour raster
  // of the same size and font scale: three sets in line styles with sloping
  // curves, observations, the grid and a title.
  using platform::PrinterKind;
  River river(30, {4, 9, 6.5, 10.5});
  river.results.ResultsRunType = model::kMultipleRun;
  river.results.ResultBlocksUsed = river.results.SensitivityBlocksUsed = 3;
  for (int k = 1; k <= 3; ++k) {
    river.AddBlock(k, 1.0);
    for (int i = 0; i < river.results.BlockPointCount[k]; ++i) {
      river.results.ResultBlocks[k]->at(1, i) = 0.5 * k + 0.37 * i * k - 0.02 * i * i;
    }
    river.results.RunFileNames[k - 1] = "SET" + std::to_string(k) + ".QM3";
  }
  river.in.ObservedData[0][1] = 25, river.in.ObservedData[1][1] = 2.5;
  river.in.ObservedData[0][2] = 12, river.in.ObservedData[1][2] = 1.2;
  GraphViewState view = View(model::kMultipleRun);
  view.Grid = true;
  view.UserTitle = "Printed on a page of dots";
  for (const PrinterKind kind :
       {PrinterKind::kEpsonFx, PrinterKind::kEpsonLq, PrinterKind::kLaserJet}) {
    for (const int mode :
         {platform::kPrinterModeLow, platform::kPrinterModeMedium, platform::kPrinterModeHigh}) {
      SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " mode " << mode);
      const platform::PageGeometry g = platform::PageFor(kind, mode);
      GraphData data{river.in, river.results};
      const GraphicsDevice page = output::DrawPrintedGraph(kind, mode, 11, view, data, 1);
      ASSERT_NE(page.dots(), nullptr);
      GraphicsDevice raster(g.width, g.height, 1);
      raster.SetFontScale(g.fontScaleX, g.fontScaleY);
      GraphLayout layout;
      output::SetGraphLayout(layout, raster, 11);
      GraphViewState printing = view;
      printing.Printing = printing.TitleMode = true;
      DrawProfile(raster, layout, printing, data, 1);
      int ink = 0, differ = 0;
      for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
          const int want = raster.GetPixel(x, y);
          ink += want != 0;
          if (page.GetPixel(x, y) != want && ++differ <= 3) {
            ADD_FAILURE() << "(" << x << ", " << y << ") is " << page.GetPixel(x, y);
          }
        }
      }
      EXPECT_EQ(differ, 0);
      EXPECT_GT(ink, g.width * 2);  // a whole graph, not a blank page
    }
  }
}

TEST(ProfileGraph, DissolvedOverlayAddsTheDissolvedCurve) {
  River river(10, {10});
  river.AddBlock(1, 4.0);
  for (int i = 0; i < 2; ++i) river.results.ResultBlocks[1]->at(model::kDissolvedWater, i) = 1.0;
  GraphViewState view = View(model::kCalibrationRun);
  const int y = static_cast<int>(373 - 316 * 0.2);
  EXPECT_NE(Draw(river, view, 1, false).device->GetPixel(300, y), 4);
  view.DissolvedOverlay = true;
  EXPECT_EQ(Draw(river, view, 1, false).device->GetPixel(300, y), 4);
}

TEST(ProfileGraph, ValuesThatAreNotFiniteAreLeftOut) {
  River river(10, {4, 6});
  river.AddBlock(1, 2.0);
  river.results.ResultBlocks[1]->at(model::kTotalWater, 1) =
      std::numeric_limits<double>::infinity();
  river.results.ResultBlocks[1]->at(model::kTotalWater, 2) = std::nan("");
  river.in.ObservedData[0][1] = 5;
  river.in.ObservedData[1][1] = std::nan("");
  const Drawn d = Draw(river, View(model::kCalibrationRun), 1, true);
  EXPECT_NE(FindText(d, "5"), nullptr);  // the axis of the finite values: 2.1 -> 5
}

TEST(ProfileGraph, ARiverWithoutLengthHasAFrameWithoutTicks) {
  River river(10, {0});
  const Drawn d = Draw(river, View(model::kCalibrationRun, false), 1, true);
  EXPECT_EQ(d.device->GetPixel(89, 373), 0);
  for (const PlacedText& t : d.texts) EXPECT_NE(t.y, 377) << t.text;  // no distance labels
  const Drawn byReach = Draw(river, View(model::kCalibrationRun, true), 1, true);
  for (const PlacedText& t : byReach.texts) EXPECT_NE(t.y, 377) << t.text;
}

TEST(ProfileGraph, MonochromeDevicesDrawColourOneOnColourZero) {
  River river(10, {4, 6});
  river.AddBlock(1, 2.0);
  river.in.ObservedData[0][1] = 5;
  river.in.ObservedData[1][1] = 1;
  const Drawn d = Draw(river, View(model::kCalibrationRun), 1, false, 750, 563, 1);
  std::set<int> colours;
  for (int y = 0; y < 563; ++y) {
    for (int x = 0; x < 750; ++x) colours.insert(d.device->GetPixel(x, y));
  }
  EXPECT_EQ(colours, (std::set<int>{0, 1}));
}

TEST(ProfileGraph, ProfileNamesForTheCommandLine) {
  EXPECT_EQ(output::ProfileByName("total-water"), 1);
  EXPECT_EQ(output::ProfileByName("total-bed"), 2);
  EXPECT_EQ(output::ProfileByName("burial-velocity"), 8);
  EXPECT_EQ(output::ProfileByName("nonsense"), 0);
  EXPECT_STREQ(output::ProfileName(7), "suspended-solids");
  inputs::ModelInputs in;
  in.PollutantName = "PCB";
  in.UnitsFactor = 1e12;
  EXPECT_EQ(output::ValueAxisLabel(6, in, false), "PCB pg/mg");
  in.UnitsFactor = 1e9;
  EXPECT_EQ(output::ValueAxisLabel(6, in, false), "PCB ug/mg");
  EXPECT_EQ(output::ValueAxisLabel(7, in, true), "Susp Solids (mg/L)");
}

}  // namespace
