#include "core/output/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/model/simulation.h"

namespace {

using inputs::ModelInputs;
using model::SimulationResults;

// The lines of a text with CRLF line ends (the last line need not end).
std::vector<std::string> CrlfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      return lines;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
}

// A small case with one reach and one discharge, and a hand-made profile.
struct SmallCase {
  std::unique_ptr<ModelInputs> in = std::make_unique<ModelInputs>();
  std::unique_ptr<SimulationResults> block = std::make_unique<SimulationResults>();
  SmallCase() {
    inputs::SetDefaultInputs(*in);
    in->ReceivingStreamName = "Mill Creek";
    in->UpstreamRiverMile = 32.5;
    in->DischargeCount = 1;
    in->ReachCount = 1;
    in->PollutantName = "Cadmium";
    in->ConcentrationUnits = "ug/L";
    in->RunTitle = "Low flow";
    in->Flow[0] = 150;
    in->TotalConcentration[1][0] = 0.25;
    in->SolidsConcentration[1][0] = 12;
    in->SolidsConcentration[2][0] = 400000;
    in->DischargeReach[1] = 1;
    in->DischargerName[1] = "Ashford WWTP";
    in->Flow[1] = 2.5;
    in->EffluentConcentration[1][1] = 15;
    in->SolidsConcentration[1][1] = 30;
    in->ReachLength[1] = 6;
    in->Depth[1][1] = 2.4;
    in->Velocity[1] = 0.85;
    in->AtmosphericDeposition[1] = 0.0005;
    in->ObservedData[0][1] = 30;
    in->ObservedData[1][1] = 0.31;
    in->ObservedData[3][1] = 0.2;
    in->ObservedData[7][1] = 14.5;
    const double miles[] = {32.5, 32, 26.5};
    const double totals[] = {0.389435, 0.37, 0.294214};
    for (int p = 0; p < 3; ++p) {
      block->at(model::kRiverMile, p) = miles[p];
      block->at(model::kTotalWater, p) = totals[p];
      block->at(model::kSuspendedSolids, p) = 12.25;
      block->at(model::kParticulateBed, p) = 0.0054321;
    }
  }
};

TEST(PrinterReport, TheLinesOfASmallCaseExactly) {
  SmallCase c;
  const std::string text = output::FormatPrinterReport(*c.in, "MILL.QM3", *c.block, 3);
  const std::vector<std::string> lines = CrlfLines(text);
  const std::vector<std::string> expected = {
      "FILENAME: MILL.QM3",
      "",
      "",
      "RUN INFORMATION:",
      "   Name of receiving stream:                     Mill Creek",
      "   River mile upstream boundary:                       32.5",
      "   Number of discharges:                                  1",
      "   Number of reaches:                                     1",
      "   Name of pollutant:                               Cadmium",
      "   Pollutant concentration units:                      ug/L",
      "   Run title for screen display                    Low flow",
      "",
      "",
      "UPSTREAM RIVER PARAMETERS:",
      "   Flow                        (cfs):                       150",
      "   Total Cadmium              (ug/L):                      0.25",
      "   Suspended Solids Conc.     (mg/L):                        12",
      "   Bed Solids Concentration   (mg/L):                   4.000e5",
      "",
      "",
      "EFFLUENT PARAMETERS:",
      "",
      "  Discharge 1",
      "    Name of Discharger:                          Ashford WWTP",
      "    Beginning of Reach Number:                              1",
      "    Flow                     (MGD):                       2.5",
      "    Total Cadmium           (ug/L):                        15",
      "    Suspended Solids Conc.  (mg/L):                        30",
      "",
      "",
      "REACH PARAMETERS:",
      "",
      "  Reach 1",
      "    Length                             (mile):                         6",
      "    Average Depth                      (feet):                       2.4",
      "    Velocity                            (fps):                      0.85",
      "    Water Col. Particulate Decay rate (1/day):                         0",
      "    Water Col. Dissolved Decay rate   (1/day):                         0",
      "    Volatilization                    (1/day):                         0",
      "    Bed Particulate Decay Rate        (1/day):                         0",
      "    Bed Dissolved Decay Rate          (1/day):                         0",
      "    Sus. Solids Settling Velocity     (m/day):                         0",
      "    Sus. Solids Resuspension Velocity (m/day):                         0",
      "    Water Col. Partition Coefficient   (L/mg):                         0",
      "    Bed Partition Coefficient          (L/mg):                         0",
      "    Active Bed Depth                   (feet):                         0",
      "    Diffusive Exchange Coefficient    (m/day):                         0",
      "    Atmospheric Deposition       (g/mile/day):                   5.00e-4",
      "",
      "",
      "OBSERVED DATA:",
      "",
      "",
      "  River   Dissolved    Dissolved     Total       Total        Suspended",
      "  Mile    Water Conc   Bed Conc      Water Conc  Bed Conc      Solids",
      "",
      "     30       0.2            0         0.31             0        14.5",
      "\f",
      "",
      "",
      "",
      "OUTPUT RESULTS:",
      "",
      "                 Cadmium  (ug/L)",
      "River    Total    Total Dissolved  Dissolved  Particulate  Particulate  Suspended",
      "Mile     Water    Bed   Water      Bed        Water        Bed          Solids",
      "",
      "  32.5    0.389        0         0         0           0     0.00543     12.25",
      "    32     0.37        0         0         0           0     0.00543     12.25",
      "  26.5    0.294        0         0         0           0     0.00543     12.25",
      "\f",
  };
  EXPECT_EQ(lines, expected);
}

