// The input navigator and the five input screens: run information, upstream
// boundary, discharges, reaches and observed river data. Each screen is a grid
// form that edits ModelInputs in place; the function keys F1 to F5 move between
// them, F10 leaves after the shown screen's values are stored and checked, Esc
// leaves at once without storing the shown screen.
#pragma once

#include "core/inputs/model_inputs.h"
#include "core/inputs/observed_data.h"
#include "screens/editing/grid_form.h"
#include "screens/shell/toolkit.h"

namespace editing {

// Codes of the screens, as kept in InputScreenCode.
inline constexpr int kUpstreamScreen = 1;
inline constexpr int kEffluentScreen = 2;
inline constexpr int kReachScreen = 3;
inline constexpr int kObservedScreen = 4;
inline constexpr int kRunInformationScreen = 9;
inline constexpr int kFinishEditing = 10;
inline constexpr int kAbandonEditing = -1;

// What the input screens share while the navigator runs.
struct InputEditor {
  shell::Toolkit& tk;
  inputs::ModelInputs& in;
  GridForm& form;  // its InputScreenCode is the screen to show next
  // The cursor cell, kept from one screen to the next.
  int GridCursorColumn = 1;
  int GridCursorRow = 1;
  int CurrentDischarge = 1;  // the discharge the effluent screen shows
  int CurrentReach = 1;      // the reach the reach screen shows
};

// Edits the inputs on the five screens until the user leaves with F10 or Esc.
// Shows "Out of Memory" and returns when the cell store cannot be taken.
void EditModelInputs(shell::Toolkit& tk, inputs::ModelInputs& in);

// The screens; each leaves the code of the next screen in
// editor.form.InputScreenCode. The cell store must be taken.
void RunInformationScreen(InputEditor& editor);
void UpstreamScreen(InputEditor& editor);
void EffluentScreen(InputEditor& editor);
void ReachScreen(InputEditor& editor);
void ObservedDataScreen(InputEditor& editor);

// Sets the field of reach screen row `row` (at the inputs' complexity) for
// every index 0..ReachCount to its value at `currentReach`. A row beyond the
// complexity's rows copies nothing.
void CopyRowToAllReaches(inputs::ModelInputs& in, int row, int currentReach);

// The derived columns of the observed data (core/inputs/observed_data.h).
using inputs::ApplyObservedBedRule;
using inputs::DeriveObservedParticulate;

}  // namespace editing
