#include "core/output/profile_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/console.h"

namespace output {

namespace {

using platform::GraphicsDevice;
using platform::HorizontalJustify;
using platform::LineStyle;
using platform::TextDirection;
using platform::VerticalJustify;

// Truncation toward zero of a coordinate computed in reals. Values far off the
// device (a curve far above its axis) are held to a band that the device's
// clipping deals with, so that no conversion overflows.
int Trunc(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -1e7, 1e7));
}

constexpr int kDefaultSetColours[12] = {0, 4, 1, 2, 7, 14, 5, 8, 4, 1, 2, 7};

constexpr double kAxisLadder[] = {1e-6, 2e-6,  5e-6,  1e-5,  2e-5, 5e-5, 1e-4, 2e-4,
                                  5e-4, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
                                  0.2,  0.5,   1,     5,     10,   20,   50,   100};

// Sets whose curves count for the axis and are drawn.
int CountedSets(const GraphViewState& view, const model::ResultBookkeeping& r) {
  if (view.RunType == kSensitivityRun) return std::clamp(r.SensitivityBlocksUsed, 1, 11);
  if (view.RunType == kMultipleRun) return std::clamp(r.ResultBlocksUsed, 1, 11);
  return 1;
}

int DrawnSets(const GraphViewState& view, const model::ResultBookkeeping& r) {
  if (view.RunType == kSensitivityRun || view.RunType == kMultipleRun) {
    return std::clamp(r.ResultBlocksUsed, 1, 11);
  }
  return 1;
}

double TotalLength(const inputs::ModelInputs& in) {
  double total = 0;
  const int n = inputs::ClampedReachCount(in);
  for (int k = 1; k <= n; ++k) total += in.ReachLength[k];
  return total;
}

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // A value that rounds to zero is written without its sign.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// A value in a short exponent form with `decimals` decimals: "6.0e10",
// "2e-7"; the exponent without "+" or leading zeros. 0 is "0".
std::string ShortExponent(double v, int decimals) {
  if (v == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", decimals, v);
  const std::string s = buf;
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;  // not finite
  std::size_t digits = e + 1;
  const bool negative = s[digits] == '-';
  if (s[digits] == '+' || s[digits] == '-') ++digits;
  while (digits + 1 < s.size() && s[digits] == '0') ++digits;
  return s.substr(0, e) + "e" + (negative ? "-" : "") + s.substr(digits);
}

bool AllDistinct(const std::vector<std::string>& labels) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      if (labels[i] == labels[j]) return false;
    }
  }
  return true;
}

// The fewest decimals, from `least` up to 6, that write every one of
// `values` as it is (to a part in 10^9), so that a label says where its tick
// lies.
int DecimalsThatShow(const std::vector<double>& values, int least) {
  for (int k = least; k < 6; ++k) {
    const double scale = std::pow(10.0, k);
    bool exact = true;
    for (const double v : values) {
      const double shown = std::round(v * scale) / scale;
      if (!(std::fabs(shown - v) <= 1e-9 * std::max(1.0, std::fabs(v)))) exact = false;
    }
    if (exact) return k;
  }
  return 6;
}

constexpr int kMaxBandPoints = model::kMaxProfilePoints;

void SolidNormal(GraphicsDevice& d) {
  d.SetLineStyle(LineStyle::kSolid, platform::kNormalWidth);
}

