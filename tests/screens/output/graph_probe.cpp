// The graph viewer on the real terminal (and, with a display, in its window)
// for the tests to drive: a calibration run of FILE, then the viewer with every
// screen back end registered. "PROBE-CLOSED" is printed once the terminal is
// back to normal. With GRAPH_PROBE_VIEWS=N the viewer is opened N times in a
// row, each ending with "PROBE-VIEW-ENDED".
//
//   graph_probe FILE [PRINTER-DEVICE]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/inputs/input_file.h"
#include "core/model/simulation.h"
#include "platform/graphics_screen.h"
#include "platform/terminal_console.h"
#include "screens/output/graph_viewer.h"
#include "screens/shell/toolkit.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  if (inputs::ReadInputFileInto(argv[1], *in)) return 3;
  model::ResultBookkeeping results;
  results.ResultBlocks[1] = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*in, *results.ResultBlocks[1]);
  results.BlockPointCount[1] = results.ProfilePointCount = points;
  results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
  results.ResultsRunType = model::kCalibrationRun;
  results.RunCompleted = true;
  in->ResultsComplexity = in->ModelComplexity;
  platform::PrinterDestination printer;
  if (argc > 2) printer.device = argv[2];
  {
    auto console = platform::OpenTerminalConsole();
    if (!console) return 4;
    shell::Toolkit tk(*console);
    shell::InitScreenToolkit(tk);
    platform::DriverTable drivers;
    platform::RegisterScreenDrivers(drivers);
    output::GraphViewer viewer{tk, drivers, *in, results, printer};
    const char* views = std::getenv("GRAPH_PROBE_VIEWS");
    const int count = views != nullptr ? std::atoi(views) : 1;
    for (int i = 0; i < count; ++i) {
      output::ShowGraphicsOutput(viewer, model::kCalibrationRun);
      if (views != nullptr) {
        shell::WriteAt(tk, 1, 1, "PROBE-VIEW-ENDED");
        console->Flush();
      }
    }
  }
  std::printf("PROBE-CLOSED\n");
  return 0;
}
