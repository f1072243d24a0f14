// The derived columns of the observed river data: the particulate toxicant of
// the water column (total less dissolved) and of the bed, per mass of bed
// solids. The observed-data screen and the CSV import derive them alike.
#pragma once

#include "core/inputs/model_inputs.h"

namespace inputs {

// The derived columns of observed row `row` (1..50): at complexities 2 and 3
// the particulate toxicant of the water column (total less dissolved), at
// complexity 3 also the bed's, per mass of bed solids (ApplyObservedBedRule).
void DeriveObservedParticulate(ModelInputs& in, int row);
// ObservedData[6][row] := (total bed - dissolved bed) x k / bed solids, k by
// the units factor; 0 while there is no bed solids concentration to divide by.
void ApplyObservedBedRule(ModelInputs& in, int row);

}  // namespace inputs