// The band between two columns over block 1's river miles: filled in the band
// colour on a colour device, and outlined by dotted lines elsewhere, where a
// fill would hide the curve (a page prints in one colour).
void DrawBand(GraphicsDevice& d, const GraphLayout& layout, const GraphScale& scale,
              const model::SimulationResults& miles, const ProfileBand& band, int column,
              bool colour) {
  const int points = std::min(band.points, kMaxBandPoints);
  if (!band.lower || !band.upper || points < 1) return;
  auto finite = [&](int i) {
    return std::isfinite(miles.at(model::kRiverMile, i)) &&
           std::isfinite(band.lower->at(column, i)) && std::isfinite(band.upper->at(column, i));
  };
  if (!colour) {
    d.SetLineStyle(LineStyle::kDotted, platform::kNormalWidth);
    for (const model::SimulationResults* edge : {band.lower, band.upper}) {
      bool penDown = false;
      for (int i = 0; i < points; ++i) {
        if (!finite(i)) {
          penDown = false;
          continue;
        }
        const int x = MileToX(layout, scale, miles.at(model::kRiverMile, i));
        const int y = ValueToY(layout, scale, edge->at(column, i));
        if (penDown) {
          d.LineTo(x, y);
        } else {
          d.MoveTo(x, y);
          penDown = true;
        }
      }
    }
    SolidNormal(d);
    return;
  }
  SolidNormal(d);
  for (int i = 0; i < points; ++i) {
    if (!finite(i)) continue;
    const int x0 = MileToX(layout, scale, miles.at(model::kRiverMile, i));
    const int y0Low = ValueToY(layout, scale, band.lower->at(column, i));
    const int y0High = ValueToY(layout, scale, band.upper->at(column, i));
    d.Line(x0, y0High, x0, y0Low);
    if (i + 1 >= points || !finite(i + 1)) continue;
    const int x1 = MileToX(layout, scale, miles.at(model::kRiverMile, i + 1));
    const double low1 = band.lower->at(column, i + 1), high1 = band.upper->at(column, i + 1);
    const double low0 = band.lower->at(column, i), high0 = band.upper->at(column, i);
    // One vertical line per pixel column between the two points, the values
    // interpolated linearly between them.
    for (int x = std::min(x0, x1) + 1; x < std::max(x0, x1); ++x) {
      const double t = static_cast<double>(x - x0) / (x1 - x0);
      d.Line(x, ValueToY(layout, scale, high0 + t * (high1 - high0)), x,
             ValueToY(layout, scale, low0 + t * (low1 - low0)));
    }
  }
}

// A polyline through the finite points of one column of a block; a point that
// is not finite breaks the line.
void DrawCurve(GraphicsDevice& d, const GraphLayout& layout, const GraphScale& scale,
               const model::SimulationResults& block, int column, int points) {
  bool penDown = false;
  for (int i = 0; i < points; ++i) {
    const double mile = block.at(model::kRiverMile, i);
    const double value = block.at(column, i);
    if (!std::isfinite(mile) || !std::isfinite(value)) {
      penDown = false;
      continue;
    }
    const int x = MileToX(layout, scale, mile);
    const int y = ValueToY(layout, scale, value);
    if (penDown) {
      d.LineTo(x, y);
    } else {
      d.MoveTo(x, y);
      // A single point still shows.
      d.LineTo(x, y);
      penDown = true;
    }
  }
}

}  // namespace

SetLine SetLineFor(int set, int thickness) {
  static constexpr LineStyle kStyles[] = {LineStyle::kSolid,      LineStyle::kDashed,
                                          LineStyle::kDotted,     LineStyle::kDashDot,
                                          LineStyle::kDashDotDot, LineStyle::kLongDash};
  constexpr int n = static_cast<int>(std::size(kStyles));
  const int i = std::max(set - 1, 0);
  // After the six styles at the curves' thickness, the same again thin.
  return {kStyles[i % n], i < n ? thickness : platform::kNormalWidth};
}

const KeyHelpLine kKeyHelp[10] = {
    {3, 3, "Press:  F1 Total Water Toxicant  F2 Dissolved Water  F3 Particulate Water"},
    {3, 4, "        F4 Total Bed Toxicant    F5 Dissolved Bed    F6 Particulate Bed"},
    {3, 5, "        F7 Suspended Solids      F8 Toggle Grid      F9 Add Title"},
    {3, 6, "                   * To Print Graph          F10 To Quit"},
    {2, 4, "Press:  F1 Total Water Toxicant  F2 Dissolved Water  F3 Particulate Water"},
    {2, 5, "        F7 Suspended Solids      F8 Toggle Grid      F9 Add Title"},
    {2, 6, "                   * To Print Graph          F10 To Quit"},
    {1, 4, "Press:                    F1 Total Water Toxicant"},
    {1, 5, "                      F8 Toggle Grid      F9 Add Title"},
    {1, 6, "                      * To Print Graph    F10 To Quit"},
};

