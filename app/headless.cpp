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
#include "core/output/report.h"
#include "platform/printable.h"

namespace shell {

namespace {

using model::ShortNumberText;

// One reach of the profile: its first and last stored point.
struct ReachSpan {
  int head = 0;
  int end = 0;
};

// Consecutive points with the same river mile mark a reach boundary (the end
// of one reach and the head of the next).
std::vector<ReachSpan> ReachSpans(const model::SimulationResults& results, int points) {
  std::vector<ReachSpan> spans;
  if (points <= 0) return spans;
  spans.push_back({0, 0});
  for (int p = 1; p < points; ++p) {
    if (results.at(model::kRiverMile, p) == results.at(model::kRiverMile, p - 1)) {
      spans.back().end = p - 1;
      spans.push_back({p, p});
    }
  }
  spans.back().end = points - 1;
  return spans;
}

void WriteSummary(std::ostream& out, const std::string& file, const inputs::ModelInputs& in,
                  const model::SimulationResults& results, int points) {
  out << "QUELMA3 calibration / verification run of " << file << "\n";
  if (!in.ReceivingStreamName.empty())
    out << "Receiving stream: " << platform::PrintableText(in.ReceivingStreamName) << "\n";
  if (!in.RunTitle.empty()) out << "Run title: " << platform::PrintableText(in.RunTitle) << "\n";
  out << "Pollutant: " << platform::PrintableText(in.PollutantName) << " ("
      << platform::PrintableText(in.ConcentrationUnits) << "), model complexity "
      << in.ModelComplexity << "\n";
  out << in.ReachCount << (in.ReachCount == 1 ? " reach, " : " reaches, ") << in.DischargeCount
      << (in.DischargeCount == 1 ? " discharge, " : " discharges, ") << points
      << " profile points from river mile " << ShortNumberText(results.at(model::kRiverMile, 0))
      << " to " << ShortNumberText(results.at(model::kRiverMile, points - 1)) << "\n\n";

  const bool bed = in.ModelComplexity == 3;
  const std::vector<ReachSpan> spans = ReachSpans(results, points);
  if (static_cast<int>(spans.size()) == in.ReachCount) {
    out << "Reach  Head mile   End mile  Total water at head  Total water at end";
    if (bed) out << "  Total bed at end";
    out << "\n";
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const ReachSpan& s = spans[i];
      out << output::RightJustified(std::to_string(i + 1), 5)
          << output::RightJustified(ShortNumberText(results.at(model::kRiverMile, s.head)), 11)
          << output::RightJustified(ShortNumberText(results.at(model::kRiverMile, s.end)), 11)
          << output::RightJustified(ShortNumberText(results.at(model::kTotalWater, s.head)), 21)
          << output::RightJustified(ShortNumberText(results.at(model::kTotalWater, s.end)), 20);
      if (bed)
        out << output::RightJustified(ShortNumberText(results.at(model::kTotalBed, s.end)), 18);
      out << "\n";
    }
    out << "\n";
  } else {
    // The table needs every reach's head and end; say why it is missing.
    out << "No reach table: the profile's river miles show " << spans.size()
        << (spans.size() == 1 ? " reach" : " reaches") << " for the " << in.ReachCount
        << " of the inputs.\n\n";
  }
  out << "Use --csv OUT to write every profile point (\"-\" for standard output).\n";
}

}  // namespace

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
  if (cmd.fit.calibrate()) return RunCalibration(cmd.fit, file, *in, out, err, json);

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
    WriteSummary(out, file, *in, *results, points);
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