TEST(PrinterReport, EachReachLineShowsItsOwnInput) {
  SmallCase c;
  ModelInputs& in = *c.in;
  // Row k of the reach parameters holds k + 0.5, so a line showing another
  // row's input shows the wrong number.
  in.ReachLength[1] = 1.5;
  in.Depth[1][1] = 2.5;
  in.Velocity[1] = 3.5;
  in.ParticulateDecayRate[1][1] = 4.5;
  in.DissolvedDecayRate[1][1] = 5.5;
  in.VolatilizationRate[1] = 6.5;
  in.ParticulateDecayRate[2][1] = 7.5;
  in.DissolvedDecayRate[2][1] = 8.5;
  in.SettlingVelocity[1] = 9.5;
  in.ResuspensionVelocity[1] = 10.5;
  in.PartitionCoefficient[1][1] = 11.5;
  in.PartitionCoefficient[2][1] = 12.5;
  in.Depth[2][1] = 13.5;
  in.DiffusiveExchange[1] = 14.5;
  in.AtmosphericDeposition[1] = 15.5;
  const auto lines = CrlfLines(output::FormatPrinterReport(in, "MILL.QM3", *c.block, 3));
  const auto first = std::find(lines.begin(), lines.end(), "  Reach 1");
  ASSERT_NE(first, lines.end());
  for (int row = 1; row <= 15; ++row) {
    const std::string& line = *(first + row);
    const std::string value = std::to_string(row) + ".5";
    EXPECT_EQ(line.substr(line.size() - value.size()), value) << line;
  }
}

TEST(PrinterReport, LabelBlanksShrinkWithLongNamesAndLongValuesRunOn) {
  SmallCase c;
  c.in->PollutantName = "Pentachlorophenol";  // 17 + 4 characters: 4 blanks, then 1
  c.in->RunTitle = "A run title longer than twenty-five";
  const std::vector<std::string> lines =
      CrlfLines(output::FormatPrinterReport(*c.in, "X", *c.block, 3));
  EXPECT_EQ(lines[10], "   Run title for screen display   A run title longer than twenty-five");
  EXPECT_EQ(lines[15], "   Total Pentachlorophenol    (ug/L):                      0.25");
  EXPECT_EQ(lines[26], "    Total Pentachlorophenol (ug/L):                        15");
  c.in->PollutantName = "A pollutant of thirty characters";
  const std::vector<std::string> longer =
      CrlfLines(output::FormatPrinterReport(*c.in, "X", *c.block, 3));
  EXPECT_EQ(longer[15].substr(0, 45), "   Total A pollutant of thirty characters(ug/");
}

// Texts a file brought in with control characters in them reach the paper as
// "?", never as printer commands; the only control bytes of the form are its
// own line ends and form feeds.
TEST(PrinterReport, ControlCharactersFromTheInputsNeverReachThePrinter) {
  SmallCase c;
  c.in->ReceivingStreamName =
      "Mill\x1b"
      "E Creek";
  c.in->PollutantName = "Zinc\r";
  c.in->RunTitle = "Run\x0c";
  c.in->DischargerName[1] =
      "\x1b(s3B"
      "Works";
  const std::string text = output::FormatPrinterReport(*c.in, "MILL\x07.QM3", *c.block, 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x20 && u != 0x7F) continue;
    const bool lineEnd =
        text.compare(i, 2, "\r\n") == 0 || (u == '\n' && i > 0 && text[i - 1] == '\r');
    EXPECT_TRUE(lineEnd || u == '\f') << "control byte " << int(u) << " at " << i;
  }
  const std::vector<std::string> lines = CrlfLines(text);
  EXPECT_EQ(lines[0], "FILENAME: MILL?.QM3");
  EXPECT_EQ(lines[4], "   Name of receiving stream:                   Mill?E Creek");
}

