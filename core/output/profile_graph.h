// The profile graphs: one complete graph of a computed profile against
// distance down the river, drawn on any graphics device (the screen, a printer
// page, an image) and sized from that device's dimensions.
//
// Drawing is core: it reads the results, the inputs and the view state it is
// given and draws; the only data it changes is the standards' stretches, which
// it narrows to the computed profile.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "platform/graphics.h"

namespace output {

// What a graph shows: 1 total water, 2 total bed, 3 dissolved water,
// 4 dissolved bed, 5 particulate water, 6 particulate bed, 7 suspended solids,
// 8 burial velocity term.
inline constexpr int kProfileCount = 8;

// Kinds of run, as the results bookkeeping records them.
using model::kAllocationRun;
using model::kCalibrationRun;
using model::kMultipleRun;
using model::kSensitivityRun;

struct GraphLayout {
  double MaxX = 0, MaxY = 0;
  int Left = 0, Right = 0, Top = 0, Bottom = 0;
  double LineSpacing = 0.03;
  int TickLength = 5;
  int ValueIntervals = 5;
  int ValueDecimalsBase = 2;
  int ScreenBackground = 11;
  int PlotFill = 15;
  int FrameColour = 0;
  int TextColour = 0;
  int CurveColour = 4;
  std::array<int, 12> SetColours{};  // [1..11]
  bool LowResolution = false;        // a CGA or MCGA screen
  int BandColour = 7;                // fill of an uncertainty band (light grey)
  bool ColourDevice = true;          // more than 15 colours: bands are filled
  int MidX() const { return (Left + Right) / 2; }
};

// The viewer's display options, which the drawing reads.
struct GraphViewState {
  int RunType = kCalibrationRun;
  int Driver = 0;
  int Mode = 0;
  bool DistanceByReach = true;
  bool Grid = false;
  bool DissolvedOverlay = false;
  bool TitleMode = false;
  std::string UserTitle;  // up to 70 characters typed
  int AlternateBackground = 15;
  int LastProfileKey = -59;  // F1
  bool Printing = false;
  double AxisMaximum = 0;
  // The viewer marks the observed data on the graphs of a calibration run
  // only; a report marks them on the graphs of every kind of run.
  bool ObservedInEveryRun = false;
  bool ShowsObserved() const { return RunType == kCalibrationRun || ObservedInEveryRun; }
  // The viewer names the sets of a sensitivity analysis one at a time below
  // the plot (Tab), or in a legend on a device of one colour; a report,
  // whose figures have nothing below the plot, names them in a legend on
  // every device.
  bool LegendOfSets = false;
};

// A band drawn behind the curve, such as the 5 to 95 % band of an
// uncertainty analysis: the lower and the upper value of every column at the
// points of block 1 (their river miles are block 1's).
struct ProfileBand {
  const model::SimulationResults* lower = nullptr;
  const model::SimulationResults* upper = nullptr;
  int points = 0;
};

// Everything a graph reads besides the device and the view: the inputs (their
// standards are narrowed in place) and the results with the captions of their
// sets (RunSetTitles) and the files of a multiple simulation (RunFileNames);
// and a band to draw behind the curves, if any.
struct GraphData {
  inputs::ModelInputs& inputs;
  const model::ResultBookkeeping& results;
  const ProfileBand* band = nullptr;
};

// Fills the layout from the open device and the driver number.
void SetGraphLayout(GraphLayout& layout, const platform::GraphicsDevice& device, int driver);

// Trunc(x * 10^n + 0.5) / 10^n, 0 for x = 0; n may be negative.
double RoundToDecimals(double x, int n);

// The value axis maximum for the largest value of a graph (before the 5 %
// margin is added): the smallest step of the ladder 1e-6 .. 100 (times a power
// of ten) not below 1.05 times it; 1e-6 for anything not above 1e-6.
double AxisMaximumFor(double largest);

// The title and the value-axis label of a profile.
std::string ProfileTitle(int profile);
std::string ValueAxisLabel(int profile, const inputs::ModelInputs& inputs, bool lowResolution);

// The whole graph of a profile on the device.
void DrawProfile(platform::GraphicsDevice& device, const GraphLayout& layout, GraphViewState& view,
                 GraphData& data, int profile);

// Plot area, title box, axes, ticks and labels.
void DrawGraphFrame(platform::GraphicsDevice& device, const GraphLayout& layout,
                    const GraphViewState& view, const GraphData& data, const std::string& title,
                    const std::string& distanceLabel, const std::string& valueLabel,
                    double axisMaximum);

// Observed markers, the plot border and the text below the plot.
void DrawGraphFooter(platform::GraphicsDevice& device, const GraphLayout& layout,
                     const GraphViewState& view, const GraphData& data, int profile);

// The mapping of the graph being drawn: block 1's first and last river mile
// and the axis maximum.
struct GraphScale {
  double FirstMile = 0, LastMile = 0, AxisMaximum = 1e-6;
};
GraphScale ScaleOf(const GraphData& data, double axisMaximum);
int MileToX(const GraphLayout& layout, const GraphScale& scale, double mile);
int ValueToY(const GraphLayout& layout, const GraphScale& scale, double value);

// The key help lines below the plot for a results complexity: slot and text.
struct KeyHelpLine {
  int complexity;
  int slot;
  const char* text;
};
extern const KeyHelpLine kKeyHelp[10];

// How the key help of a calibration run's graph names the fit statistics
// window's key, after the last line of the help.
inline constexpr const char* kFitKeyHelp = "   S Statistics";

// Names that key after the key help line `line` drawn at (x, y), in the
// current colour and justification (left, top), when it still fits inside the
// device's frame; on a narrow device nothing is drawn.
void DrawFitKeyHelp(platform::GraphicsDevice& device, const GraphLayout& layout, int x, int y,
                    std::string_view line);

// The line of set k (from 1) on a device of one colour: solid, dashed,
// dotted, dash-dot, dash-dot-dot and long dashes at the curves' thickness,
// then the same again at normal thickness.
struct SetLine {
  platform::LineStyle style;
  int thickness;
};
SetLine SetLineFor(int set, int thickness);

// The column of the results block a profile reads.
int ProfileColumn(int profile);

// The valid points of results block k: its own count, or the last run's
// where the block has none, held to the block's size.
int BlockPoints(const model::ResultBookkeeping& results, int k);

}  // namespace output
