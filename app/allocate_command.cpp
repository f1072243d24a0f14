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
#include "core/output/profile_graph.h"
#include "platform/printable.h"

namespace shell {

namespace {

using inputs::ModelInputs;
using model::ExactNumberText;
using model::ShortNumberText;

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
    if (TrimBlanks(item.substr(eq + 1)).empty()) return notAPair();
    if (!ParseOptionNumber(item.substr(eq + 1), g.cv) || !(g.cv > 0)) {
      return "--vary: the coefficient of variation of group " + std::to_string(g.group) +
             " must be a number above 0 (not \"" + std::string(TrimBlanks(item.substr(eq + 1))) +
             "\")";
    }
    for (const model::UncertainGroup& seen : vary) {
      if (seen.group == g.group) return "--vary names group " + std::to_string(g.group) + " twice";
    }
    vary.push_back(g);
    if (comma == std::string_view::npos) return std::nullopt;
    text.remove_prefix(comma + 1);
  }
}

// "1: 0.4 ug/L from river mile 48.6 to 2.2"
std::string StandardLine(const ModelInputs& in, int s) {
  return std::to_string(s) + ": " + ShortNumberText(in.Standards[0][s]) + " " +
         platform::PrintableText(in.ConcentrationUnits.str()) + " from river mile " +
         ShortNumberText(in.Standards[1][s]) + " to " + ShortNumberText(in.Standards[2][s]);
}

// "standard 1 (0.4 ug/L)"
std::string StandardText(const ModelInputs& in, int s) {
  return "standard " + std::to_string(s) + " (" + ShortNumberText(in.Standards[0][s]) + " " +
         platform::PrintableText(in.ConcentrationUnits.str()) + ")";
}

std::string DischargeText(const ModelInputs& in, const model::DischargeAllowance& da) {
  std::string text = "Discharge " + std::to_string(da.discharge);
  const std::string name = platform::PrintableText(in.DischargerName[da.reach].str());
  if (!name.empty()) text += " (" + name + ")";
  return text + ", reach " + std::to_string(da.reach);
}