const char* const kObservedHeading2 =
    "  Mile    Water Conc   Bed Conc      Water Conc  Bed Conc      Solids";
const char* const kResultsHeading1 =
    "River    Total    Total Dissolved  Dissolved  Particulate  Particulate  Suspended";
const char* const kResultsHeading2 =
    "Mile     Water    Bed   Water      Bed        Water        Bed          Solids";

TEST(PrinterReport, AnObservedTableWhoseFirstMileIsZeroHasOnlyItsHeading) {
  SmallCase c;
  c.in->ObservedData[0][1] = 0;
  c.in->ObservedData[0][2] = 25;  // after the first zero mile: not shown
  const std::vector<std::string> lines =
      CrlfLines(output::FormatPrinterReport(*c.in, "X", *c.block, 3));
  EXPECT_EQ(lines[54], kObservedHeading2);
  EXPECT_EQ(lines[55], "");
  EXPECT_EQ(lines[56], "\f");
}

// A river of `reaches` reaches at complexity 3, observed data in every row.
std::unique_ptr<ModelInputs> LongRiver(int reaches) {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  in->ModelComplexity = 3;
  in->PollutantName = "Cadmium";
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  in->ReachCount = static_cast<std::int16_t>(reaches);
  in->DischargeCount = static_cast<std::int16_t>(reaches);
  in->UpstreamRiverMile = 120;
  in->Flow[0] = 150;
  in->TotalConcentration[1][0] = 0.2;
  in->SolidsConcentration[1][0] = 20;
  for (int i = 0; i <= 40; ++i) in->SolidsConcentration[2][i] = 400000;
  for (int r = 1; r <= reaches; ++r) {
    in->DischargeReach[r] = static_cast<std::int16_t>(r);
    in->Flow[r] = 0.5;
    in->EffluentConcentration[1][r] = 5;
    in->SolidsConcentration[1][r] = 30;
    in->ReachLength[r] = 2.5 + 0.1 * (r % 3);
    in->Depth[1][r] = 3;
    in->Velocity[r] = 0.9;
    in->DissolvedDecayRate[1][r] = 0.05;
    in->SettlingVelocity[r] = 1.2;
    in->ResuspensionVelocity[r] = 5e-5;
    in->PartitionCoefficient[1][r] = 0.02;
    in->PartitionCoefficient[2][r] = 0.02;
    in->Depth[2][r] = 0.2;
    in->DiffusiveExchange[r] = 0.02;
  }
  for (int i = 1; i <= 50; ++i) {
    in->ObservedData[0][i] = 120 - 2 * i;
    in->ObservedData[1][i] = 0.1;
  }
  return in;
}

std::vector<std::string> Pages(const std::string& text) {
  std::vector<std::string> pages;
  std::size_t pos = 0;
  for (std::size_t ff; (ff = text.find('\f', pos)) != std::string::npos; pos = ff + 1) {
    pages.push_back(text.substr(pos, ff - pos));
  }
  pages.push_back(text.substr(pos));
  return pages;
}

// The page checker: every page holds at most 60 lines, and every page after
// a break starts with the two line ends that follow its form feed. Gives the
// pages' lines (the empty rest after the last form feed left out).
std::vector<std::vector<std::string>> CheckedPages(const std::string& text) {
  const std::vector<std::string> pages = Pages(text);
  // The last form feed ends the report; nothing follows it.
  EXPECT_EQ(pages.back(), "");
  std::vector<std::vector<std::string>> lines;
  for (std::size_t k = 0; k + 1 < pages.size(); ++k) {
    lines.push_back(CrlfLines(pages[k]));
    const std::vector<std::string>& page = lines.back();
    EXPECT_EQ(page.back(), "") << "page " << k << " does not end with a line end";
    EXPECT_LE(page.size() - 1, 60u) << "lines on page " << k;
    if (k > 0) {
      EXPECT_GE(page.size(), 3u) << "page " << k;
      if (page.size() >= 3) {
        EXPECT_EQ(page[0], "") << "page " << k;
        EXPECT_EQ(page[1], "") << "page " << k;
      }
    }
  }
  return lines;
}

