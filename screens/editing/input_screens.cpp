#include "screens/editing/input_screens.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/editing/cell_text.h"
#include "core/inputs/input_table.h"
#include "core/model/input_checks.h"
#include "core/model/units.h"

namespace editing {
namespace {

using inputs::ModelInputs;
using inputs::PerIndex;
using model::kBed;
using model::kWater;

// The complexity the screens show: anything but 2 or 3 counts as 1.
int ScreenComplexity(const ModelInputs& in) {
  return in.ModelComplexity == 3 ? 3 : (in.ModelComplexity == 2 ? 2 : 1);
}

int Length(std::string_view text) {
  return static_cast<int>(text.size());
}

// The last reach index a loop over the reaches may reach: ReachCount as far
// as the arrays go (-1 when the count is below 0, so that a loop from 0 is
// empty).
int LastReachIndex(const ModelInputs& in) {
  return std::clamp<int>(in.ReachCount, -1, inputs::kMaxReaches);
}

// Shows each message and keeps the user on the screen when there is one.
void ShowMessages(InputEditor& e, const model::Messages& messages, int ownCode) {
  for (const std::string& message : messages) {
    shell::ShowMessage(e.tk, message);
    e.form.InputScreenCode = ownCode;
  }
}

// A whole-number cell that holds a number beyond 16 bits is named before the
// screen's own checks, which then see it as 0.
void AddRangeMessage(model::Messages& messages, const CellText& cell) {
  if (CellTextIsIntegerOutOfRange(cell)) messages.push_back(model::kWholeNumberRangeMessage);
}

// The narrowest an editable column may be: one character and its separator.
constexpr int kNarrowestColumn = 2;
// Ends a row label cut to its column.
constexpr char kCutMark = '\xAF';  // code page 437 "»"

// The longest label a form holds.
constexpr int kLongestLabel = static_cast<int>(CellText::kCapacity);

// The width of a label column beside a value column of `valueWidth` and the
// comment column: the longest label and a blank, but never so wide that the
// comment column (77 less the other two) is narrower than kNarrowestColumn.
int LabelColumnWidth(int longestLabel, int valueWidth) {
  return std::min(std::min(longestLabel, kLongestLabel) + 1, 77 - valueWidth - kNarrowestColumn);
}

// A label as its column shows it: a label longer than the field (the width
// less 1) is cut to it, its last character a mark that says so.
std::string FitLabel(std::string label, int columnWidth) {
  const int field = std::clamp(columnWidth - 1, 1, kLongestLabel);
  if (Length(label) > field) {
    label.resize(static_cast<std::size_t>(field - 1));
    label += kCutMark;
  }
  return label;
}

// What a cell of a column `width` wide shows of a stored text: as much as
// its field holds. The stored text itself stays whole unless the user types
// into the cell.
std::string Shown(std::string_view text, int width) {
  return std::string(text.substr(0, static_cast<std::size_t>(std::max(width - 1, 0))));
}

// A text cell read back: what the user typed, trimmed, or the stored text
// whole when the cell was not typed into.
std::string TextCell(const GridForm& f, int column, int row, std::string_view stored) {
  if (!f.GridEdited[column][row]) return std::string(stored);
  return TrimLeadingBlanks(f.Cell(column, row));
}

// A number cell read back into `value`: the stored value stays bit for bit
// when the cell was not typed into, since the cell shows it only to four
// digits or so. A typed number too large for a double is refused: `value`
// keeps what it held, and `overflow` is set for the screen's message.
void ReadNumberCell(const GridForm& f, int column, int row, double& value, bool& overflow) {
  if (!f.GridEdited[column][row]) return;
  const CellText& cell = f.Cell(column, row);
  if (CellTextIsRealOutOfRange(cell)) {
    overflow = true;
    return;
  }
  value = CellTextToReal(cell);
}

std::string Title(std::string_view prefix, const ModelInputs& in) {
  return std::string(prefix) + in.RunTitle.str();
}

// "Total " and the pollutant's name padded to `column` characters, then the
// units in parentheses.
std::string ToxicantLabel(const ModelInputs& in, int column) {
  std::string label = "Total " + in.PollutantName.str();
  const int blanks = column - Length(in.PollutantName);
  if (blanks > 0) label.append(static_cast<std::size_t>(blanks), ' ');
  return label + "(" + in.ConcentrationUnits.str() + ")";
}

// A comment cell read back: what the user typed, trimmed and cut to 25
// characters, or the stored comment whole when the cell was not typed into.
std::string CommentCell(const GridForm& f, int column, int row, std::string_view stored) {
  if (!f.GridEdited[column][row]) return std::string(stored);
  return inputs::Text25(TrimLeadingBlanks(f.Cell(column, row))).str();
}

// The message for typed numbers too large for a double goes before a
// screen's own checks.
model::Messages WithOverflowMessage(bool overflow, model::Messages messages) {
  if (overflow) messages.insert(messages.begin(), model::kNumberRangeMessage);
  return messages;
}

// --- Run information --------------------------------------------------------

constexpr const char* kRunLabels[10] = {
    "",
    "Name of receiving stream             ",
    "Model Complexity (1,2,3)             ",
    "Number of discharges  (max = 40)     ",
    "Number of reaches  (max = 40)        ",
    "Name of pollutant                    ",
    "Pollutant concentration units        ",
    "Run title for screen display         ",
    "Type of Printer (FX,LQ,LJ)           ",
    "Printer Graph Quality (Low,Med,High) ",
};

// At complexity 3 SettlingVelocity holds a velocity in m/day, below it a rate
// in 1/day: a change across 3 converts it by each reach's depth.
void ConvertSettling(ModelInputs& in, int oldComplexity, int newComplexity) {
  for (int r = 0; r <= LastReachIndex(in); ++r) {
    const double depth = in.Depth[kWater][r];
    if (!(depth > 0)) continue;
    if (oldComplexity != 3 && newComplexity == 3) {
      in.SettlingVelocity[r] = in.SettlingVelocity[r] * depth * model::kMetresPerFoot;
    } else if (oldComplexity == 3 && newComplexity != 3) {
      in.SettlingVelocity[r] = in.SettlingVelocity[r] / (model::kMetresPerFoot * depth);
    }
  }
}

// New concentration units: the stored concentrations keep their physical
// meaning in the new units.
void RescaleConcentrations(ModelInputs& in, double ratio) {
  for (int r = 0; r <= LastReachIndex(in); ++r) {
    in.AtmosphericDeposition[r] *= ratio;
    in.EffluentConcentration[kWater][r] *= ratio;
  }
  in.TotalConcentration[kWater][0] *= ratio;
  for (int c = 1; c <= 5; ++c) {
    for (int row = 1; row <= inputs::kObservedRows; ++row) in.ObservedData[c][row] *= ratio;
  }
  for (int row = 1; row <= inputs::kObservedRows; ++row) ApplyObservedBedRule(in, row);
}

// --- Upstream boundary ------------------------------------------------------

// A row of the upstream screen: the input table's upstream row (1..5), which
// is also its comment slot, and the label.
struct UpstreamRow {
  int slot;
  std::string label;
};

std::vector<UpstreamRow> UpstreamRows(const ModelInputs& in) {
  const UpstreamRow flow{1, "Flow                        (cfs)  "};
  const UpstreamRow toxicant{2, ToxicantLabel(in, 22)};
  const UpstreamRow solids{3, "Suspended Solids Conc.      (mg/L) "};
  const UpstreamRow bed{4, "Bed Solids Concentration    (mg/L) "};
  const UpstreamRow mile{5, "River mile of upstream boundary    "};
  switch (ScreenComplexity(in)) {
    case 3:
      return {flow, toxicant, solids, bed, mile};
    case 2:
      return {flow, toxicant, solids, mile};
    default:
      return {flow, toxicant, mile};
  }
}

// The upstream value of a row (at index 0).
double& UpstreamValue(ModelInputs& in, const UpstreamRow& row) {
  const inputs::InputAt at = inputs::UpstreamParameter(row.slot);
  return at.d->real(in, at.layer, 0);
}

// --- Discharges -------------------------------------------------------------

// A row of a discharge's screen: the input table's discharge row (1..5),
// which is also its comment slot, and the label. The row's input says what
// it holds: a number at the reach the discharge enters, the reach number
// itself (an integer, at the discharge's index) or the discharger's name.
struct EffluentRow {
  int slot;
  std::string label;
  inputs::InputType type() const { return inputs::DischargeParameter(slot).d->type; }
  bool IsReach() const { return type() == inputs::InputType::kInteger; }
  bool IsName() const { return type() == inputs::InputType::kText; }
};

// The rows of the flow, the toxicant and the solids, as the table numbers them.
constexpr int kEffluentFlowRow = 1;
constexpr int kEffluentToxicantRow = 2;
constexpr int kEffluentSolidsRow = 3;

std::vector<EffluentRow> EffluentRows(const ModelInputs& in) {
  const EffluentRow flow{kEffluentFlowRow, "Flow                     (MGD)  "};
  const EffluentRow toxicant{kEffluentToxicantRow, ToxicantLabel(in, 19)};
  const EffluentRow solids{kEffluentSolidsRow, "Suspended Solids Conc.   (mg/L) "};
  const EffluentRow reach{4, "Beginning of Reach Number       "};
  const EffluentRow name{5, "Name of Discharger              "};
  if (ScreenComplexity(in) == 1) return {flow, toxicant, reach, name};
  return {flow, toxicant, solids, reach, name};
}

// The number of a discharge row (flow, toxicant, solids) at reach index r.
double& EffluentValue(ModelInputs& in, int slot, int r) {
  const inputs::InputAt at = inputs::DischargeParameter(slot);
  return at.d->real(in, at.layer, r);
}

// The discharger's name at reach index r, and its assignment.
std::string EffluentName(const ModelInputs& in, int slot, int r) {
  const inputs::InputAt at = inputs::DischargeParameter(slot);
  return std::string(inputs::GetText(*at.d, in, at.layer, r));
}
void SetEffluentName(ModelInputs& in, int slot, int r, std::string_view name) {
  const inputs::InputAt at = inputs::DischargeParameter(slot);
  inputs::SetText(*at.d, in, at.layer, r, name);
}

// The reach number of discharge d.
std::int16_t& DischargeReachOf(ModelInputs& in, int slot, int d) {
  const inputs::InputAt at = inputs::DischargeParameter(slot);
  return at.d->integer(in, at.layer, d);
}

bool ValidReach(const ModelInputs& in, int r) {
  return r >= 1 && r <= in.ReachCount && r <= inputs::kMaxReaches;
}

// The discharge slots of reaches that no discharge enters hold nothing.
void ZeroUnusedDischargeSlots(ModelInputs& in) {
  const int discharges = inputs::ClampedDischargeCount(in);
  for (int r = 1; r <= inputs::ClampedReachCount(in); ++r) {
    bool entered = false;
    for (int d = 1; d <= discharges && !entered; ++d) entered = in.DischargeReach[d] == r;
    if (entered) continue;
    for (int slot : {kEffluentFlowRow, kEffluentToxicantRow, kEffluentSolidsRow}) {
      EffluentValue(in, slot, r) = 0;
    }
    for (int k = 1; k <= 5; ++k) in.DischargeComments[r][k].clear();
  }
}

// --- Reaches ----------------------------------------------------------------

// A row of the reach screen: the reach parameter's row (1..15), which is also
// its comment slot, and the label.
struct ReachRow {
  int slot;
  const char* label;
};

const char* DepositionLabel(double unitsFactor) {
  if (unitsFactor > 2000000000) return "Atmospheric Deposition      (ng/mile/day) ";
  if (unitsFactor > 2000000) return "Atmospheric Deposition      (ug/mile/day) ";
  if (unitsFactor > 2000) return "Atmospheric Deposition      (mg/mile/day) ";
  return "Atmospheric Deposition       (g/mile/day) ";
}

std::vector<ReachRow> ReachRows(const ModelInputs& in) {
  switch (ScreenComplexity(in)) {
    case 3:
      return {
          {1, "Length                             (mile) "},
          {2, "Average Depth                      (feet) "},
          {3, "Velocity                            (fps) "},
          {4, "Water Col. Particulate Decay rate (1/day) "},
          {5, "Water Col. Dissolved Decay rate   (1/day) "},
          {6, "Volatilization                    (1/day) "},
          {7, "Bed Particulate Decay Rate        (1/day) "},
          {8, "Bed Dissolved Decay Rate          (1/day) "},
          {9, "Sus. Solids Settling Velocity     (m/day) "},
          {10, "Bed Solids Resuspension Velocity  (m/day) "},
          {11, "Water Col. Partition Coefficient   (L/mg) "},
          {12, "Bed Partition Coefficient          (L/mg) "},
          {13, "Active Bed Depth                   (feet) "},
          {14, "Diffusive Exchange Coefficient    (m/day) "},
          {15, DepositionLabel(in.UnitsFactor)},
      };
    case 2:
      return {
          {1, "Length                             (mile) "},
          {3, "Velocity                            (fps) "},
          {5, "Dissolved Decay rate              (1/day) "},
          {9, "Sus. Solids Settling Rate         (1/day) "},
          {11, "Partition Coefficient              (L/mg) "},
      };
    default:
      return {
          {1, "Length                             (mile) "},
          {3, "Velocity                            (fps) "},
          {5, "Total Loss rate                   (1/day) "},
      };
  }
}

// The values of a row's input at every reach index.
double& ReachValue(ModelInputs& in, const ReachRow& row, int reach) {
  return inputs::ReachParameterValue(in, row.slot, reach);
}

// The next item of 1..count for a PgUp (5) or PgDn (6), wrapping; count is
// held to 1..40 so that the wrap can never leave the arrays.
int Step(int current, int code, int count) {
  count = std::clamp(count, 1, inputs::kMaxReaches);
  if (code == kGridPgUp) return current <= 1 ? count : std::min(current - 1, count);
  if (code == kGridPgDn) return current >= count ? 1 : current + 1;
  return current;
}

// --- Observed data ----------------------------------------------------------

struct ObservedColumn {
  const char* heading;
  const char* name;  // the ObservedData column, by the input table's name
  int width;
  bool concentration;  // heading followed by the pollutant and its units
  int data() const { return inputs::ObservedColumnOf(name); }
};

std::vector<ObservedColumn> ObservedColumns(const ModelInputs& in) {
  switch (ScreenComplexity(in)) {
    case 3:
      return {{"River Mile", "RiverMile", 8, false},
              {"Diss. Water ", "DissolvedWater", 13, true},
              {"Diss. Bed ", "DissolvedBed", 13, true},
              {"Total Water ", "TotalWater", 15, true},
              {"Total Bed ", "TotalBed", 15, true},
              {"Suspended Solids (mg/L)", "SuspendedSolids", 10, false}};
    case 2:
      return {{"River Mile", "RiverMile", 8, false},
              {"Diss. Water ", "DissolvedWater", 20, true},
              {"Total Water ", "TotalWater", 20, true},
              {"Suspended Solids (mg/L)", "SuspendedSolids", 20, false}};
    default:
      return {{"River Mile", "RiverMile", 15, false}, {"Total Water ", "TotalWater", 50, true}};
  }
}

}  // namespace

// --- The navigator ----------------------------------------------------------

void EditModelInputs(shell::Toolkit& tk, ModelInputs& in) {
  GridForm form;
  if (!TakeGridCellsOrReport(tk, form)) return;
  InputEditor editor{tk, in, form};
  form.InputScreenCode = kRunInformationScreen;
  editor.GridCursorColumn = 1;
  editor.GridCursorRow = 1;
  while (form.InputScreenCode != kAbandonEditing && form.InputScreenCode != kFinishEditing) {
    switch (form.InputScreenCode) {
      case kUpstreamScreen:
        UpstreamScreen(editor);
        break;
      case kEffluentScreen:
        EffluentScreen(editor);
        break;
      case kReachScreen:
        ReachScreen(editor);
        break;
      case kObservedScreen:
        ObservedDataScreen(editor);
        break;
      default:
        RunInformationScreen(editor);
        break;
    }
  }
  ReleaseGridCells(form);
}

void RunInformationScreen(InputEditor& e) {
  GridForm& f = e.form;
  ModelInputs& in = e.in;
  ClearGridForm(f);
  f.GridHeaderLines = 1;
  f.GridColumnHeadings[0] = "Requested Information";
  f.GridColumnHeadings[1] = "Value";
  for (int r = 1; r <= 9; ++r) f.GridRowLabels[r] = kRunLabels[r];
  f.GridColumnWidths[0] = Length(kRunLabels[1]) + 1;
  f.GridColumnWidths[1] = 77 - f.GridColumnWidths[0];
  for (int r : {1, 2, 5, 6, 7, 8, 9}) f.GridNumeric[1][r] = false;
  EnableScreenKeys(f);
  const int width = f.GridColumnWidths[1];
  f.Cell(1, 1) = Shown(in.ReceivingStreamName, width);
  f.Cell(1, 2) = std::to_string(ScreenComplexity(in));
  f.Cell(1, 3) = std::to_string(in.DischargeCount);
  f.Cell(1, 4) = std::to_string(in.ReachCount);
  f.Cell(1, 5) = Shown(in.PollutantName, width);
  f.Cell(1, 6) = Shown(in.ConcentrationUnits, width);
  f.Cell(1, 7) = Shown(in.RunTitle, width);
  f.Cell(1, 8) = Shown(in.PrinterType, width);
  f.Cell(1, 9) = Shown(in.GraphQuality, width);
  const int oldComplexity = in.ModelComplexity;

  f.InputScreenCode = kRunInformationScreen;
  f.InputScreenCode =
      EditGridForm(e.tk, f, "RUN INFORMATION", 1, 9, true, e.GridCursorColumn, e.GridCursorRow);
  if (f.InputScreenCode == kGridEsc) return;

  in.ReceivingStreamName = TextCell(f, 1, 1, in.ReceivingStreamName);
  in.PollutantName = TextCell(f, 1, 5, in.PollutantName);
  in.ConcentrationUnits = TextCell(f, 1, 6, in.ConcentrationUnits);
  in.RunTitle = TextCell(f, 1, 7, in.RunTitle);
  in.DischargeCount = CellTextToInteger(f.Cell(1, 3));
  in.ReachCount = CellTextToInteger(f.Cell(1, 4));
  in.PrinterType = UpperCaseText(TrimLeadingBlanks(TextCell(f, 1, 8, in.PrinterType)));
  in.GraphQuality = UpperCaseText(TrimLeadingBlanks(TextCell(f, 1, 9, in.GraphQuality)));
  const std::string complexity = UpperCaseText(TrimLeadingBlanks(f.Cell(1, 2)));

  int newComplexity = 1;
  if (complexity.find('2') != std::string::npos) {
    newComplexity = 2;
  } else if (complexity.find('3') != std::string::npos) {
    newComplexity = 3;
  }
  in.ModelComplexity = static_cast<std::int16_t>(newComplexity);
  ConvertSettling(in, oldComplexity, newComplexity);

  const double oldFactor = in.UnitsFactor;
  if (const std::optional<double> factor = model::UnitsFactorFor(in.ConcentrationUnits)) {
    in.UnitsFactor = *factor;
  }
  // Only a factor that units once gave can be rescaled from: a file may hold
  // anything, and a ratio to a factor that is not finite or not positive
  // would turn every concentration into nonsense.
  if (oldFactor != 0 && in.UnitsFactor != oldFactor && std::isfinite(oldFactor) && oldFactor > 0) {
    RescaleConcentrations(in, in.UnitsFactor / oldFactor);
  }
  if (auto printer = model::NormalizePrinterType(in.PrinterType)) in.PrinterType = *printer;
  if (auto quality = model::NormalizeGraphQuality(in.GraphQuality)) in.GraphQuality = *quality;

  // The checks' messages in the screen's order (units, printer, quality, the
  // counts), after any count typed beyond 16 bits.
  model::Messages messages;
  AddRangeMessage(messages, f.Cell(1, 3));
  AddRangeMessage(messages, f.Cell(1, 4));
  for (std::string& m : model::CheckRunInformation(in)) messages.push_back(std::move(m));
  ShowMessages(e, messages, kRunInformationScreen);
}

void UpstreamScreen(InputEditor& e) {
  GridForm& f = e.form;
  ModelInputs& in = e.in;
  const std::vector<UpstreamRow> rows = UpstreamRows(in);
  const int m = static_cast<int>(rows.size());
  ClearGridForm(f);
  f.GridHeaderLines = 1;
  f.GridColumnHeadings[0] = "Calibration";
  f.GridColumnHeadings[1] = "Parameters";
  f.GridColumnHeadings[2] = "Comments";
  f.GridColumnWidths[1] = 15;
  f.GridColumnWidths[0] =
      LabelColumnWidth(std::max(Length(rows[0].label), Length(rows[1].label)), 15);
  f.GridColumnWidths[2] = 77 - f.GridColumnWidths[0] - f.GridColumnWidths[1];
  for (int r = 1; r <= m; ++r) {
    f.GridRowLabels[r] = FitLabel(rows[r - 1].label, f.GridColumnWidths[0]);
    f.GridNumeric[2][r] = false;
  }
  EnableScreenKeys(f);
  for (int r = 1; r <= m; ++r) {
    f.Cell(1, r) = FormatCellNumber(UpstreamValue(in, rows[r - 1]));
    f.Cell(2, r) = Shown(in.UpstreamComments[rows[r - 1].slot], f.GridColumnWidths[2]);
  }

  f.InputScreenCode = kUpstreamScreen;
  f.InputScreenCode = EditGridForm(e.tk, f, Title("UPSTREAM RIVER PARAMETERS:  ", in), 2, m, true,
                                   e.GridCursorColumn, e.GridCursorRow);
  if (f.InputScreenCode == kGridEsc) return;

  bool overflow = false;
  for (int r = 1; r <= m; ++r) {
    ReadNumberCell(f, 1, r, UpstreamValue(in, rows[r - 1]), overflow);
    inputs::Text25& comment = in.UpstreamComments[rows[r - 1].slot];
    comment = CommentCell(f, 2, r, comment);
  }
  if (ScreenComplexity(in) == 3) {
    // Every reach carries the upstream bed solids concentration.
    for (int r = 1; r <= inputs::kMaxReaches; ++r) {
      in.SolidsConcentration[kBed][r] = in.SolidsConcentration[kBed][0];
    }
  }
  ShowMessages(e, WithOverflowMessage(overflow, model::CheckUpstream(in)), kUpstreamScreen);
}

void EffluentScreen(InputEditor& e) {
  GridForm& f = e.form;
  ModelInputs& in = e.in;
  const std::vector<EffluentRow> rows = EffluentRows(in);
  const int m = static_cast<int>(rows.size());
  ClearGridForm(f);
  f.GridHeaderLines = 1;
  f.GridColumnWidths[1] = 13;
  f.GridColumnWidths[0] =
      LabelColumnWidth(std::max(Length(rows[0].label), Length(rows[1].label)), 13);
  f.GridColumnWidths[2] = 77 - f.GridColumnWidths[0] - f.GridColumnWidths[1];
  int reachRow = 0;
  for (int r = 1; r <= m; ++r) {
    const EffluentRow& row = rows[r - 1];
    f.GridRowLabels[r] = FitLabel(row.label, f.GridColumnWidths[0]);
    f.GridNumeric[2][r] = false;
    if (row.IsName()) f.GridNumeric[1][r] = false;
    if (row.IsReach()) reachRow = r;
  }
  EnableScreenKeys(f);
  f.GridKeyEnabled.PgUp = true;
  f.GridKeyEnabled.PgDn = true;

  e.CurrentDischarge = 1;
  f.InputScreenCode = kEffluentScreen;
  while (f.InputScreenCode == kEffluentScreen || f.InputScreenCode == kGridPgUp ||
         f.InputScreenCode == kGridPgDn) {
    f.InputScreenCode = kEffluentScreen;
    const int d = std::clamp(e.CurrentDischarge, 1, inputs::kMaxDischarges);
    int r = DischargeReachOf(in, rows[reachRow - 1].slot, d);
    // A reach number that no reach has (a file may hold 0) shows no values.
    const bool shown = r >= 1 && r <= inputs::kMaxReaches;
    f.GridColumnHeadings[0] = "Calibration";
    f.GridColumnHeadings[1] = "Parameter";
    f.GridColumnHeadings[2] = "Comments";
    // What the discharge holds now, which a cell the user does not type
    // into carries whole to the reach the discharge ends up at.
    std::array<double, 6> values{};
    std::string name;
    std::array<std::string, 6> comments{};
    for (int k = 1; k <= m; ++k) {
      const EffluentRow& row = rows[k - 1];
      if (shown) {
        if (row.IsName()) {
          name = EffluentName(in, row.slot, r);
        } else if (!row.IsReach()) {
          values[k] = EffluentValue(in, row.slot, r);
        }
        comments[k] = in.DischargeComments[r][row.slot].str();
      }
      CellText& value = f.Cell(1, k);
      if (row.IsReach()) {
        value = std::to_string(r);
      } else if (!shown) {
        value.clear();
      } else if (row.IsName()) {
        value = Shown(name, f.GridColumnWidths[1]);
      } else {
        value = FormatCellNumber(values[k]);
      }
      f.Cell(2, k) = Shown(comments[k], f.GridColumnWidths[2]);
    }

    const std::string title =
        "EFFLUENT PARAMETERS FOR DISCHARGE " + std::to_string(d) + ":  " + in.RunTitle.str();
    f.InputScreenCode =
        EditGridForm(e.tk, f, title, 2, m, true, e.GridCursorColumn, e.GridCursorRow);
    const CellText& reachCell = f.Cell(1, reachRow);
    const int v = CellTextToInteger(reachCell);
    if (f.InputScreenCode == kGridEsc) break;
    if (!ValidReach(in, v)) {
      model::Messages messages;
      AddRangeMessage(messages, reachCell);
      messages.push_back(model::kDischargeReachMessage);
      ShowMessages(e, messages, kEffluentScreen);
    } else {
      DischargeReachOf(in, rows[reachRow - 1].slot, d) = static_cast<std::int16_t>(v);
      r = v;
      bool overflow = false;
      const bool solidsShown = ScreenComplexity(in) >= 2;
      for (int slot : {kEffluentSolidsRow, kEffluentToxicantRow, kEffluentFlowRow}) {
        if (slot == kEffluentSolidsRow && !solidsShown) continue;
        for (int k = 1; k <= m; ++k) {
          if (rows[k - 1].slot != slot) continue;
          ReadNumberCell(f, 1, k, values[k], overflow);
          EffluentValue(in, slot, r) = values[k];
        }
      }
      for (int k = 1; k <= m; ++k) {
        const EffluentRow& row = rows[k - 1];
        if (row.IsName()) SetEffluentName(in, row.slot, r, TextCell(f, 1, k, name));
      }
      for (int k = 1; k <= m; ++k) {
        in.DischargeComments[r][rows[k - 1].slot] = CommentCell(f, 2, k, comments[k]);
      }
      // A refused number keeps the same discharge on the screen.
      if (overflow) {
        ShowMessages(e, {model::kNumberRangeMessage}, kEffluentScreen);
        continue;
      }
    }
    if (ValidReach(in, in.DischargeReach[d])) {
      const int count = std::clamp<int>(in.DischargeCount, 1, inputs::kMaxDischarges);
      if (f.InputScreenCode == kGridPgUp || f.InputScreenCode == kGridPgDn) {
        e.CurrentDischarge = Step(d, f.InputScreenCode, count);
      } else if (f.InputScreenCode == kEffluentScreen) {
        e.CurrentDischarge = 1;
      }
    }
  }
  ZeroUnusedDischargeSlots(in);
}

void ReachScreen(InputEditor& e) {
  GridForm& f = e.form;
  ModelInputs& in = e.in;
  const std::vector<ReachRow> rows = ReachRows(in);
  const int m = static_cast<int>(rows.size());
  const int complexity = ScreenComplexity(in);
  ClearGridForm(f);
  f.GridHeaderLines = 1;
  f.GridKeyEnabled.AltR = true;
  for (int r = 1; r <= m; ++r) {
    f.GridRowLabels[r] = rows[r - 1].label;
    f.GridNumeric[2][r] = false;
  }
  f.GridColumnWidths[0] = 43;
  f.GridColumnWidths[1] = 12;
  f.GridColumnWidths[2] = 22;
  EnableScreenKeys(f);
  f.GridKeyEnabled.PgUp = true;
  f.GridKeyEnabled.PgDn = true;

  e.CurrentReach = 1;
  f.InputScreenCode = kReachScreen;
  while (f.InputScreenCode == kReachScreen || f.InputScreenCode == kGridPgUp ||
         f.InputScreenCode == kGridPgDn) {
    f.InputScreenCode = kReachScreen;
    const int reach = std::clamp(e.CurrentReach, 1, inputs::kMaxReaches);
    e.CurrentReach = reach;
    f.GridColumnHeadings[0] = "Calibration";
    f.GridColumnHeadings[1] = "Parameter";
    f.GridColumnHeadings[2] = "Comments";
    auto& comments = in.ReachComments[reach];
    for (int r = 1; r <= m; ++r) {
      f.Cell(1, r) = FormatCellNumber(ReachValue(in, rows[r - 1], reach));
      f.Cell(2, r) = Shown(comments[rows[r - 1].slot], f.GridColumnWidths[2]);
    }

    const std::string title =
        "REACH PARAMETERS FOR REACH " + std::to_string(reach) + ":  " + in.RunTitle.str();
    const int result =
        EditGridForm(e.tk, f, title, 2, m, complexity != 3, e.GridCursorColumn, e.GridCursorRow);
    f.InputScreenCode = result;
    if (result == kGridEsc) break;

    bool overflow = false;
    for (int r = 1; r <= m; ++r) {
      ReadNumberCell(f, 1, r, ReachValue(in, rows[r - 1], reach), overflow);
      inputs::Text25& comment = comments[rows[r - 1].slot];
      comment = CommentCell(f, 2, r, comment);
    }
    const model::Messages messages = WithOverflowMessage(overflow, model::CheckReach(in, reach));
    bool refused = !messages.empty();
    ShowMessages(e, messages, kReachScreen);
    if (result == kGridAltR) {
      CopyRowToAllReaches(in, e.GridCursorRow, reach);
      refused = true;
      f.InputScreenCode = kReachScreen;
    }
    if (!refused) {
      if (result == kGridPgUp || result == kGridPgDn) {
        e.CurrentReach = Step(reach, result, in.ReachCount);
      } else if (result == kReachScreen) {
        e.CurrentReach = 1;
      }
    }
  }
}

void ObservedDataScreen(InputEditor& e) {
  GridForm& f = e.form;
  ModelInputs& in = e.in;
  const std::vector<ObservedColumn> columns = ObservedColumns(in);
  const int n = static_cast<int>(columns.size());
  const int complexity = ScreenComplexity(in);
  ClearGridForm(f);
  f.GridHeaderLines = complexity;
  f.GridColumnHeadings[0] = "  ";
  f.GridColumnWidths[0] = 3;
  for (int k = 1; k <= n; ++k) {
    const ObservedColumn& c = columns[k - 1];
    std::string heading = c.heading;
    if (c.concentration) {
      heading += in.PollutantName.str() + " (" + in.ConcentrationUnits.str() + ")";
    }
    f.GridColumnHeadings[k] = heading;
    f.GridColumnWidths[k] = c.width;
  }
  for (int r = 1; r <= inputs::kObservedRows; ++r) f.GridRowLabels[r] = std::to_string(r);
  EnableScreenKeys(f);
  for (int k = 1; k <= n; ++k) {
    for (int r = 1; r <= inputs::kObservedRows; ++r) {
      f.Cell(k, r) = FormatCellNumber(in.ObservedData[columns[k - 1].data()][r]);
    }
  }

  if (complexity == 3 && !(in.SolidsConcentration[kBed][1] > 0)) {
    shell::ShowMessage(e.tk, model::kObservedNeedsUpstreamMessage);
    f.InputScreenCode = kUpstreamScreen;
    return;
  }

  f.InputScreenCode = kObservedScreen;
  f.InputScreenCode =
      EditGridForm(e.tk, f, Title("OBSERVED RIVER DATA:  ", in), n, inputs::kObservedRows, false,
                   e.GridCursorColumn, e.GridCursorRow);
  if (f.InputScreenCode == kGridEsc) return;
  bool overflow = false;
  for (int r = 1; r <= inputs::kObservedRows; ++r) {
    for (int k = 1; k <= n; ++k) {
      ReadNumberCell(f, k, r, in.ObservedData[columns[k - 1].data()][r], overflow);
    }
    DeriveObservedParticulate(in, r);
  }
  ShowMessages(e, WithOverflowMessage(overflow, {}), kObservedScreen);
}

void CopyRowToAllReaches(ModelInputs& in, int row, int currentReach) {
  const std::vector<ReachRow> rows = ReachRows(in);
  if (row < 1 || row > static_cast<int>(rows.size())) return;
  if (currentReach < 0 || currentReach > inputs::kMaxReaches) return;
  const ReachRow& copied = rows[static_cast<std::size_t>(row - 1)];
  const double value = ReachValue(in, copied, currentReach);
  for (int r = 0; r <= LastReachIndex(in); ++r) ReachValue(in, copied, r) = value;
}

}  // namespace editing
