/*
 * Runs the input screens against a recording console: a test queues keys, calls a screen or the
 * navigator, then compares the text drawn, the cells, the messages and the stored inputs. A screen
 * left with a function key stores its values, checks them and puts the code of the next screen, or
 * its own code after a refusal, into the form, where the navigator picks it up; Esc gives up the
 * values typed on the screen. The cursor and the form outlive a call, so a test that depends on
 * the starting cell places the cursor first. The effluent and reach screens page and repeat within
 * one call, so after a refusal the queue has to hold a further key that leaves them.
 */
#include "screens/editing/input_screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/inputs/csv_import.h"
#include "core/inputs/input_file.h"
#include "core/inputs/model_inputs.h"
#include "core/model/input_checks.h"
#include "platform/heap.h"
#include "tests/input_messages.h"
#include "tests/screens/editing/recording_console.h"
#include "tests/test_support.h"

namespace {

namespace keys = platform::keys;
using editing::InputEditor;
using inputs::ModelInputs;
using Strings = std::vector<std::string>;

using namespace testing_support::input_messages;

// A river every screen accepts: `reaches` reaches, one discharge per reach.
void ValidRiver(ModelInputs& in, int complexity, int reaches = 4) {
  // Sets what the checks of the screens look at: units with their factor, counts, flow, river
  // mile, solids, lengths, depths, velocities and settling. Without one of these, tests that
  // expect an empty message list would start to see refusals.
  inputs::SetDefaultInputs(in);
  in.ModelComplexity = static_cast<std::int16_t>(complexity);
  in.ReachCount = static_cast<std::int16_t>(reaches);
  in.DischargeCount = static_cast<std::int16_t>(reaches);
  in.ConcentrationUnits = "mg/L";
  in.UnitsFactor = 1000;
  in.RunTitle = "T";
  in.Flow[0] = 100;
  in.UpstreamRiverMile = 20;
  in.SolidsConcentration[1][0] = 10;
  // Fills indices 0 to 40 whatever the reach count, as the upstream screen does at complexity 3.
  for (int r = 0; r <= 40; ++r) in.SolidsConcentration[2][r] = 5000;
  for (int r = 1; r <= reaches; ++r) {
    // Discharge r enters reach r, so discharge numbers and reach numbers agree unless a test
    // changes them. Tests about where values are stored do change them.
    in.DischargeReach[r] = static_cast<std::int16_t>(r);
    in.ReachLength[r] = 2;
    in.Depth[1][r] = 3;
    in.Velocity[r] = 1;
    in.SettlingVelocity[r] = 1;
    in.Depth[2][r] = 0.1;
  }
}

class ScreensTest : public ::testing::Test {
 protected:
  ScreensTest() : tk(console), editor{tk, in, form} {
    shell::InitScreenToolkit(tk);
    // The form needs its cell store before a screen can put text into it. The tests that call
    // screens directly use this form; the navigator is not given it.
    EXPECT_TRUE(editing::TakeGridCells(form));
    ValidRiver(in, 3);
  }
  // The limit on the free block is shared by the whole process. Putting 0 back keeps the limit set
  // by the out-of-memory test from reaching the tests after it.
  ~ScreensTest() override { platform::SetLargestFreeBlockForTesting(0); }

  // Types each value into the cell under the cursor and moves down with
  // Enter; nullopt only moves down, "" empties the cell.
  void Fill(const std::vector<std::optional<std::string>>& values) {
    for (const auto& v : values) {
      // Pushing an empty text would push no key and leave the cell as it was. The first key typed
      // replaces the old content, so an x followed by Backspace leaves the cell empty.
      if (v && v->empty()) {
        console.PushKeys({'x', keys::kBackspace});
      } else if (v) {
        console.PushText(*v);
      }
      console.PushKey(keys::kEnter);
    }
  }
  // Puts the shared cursor on (column, row) for the next screen.
  void At(int column, int row) {
    // Column 1 holds the values and column 2 the comments on the screens with labelled rows; both
    // columns and rows count from 1.
    editor.GridCursorColumn = column;
    editor.GridCursorRow = row;
  }
  int Code() const { return form.InputScreenCode; }
  std::string TrimmedCell(int column, int row) const {
    // Removes leading blanks only, the padding that places a value within its cell. A cell of
    // blanks gives the empty string.
    const std::string& text = form.Cell(column, row).str();
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
  }
  std::string Text(int col, int row, int length) const { return console.TextAt(col, row, length); }
  // The messages shown since the last call.
  Strings Messages() {
    // The console goes on collecting, so the list is emptied here and the next comparison sees the
    // messages of one visit only.
    Strings out = console.messages;
    console.messages.clear();
    return out;
  }

  // The order of these members matters: the toolkit is built on the console, and the editor on the
  // toolkit, the inputs and the form, and members are constructed in the order they are declared.
  testing_support::RecordingConsole console;
  shell::Toolkit tk;
  ModelInputs in;
  editing::GridForm form;
  InputEditor editor;
};

// --- Layouts ----------------------------------------------------------------

struct LayoutCase {
  const char* what;
  std::function<void(InputEditor&)> screen;
  int complexity;
  const char* title;
  // True when the rows stand on every second screen line, false for the fifteen rows of the
  // complexity 3 reach screen, which fill consecutive lines.
  bool doubleSpaced;
  Strings labels;
  // Looked for in the heading above the labels, on screen row 4, so a part of the heading is
  // enough.
  const char* heading0;
  int legendRow;  // the row of the paging line of the legend, 0 for none
};

// Opens each screen at each complexity and leaves at once with Esc. The console keeps the last
// drawing, so the layout can be read after the call.
TEST_F(ScreensTest, EachScreenShowsTheRowsOfItsComplexity) {
  // The labels are written out with their inner blanks, because the place of the units within the
  // column is part of what is compared.
  const std::string flow = "Flow                        (cfs)  ";
  const std::string tox = "Total Toxicant              (mg/L)";
  const std::string ss = "Suspended Solids Conc.      (mg/L) ";
  const std::string bed = "Bed Solids Concentration    (mg/L) ";
  const std::string mile = "River mile of upstream boundary    ";
  const std::string eflow = "Flow                     (MGD)  ";
  const std::string etox = "Total Toxicant           (mg/L)";
  const std::string ess = "Suspended Solids Conc.   (mg/L) ";
  const std::string ereach = "Beginning of Reach Number       ";
  const std::string ename = "Name of Discharger              ";
  const std::string length = "Length                             (mile) ";
  const std::string velocity = "Velocity                            (fps) ";
  const Strings run = {
      "Name of receiving stream             ", "Model Complexity (1,2,3)             ",
      "Number of discharges  (max = 40)     ", "Number of reaches  (max = 40)        ",
      "Name of pollutant                    ", "Pollutant concentration units        ",
      "Run title for screen display         ", "Type of Printer (FX,LQ,LJ)           ",
      "Printer Graph Quality (Low,Med,High) "};
  const Strings reach3 = {length,
                          "Average Depth                      (feet) ",
                          velocity,
                          "Water Col. Particulate Decay rate (1/day) ",
                          "Water Col. Dissolved Decay rate   (1/day) ",
                          "Volatilization                    (1/day) ",
                          "Bed Particulate Decay Rate        (1/day) ",
                          "Bed Dissolved Decay Rate          (1/day) ",
                          "Sus. Solids Settling Velocity     (m/day) ",
                          "Bed Solids Resuspension Velocity  (m/day) ",
                          "Water Col. Partition Coefficient   (L/mg) ",
                          "Bed Partition Coefficient          (L/mg) ",
                          "Active Bed Depth                   (feet) ",
                          "Diffusive Exchange Coefficient    (m/day) ",
                          "Atmospheric Deposition       (g/mile/day) "};
  const LayoutCase cases[] = {
      {"run information", editing::RunInformationScreen, 3, "RUN INFORMATION", true, run,
       "Requested Information", 0},
      {"upstream 3",
       editing::UpstreamScreen,
       3,
       "UPSTREAM RIVER PARAMETERS:  T",
       true,
       {flow, tox, ss, bed, mile},
       "Calibration",
       0},
      {"upstream 2",
       editing::UpstreamScreen,
       2,
       "UPSTREAM RIVER PARAMETERS:  T",
       true,
       {flow, tox, ss, mile},
       "Calibration",
       0},
      {"upstream 1",
       editing::UpstreamScreen,
       1,
       "UPSTREAM RIVER PARAMETERS:  T",
       true,
       {flow, tox, mile},
       "Calibration",
       0},
      {"effluent 3",
       editing::EffluentScreen,
       3,
       "EFFLUENT PARAMETERS FOR DISCHARGE 1:  T",
       true,
       {eflow, etox, ess, ereach, ename},
       "Calibration",
       23},
      {"effluent 2",
       editing::EffluentScreen,
       2,
       "EFFLUENT PARAMETERS FOR DISCHARGE 1:  T",
       true,
       {eflow, etox, ess, ereach, ename},
       "Calibration",
       23},
      {"effluent 1",
       editing::EffluentScreen,
       1,
       "EFFLUENT PARAMETERS FOR DISCHARGE 1:  T",
       true,
       {eflow, etox, ereach, ename},
       "Calibration",
       23},
      {"reach 3", editing::ReachScreen, 3, "REACH PARAMETERS FOR REACH 1:  T", false, reach3,
       "Calibration", 23},
      {"reach 2",
       editing::ReachScreen,
       2,
       "REACH PARAMETERS FOR REACH 1:  T",
       true,
       {length, velocity, "Dissolved Decay rate              (1/day) ",
        "Sus. Solids Settling Rate         (1/day) ", "Partition Coefficient              (L/mg) "},
       "Calibration",
       23},
      {"reach 1",
       editing::ReachScreen,
       1,
       "REACH PARAMETERS FOR REACH 1:  T",
       true,
       {length, velocity, "Total Loss rate                   (1/day) "},
       "Calibration",
       23},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilt for each case, since the complexity decides which rows a screen has.
    ValidRiver(in, c.complexity);
    At(1, 1);
    console.PushKey(keys::kEsc);
    c.screen(editor);
    EXPECT_EQ(Code(), editing::kAbandonEditing);
    EXPECT_EQ(Text(3, 2, static_cast<int>(std::string(c.title).size())), c.title);
    // The first row stands on screen row 6. The third row is then on row 10 when double-spaced (6
    // + 2 x 2) and on row 8 when not.
    const int step = c.doubleSpaced ? 2 : 1;
    // The label field starts at screen column 3 and holds one character less than the width of its
    // column; the last place belongs to the divider.
    const int width0 = form.GridColumnWidths[0];
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      const int y = 6 + step * static_cast<int>(i);
      EXPECT_EQ(Text(3, y, width0 - 1),
                c.labels[i] + std::string(width0 - 1 - c.labels[i].size(), ' '))
          << "row " << i + 1;
    }
    // The grid box closes under the last row.
    const int rows = static_cast<int>(c.labels.size());
    // One line below the last row: five double-spaced rows end on 14 and the box closes on 1 + 10
    // + 2 + 2 = 15; fifteen single-spaced rows end on 20 and it closes on 1 + 15 + 3 + 2 = 21.
    const int bottom = c.doubleSpaced ? 1 + 2 * rows + 2 + 2 : 1 + rows + 3 + 2;
    EXPECT_EQ(Text(1, bottom, 1), "\xc8");
    EXPECT_NE(Text(3, 4, width0 - 1).find(c.heading0), std::string::npos);
    // The widths of the columns fill 77 cells, as the legend says.
    int total = 0;
    for (int k = 0; k <= 2; ++k) total += form.GridColumnWidths[k];
    EXPECT_EQ(total, 77);
    // The run information and upstream screens have nothing to page through, so their cases carry
    // 0 and skip this.
    if (c.legendRow) {
      EXPECT_NE(Text(1, c.legendRow, 80).find("Use PgUp and PgDn"), std::string::npos);
    }
    EXPECT_EQ(Text(5, 25, 2), "F1");
  }
}

