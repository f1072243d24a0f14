#include "core/output/report.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/editing/cell_text.h"
#include "core/inputs/input_table.h"

namespace output {
namespace {

using inputs::ModelInputs;
using model::SimulationResults;

constexpr char kFormFeed = '\f';
constexpr int kWater = 1;
constexpr int kBed = 2;

// The labels of the fifteen reach lines (the reach parameters' rows 1..15),
// 47 characters each; the value follows.
const std::array<const char*, inputs::kReachParameterRows> kReachLineLabels = {
    "    Length                             (mile): ",
    "    Average Depth                      (feet): ",
    "    Velocity                            (fps): ",
    "    Water Col. Particulate Decay rate (1/day): ",
    "    Water Col. Dissolved Decay rate   (1/day): ",
    "    Volatilization                    (1/day): ",
    "    Bed Particulate Decay Rate        (1/day): ",
    "    Bed Dissolved Decay Rate          (1/day): ",
    "    Sus. Solids Settling Velocity     (m/day): ",
    "    Sus. Solids Resuspension Velocity (m/day): ",
    "    Water Col. Partition Coefficient   (L/mg): ",
    "    Bed Partition Coefficient          (L/mg): ",
    "    Active Bed Depth                   (feet): ",
    "    Diffusive Exchange Coefficient    (m/day): ",
    "    Atmospheric Deposition       (g/mile/day): ",
};

constexpr const char* kObservedHeading1 =
    "  River   Dissolved    Dissolved     Total       Total        Suspended";
constexpr const char* kObservedHeading2 =
    "  Mile    Water Conc   Bed Conc      Water Conc  Bed Conc      Solids";
constexpr const char* kResultsHeading1 =
    "River    Total    Total Dissolved  Dissolved  Particulate  Particulate  Suspended";
constexpr const char* kResultsHeading2 =
    "Mile     Water    Bed   Water      Bed        Water        Bed          Solids";

// A value in w: its cell text right-justified.
std::string In(double value, std::size_t width) {
  char buf[editing::kCellNumberRoom];
  return RightJustified(std::string_view(buf, editing::WriteCellNumber(buf, value) - buf), width);
}

// The same, appended to `out`.
void AppendIn(std::string& out, double value, std::size_t width) {
  char buf[editing::kCellNumberRoom];
  const auto length = static_cast<std::size_t>(editing::WriteCellNumber(buf, value) - buf);
  if (length < width) out.append(width - length, ' ');
  out.append(buf, length);
}

// Blanks that bring "Total NAME ... (UNITS): " to its label width.
std::string Blanks(const ModelInputs& in, int total, int most) {
  const int n = total - static_cast<int>(in.PollutantName.size()) -
                static_cast<int>(in.ConcentrationUnits.size());
  return std::string(static_cast<std::size_t>(std::clamp(n, 0, most)), ' ');
}

// A text from the inputs on the printer form: its control characters (an
// ESC or a CR that a file brought in) would reach the printer as commands, so
// each becomes a "?" and the columns stay as they are.
std::string OnPaper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return out;
}

// The printer form's page: lines written and the page breaks before blocks.
class Pages {
 public:
  void Line(std::string_view text = {}) {
    out_.append(text);
    out_.append(kReportLineEnd);
  }
  // A break before a block of n lines that would not fit, then the block's
  // lines counted. Returns whether the page was broken.
  bool Block(int n) {
    bool broke = false;
    if (counter_ + n > kReportPageLines) {
      out_.push_back(kFormFeed);
      out_.append(kReportLineEnd);
      out_.append(kReportLineEnd);
      counter_ = 2;
      broke = true;
    }
    counter_ += n;
    return broke;
  }
  void SetCounter(int n) { counter_ = n; }
  std::string& text() { return out_; }

