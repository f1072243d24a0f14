// q3_report: the report of a computation kept in the handle, made as the
// command line's --report makes it for the same mode.
#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "core/api/handle.h"
#include "core/model/multiple_runs.h"
#include "core/model/results.h"
#include "core/output/document_report.h"
#include "core/output/mode_report.h"
#include "platform/atomic_file.h"
#include "platform/file_error.h"
#include "quelma3/quelma3.h"

using namespace q3api;

namespace {

// Inputs and results of one run, as the report of a mode takes them.
struct ReportRun {
  // A copy owned by the run, so that changes to it, such as a new ResultsComplexity, leave the
  // inputs in the handle as they were.
  std::unique_ptr<inputs::ModelInputs> in;
  model::ResultBookkeeping results;
  // Collects the text of the mode's summary writer. WriteReport reads it once, so the summary has
  // to be written before that call.
  std::ostringstream printed;
  // Set for the uncertainty mode alone. WriteReport hands on a pointer to the value inside, so the
  // run must outlive the making of the report.
  std::optional<output::PercentileProfiles> percentiles;
};

// One block holding `block`, a run of `runType`, of `in` at its complexity.
void HoldRun(ReportRun& run, const inputs::ModelInputs& in, const model::SimulationResults& block,
             int points, int runType) {
  run.in = std::make_unique<inputs::ModelInputs>(in);
  run.in->ResultsComplexity = run.in->ModelComplexity;
  model::ResultBookkeeping& r = run.results;
  // The block and its point count share index 1, and the counts of used blocks are set to 1 to
  // match. The block is copied, so the report never alters the results the handle keeps.
  r.ResultBlocks[1] = std::make_unique<model::SimulationResults>(block);
  r.BlockPointCount[1] = r.ProfilePointCount = points;
  r.ResultBlocksUsed = r.SensitivityBlocksUsed = 1;
  r.ResultsRunType = runType;
  r.RunCompleted = true;
}

// The baseline of a mode that keeps no run of its own.
int HoldBaseline(q3_handle* h, ReportRun& run, const inputs::ModelInputs& in, int runType) {
  // Here the results are not in the handle: BaselineResults fills `run.results` from this copy of
  // the inputs. If it gives up, its error text becomes part of the message kept by Fail.
  run.in = std::make_unique<inputs::ModelInputs>(in);
  std::string error;
  if (!output::BaselineResults(*run.in, runType, run.results, error)) {
    return Fail(h, Q3_ERR_RUN, "The run for the report: " + error);
  }
  return Q3_OK;
}

// Fills `run` and `runMode` from what the handle keeps for `mode`. Each known mode first tests
// that its results are there, as the lines after it dereference them. On a code other than Q3_OK,
// `run` may be half filled and must not be passed to WriteReport.
int MakeRun(q3_handle* h, int mode, const std::string& file, ReportRun& run,
            output::RunMode& runMode) {
  switch (mode) {
    case Q3_REPORT_RUN:
      if (!h->ran) return Fail(h, Q3_ERR_NO_RESULTS, "No run: call q3_run first");
      runMode = output::RunMode::kRun;
      HoldRun(run, h->in, *h->results, h->points, model::kCalibrationRun);
      output::WriteRunSummary(run.printed, file, h->in, *h->results, h->points);
      return Q3_OK;
    case Q3_REPORT_EXCEEDANCES: {
      if (!h->ran) return Fail(h, Q3_ERR_NO_RESULTS, "No run: call q3_run first");
      runMode = output::RunMode::kAllocation;
      // Held in a local because both the copy in `run` and the summary below need these same
      // inputs.
      const auto in = WithStretches(h);
      HoldRun(run, *in, *h->results, h->points, model::kAllocationRun);
      output::WriteAllocationSummary(run.printed, file, *in, *h->results, h->points);
      return Q3_OK;
    }
    case Q3_REPORT_SENSITIVITY: {
      if (h->captions.empty()) return Fail(h, Q3_ERR_NO_RESULTS, "No sensitivity analysis");
      runMode = output::RunMode::kSensitivity;
      run.in = std::make_unique<inputs::ModelInputs>(h->in);
      run.in->ResultsComplexity = run.in->ModelComplexity;
      const model::ResultBookkeeping& sets = h->sets;
      model::ResultBookkeeping& r = run.results;
      // Blocks are copied one by one under their own index and empty slots are skipped. Keeping
      // the index matters: BlockPointCount and RunSetTitles are copied whole below and must still
      // match the blocks.
      for (std::size_t k = 0; k < sets.ResultBlocks.size(); ++k) {
        if (sets.ResultBlocks[k]) {
          r.ResultBlocks[k] = std::make_unique<model::SimulationResults>(*sets.ResultBlocks[k]);
        }
      }
      // Every set on the graphs, as the viewer shows them once Tab has added them all.
      r.ResultBlocksUsed = r.SensitivityBlocksUsed = sets.SensitivityBlocksUsed;
      r.ResultsRunType = model::kSensitivityRun;
      r.ProfilePointCount = sets.ProfilePointCount;
      r.BlockPointCount = sets.BlockPointCount;
      r.RunSetTitles = sets.RunSetTitles;
      r.RunCompleted = true;
      output::WriteSensitivitySummary(run.printed, file, sets, h->captions);
      return Q3_OK;
    }
    case Q3_REPORT_ALLOWABLE: {
      if (!h->loads || !h->allocationInputs) {
        return Fail(h, Q3_ERR_NO_RESULTS, "No allocation: call q3_allocate first");
      }
      runMode = output::RunMode::kAllowable;
      // Any code but zero is a failure whose message HoldBaseline has already stored, so it is
      // returned as it is.
      if (const int code = HoldBaseline(h, run, *h->allocationInputs, model::kAllocationRun)) {
        return code;
      }
      // A standard that no concentration meets is part of the answer, not a
      // failure of the report.
      std::ostringstream told;
      // What goes to `told` is dropped at the end of this case; only the text in `printed` reaches
      // the report.
      output::WriteAllowableSummary(run.printed, told, file, *h->allocationInputs, *h->loads);
      return Q3_OK;
    }
    case Q3_REPORT_UNCERTAINTY: {
      if (!h->uncertainty || !h->uncertaintyInputs) {
        return Fail(h, Q3_ERR_NO_RESULTS, "No uncertainty analysis");
      }
      runMode = output::RunMode::kUncertainty;
      const model::UncertaintyResult& u = *h->uncertainty;
      // The run type follows from the analysis itself: with no exceedances the baseline is shown
      // as a calibration run, with one or more as an allocation run.
      HoldRun(run, *h->uncertaintyInputs, *u.baseline, u.points,
              u.exceedances.empty() ? model::kCalibrationRun : model::kAllocationRun);
      run.percentiles = output::PercentilesOf(u);
      output::WriteUncertaintySummary(run.printed, file, *h->uncertaintyInputs,
                                      h->uncertaintyOptions, u, h->uncertaintySeconds, false);
      return Q3_OK;
    }
    case Q3_REPORT_CALIBRATION:
      if (!h->calibration) return Fail(h, Q3_ERR_NO_RESULTS, "No calibration: call q3_calibrate");
      runMode = output::RunMode::kCalibration;
      run.in = std::make_unique<inputs::ModelInputs>(h->in);
      if (std::string error; !output::CalibrationResults(*run.in, h->calibrationSettings,
                                                         *h->calibration, run.results, error)) {
        return Fail(h, Q3_ERR_RUN, "The run for the report: " + error);
      }
      output::WriteCalibrationSummary(run.printed, file, h->in, h->calibrationSettings,
                                      *h->calibration, h->calibrationSeconds);
      return Q3_OK;
    // CheckOptions does not test the mode, so a number that matches no case is turned down here,
    // before anything is written.
    default:
      return Fail(h, Q3_ERR_ARGUMENT, "No report mode " + std::to_string(mode));
  }
}

// Writes the report of `run`, made by `runMode`, as the options ask.
int WriteReport(q3_handle* h, const q3_report_options* options, const char* path,
                const std::string& file, ReportRun& run, output::RunMode runMode) {
  output::ModeReport mode;
  mode.mode = runMode;
  mode.printed = run.printed.str();
  // A pointer into `run`, not a copy; left alone when the mode has no percentiles.
  if (run.percentiles) mode.percentiles = &*run.percentiles;
  std::optional<std::string> title;
  // A null title leaves the optional empty, which differs from an empty string: that one is passed
  // on as a title that was given.
  if (options->title) title = options->title;
  mode.view = output::FigureView(title, options->mile_axis != 0, options->grid != 0);
  mode.mono = options->mono != 0;
  mode.runDate = output::ReportDateNow();
  output::ProfileBand band;
  const output::ReportContent content =
      output::MakeReportContent(*run.in, run.results, file, mode, band);
  // Stays empty for Q3_PAPER_LOCALE, so RenderReport is told that no paper was chosen.
  std::optional<output::Paper> paper;
  if (options->paper == Q3_PAPER_A4) paper = output::Paper::kA4;
  if (options->paper == Q3_PAPER_LETTER) paper = output::Paper::kLetter;
  std::string error;
  const std::optional<std::string> bytes =
      output::RenderReport(content, options->html != 0, paper, error);
  // The whole report is built in memory first, so a failure here comes before the file at `path`
  // is touched.
  if (!bytes) return Fail(h, Q3_ERR_RUN, "The report was not made: " + error);
  if (const auto failure = platform::WriteFileAtomically(path, *bytes)) {
    // The code returned is the number of the file error itself, not one of the Q3_ERR_ codes named
    // in this function.
    return Fail(h, failure->number, platform::DescribeFileErrorInFull(*failure));
  }
  return Succeed(h);
}

// Needs a handle that is not null, since Fail is given it. The options are tested before `paper`
// is read from them.
int CheckOptions(q3_handle* h, const q3_report_options* options, const char* path) {
  if (!options) return Fail(h, Q3_ERR_ARGUMENT, "no options given");
  if (!path || !*path) return Fail(h, Q3_ERR_ARGUMENT, "no file name given");
  // The test takes the paper constants as one range with these two as its ends. A new constant
  // outside it needs a new bound here, and its own line in WriteReport.
  if (options->paper < Q3_PAPER_LOCALE || options->paper > Q3_PAPER_LETTER) {
    return Fail(h, Q3_ERR_ARGUMENT, "No paper " + std::to_string(options->paper));
  }
  return Q3_OK;
}

}  // namespace

