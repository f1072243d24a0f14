/*
 * Runs the command line headless with its report option taken off, gathering results in a
 * ReportCapture and the printed text through a tee on the output stream. If that run captured
 * nothing, the first run file is loaded again and its baseline or calibration results are
 * computed. Inputs, results, percentile profiles and printed text then become report content,
 * which is rendered in memory and written to disk as the last step, so an earlier failure leaves
 * the report's path untouched by this code.
 */
#include "app/report_command.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "app/command_support.h"
#include "app/graph_export.h"
#include "app/headless.h"
#include "app/headless_modes.h"
#include "core/model/simulation.h"
#include "core/output/document_report.h"
#include "core/output/mode_report.h"
#include "platform/atomic_file.h"
#include "platform/vector_page.h"

namespace shell {

namespace {

// Writes to a stream and keeps a copy of what went there.
class TeeBuffer : public std::streambuf {
 public:
  // No put area is set, so characters come straight to overflow or xsputn and none wait here.
  explicit TeeBuffer(std::streambuf* to) : to_(to) {}
  std::string text;

 protected:
  // A call with eof carries no character: nothing is copied, and a value other than eof reports
  // success.
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    text += static_cast<char>(c);
    return to_->sputc(static_cast<char>(c));
  }
  // The count returned is the target's, so a short write there shows as a failure on the tee's
  // stream, while the copy still holds all n characters.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    return to_->sputn(s, n);
  }
  int sync() override { return to_->pubsync(); }

 private:
  // Not owned; it must outlive this buffer.
  std::streambuf* to_;
};

// The mode of the run, for the report's heading of what it printed.
output::RunMode ModeOf(const CommandLine& cmd) {
  // The first match wins, so the order matters: two run files with a sensitivity analysis give
  // kSensitivity, and two with standards give kMultiple, not kAllocation.
  if (cmd.fit.calibrate()) return output::RunMode::kCalibration;
  if (cmd.allocate.allocate) return output::RunMode::kAllowable;
  if (cmd.allocate.uncertainty()) return output::RunMode::kUncertainty;
  if (cmd.sensitivity) return output::RunMode::kSensitivity;
  if (cmd.runFiles.size() > 1) return output::RunMode::kMultiple;
  if (!cmd.standards.empty() || !cmd.discharges.empty()) return output::RunMode::kAllocation;
  return output::RunMode::kRun;
}

// The inputs and the baseline of a mode that draws no graph (an allocation
// or a calibration): the file's run, with the standards for an allocation.
bool RunBaseline(const CommandLine& given, ReportCapture& capture, std::ostream& err) {
  // The inputs of the run, with its CSV data; the run itself has written the
  // merged inputs where --out asked.
  CommandLine cmd = given;
  cmd.imports.mergedOut.reset();
  const std::string& file = cmd.runFiles[0];
  const bool allocation = !cmd.standards.empty() || !cmd.discharges.empty();
  std::unique_ptr<inputs::ModelInputs> in;
  if (allocation) {
    int status = 0;
    in = LoadAllocationInputs(cmd, err, status);
  } else {
    in = LoadForRun(file, err, cmd.imports);
    // Dropping the inputs lets the one null test below cover a failed load and a failed check
    // alike.
    if (in && !CheckForRun(*in, file, err)) in.reset();
  }
  if (!in) return false;
  std::string error;
  const bool ran =
      capture.calibration
          ? output::CalibrationResults(*in, capture.calibration->settings,
                                       capture.calibration->result, capture.results, error)
          : output::BaselineResults(*in,
                                    allocation ? model::kAllocationRun : model::kCalibrationRun,
                                    capture.results, error);
  if (!ran) {
    err << "quelma3: the run of " << file << " for the report stored no profile\n";
    return false;
  }
  // The inputs are handed over only after the results exist, so a failure leaves captured unset.
  capture.in = std::move(in);
  capture.captured = true;
  return true;
}

}  // namespace

int RunReport(const CommandLine& cmd, std::ostream& out, std::ostream& err) {
  const std::string& path = *cmd.documents.reportOut;
  for (const std::string& file : cmd.runFiles) {
    // Tested before anything runs, so that the report cannot replace an input file.
    if (SameFile(file, path)) {
      err << "quelma3: " << path << " names an input file; choose another name\n";
      return 1;
    }
  }
  // The run as without the report; what it prints is kept for the report,
  // unless a table goes to standard output with it.
  CommandLine run = cmd;
  run.documents.reportOut.reset();
  ReportCapture capture;
  run.reportCapture = &capture;
  const bool tableToOut = run.csvOut == "-" || run.prnOut == "-" || run.fit.fitCsvOut == "-";
  TeeBuffer tee(out.rdbuf());
  std::ostream teeOut(&tee);
  const int status = RunHeadless(run, tableToOut ? out : teeOut, err);
  teeOut.flush();
  // Status 1 goes on only when the capture marks it as an answer; any other nonzero status ends
  // here.
  if (status != 0 && !(status == 1 && capture.answeredWithFailure)) {
    err << "quelma3: the report was not written\n";
    return status;
  }
  if (!capture.captured && !RunBaseline(cmd, capture, err)) {
    err << "quelma3: the report was not written\n";
    return 1;
  }

  // Declared outside the block below because mode keeps a pointer to it until the content is made.
  output::PercentileProfiles percentiles;
  output::ModeReport mode;
  mode.mode = ModeOf(cmd);
  if (capture.lower && capture.upper) {
    percentiles.lower = std::move(capture.lower);
    percentiles.median = std::move(capture.median);
    percentiles.upper = std::move(capture.upper);
    percentiles.points = capture.bandPoints;
    mode.percentiles = &percentiles;
  }
  if (!tableToOut) mode.printed = tee.text;
  mode.view = FigureView(cmd.documents);
  mode.mono = cmd.documents.mono;
  mode.runDate = output::ReportDateNow();
  output::ProfileBand band;
  const output::ReportContent content =
      output::MakeReportContent(*capture.in, capture.results, cmd.runFiles[0], mode, band);
  std::string error;
  std::optional<output::Paper> paper;
  if (cmd.documents.paper) {
    // Any paper name but "Letter" gives A4; with no name, paper stays empty.
    paper = *cmd.documents.paper == "Letter" ? output::Paper::kLetter : output::Paper::kA4;
  }
  const std::optional<std::string> bytes =
      output::RenderReport(content, ReportIsHtml(path), paper, error);
  if (!bytes) {
    err << "quelma3: the report was not made: " << error << "\n";
    return 1;
  }
  if (const auto failure = platform::WriteFileAtomically(path, *bytes)) {
    err << "quelma3: the report was not written: " << platform::DescribeFileErrorInFull(*failure)
        << "\n";
    return 1;
  }
  // Either 0, or the 1 of a run that answered with failure.
  return status;
}

}  // namespace shell