TEST(PrinterReport, FortyReachesPaginateInSixtyLinesAndShowOnlyBoundaryRows) {
  auto in = LongRiver(40);
  auto block = std::make_unique<SimulationResults>();
  const int points = model::SimulateInputs(*in, *block);
  ASSERT_GT(points, 200);
  const std::string text = output::FormatPrinterReport(*in, "LONG.QM3", *block, points);
  const auto pages = CheckedPages(text);
  ASSERT_GE(pages.size(), 3u);
  std::size_t results = 0;  // the first page of the results
  while (results < pages.size() &&
         (pages[results].size() < 5 || pages[results][4] != "OUTPUT RESULTS:")) {
    ++results;
  }
  ASSERT_LT(results, pages.size());
  // Every page of reaches breaks before a whole reach block.
  for (std::size_t k = 1; k < results; ++k) {
    if (pages[k][3].starts_with("  Reach ")) {
      EXPECT_EQ(pages[k][2], "");
    }
  }
  // A break inside the observed table repeats its heading.
  int headings = 0;
  for (std::size_t k = 0; k < results; ++k) {
    for (const std::string& l : pages[k]) headings += l.starts_with("  River   Dissolved");
  }
  EXPECT_EQ(headings, 2);
  // With 27 reaches or more, only the boundary points: first, last, and both
  // points of each of the 39 inner boundaries.
  const std::vector<int> shown = output::ThinnedReportPoints(*in, *block, points);
  ASSERT_EQ(shown.size(), 80u);
  // The 80 rows run over two pages, the heading above the rows of each.
  ASSERT_EQ(pages.size(), results + 2);
  std::vector<std::string> rows;
  for (std::size_t k = results; k < pages.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<std::string>& page = pages[k];
    const std::size_t heading = k == results ? 5 : 2;
    ASSERT_GT(page.size(), heading + 6);
    EXPECT_EQ(page[heading], "");
    EXPECT_EQ(page[heading + 1], std::string(17, ' ') + "Cadmium  (ug/L)");
    EXPECT_EQ(page[heading + 2], kResultsHeading1);
    EXPECT_EQ(page[heading + 3], kResultsHeading2);
    EXPECT_EQ(page[heading + 4], "");
    rows.insert(rows.end(), page.begin() + static_cast<long>(heading) + 5, page.end() - 1);
  }
  EXPECT_EQ(pages[results].size() - 1, 60u);  // the first page of rows is full
  ASSERT_EQ(rows.size(), 80u);
  for (const std::string& row : rows) EXPECT_EQ(row.size(), 78u) << row;  // eight number columns
}

// Whatever the river, no printed page holds more than 60 lines: a table
// thinned for one page still overflows it by its boundary rows and its
// first and last point.
TEST(PrinterReport, NoPageHoldsMoreThanSixtyLines) {
  for (const int reaches : {1, 5, 13, 20, 26, 27, 40}) {
    SCOPED_TRACE(reaches);
    auto in = LongRiver(reaches);
    auto block = std::make_unique<SimulationResults>();
    const int points = model::SimulateInputs(*in, *block);
    CheckedPages(output::FormatPrinterReport(*in, "LONG.QM3", *block, points));
  }
}

TEST(ThinnedReportPoints, EveryFifthPointBetweenBoundariesCountingOnlyOrdinaryRows) {
  // One reach, 250 points: S = 250 / 52 = 4.8, so every fifth point.
  auto in = LongRiver(1);
  in->ReachCount = 1;
  auto block = std::make_unique<SimulationResults>();
  for (int p = 0; p < 250; ++p) block->at(model::kRiverMile, p) = 100 - 0.01 * p;
  const std::vector<int> shown = output::ThinnedReportPoints(*in, *block, 250);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0], 0);
  EXPECT_EQ(shown[1], 5);
  EXPECT_EQ(shown[2], 10);
  EXPECT_EQ(shown.back(), 249);
  // Two reaches with a boundary at points 99/100: the boundary rows do not
  // restart the count.
  in->ReachCount = 2;
  block->at(model::kRiverMile, 100) = block->at(model::kRiverMile, 99);
  const std::vector<int> two = output::ThinnedReportPoints(*in, *block, 250);
  // S = 250 / 50 = 5: ordinary rows 5, 10, ..., 95, then 99 and 100 as the
  // boundary, then 101 (the count went on through them).
  const auto at95 = std::find(two.begin(), two.end(), 95);
  ASSERT_NE(at95, two.end());
  EXPECT_EQ(*(at95 + 1), 99);
  EXPECT_EQ(*(at95 + 2), 100);
  EXPECT_EQ(*(at95 + 3), 101);
}