TEST_F(ScreensTest, ObservedDataColumnsAndHeadingsByComplexity) {
  struct ObservedLayout {
    int complexity;
    // The first width is that of the row numbers; the headings start with the second, hence the k
    // + 1 below.
    std::vector<int> widths;
    Strings headingTops;  // the first line of each heading
    int headingRow;       // the row of that first line
  };
  const ObservedLayout cases[] = {
      {3,
       {3, 8, 13, 13, 15, 15, 10},
       {"River", "Diss. Water", "Diss. Bed", "Total Water", "Total Bed", "Suspended"},
       4},
      {2, {3, 8, 20, 20, 20}, {"River", "Diss. Water", "Total Water", "Suspended Solids"}, 4},
      {1, {3, 15, 50}, {"River Mile", "Total Water Toxicant (mg/L)"}, 4},
  };
  for (const ObservedLayout& c : cases) {
    SCOPED_TRACE(c.complexity);
    ValidRiver(in, c.complexity);
    // The first index picks the quantity, 0 being the river mile, and the second the station,
    // counted from 1.
    in.ObservedData[0][2] = 12.5;
    At(1, 1);
    console.PushKey(keys::kEsc);
    editing::ObservedDataScreen(editor);
    EXPECT_EQ(Text(3, 2, 22), "OBSERVED RIVER DATA:  ");
    int x = 3;
    for (std::size_t k = 0; k < c.headingTops.size(); ++k) {
      // Adds up the widths to find where a heading starts. At complexity 3 the first is at 3 + 3 =
      // 6 and the second at 6 + 8 = 14.
      x += c.widths[k];
      EXPECT_EQ(form.GridColumnWidths[k + 1], c.widths[k + 1]);
      EXPECT_NE(Text(x, c.headingRow, c.widths[k + 1] - 1).find(c.headingTops[k]),
                std::string::npos)
          << c.headingTops[k];
    }
    // Rows 1..16 numbered, the river mile of row 2 in the first data column.
    const int firstRow = 5 + c.complexity;
    // The headings take more room at a higher complexity: station 1 stands on screen row 8 at
    // complexity 3 and on row 6 at complexity 1.
    EXPECT_EQ(Text(3, firstRow, 2), "1 ");
    EXPECT_EQ(Text(3, firstRow + 15, 2), "16");
    EXPECT_NE(Text(7, firstRow + 1, c.widths[1] - 1).find("12.5"), std::string::npos);
  }
}

// --- Run information --------------------------------------------------------

TEST_F(ScreensTest, RunInformationStoresTheTextsAndCounts) {
  // Starts from the defaults instead of a valid river, so the nine typed rows alone must be enough
  // for the screen to accept.
  inputs::SetDefaultInputs(in);
  At(1, 1);
  Fill({"Mill Creek", "3", "2", "5", "Zinc", "ug/L", "Survey", "lj", "med"});
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  EXPECT_EQ(Messages(), Strings{});
  EXPECT_EQ(Code(), editing::kFinishEditing);
  EXPECT_EQ(in.ReceivingStreamName.str(), "Mill Creek");
  EXPECT_EQ(in.ModelComplexity, 3);
  EXPECT_EQ(in.DischargeCount, 2);
  EXPECT_EQ(in.ReachCount, 5);
  EXPECT_EQ(in.PollutantName.str(), "Zinc");
  EXPECT_EQ(in.ConcentrationUnits.str(), "ug/L");
  // Never typed: the factor follows from the ug/L in the units row.
  EXPECT_EQ(in.UnitsFactor, 1e6);
  EXPECT_EQ(in.RunTitle.str(), "Survey");
  // The short forms lj and med are stored as the full texts.
  EXPECT_EQ(in.PrinterType.str(), "HEWLETT PACKARD LASERJET");
  EXPECT_EQ(in.GraphQuality.str(), "MEDIUM");
}

// In these cases a text with a 2 in it gives 2, even beside a 3 ("2 or 3", "32"). A text with
// neither digit, the empty one included, gives 1.
TEST_F(ScreensTest, RunInformationComplexityText) {
  const std::pair<const char*, int> cases[] = {{"2 or 3", 2}, {"3", 3}, {"X", 1},
                                               {"", 1},       {"1", 1}, {"32", 2}};
  for (const auto& [text, complexity] : cases) {
    SCOPED_TRACE(text);
    ValidRiver(in, 3);
    At(1, 2);
    Fill({std::string(text)});
    console.PushKey(keys::kF10);
    editing::RunInformationScreen(editor);
    EXPECT_EQ(in.ModelComplexity, complexity);
    // The cell shows the stored complexity next time.
    At(1, 1);
    console.PushKey(keys::kEsc);
    editing::RunInformationScreen(editor);
    // Nineteen blanks before the digit put it in the middle of a cell that shows 38 characters.
    EXPECT_EQ(form.Cell(1, 2).str().find_first_not_of(' '), 19u);
    EXPECT_EQ(TrimmedCell(1, 2), std::to_string(complexity));
  }
}

TEST_F(ScreensTest, NewUnitsRescaleTheConcentrationsAndBackAgain) {
  ValidRiver(in, 3);
  in.TotalConcentration[1][0] = 2;
  for (int r = 0; r <= 4; ++r) {
    // A different value at each index, so that a value scaled from the wrong reach would show.
    in.EffluentConcentration[1][r] = 3 + r;
    in.AtmosphericDeposition[r] = 10 + r;
  }
  in.EffluentConcentration[1][5] = 7;  // beyond the reaches: left alone
  // Columns 1 and 2 are total water and total bed, 3 and 4 dissolved water and bed, 5 and 6
  // particulate water and bed, 7 the suspended solids. Each gets its own number as its value.
  for (int c = 1; c <= 7; ++c) in.ObservedData[c][1] = c;
  // The river has four reaches, but the observations are stations, not reaches. Row 50 shows that
  // the rescaling does not stop at the reach count.
  in.ObservedData[2][50] = 9;
  in.SolidsConcentration[2][1] = 2000;
  // Kept for the way back: after mg/L, ug/L and mg/L again the typed quantities must be what they
  // were.
  const ModelInputs before = in;

  At(1, 6);
  Fill({"ug/L"});
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  EXPECT_EQ(Messages(), Strings{});
  EXPECT_EQ(in.UnitsFactor, 1e6);
  EXPECT_EQ(in.TotalConcentration[1][0], 2000);
  for (int r = 0; r <= 4; ++r) {
    // The scale is the new factor over the old one, 1e6 / 1000 = 1000. Index 0 is rescaled
    // together with reaches 1 to 4.
    EXPECT_EQ(in.EffluentConcentration[1][r], 1000 * (3 + r));
    EXPECT_EQ(in.AtmosphericDeposition[r], 1000 * (10 + r));
  }
  EXPECT_EQ(in.EffluentConcentration[1][5], 7);
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(in.ObservedData[c][1], 1000 * c);
  EXPECT_EQ(in.ObservedData[2][50], 9000);
  EXPECT_EQ(in.ObservedData[7][1], 7);  // solids are in mg/L whatever the units
  // The bed column again from the rescaled values: (2000 - 4000) x 1 / 2000.
  EXPECT_DOUBLE_EQ(in.ObservedData[6][1], -1);
  EXPECT_DOUBLE_EQ(in.ObservedData[6][50], 9000.0 / 2000);

  At(1, 6);
  // Typed with a small l, which is accepted as well and gives the factor 1000.
  Fill({"mg/l"});
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  EXPECT_EQ(in.UnitsFactor, 1000);
  EXPECT_EQ(in.TotalConcentration[1][0], before.TotalConcentration[1][0]);
  EXPECT_EQ(in.EffluentConcentration[1], before.EffluentConcentration[1]);
  EXPECT_EQ(in.AtmosphericDeposition, before.AtmosphericDeposition);
  // Stops at column 5 because column 6 is worked out again, not scaled back. It began as 6 and now
  // holds (2 - 4) x 1000 / 2000 = -1.
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(in.ObservedData[c], before.ObservedData[c]);
}