int BlockPoints(const model::ResultBookkeeping& r, int k) {
  const int n = r.BlockPointCount[k] > 0 ? r.BlockPointCount[k] : r.ProfilePointCount;
  return std::clamp(n, 0, model::kMaxProfilePoints);
}

int ProfileColumn(int profile) {
  switch (profile) {
    case 1:
      return model::kTotalWater;
    case 2:
      return model::kTotalBed;
    case 3:
      return model::kDissolvedWater;
    case 4:
      return model::kDissolvedBed;
    case 5:
      return model::kParticulateWater;
    case 6:
      return model::kParticulateBed;
    case 7:
      return model::kSuspendedSolids;
    default:
      return model::kBurialVelocityTerm;
  }
}

std::string ProfileTitle(int profile) {
  switch (profile) {
    case 1:
      return "Water profile, Total Toxicant";
    case 2:
      return "Bed profile, Total Toxicant";
    case 3:
      return "Water profile, Dissolved Toxicant";
    case 4:
      return "Bed profile, Dissolved Toxicant";
    case 5:
      return "Water profile, Particulate Toxicant";
    case 6:
      return "Bed profile, Particulate Toxicant";
    case 7:
      return "Suspended Solids";
    default:
      return "Burial Velocity";
  }
}

std::string ValueAxisLabel(int profile, const inputs::ModelInputs& in, bool lowResolution) {
  const std::string name = in.PollutantName.str();
  switch (profile) {
    case 6:
      return name + (in.UnitsFactor > 2e9 ? " pg/mg" : " ug/mg");
    case 7:
      return lowResolution ? "Susp Solids (mg/L)" : "Suspended Solids (mg/L)";
    case 8:
      return "exp(mm/year)";
    default:
      return name + " " + in.ConcentrationUnits.str();
  }
}

void SetGraphLayout(GraphLayout& layout, const GraphicsDevice& device, int driver) {
  GraphLayout g;
  g.MaxX = device.GetMaxX();
  g.MaxY = device.GetMaxY();
  g.LowResolution = driver == platform::kCgaDriver || driver == platform::kMcgaDriver;
  g.Left = Trunc(0.14 * g.MaxX);
  g.Right = Trunc(0.92 * g.MaxX);
  g.Top = Trunc((g.LowResolution ? 0.15 : 0.12) * g.MaxY);
  g.Bottom = Trunc((g.LowResolution ? 0.68 : 0.78) * g.MaxY);
  g.LineSpacing = g.LowResolution ? 0.045 : 0.03;
  g.TickLength = g.LowResolution ? 3 : 5;
  if (device.GetMaxColor() > 14) {
    g.ScreenBackground = 11;
    g.PlotFill = 15;
    g.FrameColour = 0;
    g.TextColour = 0;
    g.CurveColour = 4;
    g.BandColour = 7;
    g.ColourDevice = true;
    std::copy(std::begin(kDefaultSetColours), std::end(kDefaultSetColours), g.SetColours.begin());
  } else {
    g.ScreenBackground = 0;
    g.PlotFill = 0;
    g.FrameColour = 1;
    g.TextColour = 1;
    g.CurveColour = 1;
    g.BandColour = 1;
    g.ColourDevice = false;
    g.SetColours.fill(1);
  }
  layout = g;
}

double RoundToDecimals(double x, int n) {
  if (x == 0) return 0;
  const double p = std::exp(n * std::log(10.0));
  return std::trunc(x * p + 0.5) / p;
}

double AxisMaximumFor(double largest) {
  double a = std::isfinite(largest) ? std::max(largest, 0.0) : 0.0;
  a *= 1.05;
  if (!std::isfinite(a)) a = std::numeric_limits<double>::max();
  int e = 0;
  while (a > 100) {
    a /= 10;
    ++e;
  }
  double step = kAxisLadder[std::size(kAxisLadder) - 1];
  for (double v : kAxisLadder) {
    if (v >= a) {
      step = v;
      break;
    }
  }
  for (int i = 0; i < e; ++i) step *= 10;
  // Values near the largest double would round the axis up past it.
  return std::isfinite(step) ? step : std::numeric_limits<double>::max();
}

