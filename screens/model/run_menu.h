// The run menu: calibration and verification runs, waste load allocation and
// sensitivity analysis of the inputs in memory, each handed to the graphs.
#pragma once

#include <string>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "screens/output/graph_viewer.h"
#include "screens/shell/toolkit.h"

namespace model {

inline constexpr const char* kRunMenu =
    "QUELMA3 RUN MENU/Calibration \\ Verification/Waste Load Allocation/Sensitivity Analysis/"
    "Exit to Main Menu";

// Runs the menu until the user leaves it. The runs apply the complexity
// overrides to their own parameters, never to `in`, which receives only what
// the user edits (the allocation and sensitivity screens) and the working
// values of the runs. Each completed run frees the earlier results first; `inputFileName`
// is kept with the results for the report. Each run's results go to the graph
// viewer on `devices` (without them the run returns to the menu at once).
// Returns whether the blocks hold the results of a completed run when it
// returns. `*allocationChangedInputs` is set as soon as the allocation form
// stores a discharge concentration other than the one there was.
bool ShowRunMenu(shell::Toolkit& tk, inputs::ModelInputs& in, ResultBookkeeping& results,
                 const std::string& inputFileName, const output::GraphDevices* devices = nullptr,
                 bool* allocationChangedInputs = nullptr);

// Hands the results of a run to the graph viewer with the run type; returns
// when the user leaves it. Without devices (no screen drivers) it returns at
// once.
void ShowRunGraphs(shell::Toolkit& tk, inputs::ModelInputs& in, ResultBookkeeping& results,
                   int runType, const output::GraphDevices* devices = nullptr);

// Shows why inputs cannot be run, when they cannot: the first messages of
// CheckInputsForRun one after another, and how many more there are. Returns
// whether the inputs can be run.
bool CheckInputsBeforeRun(shell::Toolkit& tk, const inputs::ModelInputs& in);

}  // namespace model