TEST_F(ScreensTest, UnknownUnitsAreRefusedAndChangeNothingElse) {
  in.TotalConcentration[1][0] = 2;
  At(1, 6);
  Fill({"kg/L"});
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  EXPECT_EQ(Messages(), Strings{kUnits});
  EXPECT_EQ(Code(), editing::kRunInformationScreen);
  // The refused text is stored, so the user finds it in the cell, while the factor and the
  // concentrations keep the last valid units.
  EXPECT_EQ(in.ConcentrationUnits.str(), "kg/L");
  EXPECT_EQ(in.UnitsFactor, 1000);
  EXPECT_EQ(in.TotalConcentration[1][0], 2);
}

// The default inputs have no units yet, so there is no scale to convert the 2 from. Choosing ng/L
// gives the factor 1e9 and leaves the number alone.
TEST_F(ScreensTest, FirstUnitsRescaleNothing) {
  inputs::SetDefaultInputs(in);
  in.ReachCount = 2;
  in.DischargeCount = 1;
  in.TotalConcentration[1][0] = 2;
  At(1, 6);
  Fill({"ng/L"});
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  EXPECT_EQ(in.UnitsFactor, 1e9);
  EXPECT_EQ(in.TotalConcentration[1][0], 2);
}

TEST_F(ScreensTest, AFactorThatNoUnitsGiveIsNotRescaledFrom) {
  // A file can bring in any factor; only one that units gave is a scale.
  for (double factor : {std::nan(""), -1000.0, HUGE_VAL}) {
    SCOPED_TRACE(factor);
    ValidRiver(in, 3);
    // Set after ValidRiver, which writes 1000. Scaling from these factors would spoil the 2:
    // infinity gives 1e6 / infinity = 0, -1000 gives -2000, and NaN stays NaN.
    in.UnitsFactor = factor;
    in.TotalConcentration[1][0] = 2;
    At(1, 6);
    Fill({"ug/L"});
    console.PushKey(keys::kF10);
    editing::RunInformationScreen(editor);
    EXPECT_EQ(in.UnitsFactor, 1e6);
    EXPECT_EQ(in.TotalConcentration[1][0], 2);
  }
}

// Below complexity 3 the settling value is a rate per day, at 3 a velocity in metres per day.
// Crossing over multiplies by the water depth in metres, 2 x 3 feet x 0.3048 = 1.8288, and
// crossing back divides by it.
TEST_F(ScreensTest, SettlingIsConvertedWhenTheComplexityCrossesThree) {
  ValidRiver(in, 2, 3);
  in.SettlingVelocity = {};
  in.SettlingVelocity[0] = 2;
  in.SettlingVelocity[1] = 2;
  in.SettlingVelocity[2] = 2;
  in.SettlingVelocity[3] = 2;
  in.SettlingVelocity[4] = 2;  // beyond the reaches
  // Index 0 and reach 2 have no depth. Converting would turn their 2 into 0, and the way back
  // would divide by 0, so they must be passed over both ways.
  in.Depth[1][0] = 0;
  in.Depth[1][2] = 0;
  // A good depth beyond the three reaches: what keeps index 4 unconverted is the reach count, not
  // a missing depth.
  in.Depth[1][4] = 5;
  At(1, 2);
  Fill({"3"});
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  EXPECT_EQ(in.SettlingVelocity[0], 2);  // no depth: not converted
  EXPECT_DOUBLE_EQ(in.SettlingVelocity[1], 2 * 3 * 0.3048);
  EXPECT_EQ(in.SettlingVelocity[2], 2);
  EXPECT_DOUBLE_EQ(in.SettlingVelocity[3], 2 * 3 * 0.3048);
  EXPECT_EQ(in.SettlingVelocity[4], 2);
  // 3 to 3 converts nothing; 3 to 1 converts back.
  At(1, 2);
  // Typing the same complexity again must not multiply a second time, which would give about 1.67
  // for reach 1.
  Fill({"3"});
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  EXPECT_DOUBLE_EQ(in.SettlingVelocity[1], 2 * 3 * 0.3048);
  At(1, 2);
  Fill({"1"});
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  // 1.8288 / (3 x 0.3048) = 2, the value the test started with.
  EXPECT_DOUBLE_EQ(in.SettlingVelocity[1], 2);
  EXPECT_EQ(in.SettlingVelocity[2], 2);
}

TEST_F(ScreensTest, PrinterAndQualityTextsAreNormalised) {
  struct Case {
    const char* printer;
    const char* quality;
    const char* storedPrinter;
    const char* storedQuality;
    Strings messages;
  };
  // Known words are recognised within longer texts and in either case, and replaced by the full
  // name. An unknown text is stored in capitals and refused, and both rows are checked, so two bad
  // texts give two messages.
  const Case cases[] = {
      {"laserjet", "hi res", "HEWLETT PACKARD LASERJET", "HIGH", {}},
      {"epson 24 pin", "medium", "EPSON LQ, (24 pin)", "MEDIUM", {}},
      {"none", "lo", "NONE", "LOW", {}},
      {"EPSON FX, (9 pin)", "no", "EPSON FX, (9 pin)", "NONE", {}},
      {"ibm", "HIGH", "IBM", "HIGH", {kPrinter}},
      {"fx", "best", "EPSON FX, (9 pin)", "BEST", {kQuality}},
      {"ibm", "best", "IBM", "BEST", {kPrinter, kQuality}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    // Rows 8 and 9 are the printer and the quality. The inputs are not rebuilt between cases, so
    // each case types both rows to get rid of what the case before left.
    At(1, 8);
    Fill({std::string(c.printer), std::string(c.quality)});
    console.PushKey(keys::kF10);
    editing::RunInformationScreen(editor);
    EXPECT_EQ(in.PrinterType.str(), c.storedPrinter);
    EXPECT_EQ(in.GraphQuality.str(), c.storedQuality);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Code(),
              c.messages.empty() ? editing::kFinishEditing : editing::kRunInformationScreen);
  }
}

TEST_F(ScreensTest, CountChecksInTheirOrder) {
  struct Case {
    const char* discharges;
    const char* reaches;
    int storedDischarges;
    int storedReaches;
    Strings messages;
  };
  // A text that is no whole number counts as 0. A number beyond 16 bits gets its own message and
  // is stored as 0; cut to 16 bits, 65539 would have become 3 and passed. With reaches at 0, one
  // discharge is already too many, while a count of 0 or less is reported as no discharge instead.
  const Case cases[] = {
      {"3", "41", 3, 41, {kReachCount}},
      {"2.5", "1e", 0, 0, {kReachCount, kNoDischarge}},
      {"5", "4", 5, 4, {kTooMany}},
      {"-1", "0", -1, 0, {kReachCount, kNoDischarge}},
      {"1", "99999", 1, 0, {kRange, kReachCount, kTooMany}},
      {"70000", "65539", 0, 0, {kRange, kRange, kReachCount, kNoDischarge}},
      {"40", "40", 40, 40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.discharges) + " " + c.reaches);
    ValidRiver(in, 3);
    At(1, 3);
    Fill({std::string(c.discharges), std::string(c.reaches)});
    // F1 asks for the upstream screen, so the code tells whether the checks let the user go there.
    console.PushKey(keys::kF1);
    editing::RunInformationScreen(editor);
    EXPECT_EQ(in.DischargeCount, c.storedDischarges);
    EXPECT_EQ(in.ReachCount, c.storedReaches);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Code(),
              c.messages.empty() ? editing::kUpstreamScreen : editing::kRunInformationScreen);
  }
}

TEST_F(ScreensTest, AHugeReachCountTakesNoLoopPastTheLastReach) {
  // A complexity change and new units loop over the reaches before the count
  // is checked; 32767 reaches must not take them past index 40.
  ValidRiver(in, 3, 40);
  for (int r = 0; r <= 40; ++r) {
    in.SettlingVelocity[r] = 1;
    in.EffluentConcentration[1][r] = 2;
  }
  At(1, 2);
  // Starts on row 2: complexity 2, row 3 skipped, 32767 reaches (the largest 16-bit count), row 5
  // skipped, then the new units. One visit so runs both conversions with the huge count.
  Fill({"2", std::nullopt, "32767", std::nullopt, "ug/L"});
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  EXPECT_EQ(Messages(), Strings{kReachCount});
  EXPECT_EQ(in.ReachCount, 32767);
  // Reach 40 is the last one converted: from complexity 3 to 2 the velocity 1 is divided by the
  // depth, 3 feet x 0.3048.
  EXPECT_DOUBLE_EQ(in.SettlingVelocity[40], 1 / (0.3048 * 3));
  EXPECT_EQ(in.EffluentConcentration[1][40], 2000);
  // The other screens stay within the arrays too.
  editing::CopyRowToAllReaches(in, 1, 40);
  // Both counts are now 32767. PgUp on the first item wraps to the last, which has to be 40 and
  // not the stored count.
  in.DischargeCount = 32767;
  console.PushKeys({keys::kPgUp, keys::kEsc});
  editing::EffluentScreen(editor);
  EXPECT_EQ(Text(3, 2, 37), "EFFLUENT PARAMETERS FOR DISCHARGE 40:");
  console.PushKeys({keys::kPgUp, keys::kEsc});
  editing::ReachScreen(editor);
  EXPECT_EQ(Text(3, 2, 30), "REACH PARAMETERS FOR REACH 40:");
}

TEST_F(ScreensTest, LongTextsAreCutOnlyWhereTheyAreShownOrTyped) {
  At(1, 1);
  console.PushText(std::string(60, 'a'));
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  // The cell takes what its column shows: 38 characters.
  EXPECT_EQ(in.ReceivingStreamName.str(), std::string(38, 'a'));
  // A name stored longer is shown cut to the column, inside the form's
  // border, and stays whole when the cell is not typed into.
  in.ReceivingStreamName = std::string(70, 'b');
  // No key but F10: the cell was filled from a longer name and not typed into, so the stored name
  // must not be replaced by the part on show.
  console.PushKey(keys::kF10);
  editing::RunInformationScreen(editor);
  EXPECT_EQ(in.ReceivingStreamName.str(), std::string(70, 'b'));
  // The field starts at column 41 and shows 38 characters, so the border must still stand in
  // column 79.
  EXPECT_EQ(Text(41, 6, 39), std::string(38, 'b') + "\xBA");
}

