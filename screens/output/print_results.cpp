#include "screens/output/print_results.h"

#include <optional>
#include <string>

#include "core/output/document_report.h"
#include "core/output/mode_report.h"
#include "core/output/report.h"
#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "platform/printer.h"
#include "platform/vector_page.h"
#include "screens/inputs/file_dialog.h"

namespace output {

namespace {

// The PDF report of the last run: its inputs and every set it holds, drawn as
// the graph viewer's printed pages are (title mode, no title).
std::optional<std::string> DocumentReport(const inputs::ModelInputs& in,
                                          const model::ResultBookkeeping& results,
                                          std::string& problem) {
  ReportContent content;
  content.inputs = &in;
  content.results = &results;
  content.fileName = results.ResultsFileName.str();
  content.runDate = ReportDateNow();
  content.view.TitleMode = true;
  content.view.RunType =
      results.ResultsRunType == 0 ? model::kCalibrationRun : results.ResultsRunType;
  content.sections = StandardSections(content);
  return RenderReportPdf(content, platform::LocalePaperIsLetter() ? Paper::kLetter : Paper::kA4,
                         problem);
}

}  // namespace

void PrintResults(shell::Toolkit& tk, shell::AppFlags& flags,
                  const model::ResultBookkeeping& results) {
  if (!model::ResultsAvailable(results) || !results.ResultsInputs) {
    shell::ShowMessage(tk, "No results to print: the last run did not complete");
    return;
  }
  const inputs::ModelInputs& in = *results.ResultsInputs;
  const model::SimulationResults& block = *results.ResultBlocks[1];
  const int points = results.BlockPointCount[1];
  int choice = 1;
  shell::SelectFromMenu(tk, choice, kPrintMenu);
  if (choice == -1) return;
  if (choice == 1) {
    shell::ShowStatusWindow(tk, "Writing Output to Printer", "This may take a few minutes", true);
    tk.console->Flush();
    const std::string report =
        FormatPrinterReport(in, results.ResultsFileName.str(), block, points);
    platform::PrinterDestination dest = flags.Printer;
    // Without a printer the report is kept in the working directory.
    if (dest.fallbackDirectory.empty()) dest.fallbackDirectory = flags.WorkDirectory.str();
    const platform::PrintResult sent =
        platform::SendToPrinter(dest, report, "QUELMA3 results " + results.ResultsFileName.str());
    shell::ShowMessage(tk, sent.message);
    return;
  }

  // The dialog works on copies: the working directory and the input file
  // name stay as they are, and so does the current directory.
  const bool document = choice == 3;
  const std::string here = platform::CurrentDirectory();
  const std::string start = flags.WorkDirectory.empty() ? here : flags.WorkDirectory.str();
  std::string name = document ? "*.pdf" : "*.prn";
  std::string directory;
  bool createdEmpty = false;
  const std::string chosen = inputs::SelectFile(
      tk, start, name, document ? inputs::kChooseDocumentFile : inputs::kChooseReportFile,
      directory, &createdEmpty);
  if (!chosen.empty() && document) {
    const std::string path = platform::PathOnDisk(name);
    std::string problem;
    const auto pdf = DocumentReport(in, results, problem);
    if (!pdf) {
      if (createdEmpty) platform::RemoveEmptyFile(path);
      shell::ShowMessage(tk, "The report was not made: " + problem);
    } else if (auto error = platform::WriteFileAtomically(path, *pdf)) {
      if (createdEmpty) platform::RemoveEmptyFile(path);
      shell::ShowMessage(tk, platform::DescribeFileError(*error));
    }
  } else if (!chosen.empty()) {
    const std::string path = platform::PathOnDisk(name);
    if (auto error = platform::WriteFileAtomically(path, FormatPrnReport(in, block, points))) {
      // Nothing was written: the empty file made for a new name goes again.
      if (createdEmpty) platform::RemoveEmptyFile(path);
      shell::ShowMessage(tk, platform::DescribeFileError(*error));
    }
  }
  if (auto error = platform::ChangeDirectory(here)) {
    shell::ShowMessage(tk, platform::DescribeFileError(*error));
  }
}

}  // namespace output
