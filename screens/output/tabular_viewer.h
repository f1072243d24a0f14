// "View Tabular Output": the profiles of the last run as a read-only table,
// fifteen points a page.
#pragma once

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "screens/shell/toolkit.h"

namespace output {

// The columns follow the model complexity now in force; the values come from
// the first results block (the single run, the baseline of a sensitivity
// analysis, the first file of a multiple simulation). PgUp and PgDn page,
// F10 or Esc leave. Without completed results it says so and returns.
void ShowTabularOutput(shell::Toolkit& tk, const inputs::ModelInputs& in,
                       const model::ResultBookkeeping& results);

}  // namespace output