TEST_F(ScreensTest, EscOnAScreenStoresNothingOfIt) {
  const ModelInputs before = in;
  At(1, 1);
  // Types values that F10 would have stored, new units among them, so a screen that stored before
  // looking at the key would be caught.
  Fill({"Other", "1", "1", "1", "Lead", "pg/L"});
  console.PushKey(keys::kEsc);
  editing::RunInformationScreen(editor);
  EXPECT_EQ(Code(), editing::kAbandonEditing);
  EXPECT_TRUE(in.ReceivingStreamName == before.ReceivingStreamName);
  EXPECT_EQ(in.ModelComplexity, before.ModelComplexity);
  EXPECT_EQ(in.ReachCount, before.ReachCount);
  EXPECT_EQ(in.UnitsFactor, before.UnitsFactor);

  At(1, 1);
  Fill({"0", "0", "0"});
  console.PushKey(keys::kEsc);
  editing::UpstreamScreen(editor);
  EXPECT_EQ(in.Flow[0], before.Flow[0]);
  EXPECT_EQ(in.TotalConcentration[1][0], before.TotalConcentration[1][0]);
  // The zeros typed on the upstream screen would have been refused; no message means that Esc
  // skips the checks too.
  EXPECT_EQ(Messages(), Strings{});
}

// --- Upstream ---------------------------------------------------------------

TEST_F(ScreensTest, UpstreamChecksInTheOrderOfEachComplexity) {
  // The lists differ in order as well as in length: the river mile comes before the flow at
  // complexity 3 and 2, but after it at 1. The comparison with the messages is exact, so a changed
  // order fails.
  const std::pair<int, Strings> cases[] = {
      {3, {kBedSolids, kMile, kFlow, kSolids}},
      {2, {kMile, kFlow}},
      {1, {kFlow, kMile}},
  };
  for (const auto& [complexity, messages] : cases) {
    SCOPED_TRACE(complexity);
    ValidRiver(in, complexity);
    // The loop below types one 0 more than there are rows, 6 for 5 rows at complexity 3 and 4 for
    // 3 rows at complexity 1. Enter on the last row goes back to the first, which is typed twice.
    At(1, 1);
    // Every value row typed as 0.
    for (int r = 0; r < 6 - (3 - complexity); ++r) Fill({"0"});
    console.PushKey(keys::kF2);
    editing::UpstreamScreen(editor);
    EXPECT_EQ(Messages(), messages);
    EXPECT_EQ(Code(), editing::kUpstreamScreen);
    EXPECT_EQ(in.Flow[0], 0);  // stored although refused
  }
}

// Row 3 is the suspended solids. At complexity 2 a 0 there is stored and the user gets on to the
// effluent screen, while complexity 3 refuses the same 0.
TEST_F(ScreensTest, UpstreamSolidsAreCheckedOnlyAtComplexityThree) {
  ValidRiver(in, 2);
  At(1, 3);
  Fill({"0"});
  console.PushKey(keys::kF2);
  editing::UpstreamScreen(editor);
  EXPECT_EQ(Messages(), Strings{});
  EXPECT_EQ(Code(), editing::kEffluentScreen);
  EXPECT_EQ(in.SolidsConcentration[1][0], 0);
}

TEST_F(ScreensTest, UpstreamBedSolidsReachEveryReach) {
  ValidRiver(in, 3, 2);
  At(1, 4);
  // The river has two reaches, but the value goes to indices 0 to 40, so reaches added later
  // already have their bed solids.
  Fill({"2000"});
  console.PushKey(keys::kF2);
  editing::UpstreamScreen(editor);
  for (int r = 0; r <= 40; ++r) EXPECT_EQ(in.SolidsConcentration[2][r], 2000) << r;
  // Below complexity 3 the reaches keep theirs.
  ValidRiver(in, 2, 2);
  // Complexity 2 has no bed row. Leaving the screen must not copy anything over the 5000 that
  // ValidRiver has just set again.
  console.PushKey(keys::kF2);
  editing::UpstreamScreen(editor);
  EXPECT_EQ(in.SolidsConcentration[2][1], 5000);
}

// A comment belongs to a quantity, not to a screen row. The river mile is row 3 at complexity 1
// and row 5 at complexity 3, and its comment is in slot 5 either way.
TEST_F(ScreensTest, UpstreamCommentsKeepTheirSlotsAtEveryComplexity) {
  ValidRiver(in, 1);
  At(2, 3);  // beside the river mile, row 3 at complexity 1
  Fill({"gauge at bridge"});
  console.PushKey(keys::kF10);
  editing::UpstreamScreen(editor);
  EXPECT_EQ(in.UpstreamComments[5].str(), "gauge at bridge");
  in.ModelComplexity = 3;
  At(1, 1);
  console.PushKey(keys::kEsc);
  editing::UpstreamScreen(editor);
  EXPECT_EQ(TrimmedCell(2, 5), "gauge at bridge");
  // Row 3 of complexity 3 is the suspended solids; a comment filed by screen row would have turned
  // up here.
  EXPECT_EQ(TrimmedCell(2, 3), "");
}

TEST_F(ScreensTest, ALongPollutantNameWidensTheLabelsAndCommentsAreShownCut) {
  in.PollutantName = "Polychlorinated biphenyls";  // 25 characters
  in.UpstreamComments[1] = "a comment of 25 character";
  in.UpstreamComments[2] = "short";
  At(1, 1);
  console.PushKey(keys::kF10);
  editing::UpstreamScreen(editor);
  // "Total " + name + "(mg/L)": 37 characters, so the labels take 38.
  EXPECT_EQ(form.GridColumnWidths[0], 38);
  // The comment column gives up what the labels gain: 77 - 38 - 15 = 24, of which 23 characters
  // show. It starts at screen column 3 + 38 + 15 = 56.
  EXPECT_EQ(form.GridColumnWidths[2], 77 - 38 - 15);
  EXPECT_EQ(Text(3, 8, 37), "Total Polychlorinated biphenyls(mg/L)");
  // The comment column shows 23 characters; the comments stay whole.
  EXPECT_EQ(Text(56, 6, 24), "a comment of 25 charact\xBA");
  EXPECT_EQ(in.UpstreamComments[1].str(), "a comment of 25 character");
  EXPECT_EQ(in.UpstreamComments[2].str(), "short");
}

// Visiting a screen and leaving it with F10 changes no text that was not
// typed, however little of it the screen shows.
TEST_F(ScreensTest, TextsNotTypedIntoStayWhole) {
  in.PollutantName = "Polychlorinated biphenyls";
  in.ConcentrationUnits = "ug/L total PCB congeners";
  // Agrees with the ug/L inside the longer units text, so the run information screen finds the
  // scale unchanged and rescales nothing.
  in.UnitsFactor = 1000000;
  in.UpstreamComments[1] = "gauge 1";
  // Forty capitals followed by forty small letters: a name cut to its cell would lose the small
  // ones and be easy to tell.
  const std::string name80 = std::string(40, 'D') + std::string(40, 'd');
  in.DischargerName[1] = name80;
  in.DischargeComments[1][2] = "sampled weekly at outfall";
  in.ReachComments[1][3] = "a comment of 25 character";
  const ModelInputs before = in;
  for (auto screen : {editing::RunInformationScreen, editing::UpstreamScreen,
                      editing::EffluentScreen, editing::ReachScreen}) {
    At(1, 1);
    // F10 stores where Esc would not, so this goes through the code that writes the cells back to
    // the inputs.
    console.PushKey(keys::kF10);
    screen(editor);
    EXPECT_EQ(Code(), editing::kFinishEditing);
  }
  EXPECT_EQ(in.PollutantName.str(), before.PollutantName.str());
  EXPECT_EQ(in.ConcentrationUnits.str(), before.ConcentrationUnits.str());
  EXPECT_EQ(in.UpstreamComments[1].str(), "gauge 1");
  EXPECT_EQ(in.DischargerName[1].str(), name80);
  EXPECT_EQ(in.DischargeComments[1][2].str(), "sampled weekly at outfall");
  EXPECT_EQ(in.ReachComments[1][3].str(), "a comment of 25 character");
}

// A discharger name of 80 characters is shown in its cell, cut to the 12 the
// column shows, and the form's right border and the comments stay.
TEST_F(ScreensTest, ALongDischargerNameIsNeverDrawnOverTheForm) {
  in.DischargerName[1] = std::string(80, 'N');
  in.DischargeComments[1][5] = "plant";
  At(1, 1);
  console.PushKey(keys::kEsc);
  editing::EffluentScreen(editor);
  // Row 5 of the double-spaced form: the name on screen row 14.
  const int x = form.GridColumnWidths[0] + 3;
  // The name cell shows 12 characters and is followed by the divider to the comments; the other 68
  // must not run over it.
  EXPECT_EQ(Text(x, 14, 13), std::string(12, 'N') + "\xB3");
  EXPECT_EQ(TrimmedCell(2, 5), "plant");
  EXPECT_EQ(Text(79, 14, 1), "\xBA");
}

