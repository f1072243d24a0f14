// The graphs of a headless run: a PNG as the graph viewer shows it, and a
// printed page as the printer's byte stream.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>

#include "app/command_line.h"
#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "core/output/profile_graph.h"

namespace output {
struct ProfileBand;
}

namespace shell {

// What the run of a report drew, kept for the report's graphs and tables: a
// copy of the inputs and of every set, and an uncertainty run's band (the
// 5th, 50th and 95th percentiles).
struct ReportCapture {
  bool captured = false;
  std::unique_ptr<inputs::ModelInputs> in;
  model::ResultBookkeeping results;
  std::unique_ptr<model::SimulationResults> lower, median, upper;
  int bandPoints = 0;
  // The run ended with status 1 but has an answer to report (a standard
  // that no concentration meets).
  bool answeredWithFailure = false;
  // A calibration's settings and answer, for the graphs after it.
  std::optional<CalibrationKept> calibration;
};

// The viewer's state for a figure of the command line: title mode with
// --title, the distance axis of --axis, the grid of --grid.
output::GraphViewState FigureView(const DocumentRequest& request);

// Draws the graph --graph names for the results (of the kind ResultsRunType
// says, with every set they hold: a sensitivity analysis as the viewer shows
// it once Tab has added every set) into --png and --print as the command line
// asks. Returns 0, or 1 after a message on `err` (a profile the results do not
// have, no printer chosen, a file that cannot be written; nothing is left half
// written). A `band`, when given, is drawn behind the curve.
int ExportGraphs(const CommandLine& cmd, inputs::ModelInputs& in, model::ResultBookkeeping& results,
                 std::ostream& err, const output::ProfileBand* band = nullptr);

// The same for one run held in a single block, drawn as a run of `runType`
// (a calibration run, or an allocation run, whose graph shows the standards).
int ExportGraphsOfRun(const CommandLine& cmd, inputs::ModelInputs& in,
                      const model::SimulationResults& block, int points, std::ostream& err,
                      int runType = model::kCalibrationRun,
                      const output::ProfileBand* band = nullptr);

}  // namespace shell
