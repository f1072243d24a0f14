/*
 * Carries out a multiple simulation, a sensitivity analysis or a waste load allocation for the
 * command line. RunHeadlessMode picks one of the three. Each loads and checks its inputs, fills
 * result blocks numbered from 1, and refuses values that are not finite before anything is
 * written. WriteOutputs, ExportGraphs and the summary then read the same ResultBookkeeping, so the
 * run type, the block counts and the point counts must be set before them. A failure at one step
 * returns at once and the later outputs are not made. The option parsers touch no file, so a badly
 * formed value is refused before the input is read.
 */
#include "app/headless_modes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/command_support.h"
#include "app/graph_export.h"
#include "core/inputs/model_inputs.h"
#include "core/model/allocation.h"
#include "core/model/csv_output.h"
#include "core/model/multiple_runs.h"
#include "core/model/number_text.h"
#include "core/model/profile.h"
#include "core/model/sensitivity.h"
#include "core/model/simulation.h"
#include "core/output/json_output.h"
#include "core/output/mode_report.h"
#include "core/output/report.h"
#include "platform/file_error.h"
#include "platform/printable.h"

namespace shell {
namespace {

using inputs::ModelInputs;
using model::ShortNumberText;

// Cuts at each separator and keeps empty parts: "1,,2" gives "1", "" and "2", and an empty text
// gives one empty part, so the result is never empty. The parts are views into the caller's text
// and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    // With no separator left, substr(0, npos) above has already taken the whole rest.
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Whether an output path names one of the input files, which it would lose.
bool NamesAnInput(const CommandLine& cmd, const std::optional<std::string>& out, const char* option,
                  std::ostream& err) {
  // "-" stands for standard output, which cannot overwrite a file.
  if (!out || *out == "-") return false;
  for (const std::string& file : cmd.runFiles) {
    if (SameFile(file, *out)) {
      err << "quelma3: " << option << " " << *out << " names an input file; choose another name\n";
      return true;
    }
  }
  return false;
}

// Where the mode's own lines go: standard output, unless an output was sent
// there.
std::ostream& SummaryStream(const CommandLine& cmd, std::ostream& out, std::ostream& err) {
  // The summary gives way to `err` so that it does not mix with a CSV or report on standard
  // output.
  const bool taken = (cmd.csvOut && *cmd.csvOut == "-") || (cmd.prnOut && *cmd.prnOut == "-");
  return taken ? err : out;
}

// The mode's own lines are its result when nothing else was asked for: a
// summary that could not be written (a full disk, a closed pipe) is a failure.
bool WriteOutputs(const CommandLine& cmd, const model::ResultBookkeeping& results,
                  const std::vector<std::string>& names,
                  const std::vector<const ModelInputs*>& inputsOfSets, std::ostream& out,
                  std::ostream& err) {
  // `names` and `inputsOfSets` count from 0 but the result blocks count from 1: set s has names[s
  // - 1], inputsOfSets[s - 1] and ResultBlocks[s]. Both vectors need one entry for each set.
  const int sets = static_cast<int>(names.size());
  if (cmd.csvOut) {
    // A single set is written in the one-set layout, without the Set column.
    const std::string csv =
        sets == 1 ? model::FormatProfileCsv(*results.ResultBlocks[1], results.BlockPointCount[1])
                  : FormatSetsCsv(results, names);
    if (!WriteHeadlessOutput(*cmd.csvOut, csv, "the profiles", out, err)) return false;
  }
  if (cmd.prnOut) {
    std::string prn;
    // The reports are joined in set order and written in one go, because a write for each set
    // would need the file opened for appending.
    for (int s = 1; s <= sets; ++s) {
      prn += output::FormatPrnReport(*inputsOfSets[s - 1], *results.ResultBlocks[s],
                                     results.BlockPointCount[s]);
    }
    if (!WriteHeadlessOutput(*cmd.prnOut, prn, "the report", out, err)) return false;
  }
  return true;
}

// Leaves the loading, checking and running of the files to RunMultipleFiles and turns its outcome
// into messages. Nothing is written unless every file came through, since each other status
// returns from the switch.
int RunMultiple(const CommandLine& cmd, std::ostream& out, std::ostream& err,
                nlohmann::ordered_json* json) {
  std::vector<model::MultipleRunFile> files;
  for (const std::string& f : cmd.runFiles) files.push_back({f, f});
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  model::ResultBookkeeping results;
  // Owns the inputs of each file. inputsOfSets below holds plain pointers to them, so this must
  // live until the outputs are written.
  std::vector<std::unique_ptr<ModelInputs>> perFile;
  const model::MultipleRunOutcome outcome =
      model::RunMultipleFiles(files, *in, results, {}, {}, &perFile);
  using Status = model::MultipleRunOutcome::Status;
  // outcome.file counts from 1, so file 2 is runFiles[1]. When it is below 1 the first name is
  // taken, to keep the index in range.
  const std::string& name = outcome.file >= 1 ? cmd.runFiles[outcome.file - 1] : cmd.runFiles[0];
  switch (outcome.status) {
    case Status::kDone:
      break;
    case Status::kNoMemory:
      err << "quelma3: " << model::kNotEnoughMemory << "\n";
      return 1;
    case Status::kFileError:
      ReportReadError(*outcome.fileError, err);
      return 1;
    case Status::kNotRunnable:
      err << "quelma3: the inputs in " << name << " cannot be run:\n";
      for (const std::string& m : outcome.problems) err << platform::PrintableText(m) << "\n";
      return 1;
    // The message sets the file beside the one before it: for outcome.file 3, `name` is
    // runFiles[2] and the other is runFiles[1]. This status therefore needs outcome.file to be 2
    // or more.
    case Status::kNotComparable:
      err << "quelma3: " << model::kNotComparable << ": " << name
          << " does not have the reaches (their number and lengths) of "
          << cmd.runFiles[outcome.file - 2] << "\n";
      return 1;
    case Status::kBadResults:
      err << "quelma3: the run of " << name << " gave a value that is not a finite number ("
          << outcome.problems[0] << "); nothing was written\n";
      return 1;
  }
  std::vector<const ModelInputs*> inputsOfSets;
  for (const auto& p : perFile) inputsOfSets.push_back(p.get());
  if (json) {
    // The JSON's common part is made from the first file's inputs; the sets carry the results of
    // all the files.
    BeginJson(json, "multiple", cmd.runFiles, *inputsOfSets[0]);
    (*json)["sets"] = output::SetsJson(results, cmd.runFiles);
  }
  if (!WriteOutputs(cmd, results, cmd.runFiles, inputsOfSets, out, err)) return 1;
  if (ExportGraphs(cmd, *in, results, err) != 0) return 1;
  // Only --csv silences the summary; with --prn or graphs alone it is still printed.
  if (!cmd.csvOut) {
    std::ostream& s = SummaryStream(cmd, out, err);
    output::WriteMultipleSummary(s, results, cmd.runFiles);
    if (!WrittenToOut(s, err)) return 1;
  }
  return 0;
}

// Runs the one file once for each planned set. The option is parsed before the file is read, so a
// bad value gives status 2 even when the file is bad too.
int RunSensitivity(const CommandLine& cmd, std::ostream& out, std::ostream& err,
                   nlohmann::ordered_json* json) {
  std::string problem;
  const auto percent = ParseSensitivityOption(*cmd.sensitivity, problem);
  if (!percent) {
    err << "quelma3: --sensitivity " << *cmd.sensitivity << ": " << problem << "\n";
    return 2;
  }
  const std::string& file = cmd.runFiles[0];
  auto in = LoadForRun(file, err, cmd.imports);
  if (!in || !CheckForRun(*in, file, err)) return 1;
  // Copies elements 1 to 14; the end iterator, 15, is not included. Both arrays are indexed by
  // group number, so element 0 is left alone.
  std::copy(percent->begin() + 1, percent->begin() + 15, in->SensitivityPercent.begin() + 1);

  const std::vector<model::SensitivitySet> sets = model::PlanSensitivitySets(*percent);
  // Only the first five groups fit in the eleven sets: the others asked for
  // are named, so that the user does not take them for analysed.
  std::string leftOut;
  for (int k = 1; k <= model::kSensitivityGroups; ++k) {
    // Written as a negated "greater than" so that a NaN also counts as no change.
    if (!((*percent)[k] > model::kNoPercent)) continue;
    const bool analysed = std::any_of(
        sets.begin(), sets.end(), [k](const model::SensitivitySet& set) { return set.group == k; });
    if (!analysed) leftOut += (leftOut.empty() ? "" : ", ") + std::to_string(k);
  }
  if (!leftOut.empty()) {
    // A comma in the list means more than one group: "6" gives "group 6", while "6, 7" gives
    // "groups 6, 7".
    err << "quelma3: warning: at most five groups are analysed; group"
        << (leftOut.find(',') == std::string::npos ? " " : "s ") << leftOut << " left out\n";
  }
  // A group given a change of 0 or less (a "-10" meant as "10 either way")
  // gives no sets; say so rather than show the baseline alone as the analysis.
  std::string noSets;
  // The option's text is read again because `percent` holds 0 both for a group given as 0 and for
  // one not named at all. Only the groups named in the text deserve the warning.
  for (std::string_view item : Split(*cmd.sensitivity, ',')) {
    int k = 0;
    // ParseSensitivityOption has already accepted these items, so this should not skip one; it
    // keeps k within `percent` before it is used as an index.
    if (!ParseOptionNumber(item.substr(0, item.find('=')), k) || k < 1 ||
        k > model::kSensitivityGroups) {
      continue;
    }
    if (!((*percent)[k] > model::kNoPercent))
      noSets += (noSets.empty() ? "" : ", ") + std::to_string(k);
  }
  if (!noSets.empty()) {
    err << "quelma3: warning: a change of " << ShortNumberText(model::kNoPercent)
        << " percent or less gives no sets; group"
        << (noSets.find(',') == std::string::npos ? " " : "s ") << noSets << " not analysed\n";
  }
  model::ResultBookkeeping results;
  // All the blocks are taken before the first run, so a lack of memory shows before any time is
  // spent on computing.
  for (std::size_t s = 1; s <= sets.size(); ++s) {
    if (!model::TakeResultBlock(results, static_cast<int>(s))) {
      err << "quelma3: " << model::kNotEnoughMemory << "\n";
      return 1;
    }
  }
  results.ResultsRunType = model::kSensitivityRun;
  results.SensitivityBlocksUsed = static_cast<int>(sets.size());
  results.ResultBlocksUsed = 1;
  model::RunSensitivitySets(*in, sets, results);
  std::vector<std::string> names;
  // Every set is checked before the first output is written, so one bad set leaves no partial
  // files.
  for (std::size_t s = 1; s <= sets.size(); ++s) {
    names.push_back(sets[s - 1].caption);
    if (auto bad = model::ProblemWithResults(*results.ResultBlocks[s], results.BlockPointCount[s],
                                             in->ModelComplexity)) {
      err << "quelma3: the set \"" << sets[s - 1].caption
          << "\" gave a value that is not a finite number (" << *bad << "); nothing was written\n";
      return 1;
    }
  }
  // All the sets share one inputs object: each set's report is given the file's inputs, and only
  // its result block differs.
  const std::vector<const ModelInputs*> inputsOfSets(sets.size(), in.get());
  if (json) {
    BeginJson(json, "sensitivity", cmd.runFiles, *in);
    (*json)["sets"] = output::SetsJson(results, names);
  }
  if (!WriteOutputs(cmd, results, names, inputsOfSets, out, err)) return 1;
  // Must come before ExportGraphs, which is handed these inputs along with the results they belong
  // to.
  in->ResultsComplexity = in->ModelComplexity;
  if (ExportGraphs(cmd, *in, results, err) != 0) return 1;
  if (!cmd.csvOut) {
    std::ostream& s = SummaryStream(cmd, out, err);
    output::WriteSensitivitySummary(s, file, results, names);
    if (!WrittenToOut(s, err)) return 1;
  }
  return 0;
}

}  // namespace

// `status` is set ahead of each stage, so that a plain `return nullptr` carries the right value: 2
// while the options are parsed, 1 once the file is being read and checked, 0 only at the end.
std::unique_ptr<ModelInputs> LoadAllocationInputs(const CommandLine& cmd, std::ostream& err,
                                                  int& status) {
  status = 2;
  std::vector<std::array<double, 3>> standards;
  std::vector<std::pair<int, double>> discharges;
  std::string problem;
  for (const std::string& text : cmd.standards) {
    const auto s = ParseStandardOption(text, problem);
    if (!s) {
      err << "quelma3: --standard " << text << ": " << problem << "\n";
      return nullptr;
    }
    standards.push_back(*s);
  }
  for (const std::string& text : cmd.discharges) {
    const auto d = ParseDischargeOption(text, problem);
    if (!d) {
      err << "quelma3: --discharge " << text << ": " << problem << "\n";
      return nullptr;
    }
    // A discharge given twice is refused, rather than letting the order of the options decide:
    // with "1=5" and "1=7" the second one stops the run.
    for (const auto& [earlier, conc] : discharges) {
      if (earlier == d->first) {
        err << "quelma3: --discharge " << d->first << " is given twice\n";
        return nullptr;
      }
    }
    discharges.push_back(*d);
  }
  const std::string& file = cmd.runFiles[0];
  status = 1;
  auto in = LoadForRun(file, err, cmd.imports);
  if (!in) return nullptr;
  // This has to wait for the file, because only the file says how many discharges there are.
  for (const auto& [d, conc] : discharges) {
    if (!model::SetDischargeConcentration(*in, d, conc)) {
      err << "quelma3: --discharge " << d << ": " << file;
      if (in->DischargeCount < 1) {
        err << " has no discharges\n";
      } else if (in->DischargeCount == 1) {
        err << " has only discharge 1\n";
      } else {
        err << " has discharges 1 to " << in->DischargeCount << "\n";
      }
      // A discharge the file does not have is a fault of the option, so the status goes back from
      // 1 to 2.
      status = 2;
      return nullptr;
    }
  }
  // A standard given without miles holds over the whole river (so does a 0
  // beside another mile on a river that does not reach mile 0: the user is
  // told).
  for (std::size_t s = 0; s < standards.size(); ++s) {
    const auto& [value, from, to] = standards[s];
    // Taken from the option's text, since "5" and "5,0,0" both parse to {5, 0, 0}. The index s
    // fits both lists because the loop above added one entry for each option or gave up.
    const bool milesGiven = Split(cmd.standards[s], ',').size() == 3;
    const model::StandardStretch stretch = model::ResolveStandardStretch(*in, from, to, milesGiven);
    if (stretch.zeroTakenAsWholeRiver) {
      err << "quelma3: warning: --standard " << cmd.standards[s] << ": a river mile of 0 is "
          << "taken as the whole river, river mile " << ShortNumberText(stretch.fromMile) << " to "
          << ShortNumberText(stretch.toMile)
          << (stretch.reachesMileZero ? "" : " (this river does not reach mile 0)") << "\n";
    }
    // The standards are stored from column 1: the first --standard (s = 0) goes to column 1.
    in->Standards[model::kStandardValue][s + 1] = value;
    in->Standards[model::kStandardFromMile][s + 1] = stretch.fromMile;
    in->Standards[model::kStandardToMile][s + 1] = stretch.toMile;
  }
  // The check comes last so that it sees the concentrations and standards set above, not only what
  // the file held.
  if (!CheckForRun(*in, file, err)) return nullptr;
  status = 0;
  return in;
}

namespace {

// Runs the inputs once, into block 1, and treats that as a results set of one. `json` gets its
// content only after the files and graphs are written, so a failure there leaves it untouched.
int RunAllocation(const CommandLine& cmd, std::ostream& out, std::ostream& err,
                  nlohmann::ordered_json* json) {
  int status = 0;
  auto in = LoadAllocationInputs(cmd, err, status);
  if (!in) return status;
  const std::string& file = cmd.runFiles[0];

  model::ResultBookkeeping results;
  if (!model::TakeResultBlock(results, 1)) {
    err << "quelma3: " << model::kNotEnoughMemory << "\n";
    return 1;
  }
  const int points = model::SimulateInputs(*in, *results.ResultBlocks[1]);
  if (auto bad = model::ProblemWithResults(*results.ResultBlocks[1], points, in->ModelComplexity)) {
    err << "quelma3: the run of " << file << " gave a value that is not a finite number (" << *bad
        << "); nothing was written\n";
    return 1;
  }
  results.BlockPointCount[1] = points;
  // One run makes one set, so both counts are 1.
  results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
  results.ResultsRunType = model::kAllocationRun;
  if (!WriteOutputs(cmd, results, {file}, {in.get()}, out, err)) return 1;
  in->ResultsComplexity = in->ModelComplexity;
  if (ExportGraphs(cmd, *in, results, err) != 0) return 1;

  // Unlike the other two modes, this one prints its summary even with --csv.
  std::ostream& s = SummaryStream(cmd, out, err);
  const model::SimulationResults& block = *results.ResultBlocks[1];
  if (json) {
    const int count = inputs::ClampedDischargeCount(*in);
    BeginJson(json, "allocation", cmd.runFiles, *in);
    nlohmann::ordered_json discharges = nlohmann::ordered_json::array();
    for (int d = 1; d <= count; ++d) {
      // DischargerName is indexed by reach, not by discharge: if discharge 2 enters at reach 5,
      // its name is DischargerName[5].
      discharges.push_back({{"discharge", d},
                            {"name", in->DischargerName[in->DischargeReach[d]].str()},
                            {"concentration", model::DischargeConcentration(*in, d)}});
    }
    (*json)["discharges"] = discharges;
    (*json)["standards"] = output::StandardChecksJson(model::CheckStandards(*in, block, points));
    (*json)["profile"] = output::RunSummaryJson(*in, block, points);
  }
  output::WriteAllocationSummary(s, file, *in, block, points);
  // The status says only whether the summary was written; a standard that is not met still gives
  // 0.
  return WrittenToOut(s, err) ? 0 : 1;
}

}  // namespace

// One file with none of these options gives false, and RunModes then handles it as a plain run.
bool IsHeadlessRunMode(const CommandLine& cmd) {
  return cmd.runFiles.size() > 1 || cmd.sensitivity.has_value() || !cmd.standards.empty() ||
         !cmd.discharges.empty();
}

// Sensitivity is tested first, then allocation; several files with neither make a multiple
// simulation. The output names are checked before any mode starts, so a refusal leaves nothing
// written.
int RunHeadlessMode(const CommandLine& cmd, std::ostream& out, std::ostream& err,
                    nlohmann::ordered_json* json) {
  // The modes use runFiles[0] without looking, so an empty list must stop here.
  if (cmd.runFiles.empty()) {
    err << "quelma3: a headless run needs an input file after --run\n";
    return 1;
  }
  if (NamesAnInput(cmd, cmd.csvOut, "--csv", err) || NamesAnInput(cmd, cmd.prnOut, "--prn", err)) {
    return 1;
  }
  if (cmd.sensitivity) return RunSensitivity(cmd, out, err, json);
  if (!cmd.standards.empty() || !cmd.discharges.empty()) return RunAllocation(cmd, out, err, json);
  return RunMultiple(cmd, out, err, json);
}

// The array is indexed by group number: "3=10,5=20" sets elements 3 and 5, and the rest stay 0. An
// empty text or a trailing comma gives an item without "=", which is refused.
std::optional<std::array<double, 16>> ParseSensitivityOption(std::string_view text,
                                                             std::string& problem) {
  std::array<double, 16> percent{};
  std::array<bool, 16> seen{};
  for (std::string_view item : Split(text, ',')) {
    const std::size_t eq = item.find('=');
    int k = 0;
    double p = 0;
    // The test for a missing "=" must come first: npos + 1 wraps to 0, and the whole item would be
    // read as the percentage.
    if (eq == std::string_view::npos || !ParseOptionNumber(item.substr(0, eq), k) ||
        !ParseOptionNumber(item.substr(eq + 1), p)) {
      problem = "each change is K=P, a group number and a percentage (\"" + std::string(item) +
                "\" is not)";
      return std::nullopt;
    }
    // Must stay ahead of the lines that use k as an index into the 16 elements.
    if (k < 1 || k > model::kSensitivityGroups) {
      problem = "group " + std::to_string(k) + " does not exist; the groups are 1 to 14";
      return std::nullopt;
    }
    // `seen` is needed because a percentage of 0 looks the same as a group not yet given:
    // "3=0,3=5" is still caught.
    if (seen[k]) {
      problem = "group " + std::to_string(k) + " is given twice";
      return std::nullopt;
    }
    seen[k] = true;
    percent[k] = p;
  }
  // Looked at once all items are in, so a malformed item is reported ahead of a percentage that is
  // too large.
  if (const auto k = model::FirstPercentTooLarge(percent)) {
    problem = std::string(model::kPercentTooLarge) + " (group " + std::to_string(*k) + ": " +
              ShortNumberText(percent[*k]) + ")";
    return std::nullopt;
  }
  return percent;
}

// "5" gives {5, 0, 0} and "5,10,2" gives {5, 10, 2}. Two parts are refused, as one mile alone does
// not bound a stretch.
std::optional<std::array<double, 3>> ParseStandardOption(std::string_view text,
                                                         std::string& problem) {
  const std::vector<std::string_view> parts = Split(text, ',');
  std::array<double, 3> s{};
  if (parts.size() != 1 && parts.size() != 3) {
    problem = "give VALUE, or VALUE,FROM,TO";
    return std::nullopt;
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!ParseOptionNumber(parts[k], s[k])) {
      problem = "\"" + std::string(parts[k]) + "\" is not a number";
      return std::nullopt;
    }
  }
  // The negated form refuses a NaN as well as 0 and negative values.
  if (!(s[0] > 0)) {
    problem = "the standard's concentration must be greater than 0";
    return std::nullopt;
  }
  return s;
}