// However long the pollutant's name and units, every editable column of the
// upstream and effluent screens stays on the screen and at least 2 wide: the
// toxicant label is cut to its column, with a mark.
TEST_F(ScreensTest, EveryEditableColumnStaysOnTheScreenWhateverTheTexts) {
  // Holds plain function pointers, which lets the test ask further down which screen a case is
  // about and pick the matching field.
  const struct {
    const char* what;
    void (*screen)(InputEditor&);
    int complexity;
    int valueWidth;
  } cases[] = {
      {"upstream 3", editing::UpstreamScreen, 3, 15},
      {"upstream 1", editing::UpstreamScreen, 1, 15},
      {"effluent 3", editing::EffluentScreen, 3, 13},
      {"effluent 1", editing::EffluentScreen, 1, 13},
  };
  // The units texts all contain mg and so name known units, while their length, up to 82
  // characters, would push the columns off the screen if the labels were allowed to grow freely.
  const struct {
    std::string name, units;
  } texts[] = {
      {std::string(38, 'N'), "mg" + std::string(36, 'u')},
      {std::string(80, 'N'), std::string(80, 'u') + "mg"},
      {"", std::string(80, 'u') + "mg"},
  };
  for (const auto& c : cases) {
    for (const auto& t : texts) {
      ValidRiver(in, c.complexity);
      in.PollutantName = t.name;
      in.ConcentrationUnits = t.units;
      in.Flow[0] = 100;
      in.Flow[1] = 100;
      in.UpstreamComments[1] = "gauge";
      in.DischargeComments[1][1] = "gauge";
      At(1, 1);
      console.PushText("5");
      // Types 5 as the flow, moves right, types x as its comment and stores. Both columns must
      // take input, not merely be drawn.
      console.PushKeys({keys::kRight, 'x', keys::kF10});
      c.screen(editor);
      const int label = form.GridColumnWidths[0];
      EXPECT_EQ(form.GridColumnWidths[1], c.valueWidth) << c.what;
      EXPECT_GE(form.GridColumnWidths[2], 2) << c.what;
      EXPECT_EQ(label + c.valueWidth + form.GridColumnWidths[2], 77) << c.what;
      // The toxicant label ends with the mark at the end of its field, and
      // the value typed shows in its cell.
      EXPECT_EQ(Text(label + 1, 8, 1), "\xAF") << c.what;
      // The label field ends at column label + 1, the divider stands at label + 2 and the value
      // starts at label + 3. Screen row 8 is the toxicant, row 6 the flow.
      EXPECT_EQ(Text(label + 2, 8, 1), "\xB3") << c.what;
      EXPECT_EQ(TrimmedCell(1, 1), "5") << c.what;
      EXPECT_NE(Text(label + 3, 6, c.valueWidth - 1).find('5'), std::string::npos) << c.what;
      EXPECT_EQ(Text(79, 6, 1), "\xBA") << c.what;
      // The upstream flow is index 0; discharge 1 enters reach 1, so its flow is index 1.
      EXPECT_EQ(in.Flow[c.screen == editing::UpstreamScreen ? 0 : 1], 5) << c.what;
      const auto& comment =
          c.screen == editing::UpstreamScreen ? in.UpstreamComments[1] : in.DischargeComments[1][1];
      EXPECT_EQ(comment.str(), "x") << c.what;
    }
  }
}

// A cell shows a number to four digits or so; a value the user does not type
// over keeps every bit of it, the largest double included, whichever screen
// it passes.
TEST_F(ScreensTest, ValuesNotTypedOverKeepEveryBit) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  const struct {
    const char* what;
    void (*screen)(InputEditor&);
    // Returns a reference to the field, so one loop can set it before the visit and compare it
    // afterwards on any of the screens.
    double& (*field)(ModelInputs&);
  } cases[] = {
      {"upstream flow", editing::UpstreamScreen,
       [](ModelInputs& m) -> double& { return m.Flow[0]; }},
      {"river mile", editing::UpstreamScreen,
       [](ModelInputs& m) -> double& { return m.UpstreamRiverMile; }},
      {"effluent toxicant", editing::EffluentScreen,
       [](ModelInputs& m) -> double& { return m.EffluentConcentration[1][1]; }},
      {"reach velocity", editing::ReachScreen,
       [](ModelInputs& m) -> double& { return m.Velocity[1]; }},
      {"observed mile", editing::ObservedDataScreen,
       [](ModelInputs& m) -> double& { return m.ObservedData[0][1]; }},
  };
  for (const auto& c : cases) {
    // None of these survives being shown in a few digits and read back. 2.0 / 3.0 has no exact
    // decimal form, and the largest double rounded up would no longer be a double at all.
    for (const double value : {kLargest, 1.23456789012345, 2.0 / 3.0, 1e-300}) {
      ValidRiver(in, 3);
      c.field(in) = value;
      At(1, 1);
      console.PushKey(keys::kF10);
      c.screen(editor);
      // Compared exactly on purpose: a tolerance would hide a value that had been read back from
      // its cell.
      EXPECT_EQ(c.field(in), value) << c.what << " " << value;
    }
  }
}

// A typed number too large for a double is refused with a message: the
// value stays as it was and the screen is shown again.
TEST_F(ScreensTest, ATypedNumberTooLargeForADoubleIsRefused) {
  // The effluent and reach screens show the same item again themselves (Esc
  // then leaves them); the others leave the code of their screen for the
  // navigator.
  const struct {
    const char* what;
    void (*screen)(InputEditor&);
    // Decides whether a second key is queued: a screen that repeats itself waits for one, while
    // the others return at once and would leave it in the queue.
    bool showsItselfAgain;
    int code;
    double& (*field)(ModelInputs&);
  } cases[] = {
      {"upstream flow", editing::UpstreamScreen, false, editing::kUpstreamScreen,
       [](ModelInputs& m) -> double& { return m.Flow[0]; }},
      {"effluent flow", editing::EffluentScreen, true, editing::kAbandonEditing,
       [](ModelInputs& m) -> double& { return m.Flow[1]; }},
      {"reach length", editing::ReachScreen, true, editing::kAbandonEditing,
       [](ModelInputs& m) -> double& { return m.ReachLength[1]; }},
      {"observed mile", editing::ObservedDataScreen, false, editing::kObservedScreen,
       [](ModelInputs& m) -> double& { return m.ObservedData[0][1]; }},
  };
  for (const auto& c : cases) {
    // 1e309 is just above the largest double, about 1.8e308, and -1e400 covers the negative side.
    for (const char* typed : {"1e400", "-1e400", "1e309"}) {
      ValidRiver(in, 3);
      c.field(in) = 7;
      At(1, 1);
      Messages();
      console.PushText(typed);
      console.PushKey(keys::kF10);
      if (c.showsItselfAgain) console.PushKey(keys::kEsc);
      c.screen(editor);
      EXPECT_EQ(c.field(in), 7) << c.what << " " << typed;
      EXPECT_EQ(Messages(), Strings{model::kNumberRangeMessage}) << c.what << " " << typed;
      EXPECT_EQ(Code(), c.code) << c.what << " " << typed;
      // An empty queue shows that the screen read as many keys as expected: it came back once
      // after the refusal, or not at all.
      EXPECT_FALSE(console.KeyWaiting()) << c.what << " " << typed;
    }
  }
}

// --- Discharges -------------------------------------------------------------

TEST_F(ScreensTest, ADischargeMovedToAnotherReachTakesItsValuesThere) {
  // The values of a discharge are kept under the number of the reach it enters, not under its own.
  // A new reach number therefore means moving flow, concentrations, name and comments to another
  // index.
  ValidRiver(in, 3, 6);
  in.DischargeCount = 1;
  in.DischargeReach[1] = 3;
  in.Flow[3] = 2;
  in.EffluentConcentration[1][3] = 4;
  in.SolidsConcentration[1][3] = 6;
  in.DischargerName[3] = "Mill Works";
  in.DischargeComments[3][1] = "design flow";
  // Row 4 of the screen is the reach number.
  At(1, 4);
  Fill({"5"});
  console.PushKey(keys::kF10);
  editing::EffluentScreen(editor);
  EXPECT_EQ(Messages(), Strings{});
  EXPECT_EQ(Code(), editing::kFinishEditing);
  EXPECT_EQ(in.DischargeReach[1], 5);
  EXPECT_EQ(in.Flow[5], 2);
  EXPECT_EQ(in.EffluentConcentration[1][5], 4);
  EXPECT_EQ(in.SolidsConcentration[1][5], 6);
  EXPECT_EQ(in.DischargerName[5].str(), "Mill Works");
  EXPECT_EQ(in.DischargeComments[5][1].str(), "design flow");
  // The slot of reach 3, which no discharge enters now, is emptied but for the name.
  EXPECT_EQ(in.Flow[3], 0);
  EXPECT_EQ(in.EffluentConcentration[1][3], 0);
  EXPECT_EQ(in.SolidsConcentration[1][3], 0);
  EXPECT_EQ(in.DischargeComments[3][1].str(), "");
  EXPECT_EQ(in.DischargerName[3].str(), "Mill Works");
  EXPECT_EQ(in.Flow[0], 100);  // the upstream flow shares the array, untouched
}

// Discharges 2 and 3 both enter reach 4. There is one set of values per reach, so what is typed
// for one shows for the other.
TEST_F(ScreensTest, DischargesPageWithWrapAndShareTheSlotOfOneReach) {
  ValidRiver(in, 3, 4);
  in.DischargeCount = 3;
  in.DischargeReach[1] = 1;
  in.DischargeReach[2] = 4;
  in.DischargeReach[3] = 4;
  in.Flow[4] = 1;
  At(1, 1);
  // Discharge 1; PgUp wraps to 3, where flow 7 is typed; PgDn wraps to 1;
  // PgUp to 3 again, PgUp to 2.
  console.PushKey(keys::kPgUp);
  Fill({"7"});
  // From 3 round to 1, back round to 3, then down to 2, so the 7 typed for discharge 3 is read on
  // the page of discharge 2.
  console.PushKeys({keys::kPgDn, keys::kPgUp, keys::kPgUp});
  console.PushKey(keys::kF10);
  editing::EffluentScreen(editor);
  EXPECT_EQ(Code(), editing::kFinishEditing);
  EXPECT_EQ(Text(3, 2, 37), "EFFLUENT PARAMETERS FOR DISCHARGE 2: ");
  // Discharges 2 and 3 enter reach 4 and show its one set of values.
  EXPECT_EQ(TrimmedCell(1, 1), "7");
  EXPECT_EQ(in.Flow[4], 7);
}