TEST(ThinnedReportPoints, AReachEndingAHairShortOfItsMileKeepsEveryLaterBoundary) {
  // Three reaches of 2 miles from mile 10, but the first reach's end (and the
  // second's head) lie at 7.9998 instead of 8.
  auto in = LongRiver(3);
  for (int r = 1; r <= 3; ++r) in->ReachLength[r] = 2;
  in->UpstreamRiverMile = 10;
  auto block = std::make_unique<SimulationResults>();
  const double miles[] = {10, 9, 7.9998, 7.9998, 7, 6, 6, 5, 4};
  for (int p = 0; p < 9; ++p) block->at(model::kRiverMile, p) = miles[p];
  const std::vector<int> shown = output::ThinnedReportPoints(*in, *block, 9);
  for (int p : {0, 2, 3, 5, 6, 8}) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), p), shown.end()) << "boundary point " << p;
  }
}

// The printed rows of a real run, found the way the paper report has always
// found them: a boundary is the mile reached by subtracting the reach lengths
// one by one from the upstream mile, and both points at it are printed.
std::vector<int> RowsByReachLengths(const ModelInputs& in, const SimulationResults& block,
                                    int points) {
  const int rows = 54 - 2 * in.ReachCount;
  const double step = rows <= 0 ? points : static_cast<double>(points) / rows;
  double next = in.UpstreamRiverMile;
  double met = next;
  int reach = 1;
  int counter = 0;
  std::vector<int> shown;
  for (int i = 0; i < points; ++i) {
    const bool boundary = std::abs(next - block.at(model::kRiverMile, i)) < 0.0001;
    if (boundary || counter >= step) {
      shown.push_back(i);
      if (!boundary) {
        counter = 0;
      } else if (next != met) {
        met = next;
      } else {
        next -= in.ReachLength[reach++];
      }
    }
    ++counter;
  }
  return shown;
}

// Boundaries are found from the profile's own pairs of equal miles; on the
// profiles the model stores (uneven lengths, reaches with deposition, few or
// many reaches) that must pick exactly the rows the reach lengths give.
TEST(ThinnedReportPoints, RealRunsPrintTheRowsTheReachLengthsGive) {
  struct River {
    int reaches;
    double length;  // of the whole river
    bool uneven;
  };
  for (const River river : {River{40, 60, true}, River{26, 150, false}, River{27, 80, true},
                            River{3, 14, true}, River{2, 290, false}, River{1, 10, false}}) {
    SCOPED_TRACE(river.reaches);
    auto in = LongRiver(river.reaches);
    double sum = 0;
    for (int r = 1; r <= river.reaches; ++r) {
      in->ReachLength[r] = river.uneven ? 0.13 + 0.737 * ((r * 7) % 11) + 0.0123 * r : 1;
      // Deposition makes the model take several steps per stored point.
      if (r % 3 == 0) in->AtmosphericDeposition[r] = 0.7;
      sum += in->ReachLength[r];
    }
    for (int r = 1; r <= river.reaches; ++r) in->ReachLength[r] *= river.length / sum;
    auto block = std::make_unique<SimulationResults>();
    auto run = std::make_unique<ModelInputs>(*in);
    const int points = model::SimulateInputs(*run, *block);
    ASSERT_GT(points, 2 * river.reaches);
    const std::vector<int> shown = output::ThinnedReportPoints(*in, *block, points);
    EXPECT_EQ(shown, RowsByReachLengths(*in, *block, points));
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), points - 1);
  }
}

TEST(PrnReport, QuotedHeadingsThenEveryPointInColumnsOfTwelve) {
  SmallCase c;
  const std::vector<std::string> lines = CrlfLines(output::FormatPrnReport(*c.in, *c.block, 3));
  const std::vector<std::string> expected = {
      "\"OUTPUT RESULTS:\"",
      "\"Cadmium  (ug/L)\"",
      R"("River","Total","Total","Dissolved","Dissolved","Particulate","Particulate","Suspended")",
      R"("Mile","Water","Bed","Water","Bed","Water","Bed","Solids")",
      "        32.5       0.389           0           0           0           0     0.00543"
      "       12.25",
      "          32        0.37           0           0           0           0     0.00543"
      "       12.25",
      "        26.5       0.294           0           0           0           0     0.00543"
      "       12.25",
      "",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