 private:
  std::string out_;
  int counter_ = 0;
};

bool IsBoundary(const SimulationResults& results, int points, int i) {
  if (i == 0 || i == points - 1) return true;
  const double mile = results.at(model::kRiverMile, i);
  return mile == results.at(model::kRiverMile, i - 1) ||
         mile == results.at(model::kRiverMile, i + 1);
}

void ObservedHeading(Pages& p) {
  p.Line();
  p.Line(kObservedHeading1);
  p.Line(kObservedHeading2);
  p.Line();
}

std::string ResultRow(const SimulationResults& r, int i) {
  std::string row;
  row += In(r.at(model::kRiverMile, i), 6);
  row += In(r.at(model::kTotalWater, i), 9);
  row += In(r.at(model::kTotalBed, i), 9);
  row += In(r.at(model::kDissolvedWater, i), 10);
  row += In(r.at(model::kDissolvedBed, i), 10);
  row += In(r.at(model::kParticulateWater, i), 12);
  row += In(r.at(model::kParticulateBed, i), 12);
  row += In(r.at(model::kSuspendedSolids, i), 10);
  return row;
}

}  // namespace

std::string RightJustified(std::string_view text, std::size_t width) {
  std::string s;
  if (text.size() < width) s.assign(width - text.size(), ' ');
  s.append(text);
  return s;
}

std::vector<int> ThinnedReportPoints(const ModelInputs& in, const SimulationResults& results,
                                     int points) {
  points = std::clamp(points, 0, model::kMaxProfilePoints);
  const int rows = 54 - 2 * in.ReachCount;
  const double step = rows <= 0 ? points : static_cast<double>(points) / rows;
  std::vector<int> shown;
  int counter = 0;
  for (int i = 0; i < points; ++i) {
    // Boundaries are found from the profile itself, whose boundary pairs
    // share one river mile exactly, rather than by subtracting the reach
    // lengths: a reach that ended a hair away from that sum would otherwise
    // hide every later boundary.
    if (IsBoundary(results, points, i)) {
      shown.push_back(i);
    } else if (counter >= step) {
      shown.push_back(i);
      counter = 0;
    }
    ++counter;
  }
  return shown;
}