TEST_F(ScreensTest, FortyDischargesWrapBothWays) {
  ValidRiver(in, 3, 40);
  At(1, 1);
  console.PushKeys({keys::kPgUp, keys::kEsc});
  editing::EffluentScreen(editor);
  EXPECT_EQ(Text(3, 2, 37), "EFFLUENT PARAMETERS FOR DISCHARGE 40:");
  // Each call starts on discharge 1 again. Forty steps forward go through all forty and wrap from
  // 40 to 1.
  for (int i = 0; i < 40; ++i) console.PushKey(keys::kPgDn);
  console.PushKey(keys::kEsc);
  editing::EffluentScreen(editor);
  EXPECT_EQ(Text(3, 2, 37), "EFFLUENT PARAMETERS FOR DISCHARGE 1: ");
}

TEST_F(ScreensTest, ADischargeWithoutAValidReachCannotBeLeftButWithEsc) {
  ValidRiver(in, 3, 5);
  in.DischargeCount = 2;
  in.DischargeReach[2] = 40;  // a new discharge keeps the default
  At(1, 1);
  // The first PgDn leaves discharge 1, which is in order. The second PgDn, F1 and F10 are each
  // refused for reach 40 of a river with five, which makes three messages.
  console.PushKeys({keys::kPgDn, keys::kPgDn, keys::kF1, keys::kF10});
  console.PushKey(keys::kEsc);
  editing::EffluentScreen(editor);
  EXPECT_EQ(Messages(), (Strings{kDischargeReach, kDischargeReach, kDischargeReach}));
  EXPECT_EQ(Code(), editing::kAbandonEditing);
  // After the refusals the screen stands on discharge 2, the one whose stored reach number is
  // still wrong.
  EXPECT_EQ(Text(3, 2, 37), "EFFLUENT PARAMETERS FOR DISCHARGE 2: ");
  EXPECT_EQ(in.DischargeReach[2], 40);
  // Typing a reach number of the river lets it go.
  At(1, 4);
  // The cursor waits on row 4, so after paging to discharge 2 the 3 goes straight into its reach
  // number, and F3 may then leave.
  console.PushKey(keys::kPgDn);
  Fill({"3"});
  console.PushKey(keys::kF3);
  editing::EffluentScreen(editor);
  EXPECT_EQ(Messages(), Strings{});
  EXPECT_EQ(Code(), editing::kReachScreen);
  EXPECT_EQ(in.DischargeReach[2], 3);
}

TEST_F(ScreensTest, ARefusedReachNumberLosesTheEditsOfItsDischarge) {
  ValidRiver(in, 3, 5);
  in.DischargeCount = 2;
  in.Flow[2] = 1;
  At(1, 1);
  console.PushKey(keys::kPgDn);  // discharge 2
  // Flow 9, two rows skipped, then reach 7 of a river with five. There is no reach to file the
  // flow under, so neither number is stored and discharge 2 keeps flow 1 and reach 2.
  Fill({"9", std::nullopt, std::nullopt, "7"});
  console.PushKey(keys::kF10);  // refused: discharge 1 is shown next
  console.PushKey(keys::kEsc);
  editing::EffluentScreen(editor);
  EXPECT_EQ(Messages(), Strings{kDischargeReach});
  EXPECT_EQ(in.Flow[2], 1);
  EXPECT_EQ(in.DischargeReach[2], 2);
  // The stored reach numbers are still valid here, so after the refusal the screen starts over
  // with discharge 1.
  EXPECT_EQ(Text(3, 2, 37), "EFFLUENT PARAMETERS FOR DISCHARGE 1: ");
  // A reach number beyond 16 bits is named as such, not wrapped to reach 3.
  At(1, 4);
  Fill({"65539"});
  console.PushKeys({keys::kF10, keys::kEsc});
  editing::EffluentScreen(editor);
  // Two messages: the number did not fit, and what is left of it is no reach of the river.
  EXPECT_EQ(Messages(), (Strings{kRange, kDischargeReach}));
  EXPECT_EQ(in.DischargeReach[1], 1);
}

// Complexity 1 has no solids row, so rows 3 and 4 are the reach number and the name, whose
// comments live in slots 4 and 5. Slot 3 and the solids are not on the screen and must come
// through unchanged.
TEST_F(ScreensTest, ComplexityOneLeavesTheDischargeSolidsAlone) {
  ValidRiver(in, 1, 2);
  in.DischargeCount = 1;
  in.SolidsConcentration[1][1] = 8;
  in.DischargeComments[1][3] = "solids note";
  At(2, 1);
  Fill({"c1", "c2", "c4", "c5"});
  console.PushKey(keys::kF10);
  editing::EffluentScreen(editor);
  EXPECT_EQ(in.SolidsConcentration[1][1], 8);
  EXPECT_EQ(in.DischargeComments[1][3].str(), "solids note");
  EXPECT_EQ(in.DischargeComments[1][1].str(), "c1");
  EXPECT_EQ(in.DischargeComments[1][2].str(), "c2");
  EXPECT_EQ(in.DischargeComments[1][4].str(), "c4");
  EXPECT_EQ(in.DischargeComments[1][5].str(), "c5");
}

// Nothing is typed here. The effluent screen empties the slots of reaches without a discharge even
// when it is left with Esc; with one discharge into reach 1 those are reaches 2 to 4.
TEST_F(ScreensTest, EscStillEmptiesTheSlotsNoDischargeEnters) {
  ValidRiver(in, 3, 4);
  in.DischargeCount = 1;
  in.Flow[3] = 5;
  in.DischargeComments[4][2] = "old";
  in.Flow[6] = 9;  // beyond the reaches: not a slot of this river
  console.PushKey(keys::kEsc);
  editing::EffluentScreen(editor);
  EXPECT_EQ(in.Flow[3], 0);
  EXPECT_EQ(in.DischargeComments[4][2].str(), "");
  EXPECT_EQ(in.Flow[6], 9);
}

TEST_F(ScreensTest, AReachNumberZeroFromAFileShowsNoValues) {
  ValidRiver(in, 3, 4);
  in.DischargeCount = 1;
  // Index 0 of the flows is the upstream flow, 100 here. Reach number 0 must show an empty cell
  // and not that 100 as the flow of the discharge.
  in.DischargeReach[1] = 0;
  console.PushKey(keys::kEsc);
  editing::EffluentScreen(editor);
  EXPECT_EQ(TrimmedCell(1, 1), "");  // not the upstream flow of index 0
  EXPECT_EQ(TrimmedCell(1, 4), "0");
}

// --- Reaches ----------------------------------------------------------------

TEST_F(ScreensTest, ReachChecksByComplexity) {
  // A value list starts at row 1 and each entry moves down one row, so the position of an entry
  // says which row it is for.
  struct Case {
    int complexity;
    std::vector<std::optional<std::string>> values;  // from row 1
    Strings messages;
  };
  const std::optional<std::string> skip;
  // At complexity 3 row 9 is the settling velocity, rows 11 and 12 the two partition coefficients
  // and row 13 the bed depth. The coefficients are checked as a pair: both may be 0, but a 0
  // beside a 0.5 is refused, and so is a negative one. Complexity 2 accepts 0 for settling and
  // partition, and a text that is no number fails like a 0.
  const Case cases[] = {
      {3,
       {"0", "0", "0", skip, skip, skip, skip, skip, "0", skip, skip, skip, "0"},
       {kLength, kDepth, kVelocity, kSettling, kBedDepth}},
      {3, {skip, skip, skip, skip, skip, skip, skip, skip, skip, skip, "0.5", "0"}, {kWaterPC}},
      {3, {skip, skip, skip, skip, skip, skip, skip, skip, skip, skip, "0", "0.5"}, {kBedPC}},
      {3, {skip, skip, skip, skip, skip, skip, skip, skip, skip, skip, "0", "0"}, {}},
      {3,
       {skip, skip, skip, skip, skip, skip, skip, skip, skip, skip, "-1", "-1"},
       {kWaterPC, kBedPC}},
      {2, {skip, skip, skip, "0", "0"}, {}},
      {2, {"0", "0"}, {kLength, kVelocity}},
      {1, {"-1", "abc"}, {kLength, kVelocity}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.complexity);
    ValidRiver(in, c.complexity, 4);
    At(1, 1);
    Fill(c.values);
    // PgDn shows reach 2, or reach 1 again when it was refused; Esc leaves.
    console.PushKeys({keys::kPgDn, keys::kEsc});
    editing::ReachScreen(editor);
    EXPECT_EQ(Messages(), c.messages);
    // The title tells whether PgDn was obeyed, so a case with messages must end on reach 1 and one
    // without on reach 2.
    EXPECT_EQ(Text(3, 2, 29), c.messages.empty() ? "REACH PARAMETERS FOR REACH 2:"
                                                 : "REACH PARAMETERS FOR REACH 1:");
  }
}

// Starts on row 2 of reach 1, pages to reach 2 and goes down to the velocity. Enter moves on after
// the typing, so Up is needed before Alt-R to return to the row that is to be copied.
TEST_F(ScreensTest, AltRCopiesTheCursorRowToEveryReach) {
  ValidRiver(in, 3, 4);
  in.Velocity[5] = 9;  // beyond the reaches
  At(1, 2);
  console.PushKey(keys::kPgDn);  // reach 2
  console.PushKey(keys::kDown);
  Fill({"1.5"});
  console.PushKey(keys::kUp);
  console.PushKeys({keys::kAltR, keys::kEsc});
  editing::ReachScreen(editor);
  // Index 0 takes the copy together with reaches 1 to 4, and the 1.5 just typed is what gets
  // copied, so the cell is stored before the copying starts.
  for (int r = 0; r <= 4; ++r) EXPECT_EQ(in.Velocity[r], 1.5) << r;
  EXPECT_EQ(in.Velocity[5], 9);
  EXPECT_EQ(Text(3, 2, 29), "REACH PARAMETERS FOR REACH 2:");
  EXPECT_EQ(Messages(), Strings{});

  // On row 3 of the complexity-2 screen the same key copies the decay rate.
  ValidRiver(in, 2, 4);
  in.DissolvedDecayRate[1][1] = 0.25;
  At(1, 3);
  console.PushKeys({keys::kAltR, keys::kEsc});
  editing::ReachScreen(editor);
  for (int r = 0; r <= 4; ++r) EXPECT_EQ(in.DissolvedDecayRate[1][r], 0.25) << r;
  // Row 3 is the velocity at complexity 3 but the decay rate at 2. The velocity must stay 1, or
  // the row would have been looked up in the wrong layout.
  EXPECT_EQ(in.Velocity[2], 1);

  // A row beyond the complexity's rows copies nothing.
  in.Velocity[1] = 4;
  // Complexity 2 has five rows on the reach screen, so row 6 names no quantity and reach 2 keeps
  // its velocity of 1.
  editing::CopyRowToAllReaches(in, 6, 1);
  EXPECT_EQ(in.Velocity[2], 1);
}