extern "C" {

// Without a handle there is nowhere to keep a message, so only the code is returned. The run is
// made first and written second, so a mode without results leaves no file behind.
int q3_report(q3_handle* h, const q3_report_options* options, const char* path) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (const int code = CheckOptions(h, options, path)) return code;
  return Guarded(h, [&] {
    // The name passed to the summary and the report content; the place to write to is `path`. Null
    // becomes an empty name.
    const std::string file = options->file_name ? options->file_name : "";
    ReportRun run;
    output::RunMode runMode = output::RunMode::kRun;
    if (const int code = MakeRun(h, options->mode, file, run, runMode)) return code;
    return WriteReport(h, options, path, file, run, runMode);
  });
}

// The first handle takes the messages for the whole call, which is why it is tested before the
// others. `file_names` may be null, as may any entry in it.
int q3_report_multiple(q3_handle* const* handles, int count, const char* const* file_names,
                       const q3_report_options* options, const char* path) {
  if (!handles || count < 1 || !handles[0]) return Q3_ERR_ARGUMENT;
  q3_handle* h = handles[0];
  if (count > model::kMaxResultBlocks) {
    return Fail(h, Q3_ERR_ARGUMENT,
                "A multiple simulation takes at most " + std::to_string(model::kMaxResultBlocks) +
                    " input sets");
  }
  // Sets are numbered from 1 in messages: a null handles[2] is reported as set 3.
  for (int k = 0; k < count; ++k) {
    if (!handles[k])
      return Fail(h, Q3_ERR_ARGUMENT, "no handle given for set " + std::to_string(k + 1));
  }
  if (const int code = CheckOptions(h, options, path)) return code;
  return Guarded(h, [&] {
    // Points at the inputs inside the handles without copying them, so the handles must stay alive
    // and unchanged during the run.
    std::vector<const inputs::ModelInputs*> sets;
    std::vector<std::string> names;
    int complexity = 0;
    for (int k = 0; k < count; ++k) {
      sets.push_back(&handles[k]->in);
      // One name is added for each set, even an empty one, so that names and sets keep the same
      // index and names[0] exists.
      names.emplace_back(file_names && file_names[k] ? file_names[k] : "");
      complexity = std::max<int>(complexity, handles[k]->in.ModelComplexity);
    }
    ReportRun run;
    const model::MultipleRunOutcome outcome = model::RunMultipleInputs(sets, names, run.results);
    using Status = model::MultipleRunOutcome::Status;
    const std::string name = outcome.file >= 1 ? names[outcome.file - 1] : "";
    // Every status but kDone returns from its case, so the code after the switch can count on a
    // finished run.
    switch (outcome.status) {
      case Status::kDone:
        break;
      case Status::kNoMemory:
        return Fail(h, Q3_ERR_MEMORY, model::kNotEnoughMemory);
      case Status::kNotComparable:
        // `outcome.file` counts from 1 and the comparison is with the set before it: a value of 3
        // says that set 3 does not match set 2.
        return Fail(h, Q3_ERR_MODE,
                    std::string(model::kNotComparable) + ": set " + std::to_string(outcome.file) +
                        " does not have the reaches (their number and lengths) of set " +
                        std::to_string(outcome.file - 1));
      case Status::kNotRunnable: {
        std::string message =
            "The inputs of set " + std::to_string(outcome.file) + " cannot be run:";
        // Each problem gets its own line in the single message, so the caller sees them all at
        // once.
        for (const std::string& m : outcome.problems) message += "\n" + m;
        return Fail(h, Q3_ERR_CHECK, message);
      }
      case Status::kFileError:
      case Status::kBadResults:
        return Fail(h, Q3_ERR_RUN,
                    "The run of set " + std::to_string(outcome.file) +
                        " gave a value that is not a finite number" +
                        (outcome.problems.empty() ? "" : " (" + outcome.problems[0] + ")"));
    }
    // The report describes the first set, as "Print Results" does after a
    // multiple simulation, with the largest complexity of the sets.
    run.in = std::make_unique<inputs::ModelInputs>(*run.results.ResultsInputs);
    // With complexities 1, 3 and 2 the loop above leaves 3, and that becomes the results
    // complexity of the copy, whose ModelComplexity is not changed. It must be set before
    // WriteReport, which builds the content from `run.in`.
    run.in->ResultsComplexity = static_cast<std::int16_t>(complexity);
    output::WriteMultipleSummary(run.printed, run.results, names);
    return WriteReport(h, options, path, names[0], run, output::RunMode::kMultiple);
  });
}

}  // extern "C"