std::string FormatPrinterReport(const ModelInputs& in, std::string_view fileName,
                                const SimulationResults& results, int points) {
  Pages p;
  const std::string name = OnPaper(in.PollutantName.str());
  const std::string units = OnPaper(in.ConcentrationUnits.str());
  p.Line("FILENAME: " + OnPaper(fileName));
  p.Line();
  p.Line();
  p.Line("RUN INFORMATION:");
  p.Line("   Name of receiving stream:      " +
         RightJustified(OnPaper(in.ReceivingStreamName.str()), 25));
  p.Line("   River mile upstream boundary:  " + In(in.UpstreamRiverMile, 25));
  p.Line("   Number of discharges:          " + In(in.DischargeCount, 25));
  p.Line("   Number of reaches:             " + In(in.ReachCount, 25));
  p.Line("   Name of pollutant:             " + RightJustified(name, 25));
  p.Line("   Pollutant concentration units: " + RightJustified(units, 25));
  p.Line("   Run title for screen display   " + RightJustified(OnPaper(in.RunTitle.str()), 25));
  p.Line();
  p.Line();
  p.Line("UPSTREAM RIVER PARAMETERS:");
  p.Line("   Flow                        (cfs): " + In(in.Flow[0], 25));
  p.Line("   Total " + name + Blanks(in, 25, 29) + "(" + units +
         "): " + In(in.TotalConcentration[kWater][0], 25));
  p.Line("   Suspended Solids Conc.     (mg/L): " + In(in.SolidsConcentration[kWater][0], 25));
  p.Line("   Bed Solids Concentration   (mg/L): " + In(in.SolidsConcentration[kBed][0], 25));
  p.Line();
  p.Line();
  p.Line("EFFLUENT PARAMETERS:");
  p.SetCounter(21);

  const int discharges = inputs::ClampedDischargeCount(in);
  for (int d = 1; d <= discharges; ++d) {
    const int r = inputs::ClampedDischargeReach(in, d);
    p.Block(7);
    p.Line();
    p.Line("  Discharge " + std::to_string(d));
    p.Line("    Name of Discharger:             " +
           RightJustified(OnPaper(in.DischargerName[r].str()), 25));
    p.Line("    Beginning of Reach Number:      " + RightJustified(std::to_string(r), 25));
    p.Line("    Flow                     (MGD): " + In(in.Flow[r], 25));
    p.Line("    Total " + name + Blanks(in, 22, 22) + "(" + units +
           "): " + In(in.EffluentConcentration[kWater][r], 25));
    p.Line("    Suspended Solids Conc.  (mg/L): " + In(in.SolidsConcentration[kWater][r], 25));
  }

  p.Block(3);
  p.Line();
  p.Line();
  p.Line("REACH PARAMETERS:");
  const int reaches = inputs::ClampedReachCount(in);
  for (int r = 1; r <= reaches; ++r) {
    p.Block(17);
    p.Line();
    p.Line("  Reach " + std::to_string(r));
    for (int row = 1; row <= inputs::kReachParameterRows; ++row) {
      p.Line(kReachLineLabels[static_cast<std::size_t>(row - 1)] +
             In(inputs::ReachParameterValue(in, row, r), 25));
    }
  }

  p.Block(4);
  p.Line();
  p.Line();
  p.Line("OBSERVED DATA:");
  p.Line();
  p.Block(4);
  ObservedHeading(p);
  for (int i = 1; i <= inputs::kObservedRows && in.ObservedData[0][i] != 0; ++i) {
    if (p.Block(1)) {
      // A new page repeats the heading above the row.
      ObservedHeading(p);
      p.SetCounter(2 + 4 + 1);
    }
    const auto& o = in.ObservedData;
    p.Line(In(o[0][i], 7) + In(o[3][i], 10) + In(o[4][i], 13) + In(o[1][i], 13) + In(o[2][i], 14) +
           In(o[7][i], 12));
  }

  // The results always start a new page.
  p.SetCounter(1000);
  p.Block(3);
  p.Line();
  p.Line();
  p.Line("OUTPUT RESULTS:");
  p.Block(5);
  const auto resultsHeading = [&] {
    p.Line();
    p.Line(std::string(17, ' ') + name + "  (" + units + ")");
    p.Line(kResultsHeading1);
    p.Line(kResultsHeading2);
    p.Line();
  };
  resultsHeading();
  // The thinning aims at one page, but boundary rows (two for every reach)
  // can make the table longer: it goes on over as many pages as it needs,
  // the heading above each page's rows.
  for (int i : ThinnedReportPoints(in, results, points)) {
    if (p.Block(1)) {
      resultsHeading();
      p.SetCounter(2 + 5 + 1);
    }
    p.Line(ResultRow(results, i));
  }
  p.text().push_back(kFormFeed);
  return std::move(p.text());
}

std::string FormatPrnReport(const ModelInputs& in, const SimulationResults& results, int points) {
  points = std::clamp(points, 0, model::kMaxProfilePoints);
  std::string out;
  auto line = [&out](std::string_view text) {
    out.append(text);
    out.append(kReportLineEnd);
  };
  line("\"OUTPUT RESULTS:\"");
  line("\"" + in.PollutantName.str() + "  (" + in.ConcentrationUnits.str() + ")\"");
  line(
      R"("River","Total","Total","Dissolved","Dissolved","Particulate","Particulate","Suspended")");
  line(R"("Mile","Water","Bed","Water","Bed","Water","Bed","Solids")");
  out.reserve(out.size() + static_cast<std::size_t>(points) * (8 * 12 + 2));
  for (int i = 0; i < points; ++i) {
    for (int c = model::kRiverMile; c <= model::kSuspendedSolids; ++c) {
      AppendIn(out, results.at(c, i), 12);
    }
    out.append(kReportLineEnd);
  }
  return out;
}

}  // namespace output