TEST_F(ScreensTest, ReachesPageWithWrap) {
  ValidRiver(in, 3, 4);
  console.PushKeys({keys::kPgUp, keys::kEsc});
  editing::ReachScreen(editor);
  EXPECT_EQ(Text(3, 2, 29), "REACH PARAMETERS FOR REACH 4:");
  // A new call starts on reach 1: PgUp wraps to 4 and PgDn wraps back to 1.
  console.PushKeys({keys::kPgUp, keys::kPgDn, keys::kEsc});
  editing::ReachScreen(editor);
  EXPECT_EQ(Text(3, 2, 29), "REACH PARAMETERS FOR REACH 1:");
  ValidRiver(in, 1, 40);
  // Two PgDn lead to reach 3, and F3, the key of this same screen, starts it over at reach 1. That
  // is why PgUp then gives 40; from reach 3 it would give 2.
  console.PushKeys({keys::kPgDn, keys::kPgDn, keys::kF3, keys::kPgUp, keys::kEsc});
  editing::ReachScreen(editor);
  EXPECT_EQ(Text(3, 2, 30), "REACH PARAMETERS FOR REACH 40:");
}

TEST_F(ScreensTest, ReachCommentsKeepTheirSlots) {
  ValidRiver(in, 1, 2);
  // At complexity 1 the velocity is row 2, because the depth is not shown, but its comment goes to
  // slot 3, the velocity's row at complexity 3.
  At(2, 2);  // beside the velocity at complexity 1
  console.PushText("measured");
  console.PushKey(keys::kF10);
  editing::ReachScreen(editor);
  EXPECT_EQ(in.ReachComments[1][3].str(), "measured");
  in.ModelComplexity = 3;
  At(1, 1);
  console.PushKey(keys::kEsc);
  editing::ReachScreen(editor);
  EXPECT_EQ(TrimmedCell(2, 3), "measured");
  EXPECT_EQ(TrimmedCell(2, 2), "");
}

TEST_F(ScreensTest, LongReachCommentsAreShownCutAndKeptWhole) {
  ValidRiver(in, 2, 2);
  // Slot 11 is the partition coefficient, row 5 at complexity 2 and so screen row 6 + 2 x 4 = 14.
  // Its comment is one character longer than the column shows.
  in.ReachComments[1][11] = std::string(22, 'c');
  in.ReachComments[1][12] = std::string(25, 'd');  // a slot complexity 2 does not show
  in.ReachComments[1][3] = std::string(21, 'e');
  console.PushKey(keys::kF10);
  editing::ReachScreen(editor);
  EXPECT_EQ(in.ReachComments[1][11].str(), std::string(22, 'c'));
  EXPECT_EQ(in.ReachComments[1][12].str(), std::string(25, 'd'));
  EXPECT_EQ(in.ReachComments[1][3].str(), std::string(21, 'e'));
  // The comment column shows 21 characters, up to the form's border.
  EXPECT_EQ(Text(58, 14, 22), std::string(21, 'c') + "\xBA");
}

TEST_F(ScreensTest, DepositionLabelFollowsTheUnits) {
  // The mass unit is a thousand times that of the concentration: grams go with mg/L (1e3),
  // milligrams with ug/L (1e6). Without units, factor 0, the label is the one for grams.
  const std::pair<double, const char*> cases[] = {
      {0, "Atmospheric Deposition       (g/mile/day) "},
      {1e3, "Atmospheric Deposition       (g/mile/day) "},
      {1e6, "Atmospheric Deposition      (mg/mile/day) "},
      {1e9, "Atmospheric Deposition      (ug/mile/day) "},
      {1e12, "Atmospheric Deposition      (ng/mile/day) "},
  };
  for (const auto& [factor, label] : cases) {
    SCOPED_TRACE(factor);
    in.UnitsFactor = factor;
    console.PushKey(keys::kEsc);
    editing::ReachScreen(editor);
    EXPECT_EQ(Text(3, 20, 42), label);
  }
}

// --- Observed data ----------------------------------------------------------

TEST_F(ScreensTest, ObservedParticulateIsDerivedByComplexity) {
  struct Case {
    int complexity;
    double unitsFactor;
    double particulateWater;  // ObservedData[5][1] after the screen
    double particulateBed;    // ObservedData[6][1]
    // Row 30 holds no observations, only a stale 99 in the derived column, which complexity 3 must
    // work out anew as 0 and the lower ones must leave.
    double emptyRowBed;       // ObservedData[6][30], 99 before
  };
  // Particulate water is total less dissolved, 10 - 4 = 6. For the bed the difference 5 - 1 = 4 is
  // divided by the bed solids, 2000, and scaled by the units: times 1000 for mg/L gives 2, as it
  // is for ug/L gives 0.002, divided by 1000 for ng/L gives 0.000002. The factor 1e12 is treated
  // like 1e6. Complexity 2 derives the water column alone, complexity 1 neither.
  const Case cases[] = {
      {3, 1e3, 6, 4.0 * 1000 / 2000, 0},
      {3, 1e6, 6, 4.0 / 2000, 0},
      {3, 1e9, 6, 4.0 / (1000 * 2000), 0},
      {3, 1e12, 6, 4.0 / 2000, 0},
      {2, 1e3, 6, 99, 99},
      {1, 1e3, 99, 99, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.complexity);
    SCOPED_TRACE(c.unitsFactor);
    ValidRiver(in, c.complexity);
    // Written straight into the inputs, not chosen on the run information screen, so the
    // observations below are not rescaled.
    in.UnitsFactor = c.unitsFactor;
    in.SolidsConcentration[2][1] = 2000;
    in.ObservedData[0][1] = 19.5;
    in.ObservedData[1][1] = 10;  // total water
    in.ObservedData[2][1] = 5;   // total bed
    in.ObservedData[3][1] = 4;   // dissolved water
    in.ObservedData[4][1] = 1;   // dissolved bed
    in.ObservedData[5][1] = 99;
    in.ObservedData[6][1] = 99;
    in.ObservedData[6][30] = 99;
    At(1, 1);
    console.PushKey(keys::kF10);
    editing::ObservedDataScreen(editor);
    EXPECT_EQ(Code(), editing::kFinishEditing);
    EXPECT_DOUBLE_EQ(in.ObservedData[5][1], c.particulateWater);
    EXPECT_DOUBLE_EQ(in.ObservedData[6][1], c.particulateBed);
    EXPECT_DOUBLE_EQ(in.ObservedData[6][30], c.emptyRowBed);
    EXPECT_EQ(in.ObservedData[0][1], 19.5);
    EXPECT_EQ(in.ObservedData[2][1], 5);
  }
}

TEST_F(ScreensTest, ASurveyTypedOnTheScreenEqualsTheSameSurveyReadFromCsv) {
  // Three stations at complexity 3, typed column by column in the screen's
  // order (mile, dissolved water, dissolved bed, total water, total bed,
  // suspended solids)...
  const std::vector<std::vector<std::string>> columns = {
      {"19.5", "12.25", "4"},   {"0.095", "0.2", "0.18"}, {"0.02", "0.05", "0.04"},
      {"0.21", "0.43", "0.38"}, {"1.9", "3.4", "3.1"},    {"15.2", "15", "13.1"}};
  // Copied before the typing, so both sets of inputs start alike and take the same bed solids into
  // the derived column.
  ModelInputs imported = in;
  At(1, 1);
  for (const auto& column : columns) {
    for (const std::string& v : column) {
      console.PushText(v);
      console.PushKey(keys::kEnter);
    }
    // One Up for each Enter brings the cursor back to station 1 before Right moves to the next
    // quantity.
    for (std::size_t k = 0; k < column.size(); ++k) console.PushKey(keys::kUp);
    console.PushKey(keys::kRight);
  }
  console.PushKey(keys::kF10);
  editing::ObservedDataScreen(editor);
  const ModelInputs& typed = in;
  // Makes sure that the typing landed where it was meant to, before the two tables are compared.
  ASSERT_EQ(typed.ObservedData[0][3], 4);
  // ... and the same survey as a CSV, in another order of columns.
  const inputs::CsvImportResult r = inputs::ImportObservedCsv(
      "TotalBed,RiverMile,TotalWater,SuspendedSolids,DissolvedWater,DissolvedBed\r\n"
      "1.9,19.5,0.21,15.2,0.095,0.02\r\n"
      "3.4,12.25,0.43,15,0.2,0.05\r\n"
      "3.1,4,0.38,13.1,0.18,0.04\r\n",
      imported);
  ASSERT_FALSE(r.problem) << r.problem->Describe();
  // Compares the whole table, derived columns included, so the screen and the CSV import must
  // apply the same rules to what they take in.
  EXPECT_EQ(typed.ObservedData, imported.ObservedData);
  // Without this, two tables that both lack the derived column would pass. Station 2 gives (3.4 -
  // 0.05) x 1000 / 5000 = 0.67.
  EXPECT_NE(typed.ObservedData[6][2], 0);  // the derived bed column is there
}