GraphScale ScaleOf(const GraphData& data, double axisMaximum) {
  GraphScale s;
  s.AxisMaximum = axisMaximum;
  const auto& block = data.results.ResultBlocks[1];
  const int n = BlockPoints(data.results, 1);
  if (block && n > 0) {
    s.FirstMile = block->at(model::kRiverMile, 0);
    s.LastMile = block->at(model::kRiverMile, n - 1);
  }
  return s;
}

int MileToX(const GraphLayout& layout, const GraphScale& scale, double mile) {
  const double span = scale.LastMile - scale.FirstMile;
  // A profile of one river mile (a river of length 0) has no distance scale.
  if (!(span != 0) || !std::isfinite(span)) return layout.Left;
  return Trunc(layout.Left + (mile - scale.FirstMile) / span * (layout.Right - layout.Left));
}

int ValueToY(const GraphLayout& layout, const GraphScale& scale, double value) {
  if (value < 0) return layout.Bottom;
  return Trunc(layout.Bottom + (layout.Top - layout.Bottom) * value / scale.AxisMaximum);
}

void DrawGraphFrame(GraphicsDevice& d, const GraphLayout& g, const GraphViewState& view,
                    const GraphData& data, const std::string& title,
                    const std::string& distanceLabel, const std::string& valueLabel,
                    double axisMaximum) {
  const inputs::ModelInputs& in = data.inputs;
  const double a = axisMaximum;
  // 1. Plot area.
  d.SetFillStyle(g.PlotFill);
  d.Bar(g.Left, g.Bottom, g.Right, g.Top);
  d.SetColor(g.FrameColour);
  SolidNormal(d);
  d.Rectangle(g.Left, g.Bottom, g.Right, g.Top);

  // 2. Value axis.
  d.SetTextStyle(TextDirection::kHorizontal);
  d.SetTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  const int n = g.ValueDecimalsBase - static_cast<int>(std::trunc(std::log10(a)));
  std::vector<std::string> labels;
  std::vector<double> values;
  for (int q = 0; q <= g.ValueIntervals; ++q) {
    const double v = static_cast<double>(q) / g.ValueIntervals * a;
    values.push_back(v);
    if (a >= 5) {
      labels.push_back(Fixed(RoundToDecimals(v, n), 0));
    } else if (a >= 0.5) {
      labels.push_back(Fixed(v, 1));
    } else if (a >= 0.05) {
      labels.push_back(Fixed(v, 2));
    } else if (a >= 0.005) {
      labels.push_back(Fixed(v, 3));
    } else if (a >= 0.0005) {
      labels.push_back(Fixed(v, 4));
    } else if (a >= 0.00005) {
      labels.push_back(Fixed(v, 5));
    } else {
      labels.push_back(Fixed(v, 6));
    }
  }
  // Labels that cannot tell the ticks apart (0.000000 and 0.000001 on an
  // axis to 1e-6), or that run past the room left of the axis (13 digits
  // near 3e11) are written in a short exponent form, with the fewest
  // decimals that tell them apart.
  const int valueLabelRight = Trunc(0.02 * g.MaxX) + (d.TextHeight("M") + 1) / 2;
  const auto fits = [&](const std::vector<std::string>& texts) {
    for (const std::string& t : texts) {
      if (Trunc(g.Left - d.TextWidth(t) - 4.0) <= valueLabelRight) return false;
    }
    return true;
  };
  if (!AllDistinct(labels) || !fits(labels)) {
    for (int k = 0; k <= 6; ++k) {
      std::vector<std::string> exponent;
      for (const double v : values) exponent.push_back(ShortExponent(v, k));
      if (AllDistinct(exponent) || k == 6) {
        labels = std::move(exponent);
        break;
      }
    }
  }
  for (int q = 0; q <= g.ValueIntervals; ++q) {
    const double fraction = static_cast<double>(q) / g.ValueIntervals;
    const int y = Trunc(g.Bottom + fraction * (g.Top - g.Bottom));
    if (view.Grid) {
      d.SetLineStyle(LineStyle::kDotted, platform::kNormalWidth);
      d.Line(g.Left, y, g.Right, y);
      SolidNormal(d);
    } else {
      d.Line(g.Left, y, g.Left + g.TickLength, y);
    }
    const std::string& label = labels[static_cast<std::size_t>(q)];
    d.OutTextXY(Trunc(g.Left - d.TextWidth(label) - 4.0), Trunc(y - d.TextHeight(label) / 2.0),
                label);
  }

  // 3. Distance label.
  d.SetTextJustify(HorizontalJustify::kCentre, VerticalJustify::kTop);
  d.OutTextXY(g.MidX(), g.Bottom + Trunc((0.015 + g.LineSpacing) * g.MaxY), distanceLabel);

  // 4. Value label, reading upwards.
  d.SetTextStyle(TextDirection::kVertical);
  d.SetTextJustify(HorizontalJustify::kCentre, VerticalJustify::kCentre);
  d.OutTextXY(Trunc(0.02 * g.MaxX), (g.Bottom + g.Top) / 2, valueLabel);
  d.SetTextStyle(TextDirection::kHorizontal);

  // 5. Title box.
  const double w = std::max(d.TextWidth(title), d.TextWidth(in.RunTitle.str())) / 2.0;
  const int boxLeft = Trunc(g.MidX() - Trunc(0.02 * g.MaxX) - w);
  const int boxRight = Trunc(g.MidX() + Trunc(0.02 * g.MaxX) + w);
  const int boxTop = Trunc(0.02 * g.MaxY);
  const int boxBottom = g.Top - Trunc(0.02 * g.MaxY);
  d.SetFillStyle(g.PlotFill);
  d.Bar(boxLeft, boxTop, boxRight, boxBottom);
  d.Rectangle(boxLeft, boxTop, boxRight, boxBottom);
  d.SetTextJustify(HorizontalJustify::kCentre, VerticalJustify::kTop);
  d.OutTextXY(g.MidX(), Trunc(0.03 * g.MaxY), title);
  d.OutTextXY(g.MidX(), Trunc((0.03 + g.LineSpacing) * g.MaxY), in.RunTitle.str());

  // 6. Distance axis. A river without length has no distance scale: the frame
  // is drawn without ticks.
  const double total = TotalLength(in);
  const int reaches = inputs::ClampedReachCount(in);
  const int labelTop = g.Bottom + 4;
  const double width = g.Right - g.Left;
  if (total > 0 && std::isfinite(total)) {
    if (view.DistanceByReach) {
      double f = 0;
      // Right edge of the last reach number written. Short reaches (forty on
      // the screen) leave less room than their numbers take: a number that
      // would come closer than a character's width to the one before it is
      // left out rather than written over or beside it (the text rendering
      // in the console would show "15" and "17" as "1517").
      int lastRight = std::numeric_limits<int>::min() / 2;
      const int gap = d.TextWidth(" ");
      for (int k = 1; k <= reaches; ++k) {
        const double next = f + in.ReachLength[k] / total;
        if (k != reaches) {
          const int x = Trunc(g.Left + width * next);
          d.SetLineStyle(LineStyle::kDotted, platform::kNormalWidth);
          d.Line(x, g.Bottom, x, g.Top);
          SolidNormal(d);
        }
        const std::string number = std::to_string(k);
        const int centre = Trunc(g.Left + (f + next) / 2 * width);
        const int left = centre - d.TextWidth(number) / 2;
        if (left >= lastRight + gap) {
          d.OutTextXY(centre, labelTop, number);
          lastRight = left + d.TextWidth(number);
        }
        f = next;
      }
    } else {
      double s = total / 4;
      if (s > 100) {
        s = (std::trunc(s / 100) + 1) * 100;
      } else {
        double step = 0.1;
        for (double candidate : {50.0, 20.0, 10.0, 5.0, 2.0, 1.0, 0.5, 0.2}) {
          if (candidate < s) {
            step = candidate;
            break;
          }
        }
        s = step;
      }
      const double u = in.UpstreamRiverMile;
      double first = 0;
      if (std::isfinite(u) && std::fabs(u) < 1e9) {
        if (s > 1) {
          const long long whole = static_cast<long long>(std::trunc(u));
          first = static_cast<double>(whole % static_cast<long long>(std::trunc(s))) +
                  (u - std::trunc(u));
        } else {
          const long long tenths = static_cast<long long>(std::trunc(10 * u));
          first = static_cast<double>(tenths % static_cast<long long>(std::trunc(10 * s))) / 10;
        }
      }
      // The ticks' positions first, so that their labels can have the
      // decimals they need: a river from mile 3.37 has ticks at 3.37, 2.87,
      // ..., which one decimal would misplace. At most a handful of ticks:
      // the step is a quarter of the river or more.
      std::vector<double> ticks;
      for (double p = first;; p += s) {
        ticks.push_back(p);
        if (!(p + s < total)) break;
      }
      std::vector<double> miles;
      for (const double p : ticks) miles.push_back(u - p);
      const int decimals = DecimalsThatShow(miles, s >= 1 ? 0 : 1);
      for (const double p : ticks) {
        const int x = Trunc(g.Left + width * p / total);
        if (view.Grid) {
          d.SetLineStyle(LineStyle::kDotted, platform::kNormalWidth);
          d.Line(x, g.Bottom, x, g.Top);
          SolidNormal(d);
        } else {
          d.Line(x, g.Bottom, x, g.Bottom + 5);
        }
        d.OutTextXY(x, labelTop, Fixed(u - p, decimals));
      }
    }
  }
  // 7.
  SolidNormal(d);
}

