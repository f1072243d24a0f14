// What each run mode prints when it is done (the summary of a run, the sets
// of a sensitivity analysis or a multiple simulation, the exceedances of an
// allocation, the allowable concentrations and loads, the uncertainty and the
// calibration), and the part of a report that depends on the mode: the
// sections of its results and the look of its graphs. The command line
// prints these texts; the report, from the command line or the library,
// takes the same texts.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/calibration.h"
#include "core/model/loads.h"
#include "core/model/results.h"
#include "core/model/uncertainty.h"
#include "core/output/document_report.h"

namespace output {

enum class RunMode {
  kRun,          // a calibration / verification run
  kMultiple,     // several files
  kSensitivity,  // sets of changed groups
  kAllocation,   // the exceedances of the standards at the concentrations given
  kAllowable,    // the allowable concentrations and loads
  kUncertainty,  // Monte Carlo
  kCalibration,  // automatic calibration
};

// The summary of a run of `file` (the head and end of every reach), with the
// advice to write every point with --csv.
void WriteRunSummary(std::ostream& out, const std::string& file, const inputs::ModelInputs& in,
                     const model::SimulationResults& results, int points);

// One line per set: where its profile starts and ends, and how its last
// value compares with the first set's.
void WriteSetSummary(std::ostream& out, const model::ResultBookkeeping& results,
                     const std::vector<std::string>& names);
// The same under the heading of a multiple simulation of `files`, and of a
// sensitivity analysis of `file`.
void WriteMultipleSummary(std::ostream& out, const model::ResultBookkeeping& results,
                          const std::vector<std::string>& files);
void WriteSensitivitySummary(std::ostream& out, const std::string& file,
                             const model::ResultBookkeeping& results,
                             const std::vector<std::string>& names);

// An allocation at the concentrations given: every discharge's
// concentration, then each standard and where the run exceeds it.
void WriteAllocationSummary(std::ostream& out, const std::string& file,
                            const inputs::ModelInputs& in, const model::SimulationResults& block,
                            int points);

// The allowable concentrations, the common factor and the load table; a
// standard that no concentration meets is also told on `err`. Returns false
// when one is not met so.
bool WriteAllowableSummary(std::ostream& out, std::ostream& err, const std::string& file,
                           const inputs::ModelInputs& in, const model::AllowableLoads& loads);

// An uncertainty analysis that took `seconds`; `csvWritten` leaves out the
// advice to write the bands with --csv.
void WriteUncertaintySummary(std::ostream& out, const std::string& file,
                             const inputs::ModelInputs& in,
                             const model::UncertaintyOptions& options,
                             const model::UncertaintyResult& r, double seconds, bool csvWritten);

// A calibration that took `seconds`: the multipliers, the objective and the
// fit before and after, the runs and the search (without what became of the
// calibrated inputs).
void WriteCalibrationSummary(std::ostream& out, const std::string& file,
                             const inputs::ModelInputs& in,
                             const model::CalibrationSettings& settings,
                             const model::CalibrationResult& result, double seconds);

// The look of a figure: title mode with `title` (when given), the distance
// axis by river mile or by reach, the dotted grid.
GraphViewState FigureView(const std::optional<std::string>& title, bool mileAxis, bool grid);

// The run of `in` that a report describes when the mode drew no graph of its
// own (an allowable concentration or a calibration run): one block, of
// `runType`. False, with `error`, when the run stores no profile.
bool BaselineResults(inputs::ModelInputs& in, int runType, model::ResultBookkeeping& results,
                     std::string& error);

// The runs a calibration's report draws: the inputs as given in block 1
// (the tables' run) and with the calibrated multipliers in block 2, a pair
// of sets named "Before calibration" and "After calibration". False, with
// `error`, when a run stores no profile.
bool CalibrationResults(inputs::ModelInputs& in, const model::CalibrationSettings& settings,
                        const model::CalibrationResult& result, model::ResultBookkeeping& results,
                        std::string& error);

// The 5th, 50th and 95th percentile profiles of an uncertainty run, at the
// points of its baseline (their river miles).
struct PercentileProfiles {
  std::unique_ptr<model::SimulationResults> lower, median, upper;
  int points = 0;
};
PercentileProfiles PercentilesOf(const model::UncertaintyResult& r);

// What the report of a run of `mode` takes besides its inputs and results:
// the text the mode printed, an uncertainty run's percentiles, the look of
// the graphs (mono for one colour) and the date of the run.
struct ModeReport {
  RunMode mode = RunMode::kRun;
  std::string printed;
  const PercentileProfiles* percentiles = nullptr;
  GraphViewState view;
  bool mono = false;
  std::string runDate;
};

// The heading of what the mode printed, in the report.
std::string ModeHeading(RunMode mode);

// The content of the report of `results` (block 1 for the tables; every set
// for the graphs) of the inputs `in` of `fileName`: the printed report, the
// fit, the standards, the percentiles and what the mode printed, and graphs
// in the look asked for. Refers to `in`, `results` and `mode.percentiles`.
ReportContent MakeReportContent(const inputs::ModelInputs& in,
                                const model::ResultBookkeeping& results,
                                const std::string& fileName, const ModeReport& mode,
                                ProfileBand& band);

// The date and time now, as a report gives the run's ("2027-01-03 07:20").
std::string ReportDateNow();

// The report as a PDF on `paper` (the locale's when not given) or, `html`,
// as one web page: its bytes, or nothing with `error` set.
std::optional<std::string> RenderReport(const ReportContent& content, bool html,
                                        std::optional<Paper> paper, std::string& error);

}  // namespace output