TEST_F(ScreensTest, ObservedDataTypedIntoTheColumnsShown) {
  ValidRiver(in, 2);
  // Total bed is not among the columns of complexity 2; leaving the screen must not clear it.
  in.ObservedData[2][3] = 7;  // a bed column complexity 2 does not show
  At(1, 3);
  console.PushText("4.5");
  console.PushKey(keys::kRight);
  console.PushText("0.25");
  console.PushKey(keys::kRight);
  console.PushText("1.5");
  console.PushKey(keys::kRight);
  console.PushText("12");
  console.PushKey(keys::kF3);
  console.messages.clear();
  editing::ObservedDataScreen(editor);
  EXPECT_EQ(Code(), editing::kReachScreen);
  EXPECT_EQ(in.ObservedData[0][3], 4.5);
  // The columns on show are mile, dissolved water, total water and solids, stored under 0, 3, 1
  // and 7. The second value typed therefore goes to 3 and the third to 1, and particulate water
  // becomes 1.5 - 0.25 = 1.25.
  EXPECT_EQ(in.ObservedData[3][3], 0.25);
  EXPECT_EQ(in.ObservedData[1][3], 1.5);
  EXPECT_EQ(in.ObservedData[7][3], 12);
  EXPECT_EQ(in.ObservedData[5][3], 1.25);
  EXPECT_EQ(in.ObservedData[2][3], 7);
}

TEST_F(ScreensTest, ObservationsAtComplexityThreeNeedTheBedSolidsFirst) {
  // The default inputs have no bed solids, which the bed column is divided by. The screen refuses
  // before it reads a key, so none is queued.
  inputs::SetDefaultInputs(in);
  editing::ObservedDataScreen(editor);
  EXPECT_EQ(Messages(), Strings{kNeedsUpstream});
  EXPECT_EQ(Code(), editing::kUpstreamScreen);
  EXPECT_EQ(console.PendingKeys(), 0u);
  // The bed rule never divides by the missing concentration.
  in.ObservedData[2][4] = 3;
  // Station 4 has a bed observation of 3 but still no bed solids; the rule stores 0 in place of an
  // infinite value.
  editing::ApplyObservedBedRule(in, 4);
  EXPECT_EQ(in.ObservedData[6][4], 0);
}

// --- The navigator ----------------------------------------------------------

class NavigatorTest : public ScreensTest {
 protected:
  // The navigator receives the toolkit and the inputs but not the fixture's form or editor. These
  // tests therefore look at the console and the inputs, not at `form` or Code().
  void Edit() { editing::EditModelInputs(tk, in); }
};

TEST_F(NavigatorTest, FunctionKeysMoveBetweenTheScreens) {
  struct Step {
    int key;
    const char* title;  // of the screen the key leads to
  };
  const Step steps[] = {
      {keys::kF1, "UPSTREAM RIVER PARAMETERS:  T"},
      {keys::kF2, "EFFLUENT PARAMETERS FOR DISCHARGE 1:  T"},
      {keys::kF3, "REACH PARAMETERS FOR REACH 1:  T"},
      {keys::kF4, "OBSERVED RIVER DATA:  T"},
      {keys::kF5, "RUN INFORMATION"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.title);
    // The navigator opens on run information, so the first key moves to the screen of the case and
    // Esc leaves it there.
    console.PushKeys({step.key, keys::kEsc});
    Edit();
    EXPECT_EQ(Text(3, 2, static_cast<int>(std::string(step.title).size())), step.title);
    // No key left over, so the navigator neither stopped on the first screen nor skipped the
    // second.
    EXPECT_EQ(console.PendingKeys(), 0u);
  }
  // F10 leaves after the values of the screen shown were stored and checked.
  console.PushKeys({keys::kF1, keys::kF10});
  Edit();
  EXPECT_EQ(console.PendingKeys(), 0u);
  EXPECT_EQ(Messages(), Strings{});
}

TEST_F(NavigatorTest, AFailedCheckKeepsTheUserOnTheScreen) {
  inputs::SetDefaultInputs(in);
  // The default counts are refused; the same screen comes back after F1.
  console.PushKeys({keys::kF1, keys::kEsc});
  Edit();
  // The units are checked before the counts, and the missing discharge is reported last.
  EXPECT_EQ(Messages(), (Strings{kUnits, kReachCount, kNoDischarge}));
  EXPECT_EQ(Text(3, 2, 15), "RUN INFORMATION");
}

TEST_F(NavigatorTest, TheCursorKeepsItsCellFromScreenToScreen) {
  // Run information (1, 1) -> F1 -> Down Right: (2, 2) -> F3 -> the reach screen at (2, 2).
  console.PushKeys({keys::kF1, keys::kDown, keys::kRight, keys::kF3});
  // Typed without moving the cursor first, so the text shows which cell the reach screen opened
  // on.
  console.PushText("kept");
  console.PushKey(keys::kF10);
  Edit();
  EXPECT_EQ(in.ReachComments[1][2].str(), "kept");  // row 2 of complexity 3 is slot 2
}

TEST_F(NavigatorTest, EscOnTheFirstScreenLeavesTheInputsAsTheyWere) {
  const ModelInputs before = in;
  console.PushText("Changed");
  console.PushKey(keys::kEsc);
  Edit();
  EXPECT_TRUE(in.ReceivingStreamName == before.ReceivingStreamName);
  EXPECT_EQ(console.PendingKeys(), 0u);
}

TEST_F(NavigatorTest, ObservationsBeforeTheUpstreamScreenLeadThere) {
  // F4 is refused and the navigator goes to the upstream screen, where the bed solids are entered;
  // the Esc then leaves from there.
  in.SolidsConcentration[2][1] = 0;
  console.PushKeys({keys::kF4, keys::kEsc});
  Edit();
  EXPECT_EQ(Messages(), Strings{kNeedsUpstream});
  EXPECT_EQ(Text(3, 2, 27), "UPSTREAM RIVER PARAMETERS: ");
}

// Leaving a screen stores what it derives as well as what it shows (the
// particulate observations, the bed solids of every reach): an example opened,
// passed through every screen and saved is the file it was.
TEST_F(NavigatorTest, EveryExampleComesBackFromAVisitOfEveryScreenAsItWasFiled) {
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(QUELMA3_SOURCE_DIR) / "examples")) {
    // Other files may lie in the directory; they are neither opened nor counted.
    if (entry.path().extension() != ".qm3") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++examples;
    const std::string text = testing_support::ReadFile(entry.path());
    ASSERT_FALSE(inputs::ParseInputFile(text, in));
    // One key per screen: run information, upstream, effluent, reach, observations, and out with
    // F10. Each of them stores its screen, and nothing is typed in between.
    console.PushKeys({keys::kF1, keys::kF2, keys::kF3, keys::kF4, keys::kF10});
    Edit();
    EXPECT_EQ(Messages(), Strings{});
    // Compared as the full text of the file, so a changed digit in any field fails. EXPECT_TRUE
    // keeps a failure from printing both files.
    EXPECT_TRUE(inputs::FormatInputFile(in) == text);
  }
  // Guards against a loop that found no file and so compared nothing.
  EXPECT_GE(examples, 3);
}

TEST_F(NavigatorTest, NoCellStoreMeansOutOfMemoryAndNothingChanged) {
  // A free block of exactly the store's size is still too little, one byte more is enough. The two
  // halves of the test stand on either side of that limit.
  platform::SetLargestFreeBlockForTesting(editing::kGridCellStoreBytes);
  const ModelInputs before = in;
  Edit();
  EXPECT_EQ(Messages(), Strings{"Out of Memory"});
  // No key was queued and none was asked for: without the cell store the navigator returns right
  // after the message.
  EXPECT_EQ(console.PendingKeys(), 0u);
  EXPECT_EQ(in.ReachCount, before.ReachCount);
  platform::SetLargestFreeBlockForTesting(editing::kGridCellStoreBytes + 1);
  console.PushKey(keys::kEsc);
  Edit();
  EXPECT_EQ(Text(3, 2, 15), "RUN INFORMATION");
}

TEST_F(NavigatorTest, RandomKeysOnAnyInputsNeverLeaveTheArraysOrHang) {
  // Keys a user might press anywhere, typed at random over rivers whose counts
  // and reach numbers lie anywhere a file or a screen can put them. The
  // sanitizer build checks every index; the test checks that the navigator
  // always comes back.
  const int alphabet[] = {keys::kF1,   keys::kF2,    keys::kF3,    keys::kF4,   keys::kF5,
                          keys::kPgUp, keys::kPgDn,  keys::kAltR,  keys::kUp,   keys::kDown,
                          keys::kLeft, keys::kRight, keys::kEnter, keys::kHome, keys::kDel,
                          '0',         '1',          '4',          '9',         '-',
                          '.',         'e',          'x',          '3',         keys::kBackspace};
  // A fixed seed makes every run of the test press the same keys, so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    // A linear congruential generator; the unsigned product wraps at 32 bits by definition. Its
    // lowest bits repeat after a few steps, so they are shifted out before the remainder is taken.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  for (int run = 0; run < 60; ++run) {
    SCOPED_TRACE(run);
    ValidRiver(in, 1 + static_cast<int>(next(3)), 1 + static_cast<int>(next(40)));
    in.DischargeCount = static_cast<std::int16_t>(next(41));
    // Reach numbers from 0 to 40, whatever the reach count, so many discharges point at no reach
    // of the river, as a file can make them do.
    for (int d = 0; d <= 40; ++d) in.DischargeReach[d] = static_cast<std::int16_t>(next(41));
    // Every fifth run goes to one of the ends, no reach at all or all forty.
    if (run % 5 == 0) in.ReachCount = static_cast<std::int16_t>(next(2) ? 0 : 40);
    // Neither Esc nor F10 is among the random keys, so none of these 400 can leave the navigator.
    for (int i = 0; i < 400; ++i) console.PushKey(alphabet[next(std::size(alphabet))]);
    for (int i = 0; i < 3; ++i) console.PushKey(keys::kEsc);
    Edit();
    // At least one Esc has to be left over. That shows the navigator returned because of an Esc,
    // before the queue ran out.
    EXPECT_GE(console.PendingKeys(), 1u);
    while (console.PendingKeys() > 0) console.ReadKey();
    Messages();
  }
}

}  // namespace
