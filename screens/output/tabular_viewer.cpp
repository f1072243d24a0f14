/*
 * Shows the first results block as a read-only grid, one page at a time. Each pass of the loop
 * sets the columns for the model complexity, fills the cells from the point `first` onwards, and
 * lets the grid editor run until a key ends it; PgUp and PgDn then move `first` for the next pass.
 * The form's cells are taken once before the loop and released after it.
 */
#include "screens/output/tabular_viewer.h"

#include <algorithm>
#include <string>

#include "core/editing/cell_text.h"
#include "screens/editing/grid_form.h"

namespace output {
namespace {

constexpr int kRowsPerPage = 15;

// Headings, widths and heading lines for the complexity.
int SetColumns(editing::GridForm& form, const inputs::ModelInputs& in) {
  const std::string name = in.PollutantName.str();
  const std::string units = in.ConcentrationUnits.str();
  const std::string inUnits = name + " " + units;
  form.GridColumnHeadings[0] = "Mile ";
  if (in.ModelComplexity == 3) {
    // The particulate bed column has units of its own, chosen by UnitsFactor, instead of the
    // concentration units.
    const char* bedUnits = in.UnitsFactor >= 2e9 ? " pg/mg" : " ug/mg";
    const std::string headings[] = {"Total Water " + inUnits, "Total Bed " + inUnits,
                                    "Dis Water " + inUnits,   "Dis Bed " + inUnits,
                                    "Par Water " + inUnits,   "Par Bed " + name + bedUnits,
                                    "Suspend Solids mg/L"};
    const int widths[] = {6, 12, 10, 10, 10, 10, 10, 9};
    // Column 0 is the mile column, which `widths` includes and `headings` does not, hence c - 1.
    for (int c = 1; c <= 7; ++c) form.GridColumnHeadings[c] = headings[c - 1];
    for (int c = 0; c <= 7; ++c) form.GridColumnWidths[c] = widths[c];
    form.GridHeaderLines = 3;
    return 7;
  }
  if (in.ModelComplexity == 2) {
    form.GridColumnHeadings[1] = "Total Water " + inUnits;
    form.GridColumnHeadings[2] = "Dis Water " + inUnits;
    form.GridColumnHeadings[3] = "Par Water " + inUnits;
    form.GridColumnHeadings[4] = "Suspend Solids mg/L";
    const int widths[] = {6, 17, 17, 17, 17};
    for (int c = 0; c <= 4; ++c) form.GridColumnWidths[c] = widths[c];
    form.GridHeaderLines = 2;
    return 4;
  }
  form.GridColumnHeadings[1] = "Total Water " + inUnits;
  form.GridColumnWidths[0] = 6;
  form.GridColumnWidths[1] = 68;
  form.GridHeaderLines = 1;
  return 1;
}

}  // namespace

void ShowTabularOutput(shell::Toolkit& tk, const inputs::ModelInputs& in,
                       const model::ResultBookkeeping& results) {
  if (!model::ResultsAvailable(results)) {
    shell::ShowMessage(tk, "No results to show: the last run did not complete");
    return;
  }
  editing::GridForm form;
  if (!editing::TakeGridCellsOrReport(tk, form)) return;
  editing::ClearGridForm(form);
  form.GridNoCursor = true;
  form.GridKeyEnabled.PgUp = true;
  form.GridKeyEnabled.PgDn = true;
  form.GridKeyEnabled.F10 = true;

  const model::SimulationResults& block = *results.ResultBlocks[1];
  // Clamping keeps every point index read below within the range of a block; a count of 0 gives an
  // empty page.
  const int points = std::clamp(results.BlockPointCount[1], 0, model::kMaxProfilePoints);
  int first = 0;
  int column = 1;
  int row = 1;
  int code = 0;
  do {
    const int n = SetColumns(form, in);
    form.InputScreenCode = 8;
    for (int r = 1; r <= kRowsPerPage; ++r) {
      const int p = first + r - 1;
      // Rows past the last point (a river of fewer than 15 points) stay empty.
      if (p >= points) {
        form.GridRowLabels[r].clear();
        for (int c = 1; c <= 7; ++c) form.Cell(c, r).clear();
        continue;
      }
      form.GridRowLabels[r] = editing::FormatCellNumber(block.at(model::kRiverMile, p));
      // All seven series are filled in whatever the complexity; the column count n passed to the
      // editor says how many belong to the table.
      for (int c = 1; c <= 7; ++c) form.Cell(c, r) = editing::FormatCellNumber(block.at(c, p));
      if (in.ModelComplexity == 2) {
        // Moves the dissolved, particulate and solids series left into columns 2 to 4. The order
        // matters: cell 3 must be copied to 2 before cell 5 overwrites it.
        form.Cell(2, r) = form.Cell(3, r);
        form.Cell(3, r) = form.Cell(5, r);
        form.Cell(4, r) = form.Cell(7, r);
      }
    }
    code = editing::EditGridForm(tk, form, "OUTPUT DATA:  " + in.RunTitle.str(), n, kRowsPerPage,
                                 false, column, row);
    if (code == editing::kGridPgUp) first = std::max(first - kRowsPerPage, 0);
    if (code == editing::kGridPgDn) {
      // The last page is kept full: with 40 points, `first` goes 0, 15, 25 and stays there. With 8
      // points the limit is -7, which is raised to 0.
      first = std::max(std::min(first + kRowsPerPage, points - kRowsPerPage), 0);
    }
  } while (code != editing::kGridF10 && code != editing::kGridEsc);
  editing::ReleaseGridCells(form);
}

}  // namespace output