void DrawProfile(GraphicsDevice& d, const GraphLayout& g, GraphViewState& view, GraphData& data,
                 int profile) {
  profile = std::clamp(profile, 1, kProfileCount);
  inputs::ModelInputs& in = data.inputs;
  const model::ResultBookkeeping& r = data.results;
  const int column = ProfileColumn(profile);

  // 1. Background and border.
  d.SetFillStyle(g.ScreenBackground);
  d.Bar(0, 0, Trunc(g.MaxX), Trunc(g.MaxY));
  d.SetColor(g.FrameColour);
  SolidNormal(d);
  d.Rectangle(1, 1, Trunc(g.MaxX - 1), Trunc(g.MaxY - 1));

  // 2. Axis maximum, over finite values only.
  double largest = 0;
  auto consider = [&largest](double v) {
    if (std::isfinite(v)) largest = std::max(largest, v);
  };
  if (view.RunType == kAllocationRun && profile == 1) {
    for (int s = 1; s <= 3; ++s) consider(in.Standards[0][s]);
  }
  if (data.band && data.band->upper) {
    const int points = std::min(data.band->points, kMaxBandPoints);
    for (int i = 0; i < points; ++i) consider(data.band->upper->at(column, i));
  }
  const int counted = CountedSets(view, r);
  for (int k = 1; k <= counted; ++k) {
    const auto& block = r.ResultBlocks[k];
    if (!block) continue;
    const int points = BlockPoints(r, k);
    for (int i = 0; i < points; ++i) consider(block->at(column, i));
  }
  if (view.ShowsObserved() && profile <= 7) {
    for (int row = 1; row <= inputs::kObservedRows; ++row) consider(in.ObservedData[profile][row]);
  }
  const double a = AxisMaximumFor(largest);
  view.AxisMaximum = a;
  const GraphScale scale = ScaleOf(data, a);

  // 3. Frame.
  DrawGraphFrame(d, g, view, data, ProfileTitle(profile),
                 view.DistanceByReach ? "Reach" : "River Mile",
                 ValueAxisLabel(profile, in, g.LowResolution), a);

  // The band, behind the standards and the curves.
  if (data.band && r.ResultBlocks[1]) {
    d.SetColor(g.BandColour);
    DrawBand(d, g, scale, *r.ResultBlocks[1], *data.band, column, g.ColourDevice);
    d.SetColor(g.FrameColour);
  }

  // 4. Standards as one stepped line.
  if (view.RunType == kAllocationRun && profile == 1 && r.ResultBlocks[1] &&
      BlockPoints(r, 1) > 0) {
    d.SetColor(g.FrameColour);
    SolidNormal(d);
    const double firstMile = scale.FirstMile;
    const double lastMile = scale.LastMile;
    auto& st = in.Standards;
    for (int i = 1; i <= 3; ++i) {
      const double value = st[0][i];
      if (value == 0 || !std::isfinite(value)) continue;
      // Either end may lie beyond either end of the river (a stretch left at
      // mile 0 below a river that ends upstream of it): both are kept on the
      // plot, so the line never runs out of the frame.
      for (int end = 1; end <= 2; ++end) {
        if (st[end][i] > firstMile) st[end][i] = firstMile;
        if (st[end][i] < lastMile) st[end][i] = lastMile;
      }
      if (!std::isfinite(st[1][i]) || !std::isfinite(st[2][i])) continue;
      const int x1 = MileToX(g, scale, st[1][i]);
      const int y = ValueToY(g, scale, value);
      if (i == 1 || st[0][i - 1] == 0 || !std::isfinite(st[0][i - 1])) {
        d.MoveTo(x1, y);
      } else {
        d.LineTo(x1, y);
      }
      d.LineTo(MileToX(g, scale, st[2][i]), y);
    }
  }

  // 5. Curves.
  const bool setColours = view.RunType == kSensitivityRun || view.RunType == kMultipleRun;
  const int drawn = DrawnSets(view, r);
  const int thickness = g.LowResolution ? platform::kNormalWidth : platform::kThickWidth;
  // On a device of one colour the sets differ by their line style instead,
  // and the legend shows each style; a sensitivity analysis gets a legend of
  // its captions there, since its colours cannot tell the sets apart.
  const bool styledSets = setColours && !g.ColourDevice;
  for (int k = 1; k <= drawn; ++k) {
    const auto& block = r.ResultBlocks[k];
    if (!block) continue;
    const int colour = setColours ? g.SetColours[k] : g.CurveColour;
    const SetLine line =
        styledSets ? SetLineFor(k, thickness) : SetLine{LineStyle::kSolid, thickness};
    d.SetColor(colour);
    d.SetLineStyle(line.style, line.thickness);
    const int points = BlockPoints(r, k);
    DrawCurve(d, g, scale, *block, column, points);
    if (view.DissolvedOverlay && (profile == 1 || profile == 2)) {
      DrawCurve(d, g, scale, *block, ProfileColumn(profile + 2), points);
    }
    if (view.RunType == kMultipleRun ||
        ((styledSets || view.LegendOfSets) && view.RunType == kSensitivityRun)) {
      const int x0 = g.Left + Trunc(0.04 * g.MaxX);
      const int y0 = Trunc(g.MaxY * g.LineSpacing) * (k - 1) + ValueToY(g, scale, a) + 1;
      // A file name in UTF-8, one glyph of the font a character.
      const std::string label = view.RunType == kMultipleRun
                                    ? platform::Utf8ToCp437(r.RunFileNames[k].str())
                                    : std::string(r.RunSetTitles[k - 1].str());
      d.SetTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
      if (styledSets) {
        // A stretch of the set's line, long enough for its pattern to show.
        const int y = y0 + Trunc(0.01 * g.MaxY) + 1;
        d.Line(x0 - Trunc(0.03 * g.MaxX), y, x0 + Trunc(0.04 * g.MaxX), y);
        d.OutTextXY(x0 + Trunc(0.06 * g.MaxX), y0 + 3, label);
      } else {
        d.SetFillStyle(colour);
        d.Bar(x0 - Trunc(0.03 * g.MaxX), y0 + 1, x0 - Trunc(0.02 * g.MaxX),
              y0 + Trunc(0.02 * g.MaxY));
        // On a report's white the light set colours (yellow, light grey)
        // would not be read: the swatch shows the colour, the name is black.
        if (view.LegendOfSets) d.SetColor(g.FrameColour);
        d.OutTextXY(x0, y0 + 3, label);
      }
    }
  }
  SolidNormal(d);

  // 6.
  DrawGraphFooter(d, g, view, data, profile);
}

