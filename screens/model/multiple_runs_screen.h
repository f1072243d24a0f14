// "Run Multiple Simulations": the list of files to compare, chosen one by one
// in the file dialog, then one run per file.
#pragma once

#include <array>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "screens/output/graph_viewer.h"
#include "screens/shell/app_state.h"
#include "screens/shell/toolkit.h"

namespace model {

inline constexpr int kMaxMultiRunFiles = 11;

// The screen: the files chosen so far (F1 adds one through the file dialog,
// F2 drops the last, F10 runs them, Esc leaves). On the first call the list
// is set up from the current input file; later calls keep it. After a
// completed run the last file's inputs are loaded, flags.InputFileName names
// it and its directory is the working directory; the graphs show every file.
// A failure (no memory, a file that cannot be read or run, files that are
// not comparable) shows its message, leaves the inputs as they were and no
// results. Esc, or F10 with no file, changes nothing. Returns whether a run
// completed (and so replaced the inputs). The graphs go to the viewer on
// `devices`, when given.
bool RunMultipleSimulations(shell::Toolkit& tk, inputs::ModelInputs& in, shell::AppFlags& flags,
                            ResultBookkeeping& results,
                            const output::GraphDevices* devices = nullptr);

}  // namespace model
