// The sensitivity analysis's parameter screen: a percentage for each group
// the model complexity shows.
#pragma once

#include "core/inputs/model_inputs.h"
#include "screens/shell/toolkit.h"

namespace model {

// Shows the percentages of in.SensitivityPercent for the groups of the model
// complexity and reads back what was typed. Returns -1 for Esc or when the
// heap has no room for the form ("Out of Memory"), otherwise the grid
// editor's code (10 for F10). Groups the complexity does not show keep their
// values.
int EditSensitivityPercents(shell::Toolkit& tk, inputs::ModelInputs& in);

}  // namespace model