void DrawGraphFooter(GraphicsDevice& d, const GraphLayout& g, const GraphViewState& view,
                     const GraphData& data, int profile) {
  const inputs::ModelInputs& in = data.inputs;
  const model::ResultBookkeeping& r = data.results;
  const GraphScale scale = ScaleOf(data, view.AxisMaximum > 0 ? view.AxisMaximum : 1e-6);

  // 1. Observed data.
  if (view.ShowsObserved() && profile >= 1 && profile <= 7) {
    d.SetColor(g.FrameColour);
    d.SetLineStyle(LineStyle::kSolid,
                   g.LowResolution ? platform::kNormalWidth : platform::kThickWidth);
    const int a = Trunc(0.011 * g.MaxX);
    const int b = Trunc(0.012 * g.MaxY);
    for (int row = 1; row <= inputs::kObservedRows; ++row) {
      const double value = in.ObservedData[profile][row];
      const double mile = in.ObservedData[0][row];
      if (value == 0 || !std::isfinite(value) || !std::isfinite(mile)) continue;
      const int x = MileToX(g, scale, mile);
      const int y = ValueToY(g, scale, value);
      d.Line(x + a, y, x - a, y);
      d.Line(x, y + b, x, y - b);
    }
  }

  // 2. Border over the curves.
  d.SetTextStyle(TextDirection::kHorizontal);
  d.SetTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  SolidNormal(d);
  d.SetColor(g.FrameColour);
  d.Rectangle(g.Left, g.Bottom, g.Right, g.Top);

  // 3. Title mode: the user's title alone.
  if (view.TitleMode) {
    d.SetTextJustify(HorizontalJustify::kCentre, VerticalJustify::kTop);
    d.OutTextXY(Trunc(0.5 * g.MaxX), g.Bottom + Trunc(4 * g.MaxY * g.LineSpacing), view.UserTitle);
    d.SetTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
    return;
  }

  // 4. Captions and key help.
  const int x = Trunc(0.05 * g.MaxX);
  auto slotTop = [&g](double k) { return g.Bottom + Trunc(k * g.MaxY * g.LineSpacing); };
  if (view.RunType == kSensitivityRun) {
    const int shown = std::clamp(r.ResultBlocksUsed, 1, 11);
    d.SetColor(g.SetColours[shown]);
    const std::string& caption = r.RunSetTitles[shown - 1].str();
    if (shown < r.SensitivityBlocksUsed) {
      d.OutTextXY(x, slotTop(2.1), caption + "   Press Tab to Continue");
    } else {
      d.OutTextXY(x, slotTop(2.0), caption);
    }
    d.SetColor(g.FrameColour);
  }
  const int complexity = in.ResultsComplexity;
  for (const KeyHelpLine& line : kKeyHelp) {
    if (line.complexity != complexity) continue;
    d.OutTextXY(x, slotTop(line.slot), line.text);
    // A calibration run's graphs also name the fit statistics key.
    if (line.slot == 6 && view.RunType == kCalibrationRun) {
      DrawFitKeyHelp(d, g, x, slotTop(line.slot), line.text);
    }
  }
}

void DrawFitKeyHelp(platform::GraphicsDevice& d, const GraphLayout& g, int x, int y,
                    std::string_view line) {
  const int after = x + d.TextWidth(line);
  // The device's frame is drawn one pixel in from the edge.
  if (after + d.TextWidth(kFitKeyHelp) > static_cast<int>(g.MaxX) - 2) return;
  d.OutTextXY(after, y, kFitKeyHelp);
}

}  // namespace output
