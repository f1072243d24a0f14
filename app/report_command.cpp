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
#include "platform/atomic_file.h"
#include "platform/vector_page.h"

namespace shell {

namespace {

// Writes to a stream and keeps a copy of what went there.
class TeeBuffer : public std::streambuf {
 public:
  explicit TeeBuffer(std::streambuf* to) : to_(to) {}
  std::string text;

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    text += static_cast<char>(c);
    return to_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    return to_->sputn(s, n);
  }
  int sync() override { return to_->pubsync(); }

 private:
  std::streambuf* to_;
};

std::string LocalDate() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The heading of what the run printed, by its mode.
std::string ModeHeading(const CommandLine& cmd) {
  if (cmd.fit.calibrate()) return "AUTOMATIC CALIBRATION (multipliers, fit before and after):";
  if (cmd.allocate.allocate) return "ALLOWABLE CONCENTRATIONS AND LOADS:";
  if (cmd.allocate.uncertainty()) return "UNCERTAINTY ANALYSIS (exceedance probabilities):";
  if (cmd.sensitivity) return "SENSITIVITY ANALYSIS:";
  if (cmd.runFiles.size() > 1) return "MULTIPLE SIMULATION:";
  if (!cmd.standards.empty() || !cmd.discharges.empty()) {
    return "WASTE LOAD ALLOCATION (exceedances of the standards):";
  }
  return "RUN SUMMARY:";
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
    if (in && !CheckForRun(*in, file, err)) in.reset();
  }
  if (!in) return false;
  auto block = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*in, *block);
  if (points < 1 || points > model::kMaxProfilePoints) {
    err << "quelma3: the run of " << file << " for the report stored no profile\n";
    return false;
  }
  in->ResultsComplexity = in->ModelComplexity;
  model::ResultBookkeeping& r = capture.results;
  r.ResultBlocks[1] = std::move(block);
  r.BlockPointCount[1] = r.ProfilePointCount = points;
  r.ResultBlocksUsed = r.SensitivityBlocksUsed = 1;
  r.ResultsRunType = allocation ? model::kAllocationRun : model::kCalibrationRun;
  r.RunCompleted = true;
  capture.in = std::move(in);
  capture.captured = true;
  return true;
}

}  // namespace

int RunReport(const CommandLine& cmd, std::ostream& out, std::ostream& err) {
  const std::string& path = *cmd.documents.reportOut;
  for (const std::string& file : cmd.runFiles) {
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
  if (status != 0) {
    err << "quelma3: the report was not written\n";
    return status;
  }
  if (!capture.captured && !RunBaseline(cmd, capture, err)) {
    err << "quelma3: the report was not written\n";
    return 1;
  }

  output::ReportContent content;
  content.inputs = capture.in.get();
  content.results = &capture.results;
  content.fileName = cmd.runFiles[0];
  content.runDate = LocalDate();
  output::ProfileBand band{capture.lower.get(), capture.upper.get(), capture.bandPoints};
  if (capture.lower && capture.upper) content.band = &band;
  content.view = FigureView(cmd.documents);
  // The report's graphs are figures: below the plot, only a title given.
  content.view.TitleMode = true;
  content.view.RunType = capture.results.ResultsRunType;
  content.oneColour = cmd.documents.mono;
  content.sections = output::StandardSections(content);
  if (capture.lower && capture.median && capture.upper && capture.results.ResultBlocks[1]) {
    content.sections.push_back(
        output::PercentileSection(*capture.in, *capture.results.ResultBlocks[1], *capture.lower,
                                  *capture.median, *capture.upper, capture.bandPoints));
  }
  if (!tableToOut && !tee.text.empty()) {
    std::vector<std::string> lines = Lines(tee.text);
    // The summary's advice on the command line has no place on paper.
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("Use --csv OUT"); });
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    content.sections.push_back({ModeHeading(cmd), lines});
  }

  std::string error;
  std::optional<std::string> bytes;
  if (ReportIsHtml(path)) {
    bytes = output::RenderReportHtml(content, error);
  } else {
    const output::Paper paper =
        cmd.documents.paper
            ? (*cmd.documents.paper == "Letter" ? output::Paper::kLetter : output::Paper::kA4)
        : platform::LocalePaperIsLetter() ? output::Paper::kLetter
                                          : output::Paper::kA4;
    bytes = output::RenderReportPdf(content, paper, error);
  }
  if (!bytes) {
    err << "quelma3: the report was not made: " << error << "\n";
    return 1;
  }
  if (const auto failure = platform::WriteFileAtomically(path, *bytes)) {
    err << "quelma3: the report was not written: " << platform::DescribeFileErrorInFull(*failure)
        << "\n";
    return 1;
  }
  return 0;
}

}  // namespace shell
