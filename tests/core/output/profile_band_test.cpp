// The band an uncertainty analysis draws behind the curve.
#include <gtest/gtest.h>

#include <memory>

#include "core/output/graph_printing.h"
#include "core/output/profile_graph.h"

namespace {

using output::GraphData;
using output::GraphLayout;
using output::GraphViewState;
using platform::GraphicsDevice;

// One reach from mile 10 to mile 0 with points every mile: the curve at 2,
// the band from 1 to `high` at every point.
struct Banded {
  inputs::ModelInputs in;
  model::ResultBookkeeping results;
  std::unique_ptr<model::SimulationResults> lower = std::make_unique<model::SimulationResults>();
  std::unique_ptr<model::SimulationResults> upper = std::make_unique<model::SimulationResults>();
  output::ProfileBand band;

  explicit Banded(double high) {
    inputs::SetDefaultInputs(in);
    in.UpstreamRiverMile = 10;
    in.ReachCount = 1;
    in.ReachLength[1] = 10;
    in.ConcentrationUnits = "ug/L";
    in.UnitsFactor = 1e6;
    auto block = std::make_unique<model::SimulationResults>();
    for (int p = 0; p <= 10; ++p) {
      const double mile = 10 - p;
      block->at(model::kRiverMile, p) = lower->at(model::kRiverMile, p) =
          upper->at(model::kRiverMile, p) = mile;
      for (int col = 1; col < model::kResultColumns; ++col) {
        block->at(col, p) = 2;
        lower->at(col, p) = 1;
        upper->at(col, p) = high;
      }
    }
    results.ResultBlocks[1] = std::move(block);
    results.BlockPointCount[1] = results.ProfilePointCount = 11;
    results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
    results.ResultsRunType = model::kCalibrationRun;
    results.RunCompleted = true;
    band = {lower.get(), upper.get(), 11};
  }
};

struct Picture {
  std::unique_ptr<GraphicsDevice> device;
  GraphLayout layout;
  double axis = 0;
};

Picture Draw(Banded& b, bool withBand, int maxColour) {
  Picture pic;
  pic.device = std::make_unique<GraphicsDevice>(640, 480, maxColour);
  output::SetGraphLayout(pic.layout, *pic.device, platform::kVgaDriver);
  GraphViewState view;
  view.RunType = model::kCalibrationRun;
  GraphData data{b.in, b.results, withBand ? &b.band : nullptr};
  output::DrawProfile(*pic.device, pic.layout, view, data, 1);
  pic.axis = view.AxisMaximum;
  return pic;
}

// The y of a value on the picture's axis.
int YOf(const Picture& pic, double v) {
  const GraphLayout& g = pic.layout;
  return static_cast<int>(g.Bottom + (g.Top - g.Bottom) * v / pic.axis);
}

TEST(ProfileBand, FillsBetweenItsEdgesBehindTheCurve) {
  Banded b(4);
  const Picture with = Draw(b, true, 15);
  const Picture without = Draw(b, false, 15);
  const GraphLayout& g = with.layout;
  // The axis covers the band's top: 4 x 1.05 gives 5.
  EXPECT_EQ(with.axis, 5);
  EXPECT_EQ(without.axis, 5);  // 2 x 1.05 also gives 5
  const int x = (g.Left + g.Right) / 2 + 7;
  const int inside = YOf(with, 3);  // between the curve (2) and the top (4)
  EXPECT_EQ(with.device->GetPixel(x, inside), g.BandColour);
  EXPECT_EQ(without.device->GetPixel(x, inside), g.PlotFill);
  EXPECT_EQ(with.device->GetPixel(x, YOf(with, 1.5)), g.BandColour);
  // Outside the band the plot is as it was; the curve lies over the band.
  EXPECT_EQ(with.device->GetPixel(x, YOf(with, 4.5)), g.PlotFill);
  EXPECT_EQ(with.device->GetPixel(x, YOf(with, 0.5)), g.PlotFill);
  EXPECT_EQ(with.device->GetPixel(x, YOf(with, 2)), g.CurveColour);
}

TEST(ProfileBand, RaisesTheAxisToItsTop) {
  Banded b(30);
  EXPECT_EQ(Draw(b, true, 15).axis, 50);
  EXPECT_EQ(Draw(b, false, 15).axis, 5);
}

TEST(ProfileBand, IsOutlinedNotFilledOnAOneColourDevice) {
  Banded b(4);
  const Picture pic = Draw(b, true, 1);
  const GraphLayout& g = pic.layout;
  EXPECT_FALSE(g.ColourDevice);
  // Inside stays empty; the dotted top edge sets some pixels on its row.
  EXPECT_EQ(pic.device->GetPixel((g.Left + g.Right) / 2 + 7, YOf(pic, 3)), g.PlotFill);
  int set = 0;
  for (int x = g.Left + 5; x < g.Right - 5; ++x) set += pic.device->GetPixel(x, YOf(pic, 4)) == 1;
  EXPECT_GT(set, (g.Right - g.Left) / 4);
  EXPECT_LT(set, g.Right - g.Left - 10);  // dotted, not solid
}

}  // namespace
