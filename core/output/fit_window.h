// The fit statistics of the profile on display, in a window over its graph in
// the graph viewer of a calibration run.
#pragma once

#include <string>
#include <string_view>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "core/output/profile_graph.h"
#include "platform/graphics.h"

namespace output {

// The viewer's key for the window ("S" or "s").
inline bool IsFitStatisticsKey(int key) {
  return key == 'S' || key == 's';
}

// Draws the window over the plot: the statistics of the profile against
// the observed data and "Press any key to return". Uses block 1 of the
// results. With `textRows` each line takes one row of the 80 x 25 text
// rendering (a 25th of the device's height), so that the lines stay inside
// the frame there; otherwise the lines are set close, as the font allows.
void DrawFitWindow(platform::GraphicsDevice& device, const GraphLayout& layout,
                   const inputs::ModelInputs& inputs, const model::ResultBookkeeping& results,
                   int profile, bool textRows = false);

}  // namespace output
