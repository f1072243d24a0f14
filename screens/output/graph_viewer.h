// The graph viewer: the profile graphs on the graphics screen, one at a time,
// chosen with function keys, with the grid, the distance axis, a title, the
// sets of a sensitivity analysis, and printing on the printer of the run
// information.
#pragma once

#include <string>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "core/output/profile_graph.h"
#include "platform/graphics.h"
#include "platform/graphics_screen.h"
#include "platform/printer.h"
#include "screens/shell/toolkit.h"

namespace output {

// The records the viewer works on.
struct GraphViewer {
  shell::Toolkit& tk;
  platform::DriverTable& drivers;  // the screen back ends registered at start-up
  inputs::ModelInputs& inputs;
  model::ResultBookkeeping& results;
  const platform::PrinterDestination& printer;
};

// What the program gives the viewer besides the results, for the screens that
// hand their results to it: the screen drivers registered at start-up and
// where printed pages go.
struct GraphDevices {
  platform::DriverTable* drivers = nullptr;
  const platform::PrinterDestination* printer = nullptr;
};

// Shows the graphs of the last run (run type 1 to 4) until F10 or Esc.
void ShowGraphicsOutput(GraphViewer& viewer, int runType);

// A one-line text entry drawn on the graphics screen at (x, y): the text is
// emptied first, then typed characters in `accepted` are added up to
// maxLength; Backspace removes the last, Delete empties it, any other key ends
// the entry (the key stays in LastKey) and keeps what was typed.
void EditGraphText(shell::Toolkit& tk, platform::GraphicsScreen& screen, const GraphLayout& layout,
                   std::string& text, int x, int y, int maxLength, const shell::CharSet& accepted);

// The title of a printed graph's job at the print server.
inline constexpr const char* kPrintJobTitle = "QUELMA3 graph";

}  // namespace output
