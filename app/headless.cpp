// A headless run: read one input file, refuse it with the input screens'
// messages if they would refuse it, run the profile, and write the profiles
// as CSV (or, without --csv, print a short summary).
#include "app/headless.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/allocate_command.h"
#include "app/command_support.h"
#include "app/fit_command.h"
#include "app/graph_export.h"
#include "app/headless_modes.h"
#include "app/report_command.h"
#include "core/inputs/model_inputs.h"
#include "core/model/csv_output.h"
#include "core/model/number_text.h"
#include "core/model/profile.h"
#include "core/model/results.h"
#include "core/model/simulation.h"
#include "core/output/json_output.h"
#include "core/output/mode_report.h"
#include "core/output/report.h"
#include "platform/printable.h"

namespace shell {

namespace {

int RunModes(const CommandLine& cmd, std::ostream& out, std::ostream& err,
             nlohmann::ordered_json* json) {
  if (cmd.allocate.any()) return RunAllocateMode(cmd, out, err, json);
  if (IsHeadlessRunMode(cmd)) return RunHeadlessMode(cmd, out, err, json);
  if (cmd.runFiles.size() != 1) {
    err << "quelma3: a headless run needs exactly one input file after --run\n";
    return 1;
  }
  const std::string& file = cmd.runFiles[0];

  // Writing the profiles or the statistics over the input file would lose it.
  // Checked before anything is written, so that a refused run leaves no graph
  // or table behind either.
  if (NamesTheInputFile(file, cmd.csvOut, "--csv", err) ||
      NamesTheInputFile(file, cmd.fit.fitCsvOut, "--fit-csv", err) ||
      NamesTheInputFile(file, cmd.prnOut, "--prn", err)) {
    return 1;
  }

  auto in = LoadForRun(file, err, cmd.imports);
  if (!in || !CheckForRun(*in, file, err)) return 1;
  if (cmd.fit.calibrate()) {
    CalibrationKept kept;
    const int status = RunCalibration(cmd.fit, file, *in, out, err, json, &kept);
    if (cmd.reportCapture && status == 0) cmd.reportCapture->calibration = std::move(kept);
    return status;
  }

  auto results = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*in, *results);
  if (points < 1 || points > model::kMaxProfilePoints) {
    err << "quelma3: the run of " << file << " stored " << points
        << " profile points; no profiles were written\n";
    return 1;
  }
  if (const auto bad = model::ProblemWithResults(*results, points, in->ModelComplexity)) {
    err << "quelma3: the run of " << file << " gave a value that is not a finite number (" << *bad
        << "); no profiles were written. Check the inputs of the reach there.\n";
    return 1;
  }

  if (json) {
    BeginJson(json, "run", cmd.runFiles, *in);
    (*json)["profile"] = output::RunSummaryJson(*in, *results, points);
    (*json)["fit"] =
        output::FitJson(model::ComputeAllFitStatistics(*in, *results, points, in->ModelComplexity));
  }
  if (const int status = ExportGraphsOfRun(cmd, *in, *results, points, err); status != 0) {
    return status;
  }
  // Without other output asked for, the graphs are all there is to write.
  const bool graphs = cmd.graphOutputs();
  if (cmd.prnOut) {
    if (!WriteHeadlessOutput(*cmd.prnOut, output::FormatPrnReport(*in, *results, points),
                             "the report", out, err)) {
      return 1;
    }
    if (!cmd.csvOut && !cmd.fit.statistics()) return 0;
  }
  if (!cmd.csvOut && !cmd.fit.statistics() && graphs) return 0;
  if (!cmd.csvOut && !cmd.fit.statistics()) {
    output::WriteRunSummary(out, file, *in, *results, points);
    return WrittenToOut(out, err) ? 0 : 1;
  }

  if (cmd.csvOut && !WriteHeadlessOutput(*cmd.csvOut, model::FormatProfileCsv(*results, points),
                                         "the profiles", out, err)) {
    return 1;
  }
  if (cmd.fit.statistics()) return WriteFitOutputs(cmd.fit, file, *in, *results, points, out, err);
  return 0;
}

}  // namespace

int RunHeadless(const CommandLine& cmd, std::ostream& out, std::ostream& err) {
  // The report runs the mode through here again, without --report: the
  // JSON is written by that run.
  if (cmd.documents.reportOut) return RunReport(cmd, out, err);
  if (!cmd.jsonOut) return RunModes(cmd, out, err, nullptr);
  for (const std::string& file : cmd.runFiles) {
    if (NamesTheInputFile(file, cmd.jsonOut, "--json", err)) return 1;
  }
  nlohmann::ordered_json json = {{"program", kVersionLine}};
  // With the JSON on standard output it is the whole answer: the text the
  // mode would print there is left out.
  std::ostringstream leftOut;
  const int status = RunModes(cmd, *cmd.jsonOut == "-" ? leftOut : out, err, &json);
  // A run that stopped before it had anything to say writes nothing; one
  // that answered (a standard no concentration meets is an answer) does.
  if (!json.contains("mode")) return status;
  const std::string text =
      json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  if (!WriteHeadlessOutput(*cmd.jsonOut, text, "the JSON summary", out, err)) return 1;
  return status;
}

}  // namespace shell
