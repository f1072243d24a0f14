/*
 * Turns the option texts of the allowable-concentration and Monte Carlo modes into a checked
 * request, then runs the mode asked for. FinishAllocateOptions fills cmd.allocate and reads the
 * run files, standards, outputs and fit options from cmd, so those must be stored there first.
 * RunAllocateMode later loads the one input file and hands it to RunAllowable or RunMonteCarlo.
 * Both compute first, stop with status 1 on a problem, fill the JSON when asked and write their
 * text last. The two modes exclude each other, and checking stops at the first usage error.
 */
#include "app/allocate_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <string_view>

#include "app/command_line.h"
#include "app/command_support.h"
#include "app/graph_export.h"
#include "app/headless_modes.h"
#include "core/inputs/model_inputs.h"
#include "core/model/allowable.h"
#include "core/model/calibration.h"
#include "core/model/csv_output.h"
#include "core/model/loads.h"
#include "core/model/number_text.h"
#include "core/model/profile.h"
#include "core/model/sensitivity.h"
#include "core/output/json_output.h"
#include "core/output/mode_report.h"
#include "core/output/profile_graph.h"
#include "platform/printable.h"

namespace shell {

namespace {

using inputs::ModelInputs;
using model::ExactNumberText;
using model::ShortNumberText;

// Splits the text at commas and reads each piece as group=coefficient. For 4=0.3,7=0.5 the comma
// is at index 5, so the first item is 4=0.3 and six characters are dropped; the second pass finds
// no comma, takes the rest and ends. A trailing comma leaves an empty item, which is refused. On
// an error vary may already hold the earlier pairs.
std::optional<std::string> ParseVary(std::string_view text,
                                     std::vector<model::UncertainGroup>& vary) {
  vary.clear();
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t eq = item.find('=');
    const auto notAPair = [item] {
      return "--vary takes K=CV pairs separated by commas, a sensitivity group 1 to 14 and the "
             "coefficient of variation of its factor, e.g. 4=0.3,7=0.5 (not \"" +
             std::string(item) + "\")";
    };
    model::UncertainGroup g;
    if (eq == std::string_view::npos || !ParseOptionNumber(item.substr(0, eq), g.group)) {
      return notAPair();
    }
    if (g.group < 1 || g.group > model::kSensitivityGroups) {
      return "--vary: group " + std::to_string(g.group) + " does not exist; the groups are 1 to 14";
    }
    // A blank coefficient, as in 4=, is reported as a malformed pair, because the next message
    // would have only an empty text to quote.
    if (TrimBlanks(item.substr(eq + 1)).empty()) return notAPair();
    // The negated comparison also refuses a NaN, for which cv > 0 is false; cv <= 0 would let it
    // through.
    if (!ParseOptionNumber(item.substr(eq + 1), g.cv) || !(g.cv > 0)) {
      return "--vary: the coefficient of variation of group " + std::to_string(g.group) +
             " must be a number above 0 (not \"" + std::string(TrimBlanks(item.substr(eq + 1))) +
             "\")";
    }
    // A group enters the list once at most, so the list cannot grow beyond the number of groups.
    for (const model::UncertainGroup& seen : vary) {
      if (seen.group == g.group) return "--vary names group " + std::to_string(g.group) + " twice";
    }
    vary.push_back(g);
    if (comma == std::string_view::npos) return std::nullopt;
    text.remove_prefix(comma + 1);
  }
}

// The progress bar on a terminal while the runs go on; the last state is
// always drawn.
void ShowRunsProgress(TerminalProgress& bar, long done, long total) {
  if (!bar.Due(done >= total)) return;
  constexpr int kWidth = 40;
  // Multiplied before dividing, since done / total in whole numbers would stay 0 until the end.
  // 250 of 1000 runs give 250 * 40 / 1000 = 10 marks and 30 dots. A total of 0 draws a full bar
  // instead of dividing by zero. done must not exceed total, or the count of dots turns negative.
  const long filled = total > 0 ? done * kWidth / total : kWidth;
  bar.Write("Model runs [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " +
            std::to_string(done) + " of " + std::to_string(total));
}

int RunAllowable(const CommandLine& cmd, ModelInputs& in, std::ostream& out, std::ostream& err,
                 nlohmann::ordered_json* json) {
  const std::string& file = cmd.runFiles[0];
  const model::AllowableLoads loads = model::ComputeAllowableLoads(in, cmd.allocate.marginPercent);
  if (loads.problem) {
    err << "quelma3: the allowable concentrations of " << file
        << " could not be computed: " << *loads.problem << "\n";
    return 1;
  }
  // Filled before the summary is written, so the JSON holds the result even when a standard cannot
  // be met and the status is 1.
  if (json) {
    BeginJson(json, "allowable", cmd.runFiles, in);
    (*json)["allowable"] = output::AllowableLoadsJson(in, loads);
  }
  const bool met = output::WriteAllowableSummary(out, err, file, in, loads);
  // Tested before the report is told of an answered failure: output that could not be written is a
  // plain failure, not an answer.
  if (!WrittenToOut(out, err)) return 1;
  // A standard that no concentration meets is an answer: its report is
  // written, and the run still ends with status 1.
  if (!met && cmd.reportCapture) cmd.reportCapture->answeredWithFailure = true;
  return met ? 0 : 1;
}

// The graph of the baseline run with its 5 to 95 % band, as --png and --print
// ask; with standards, drawn as an allocation graph, which shows them.
int DrawBandGraphs(const CommandLine& cmd, ModelInputs& in, const model::UncertaintyResult& r,
                   std::ostream& err) {
  // p owns the lower and upper profiles that the band only points to, so it has to live until
  // ExportGraphsOfRun returns.
  output::PercentileProfiles p = output::PercentilesOf(r);
  // The median is moved out to the report and p.median must not be read afterwards; the band does
  // not need it.
  if (cmd.reportCapture) cmd.reportCapture->median = std::move(p.median);
  const output::ProfileBand band{p.lower.get(), p.upper.get(), p.points};
  return ExportGraphsOfRun(cmd, in, *r.baseline, r.points, err,
                           r.exceedances.empty() ? model::kCalibrationRun : model::kAllocationRun,
                           &band);
}

int RunMonteCarlo(const CommandLine& cmd, ModelInputs& in, std::ostream& out, std::ostream& err,
                  nlohmann::ordered_json* json) {
  const std::string& file = cmd.runFiles[0];
  model::UncertaintyOptions options;
  // Read without a test: this function is reached only when --allocate was not asked for, and the
  // request must then carry a run count.
  options.runs = *cmd.allocate.uncertaintyRuns;
  options.vary = cmd.allocate.vary;
  options.threads = cmd.allocate.threads;
  // Only what is written is taken: the percentiles at every point for the
  // CSV and the band graphs, otherwise those of the downstream end.
  options.everyPoint = cmd.csvOut || cmd.graphOutputs() || cmd.reportCapture;
  if (cmd.allocate.seed) {
    options.seed = *cmd.allocate.seed;
  } else {
    try {
      std::random_device device;
      // Two 32-bit draws fill the 64-bit seed, one in the upper half and one in the lower: draws
      // of 1 and 2 give 4294967298.
      options.seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
      // No entropy source: the clock is a fine seed for a run that is not
      // asked to repeat.
      options.seed =
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
  }
  // A group the complexity does not compute would vary nothing and give a
  // band of width 0: refused, as the calibration refuses it.
  for (const model::UncertainGroup& g : options.vary) {
    // This cannot be checked with the other option rules, because the complexity is known only
    // once the input file is loaded.
    if (const auto absent = model::GroupAbsentAt(g.group, in.ModelComplexity, " of " + file)) {
      err << "quelma3: --vary: " << *absent << "\n";
      return 1;
    }
  }
  TerminalProgress bar(err);
  model::RunProgressFunction progress;
  // Without a visible bar the function stays empty. The lambda holds bar by reference, so bar must
  // outlive the run.
  if (bar.shown()) progress = [&bar](long done, long total) { ShowRunsProgress(bar, done, total); };
  const auto started = std::chrono::steady_clock::now();
  const model::UncertaintyResult r = model::RunUncertainty(in, options, progress);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The bar goes away before anything else is written to err, or the message would land on the
  // same terminal line.
  bar.Clear();
  if (r.problem) {
    err << "quelma3: the uncertainty analysis of " << file << " failed: " << *r.problem
        << "; nothing was written\n";
    return 1;
  }
  if (json) {
    BeginJson(json, "uncertainty", cmd.runFiles, in);
    (*json)["uncertainty"] = output::UncertaintyJson(in, options, r);
  }
  if (cmd.csvOut && !WriteHeadlessOutput(*cmd.csvOut, model::FormatUncertaintyCsv(r),
                                         "the percentile bands", out, err)) {
    return 1;
  }
  // The band is also worked out for a report alone, since DrawBandGraphs is what hands the report
  // its median.
  if ((cmd.graphOutputs() || cmd.reportCapture) && DrawBandGraphs(cmd, in, r, err) != 0) {
    return 1;
  }

  // With --csv - the summary moves to err, so that standard output holds the CSV alone. The final
  // check looks at whichever stream was used.
  std::ostream& s = cmd.csvOut && *cmd.csvOut == "-" ? err : out;
  output::WriteUncertaintySummary(s, file, in, options, r, seconds, cmd.csvOut.has_value());
  return WrittenToOut(s, err) ? 0 : 1;
}

}  // namespace

// Works from the general to the particular: options that lack --run or their mode, then the seed
// and thread count, then clashes between modes, then the values of the chosen mode. Returns
// nothing when all is in order, also when neither mode was asked for.
std::optional<std::string> FinishAllocateOptions(const AllocateOptionValues& values,
                                                 CommandLine& cmd) {
  AllocateRequest& request = cmd.allocate;
  request = AllocateRequest{};
  request.allocate = values.allocate;
  const bool uncertainty = Given(values.uncertaintyOption);
  const bool run = !cmd.runFiles.empty();
  const bool calibrate = cmd.fit.calibrate();
  if (Given(values.marginOption) && !request.allocate) {
    return "--margin needs --allocate (and --run FILE with --standard)";
  }
  if (!run) {
    if (request.allocate) return "--allocate needs --run FILE";
    if (uncertainty) return "--uncertainty needs --run FILE";
    if (Given(values.varyOption)) return "--vary needs --run FILE and --uncertainty N";
    if (Given(values.seedOption))
      return "--seed needs --run FILE and --uncertainty N or --calibrate";
    if (Given(values.threadsOption)) {
      return "--threads needs --run FILE and --uncertainty N or --calibrate";
    }
    return std::nullopt;
  }
  // With --run but no --uncertainty, the seed and the thread count still make sense for a
  // calibration; --vary does not.
  if (!uncertainty) {
    if (Given(values.varyOption)) return "--vary needs --uncertainty N";
    if (Given(values.seedOption) && !calibrate)
      return "--seed needs --uncertainty N or --calibrate";
    if (Given(values.threadsOption) && !calibrate) {
      return "--threads needs --uncertainty N or --calibrate, the runs made on several threads";
    }
  }
  // The seed and the worker count of the runs made on several threads.
  if (Given(values.seedOption)) {
    std::uint64_t seed = 0;
    if (!ParseOptionNumber(values.seed, seed)) {
      return "--seed takes a whole number from 0 to 18446744073709551615 (not \"" + values.seed +
             "\")";
    }
    request.seed = seed;
  }
  if (Given(values.threadsOption)) {
    int threads = 0;
    if (!ParseOptionNumber(values.threads, threads) || threads < 1 ||
        threads > model::kMaxWorkers) {
      return "--threads takes the number of worker threads, 1 to " +
             std::to_string(model::kMaxWorkers) + " (not \"" + values.threads + "\")";
    }
    request.threads = threads;
  }
  // Has to come after both values are read and before the return below, which a calibration takes
  // because it asks for neither mode here.
  if (calibrate) {
    cmd.fit.seed = request.seed;
    cmd.fit.threads = request.threads;
  }
  if (!request.allocate && !uncertainty) return std::nullopt;
  const char* mode = request.allocate ? "--allocate" : "--uncertainty";
  if (request.allocate && uncertainty) {
    return "--allocate and --uncertainty are separate runs; choose one";
  }
  if (cmd.runFiles.size() > 1) {
    return std::string(mode) + " takes one file after --run, not a multiple simulation";
  }
  if (cmd.sensitivity) return std::string(mode) + " does not go with --sensitivity";
  if (cmd.prnOut) return std::string(mode) + " does not go with --prn";
  if (cmd.fit.statistics() || cmd.fit.calibrate()) {
    return std::string(mode) + " does not go with --fit, --fit-csv or --calibrate";
  }
  if (request.allocate) {
    if (cmd.standards.empty()) {
      return "--allocate needs at least one --standard VALUE[,FROM,TO] to allocate against";
    }
    if (cmd.csvOut || cmd.graphOutputs()) {
      return std::string("--allocate prints the allowable concentrations; ") +
             (cmd.csvOut             ? "--csv"
              : cmd.pngOut           ? "--png"
              : cmd.printOut         ? "--print"
              : cmd.documents.svgOut ? "--svg"
                                     : "--pdf") +
             " does not go with it (run with --standard and --discharge D=CONC for the profile "
             "at a concentration)";
    }
    if (Given(values.marginOption)) {
      double percent = 0;
      // At 100 percent every standard would be lowered to 0, so that end is excluded. With 10, a
      // standard of 0.5 counts as 0.45.
      if (!ParseOptionNumber(values.margin, percent) || percent < 0 || percent >= 100) {
        return "--margin takes the margin of safety in percent, from 0 up to (not including) 100 "
               "(not \"" +
               values.margin + "\")";
      }
      request.marginPercent = percent;
    }
    return std::nullopt;
  }
  int runs = 0;
  if (!ParseOptionNumber(values.uncertainty, runs) || runs < 1 ||
      runs > model::kMaxUncertaintyRuns) {
    return "--uncertainty takes the number of runs, 1 to " +
           std::to_string(model::kMaxUncertaintyRuns) + " (not \"" + values.uncertainty + "\")";
  }
  request.uncertaintyRuns = runs;
  if (!Given(values.varyOption)) {
    return "--uncertainty needs --vary K=CV[,K=CV...]: the sensitivity groups to vary and the "
           "coefficient of variation of each";
  }
  if (auto problem = ParseVary(values.vary, request.vary)) return problem;
  return std::nullopt;
}

int RunAllocateMode(const CommandLine& cmd, std::ostream& out, std::ostream& err,
                    nlohmann::ordered_json* json) {
  if (cmd.runFiles.size() != 1) {
    err << "quelma3: a headless run needs exactly one input file after --run\n";
    return 1;
  }
  // Checked before loading, so that a CSV name equal to the input file stops the run before any
  // work is done.
  if (NamesTheInputFile(cmd.runFiles[0], cmd.csvOut, "--csv", err)) return 1;
  int status = 0;
  auto in = LoadAllocationInputs(cmd, err, status);
  // An empty result means the loader has set status to the exit code to pass on.
  if (!in) return status;
  return cmd.allocate.allocate ? RunAllowable(cmd, *in, out, err, json)
                               : RunMonteCarlo(cmd, *in, out, err, json);
}

}  // namespace shell