// "2=0.5" gives {2, 0.5}. Only the lower bound of the number is checked here; LoadAllocationInputs
// finds out whether the file has that discharge. A concentration of 0 is accepted.
std::optional<std::pair<int, double>> ParseDischargeOption(std::string_view text,
                                                           std::string& problem) {
  const std::size_t eq = text.find('=');
  int d = 0;
  double c = 0;
  if (eq == std::string_view::npos || !ParseOptionNumber(text.substr(0, eq), d) ||
      !ParseOptionNumber(text.substr(eq + 1), c)) {
    problem = "give D=CONC, a discharge number and its total toxicant concentration";
    return std::nullopt;
  }
  if (d < 1) {
    problem = "discharges are numbered from 1";
    return std::nullopt;
  }
  if (c < 0) {
    problem = "a concentration cannot be negative";
    return std::nullopt;
  }
  return std::pair<int, double>{d, c};
}

std::string FormatSetsCsv(const model::ResultBookkeeping& results,
                          const std::vector<std::string>& names) {
  std::string csv = std::string("Set,") + model::kProfileCsvHeader + "\n";
  // Room for the whole text at once (a value takes about 19 characters):
  // growing it by copies would cost more than the formatting.
  std::size_t room = csv.size();
  for (std::size_t k = 1; k <= names.size(); ++k) {
    // A negative count is raised to 0, as the cast would turn it into a huge size. The sum is only
    // an estimate: if the text is longer, the string grows as usual.
    room += static_cast<std::size_t>(std::max(results.BlockPointCount[k], 0)) *
            (names[k - 1].size() + 4 + model::kResultColumns * 20);
  }
  csv.reserve(room);
  for (std::size_t k = 1; k <= names.size(); ++k) {
    std::string quoted = "\"";
    for (char c : names[k - 1]) {
      // A quote inside a quoted CSV field is doubled, so the name a"b becomes "a""b". The prefix
      // is built once for each set and serves all its rows.
      if (c == '"') quoted += '"';
      quoted += c;
    }
    quoted += "\",";
    model::AppendProfileCsvRows(csv, *results.ResultBlocks[k], results.BlockPointCount[k], quoted);
  }
  return csv;
}

}  // namespace shell
