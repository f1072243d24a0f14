// The waste load allocation's entry of the standards and the discharge
// concentrations: one form of its own for up to 10 discharges, two grid forms
// above that.
#pragma once

#include "core/inputs/model_inputs.h"
#include "screens/shell/toolkit.h"

namespace model {

// The heap the form for up to 10 discharges needs: 2 blocks x 3 columns x 40
// rows of text(50).
inline constexpr std::size_t kAllocationCellStoreBytes = 12240;

// Returns -1 when the user leaves with Esc or memory is short (nothing
// stored), otherwise 10 with the standards and the discharge concentrations
// stored in `in`.
int EditAllocationInputs(shell::Toolkit& tk, inputs::ModelInputs& in);

// Up to 10 discharges: the standards above, the discharges below; applies
// the default first standard on opening and the default stretches on F10.
int WasteLoadAllocationForm(shell::Toolkit& tk, inputs::ModelInputs& in);

// More than 10 discharges: a "Select Standards" grid of the three standards,
// then one of the discharges; no defaults are applied.
int StandardsGridScreens(shell::Toolkit& tk, inputs::ModelInputs& in);

}  // namespace model
