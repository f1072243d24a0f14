/*
 * Puts the percentage changes of the sensitivity analysis into a two-column grid form and stores
 * what the user typed back into the inputs. The rows come from the model complexity, and each
 * row's group is the index into the stored percentages both on the way out and on the way back.
 */
#include "screens/model/sensitivity_screen.h"

#include <string>

#include "core/editing/cell_text.h"
#include "core/model/sensitivity.h"
#include "screens/editing/grid_form.h"

namespace model {

int EditSensitivityPercents(shell::Toolkit& tk, inputs::ModelInputs& in) {
  editing::GridForm form;
  if (!editing::TakeGridCellsOrReport(tk, form)) return -1;
  editing::ClearRunModeForm(form);
  form.GridColumnHeadings[0] = "Parameter";
  form.GridColumnHeadings[1] = "Change (%)";
  const std::vector<SensitivityScreenRow> rows = SensitivityScreenRows(in.ModelComplexity);
  const int m = static_cast<int>(rows.size());
  for (int r = 1; r <= m; ++r) form.GridRowLabels[r] = rows[r - 1].label;
  form.GridColumnWidths[0] = static_cast<int>(rows[0].label.size()) + 1;
  // The two widths add up to 77: a first label of 20 characters gives 21 and 56.
  form.GridColumnWidths[1] = 77 - form.GridColumnWidths[0];
  for (int r = 1; r <= m; ++r) {
    form.Cell(1, r) = editing::FormatCellNumber(in.SensitivityPercent[rows[r - 1].group]);
  }
  int column = 1;
  int row = 1;
  const int code = editing::EditGridForm(tk, form, "SENSITIVITY ANALYSIS:  " + in.RunTitle.str(), 1,
                                         m, false, column, row);
  if (code != editing::kGridEsc) {
    // A percentage not typed over keeps its stored value, not the rounding
    // the cell shows.
    for (int r = 1; r <= m; ++r) {
      if (!form.GridEdited[1][r]) continue;
      in.SensitivityPercent[rows[r - 1].group] = editing::CellTextToReal(form.Cell(1, r).str());
    }
  }
  // Esc comes through here too, so the cells taken above are released either way.
  editing::ReleaseGridCells(form);
  return code;
}

}  // namespace model