// The progress bar on a terminal while the runs go on; the last state is
// always drawn.
void ShowRunsProgress(TerminalProgress& bar, long done, long total) {
  if (!bar.Due(done >= total)) return;
  constexpr int kWidth = 40;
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
  const model::AllocationAnswer& answer = loads.answer;
  if (json) {
    BeginJson(json, "allowable", cmd.runFiles, in);
    (*json)["allowable"] = output::AllowableLoadsJson(in, loads);
  }
  const std::string units = platform::PrintableText(in.ConcentrationUnits.str());
  out << "QUELMA3 allowable concentrations for " << file << " (" << loads.runs << " model runs)\n";
  for (int s = 1; s <= 3; ++s) {
    if (in.Standards[0][s] == 0) continue;
    out << "Standard " << StandardLine(in, s);
    if (loads.marginPercent) {
      out << " (" << ShortNumberText(in.Standards[0][s] * (1 - *loads.marginPercent / 100)) << " "
          << units << " with the margin of safety)";
    }
    out << "\n";
  }
  if (loads.marginPercent) {
    out << "Margin of safety: " << ShortNumberText(*loads.marginPercent)
        << " %; the allowable values below keep every standard lowered by it\n";
  }
  out << "\n";
  bool unmet = false;
  for (const model::DischargeAllowance& da : answer.discharges) {
    const model::Allowance& a = da.allowance;
    out << DischargeText(in, da) << ": given " << ShortNumberText(da.given) << " " << units << "; ";
    switch (a.kind) {
      case model::AllowanceKind::kLimited:
        out << "allowable " << ExactNumberText(a.value) << " " << units << ", binding standard "
            << a.standard << " at river mile " << ShortNumberText(a.mile) << "\n";
        break;
      case model::AllowanceKind::kNoLimit:
        out << (a.noFlow ? "no limit: it has no flow\n"
                         : "no limit: it enters below every stretch of the standards\n");
        break;
      case model::AllowanceKind::kNoneMeetsIt:
        unmet = true;
        out << "none: standard " << a.standard << " is exceeded at river mile "
            << ShortNumberText(a.mile) << " (by " << ShortNumberText(a.excess) << " " << units
            << ") even with this discharge at 0\n";
        err << "quelma3: " << DischargeText(in, da) << ": no concentration of 0 or more meets "
            << StandardText(in, a.standard) << ": the upstream water or the other discharges "
            << "alone exceed it at river mile " << ShortNumberText(a.mile) << "\n";
        break;
    }
  }
  const model::Allowance& f = answer.commonFactor;
  out << "\nCommon factor: ";
  switch (f.kind) {
    case model::AllowanceKind::kLimited:
      out << ExactNumberText(f.value) << " (every discharge at " << ShortNumberText(f.value)
          << " times its concentration), binding standard " << f.standard << " at river mile "
          << ShortNumberText(f.mile) << "\n";
      break;
    case model::AllowanceKind::kNoLimit: {
      // A factor scales nothing when every discharge is at 0: that, not the
      // stretches, is why it has no limit then.
      bool allZero = in.DischargeCount > 0;
      for (int d = 1; d <= in.DischargeCount && d < inputs::kIndexCount; ++d) {
        const int reach = in.DischargeReach[d];
        if (reach >= 0 && reach < inputs::kIndexCount && in.EffluentConcentration[1][reach] != 0) {
          allZero = false;
        }
      }
      out << (allZero ? "no limit: every discharge is at 0, which no factor changes\n"
                      : "no limit: no stretch of the standards depends on the discharges\n");
      break;
    }
    case model::AllowanceKind::kNoneMeetsIt:
      unmet = true;
      out << "none: standard " << f.standard << " is exceeded at river mile "
          << ShortNumberText(f.mile) << " (by " << ShortNumberText(f.excess) << " " << units
          << ") with every discharge at 0\n";
      err << "quelma3: no factor of 0 or more meets " << StandardText(in, f.standard)
          << ": the upstream water alone exceeds it at river mile " << ShortNumberText(f.mile)
          << "\n";
      break;
  }
  out << "\n" << model::FormatLoadTable(loads);
  if (loads.unitsProblem) err << "quelma3: warning: no loads: " << *loads.unitsProblem << "\n";
  if (!WrittenToOut(out, err)) return 1;
  return unmet ? 1 : 0;
}

// The graph of the baseline run with its 5 to 95 % band, as --png and --print
// ask; with standards, drawn as an allocation graph, which shows them.
int DrawBandGraphs(const CommandLine& cmd, ModelInputs& in, const model::UncertaintyResult& r,
                   std::ostream& err) {
  auto lower = std::make_unique<model::SimulationResults>();
  auto upper = std::make_unique<model::SimulationResults>();
  for (int col = 1; col < model::kResultColumns; ++col) {
    for (int p = 0; p < r.points; ++p) {
      lower->at(col, p) = r.percentile[col][0][static_cast<std::size_t>(p)];
      upper->at(col, p) = r.percentile[col][2][static_cast<std::size_t>(p)];
    }
  }
  for (int p = 0; p < r.points; ++p) {
    lower->at(model::kRiverMile, p) = upper->at(model::kRiverMile, p) =
        r.baseline->at(model::kRiverMile, p);
  }
  if (cmd.reportCapture) {
    auto median = std::make_unique<model::SimulationResults>();
    for (int col = 1; col < model::kResultColumns; ++col) {
      for (int p = 0; p < r.points; ++p) {
        median->at(col, p) = r.percentile[col][1][static_cast<std::size_t>(p)];
      }
    }
    for (int p = 0; p < r.points; ++p) {
      median->at(model::kRiverMile, p) = r.baseline->at(model::kRiverMile, p);
    }
    cmd.reportCapture->median = std::move(median);
  }
  const output::ProfileBand band{lower.get(), upper.get(), r.points};
  return ExportGraphsOfRun(cmd, in, *r.baseline, r.points, err,
                           r.exceedances.empty() ? model::kCalibrationRun : model::kAllocationRun,
                           &band);
}

