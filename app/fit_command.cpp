/*
 * Checks the fit and calibration options, runs a calibration and writes the statistics of a fit.
 * FinishFitOptions turns the parsed option texts into a FitRequest and refuses combinations that
 * contradict each other or would mix two outputs. The request then steers either RunCalibration,
 * which fits multipliers and may write a new input file, or WriteFitOutputs, which compares the
 * results of a finished run with the observed data. Both print results on `out` and problems on
 * `err`, and return 1 when something fails.
 */
#include "app/fit_command.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/command_support.h"
#include "core/inputs/input_file.h"
#include "core/inputs/model_inputs.h"
#include "core/model/calibration.h"
#include "core/model/fit_statistics.h"
#include "core/model/input_checks.h"
#include "core/model/number_text.h"
#include "core/model/results.h"
#include "core/output/json_output.h"
#include "core/output/mode_report.h"
#include "core/output/report.h"
#include "platform/file_error.h"

namespace shell {

namespace {

using model::SignificantText;

// Keeps empty parts, so that the callers can refuse them: "1,,4" gives "1", "" and "4", and an
// empty text gives one empty part.
std::vector<std::string> SplitCommas(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    // At the last part comma is npos and the length comma - start is huge; substr cuts it down to
    // the end of the text.
    parts.emplace_back(TrimBlanks(text.substr(start, comma - start)));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

std::optional<std::string> ParseGroups(const std::string& text, std::vector<int>& groups) {
  const std::string problem =
      "--calibrate takes sensitivity group numbers 1 to 14 separated by commas, e.g. 1,4,7 (not "
      "\"" +
      text + "\")";
  groups.clear();
  for (const std::string& part : SplitCommas(text)) {
    int g = 0;
    // The range is tested after the parse has succeeded, since g is set only then. An empty part,
    // as in "1,,4", fails the parse.
    if (!ParseOptionNumber(part, g) || g < 1 || g > 14) return problem;
    for (int seen : groups) {
      // The numbers are compared, not their spelling, so "1,+1" is refused too.
      if (seen == g) return "--calibrate names group " + part + " twice";
    }
    groups.push_back(g);
  }
  return std::nullopt;
}

// Sets `lower` and `upper` only when the whole text is good, so a refused text leaves the defaults
// of the request as they were. "0.1,10" gives 0.1 and 10; "10,0.1" and "1,1" fail because LOW must
// be below HIGH.
std::optional<std::string> ParseBounds(const std::string& text, double& lower, double& upper) {
  const std::string problem =
      "--bounds takes two multipliers LOW,HIGH with 0 < LOW < HIGH, e.g. 0.1,10 (not \"" + text +
      "\")";
  const std::vector<std::string> parts = SplitCommas(text);
  if (parts.size() != 2) return problem;
  double v[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    if (!ParseOptionNumber(parts[i], v[i])) return problem;
  }
  if (!(std::isfinite(v[0]) && std::isfinite(v[1]) && v[0] > 0 && v[0] < v[1])) return problem;
  lower = v[0];
  upper = v[1];
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FinishFitOptions(const FitOptionValues& values, bool run,
                                            const std::optional<std::string>& csvOut,
                                            FitRequest& request, bool imports) {
  // This also puts seed and threads back to their defaults, and nothing below fills them, so a
  // caller has to set them after this call.
  request = FitRequest{};
  request.fit = values.fit;
  if (Given(values.fitCsvOption)) request.fitCsvOut = values.fitCsv;

  const bool calibrate = Given(values.calibrateOption);
  if (!run) {
    if (request.fit) return "--fit needs --run FILE";
    if (request.fitCsvOut) return "--fit-csv needs --run FILE";
    if (calibrate) return "--calibrate needs --run FILE";
  }
  if (!calibrate) {
    if (Given(values.boundsOption)) return "--bounds needs --calibrate";
    // With imported CSV data --out is allowed without --calibrate, because it then names the file
    // for the merged inputs.
    if (Given(values.outOption) && !imports) {
      return "--out needs --calibrate, --observed or --reaches: it writes the calibrated inputs, "
             "or the inputs merged with the CSV data";
    }
  }
  if (!run) return std::nullopt;
  // Reached without --calibrate only when `imports` is true, as the test above has refused the
  // other case. A "-" is refused because the inputs go to a named file.
  if (!calibrate && Given(values.outOption)) {
    if (values.out.empty() || values.out == "-") return "--out needs an input file name";
    request.calibratedOut = values.out;
  }
  if (calibrate) {
    if (auto problem = ParseGroups(values.calibrate, request.calibrateGroups)) return problem;
    if (Given(values.boundsOption)) {
      if (auto problem = ParseBounds(values.bounds, request.lowerBound, request.upperBound))
        return problem;
    }
    if (Given(values.outOption)) {
      if (values.out.empty() || values.out == "-") return "--out needs an input file name";
      request.calibratedOut = values.out;
    }
    // --calibrate writes its own summary to standard output, so the outputs of a plain run are
    // refused here. That also makes the standard output checks further down needless for a
    // calibration, which returns before them.
    for (const auto& [given, name] :
         {std::pair{csvOut.has_value(), "--csv"}, std::pair{request.fit, "--fit"},
          std::pair{request.fitCsvOut.has_value(), "--fit-csv"}}) {
      if (given) {
        return std::string(name) +
               " does not go with --calibrate, which prints the fit before and after; write "
               "the calibrated inputs with --out and run that file";
      }
    }
    return std::nullopt;
  }
  if (request.fitCsvOut && request.fitCsvOut->empty()) {
    return "--fit-csv needs a file name, or \"-\" for standard output";
  }
  // Only one thing may go to standard output.
  const bool csvToStdout = csvOut && *csvOut == "-";
  const bool fitCsvToStdout = request.fitCsvOut && *request.fitCsvOut == "-";
  if (request.fit && fitCsvToStdout) {
    return "--fit and --fit-csv - would both write to standard output; name a file for --fit-csv";
  }
  // --fit together with "--fit-csv -" was refused just above, so at most one of the two is true
  // here and the message can name the one that clashes with "--csv -".
  if (csvToStdout && (request.fit || fitCsvToStdout)) {
    return std::string(request.fit ? "--fit" : "--fit-csv -") +
           " and --csv - would both write to standard output; name a file for one of them";
  }
  if (request.fitCsvOut && csvOut && !fitCsvToStdout && !csvToStdout) {
    // Both comparisons are needed: SameFile is false for files that do not exist yet, so equal
    // names are caught as text, while SameFile catches two spellings of one existing file.
    if (*request.fitCsvOut == *csvOut || SameFile(*request.fitCsvOut, *csvOut)) {
      return "--csv and --fit-csv name the same file; choose two names";
    }
  }
  return std::nullopt;
}

namespace {

// The progress line on a terminal while the calibration runs.
void ShowCalibrationProgress(TerminalProgress& progress, long runs, double best) {
  // The calibration may report far more often than the line can be redrawn; leaving here first
  // also saves building the text.
  if (!progress.Due()) return;
  progress.Write("Calibrating: " + std::to_string(runs) + " model runs, objective " +
                 SignificantText(best, 6));
}

}  // namespace

int RunCalibration(const FitRequest& request, const std::string& inputFile,
                   const inputs::ModelInputs& in, std::ostream& out, std::ostream& err,
                   nlohmann::ordered_json* json, CalibrationKept* kept) {
  // Writing the calibrated inputs over the file they came from would lose it.
  if (request.calibratedOut) {
    // Tested before the calibration starts, so that a long run is not spent on an answer that
    // cannot be stored.
    if (SameFile(inputFile, *request.calibratedOut)) {
      err << "quelma3: --out " << *request.calibratedOut
          << " names the input file itself; choose another name for the calibrated inputs\n";
      return 1;
    }
  }
  model::CalibrationSettings settings;
  settings.groups = request.calibrateGroups;
  settings.lowerBound = request.lowerBound;
  settings.upperBound = request.upperBound;
  settings.seed = request.seed.value_or(model::kDefaultCalibrationSeed);
  settings.threads = request.threads;
  if (const auto problem = model::CheckCalibration(in, settings)) {
    err << "quelma3: " << inputFile << " cannot be calibrated: " << *problem << "\n";
    return 1;
  }

  TerminalProgress progress(err);
  if (progress.shown()) {
    // The callback holds a reference to `progress`, which therefore has to be declared before, and
    // outlive, the Calibrate call. Without a visible line no callback is set.
    settings.progress = [&progress](long runs, double best) {
      ShowCalibrationProgress(progress, runs, best);
    };
  }
  // A steady clock, so that a change of the system time during the run cannot distort the seconds.
  const auto started = std::chrono::steady_clock::now();
  const model::CalibrationResult result = model::Calibrate(in, settings);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Wiped before the summary is printed; otherwise the summary would start on top of the progress
  // line when both go to one terminal.
  progress.Clear();

  if (json) {
    BeginJson(json, "calibrate", {inputFile}, in);
    (*json)["calibration"] = output::CalibrationJson(in, settings.groups, request.lowerBound,
                                                     request.upperBound, result);
  }
  output::WriteCalibrationSummary(out, inputFile, in, settings, result, seconds);
  if (kept) *kept = CalibrationKept{settings, result};

  if (!request.calibratedOut) {
    out << "Use --out FILE.qm3 to write the calibrated inputs.\n";
  } else {
    // The multipliers go into a copy, since `in` holds the inputs as read and stays unchanged for
    // the caller.
    auto calibrated = std::make_unique<inputs::ModelInputs>(in);
    model::ApplyMultipliers(*calibrated, settings.groups, result.multipliers);
    // Inputs that passed the checks can fail them once multiplied, for example when a multiplier
    // near the upper bound carries a value past its limit. The summary has been printed by then,
    // but no file is written and the status is 1.
    const model::Messages messages = model::CheckInputsForRun(*calibrated);
    if (!messages.empty()) {
      // Pushes out the summary before the message on `err`, so that the two appear in order on a
      // shared terminal.
      out.flush();
      err << "quelma3: the calibrated inputs would not pass the input checks, so they were not "
             "written:\n";
      for (const std::string& m : messages) err << m << "\n";
      return 1;
    }
    if (const auto error = inputs::WriteInputFileTo(*request.calibratedOut, *calibrated)) {
      out.flush();
      err << "quelma3: the calibrated inputs were not written: "
          << platform::DescribeFileErrorInFull(*error) << "\n";
      return 1;
    }
    out << "The calibrated inputs were written to " << *request.calibratedOut << ".\n";
    // Set after the write has succeeded, so the document never names a file that was not written.
    if (json) (*json)["calibratedInputs"] = *request.calibratedOut;
  }
  return WrittenToOut(out, err) ? 0 : 1;
}

int WriteFitOutputs(const FitRequest& request, const std::string& inputFile,
                    const inputs::ModelInputs& in, const model::SimulationResults& results,
                    int points, std::ostream& out, std::ostream& err) {
  const model::FitTable table =
      model::ComputeAllFitStatistics(in, results, points, in.ModelComplexity);
  bool any = false;
  // An entry of the table without a value has no statistics; one entry with a value is enough to
  // print the table.
  for (const auto& s : table) any = any || s.has_value();

  if (request.fit) {
    if (any) {
      out << "Fit of " << inputFile << " to its observed data (model complexity "
          << in.ModelComplexity << ")\n\n"
          << model::FormatFitTable(table);
    } else {
      out << inputFile << " has no observed data for the profiles of model complexity "
          << in.ModelComplexity << "\n";
    }
    // Observations of profiles this complexity does not compute (kept from a
    // higher complexity) are not compared; say so rather than skip them.
    std::string notes;
    for (int p = 1; p <= model::kFitProfiles; ++p) {
      if (model::ProfileComputedAt(p, in.ModelComplexity)) continue;
      // Counted separately from the table, so these notes can also follow the line saying that
      // there is no observed data.
      const int rows = model::ComputeFitStatistics(in, results, points, p).rows();
      if (rows == 0) continue;
      notes += std::string(model::FitProfileName(p)) + ": " + std::to_string(rows) +
               (rows == 1 ? " observation row" : " observation rows") +
               " not compared; the profile is not computed at model complexity " +
               std::to_string(in.ModelComplexity) + "\n";
    }
    if (!notes.empty()) out << "\n" << notes;
    // A failed standard output ends the work here, before the CSV file is written.
    if (!WrittenToOut(out, err)) return 1;
  }
  if (request.fitCsvOut && !WriteHeadlessOutput(*request.fitCsvOut, model::FormatFitCsv(table),
                                                "the fit statistics", out, err)) {
    return 1;
  }
  return 0;
}

}  // namespace shell