int RunMonteCarlo(const CommandLine& cmd, ModelInputs& in, std::ostream& out, std::ostream& err,
                  nlohmann::ordered_json* json) {
  const std::string& file = cmd.runFiles[0];
  model::UncertaintyOptions options;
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
    if (const auto absent = model::GroupAbsentAt(g.group, in.ModelComplexity, " of " + file)) {
      err << "quelma3: --vary: " << *absent << "\n";
      return 1;
    }
  }
  TerminalProgress bar(err);
  model::RunProgressFunction progress;
  if (bar.shown()) progress = [&bar](long done, long total) { ShowRunsProgress(bar, done, total); };
  const auto started = std::chrono::steady_clock::now();
  const model::UncertaintyResult r = model::RunUncertainty(in, options, progress);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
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
  if ((cmd.graphOutputs() || cmd.reportCapture) && DrawBandGraphs(cmd, in, r, err) != 0) {
    return 1;
  }

  std::ostream& s = cmd.csvOut && *cmd.csvOut == "-" ? err : out;
  const std::string units = platform::PrintableText(in.ConcentrationUnits.str());
  s << "QUELMA3 uncertainty analysis of " << file << ": " << r.runs
    << (r.runs == 1 ? " run" : " runs") << " (Latin hypercube), seed " << options.seed << ", "
    << ShortNumberText(seconds) << " s on " << r.threads
    << (r.threads == 1 ? " thread" : " threads") << "\n";
  s << "Varied (lognormal factors, median 1):";
  for (std::size_t k = 0; k < options.vary.size(); ++k) {
    const model::UncertainGroup& g = options.vary[k];
    s << (k > 0 ? "," : "") << " group " << g.group << " "
      << model::GroupLabelAt(g.group, in.ModelComplexity) << " CV " << ShortNumberText(g.cv);
  }
  s << "\n";
  for (const model::StandardExceedance& e : r.exceedances) {
    s << "Standard " << StandardLine(in, e.standard) << ": ";
    if (!e.onRiver) {
      s << "no part of the stretch lies on the river\n";
      continue;
    }
    s << "exceeded in " << e.runsExceeding << " of " << r.runs << " runs, probability "
      << ShortNumberText(e.probability);
    if (e.upperBound95) {
      s << " (one-sided 95 % upper bound " << ShortNumberText(*e.upperBound95) << ", 3/N)\n";
    } else if (e.lowerBound95) {
      s << " (one-sided 95 % lower bound " << ShortNumberText(*e.lowerBound95) << ", 1 - 3/N)\n";
    } else {
      s << " (standard error " << ShortNumberText(e.standardError) << ")\n";
    }
  }
  const int last = r.points - 1;
  s << "Total water toxicant at the downstream end (river mile "
    << ShortNumberText(r.baseline->at(model::kRiverMile, last)) << "): baseline "
    << ShortNumberText(r.baseline->at(model::kTotalWater, last)) << ", 5th percentile "
    << ShortNumberText(r.percentile[model::kTotalWater][0][last]) << ", median "
    << ShortNumberText(r.percentile[model::kTotalWater][1][last]) << ", 95th percentile "
    << ShortNumberText(r.percentile[model::kTotalWater][2][last]) << " " << units << "\n";
  if (!cmd.csvOut) s << "Use --csv OUT for the percentile bands at every profile point.\n";
  return WrittenToOut(s, err) ? 0 : 1;
}

}  // namespace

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
  if (NamesTheInputFile(cmd.runFiles[0], cmd.csvOut, "--csv", err)) return 1;
  int status = 0;
  auto in = LoadAllocationInputs(cmd, err, status);
  if (!in) return status;
  return cmd.allocate.allocate ? RunAllowable(cmd, *in, out, err, json)
                               : RunMonteCarlo(cmd, *in, out, err, json);
}

}  // namespace shell
