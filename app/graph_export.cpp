/*
 * Draws the graph of a run into the files asked for, as a printer page, SVG, PDF or PNG, and keeps
 * a copy of the run for a report. ExportGraphsOfRun wraps a single block of results in the
 * bookkeeping that ExportGraphs expects. ExportGraphs takes the report copy first, then checks
 * names, profile and complexity, and then renders and writes one format after another. The first
 * failure returns 1, and files already written stay in place.
 */
#include "app/graph_export.h"

#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <tuple>

#include "app/command_support.h"
#include "core/output/graph_printing.h"
#include "core/output/mode_report.h"
#include "core/output/vector_graphs.h"
#include "platform/atomic_file.h"
#include "platform/heap.h"
#include "platform/png_image.h"

namespace shell {

namespace {

// Why the results cannot show the profile, or "".
std::string MissingProfile(int profile, const inputs::ModelInputs& in) {
  // Profiles 2 to 7 depend on the complexity the results were computed with, but profile 8 depends
  // on that of the inputs. Results of complexity 2 can therefore show profile 3 but not profile 4.
  // The text has no leading article because the caller puts "the" before it.
  const int complexity = in.ResultsComplexity;
  const bool needsTwo = profile == 3 || profile == 5 || profile == 7;
  const bool needsThree = profile == 2 || profile == 4 || profile == 6;
  if ((needsTwo && complexity < 2) || (needsThree && complexity < 3)) {
    return std::string("results of model complexity ") + std::to_string(complexity) + " have no " +
           output::ProfileName(profile) + " profile";
  }
  if (profile == 8 && in.ModelComplexity != 3) {
    return "burial-velocity profile needs inputs of model complexity 3";
  }
  return "";
}

bool Write(const std::string& path, const std::string& bytes, const char* what, std::ostream& err) {
  if (const auto error =
          platform::WriteFileAtomically(path, bytes, platform::FifoReaders::kWaitForOne)) {
    err << "quelma3: the " << what
        << " was not written: " << platform::DescribeFileErrorInFull(*error) << "\n";
    return false;
  }
  return true;
}

// Keeps a copy of what a graph of the run would draw, for the report.
void Capture(ReportCapture& capture, const inputs::ModelInputs& in,
             const model::ResultBookkeeping& results, const output::ProfileBand* band) {
  // ExportGraphs captures only while this is false, so the first run captured is the one the
  // report keeps.
  capture.captured = true;
  // The report describes the run of the first file, as "Print Results" does
  // after a multiple simulation, whose inputs in force are the last file's.
  capture.in =
      std::make_unique<inputs::ModelInputs>(results.ResultsInputs ? *results.ResultsInputs : in);
  // The copied inputs may be those kept with the results, so the complexity of the results is
  // taken from `in`, where ExportGraphs reads it as well.
  capture.in->ResultsComplexity = in.ResultsComplexity;
  model::ResultBookkeeping& r = capture.results;
  for (std::size_t k = 0; k < results.ResultBlocks.size(); ++k) {
    if (results.ResultBlocks[k]) {
      // The blocks are copied in full because the bookkeeping may be gone when the report is made;
      // ExportGraphsOfRun, for one, passes a local one.
      r.ResultBlocks[k] = std::make_unique<model::SimulationResults>(*results.ResultBlocks[k]);
    }
  }
  r.ResultBlocksUsed = results.ResultBlocksUsed;
  r.SensitivityBlocksUsed = results.SensitivityBlocksUsed;
  // A run type of 0 is treated as a calibration run, here and for the view in ExportGraphs, so
  // that report and graph agree.
  r.ResultsRunType = results.ResultsRunType == 0 ? model::kCalibrationRun : results.ResultsRunType;
  // The report shows every set of a sensitivity analysis, as the viewer does
  // once Tab has added them all.
  if (r.ResultsRunType == model::kSensitivityRun) r.ResultBlocksUsed = r.SensitivityBlocksUsed;
  r.ProfilePointCount = results.ProfilePointCount;
  r.BlockPointCount = results.BlockPointCount;
  r.RunSetTitles = results.RunSetTitles;
  r.RunFileNames = results.RunFileNames;
  r.RunCompleted = true;
  // A band needs both edges; with one missing, the capture's band fields are left as they are.
  if (band && band->lower && band->upper) {
    capture.lower = std::make_unique<model::SimulationResults>(*band->lower);
    capture.upper = std::make_unique<model::SimulationResults>(*band->upper);
    capture.bandPoints = band->points;
  }
}

}  // namespace

output::GraphViewState FigureView(const DocumentRequest& request) {
  return output::FigureView(request.title, request.mileAxis, request.grid);
}

int ExportGraphs(const CommandLine& cmd, inputs::ModelInputs& in, model::ResultBookkeeping& results,
                 std::ostream& err, const output::ProfileBand* band) {
  // Comes before the graphOutputs test, so that a run with a report but no graph file is captured
  // too.
  if (cmd.reportCapture && !cmd.reportCapture->captured)
    Capture(*cmd.reportCapture, in, results, band);
  if (!cmd.graphOutputs()) return 0;
  for (const std::string& file : cmd.runFiles) {
    for (const auto* out :
         {&cmd.pngOut, &cmd.printOut, &cmd.documents.svgOut, &cmd.documents.pdfOut}) {
      // Each output is compared with each input file before anything is drawn, so a clash with the
      // last output cannot leave earlier ones written.
      if (*out && SameFile(file, **out)) {
        err << "quelma3: " << **out << " names an input file; choose another name\n";
        return 1;
      }
    }
  }
  const int profile = output::ProfileByName(cmd.graph);
  if (profile == 0) {
    err << "quelma3: no profile is named " << cmd.graph << "\n";
    return 1;
  }
  if (const std::string missing = MissingProfile(profile, in); !missing.empty()) {
    err << "quelma3: --graph " << cmd.graph << ": the " << missing << "\n";
    return 1;
  }
  output::GraphViewState view = FigureView(cmd.documents);
  view.RunType = results.ResultsRunType == 0 ? model::kCalibrationRun : results.ResultsRunType;
  if (view.RunType == model::kSensitivityRun) {
    // This changes the caller's bookkeeping: all sets of the sensitivity analysis count as shown
    // from here on.
    results.ResultBlocksUsed = results.SensitivityBlocksUsed;
  }
  output::GraphData data{in, results, band};

  if (cmd.printOut) {
    std::optional<output::PrinterChoice> printer;
    if (cmd.printerKind) {
      // A kind other than FX and LQ selects the LaserJet. Without a kind on the command line, the
      // printer named in the input file is used.
      printer = output::PrinterFor(*cmd.printerKind == "FX"   ? "EPSON FX, (9 pin)"
                                   : *cmd.printerKind == "LQ" ? "EPSON LQ, (24 pin)"
                                                              : "HP LaserJet");
    } else {
      printer = output::PrinterFor(in.PrinterType.str());
    }
    std::optional<output::QualityChoice> quality =
        output::QualityFor(cmd.quality ? *cmd.quality : in.GraphQuality.str());
    if (!printer) {
      err << "quelma3: the input file chooses no printer (NONE); give --printer-type FX, LQ or "
             "LJ\n";
      return 1;
    }
    if (!quality) {
      err << "quelma3: the input file chooses no graph quality (NONE); give --quality LOW, MEDIUM "
             "or HIGH\n";
      return 1;
    }
    constexpr int kPrinterDriver = 11;
    const platform::PageGeometry page = platform::PageFor(printer->kind, quality->mode);
    // The largest single free block is compared, not the total, and it has to be bigger than the
    // page: a block of exactly the page's size is refused.
    if (platform::LargestFreeBlock() <= platform::DotPageBytes(page)) {
      err << "quelma3: not enough memory for the printed page\n";
      return 1;
    }
    std::string bytes;
    // The test above covers the page's own bytes; an allocation that fails while rendering is
    // reported in the same way instead of ending the program.
    try {
      bytes = output::RenderPrintedGraph(printer->kind, quality->mode, kPrinterDriver, view, data,
                                         profile);
    } catch (const std::bad_alloc&) {
      err << "quelma3: not enough memory for the printed page\n";
      return 1;
    }
    if (!Write(*cmd.printOut, bytes, "printed graph", err)) return 1;
  }
  const bool mono = cmd.documents.mono;
  for (const auto& [path, format, what] :
       {std::tuple{&cmd.documents.svgOut, platform::VectorFormat::kSvg, "SVG"},
        std::tuple{&cmd.documents.pdfOut, platform::VectorFormat::kPdf, "PDF"}}) {
    // `path` points at an optional: *path asks whether the format was requested, and **path is the
    // file name.
    if (!*path) continue;
    std::string error;
    const auto bytes = output::RenderVectorGraph(format, cmd.pngWidth, cmd.pngHeight, mono, view,
                                                 data, profile, error);
    if (!bytes) {
      err << "quelma3: the " << what << " was not made: " << error << "\n";
      return 1;
    }
    if (!Write(**path, *bytes, what, err)) return 1;
  }
  if (cmd.pngOut) {
    const platform::GraphicsDevice device =
        output::DrawScreenGraph(cmd.pngWidth, cmd.pngHeight, view, data, profile, mono);
    std::string error;
    // With --mono the finished raster is turned into a one-colour image before it is encoded; the
    // drawing call is told about mono as well.
    const auto png = platform::EncodePng(
        mono ? output::OneColourImage(device.raster()) : device.raster(), error);
    if (!png) {
      err << "quelma3: the PNG was not made: " << error << "\n";
      return 1;
    }
    if (!Write(*cmd.pngOut, *png, "PNG", err)) return 1;
  }
  return 0;
}

int ExportGraphsOfRun(const CommandLine& cmd, inputs::ModelInputs& in,
                      const model::SimulationResults& block, int points, std::ostream& err,
                      int runType, const output::ProfileBand* band) {
  // Leaves before the block is copied when neither a graph nor a report wants it.
  if (!cmd.graphOutputs() && !cmd.reportCapture) return 0;
  model::ResultBookkeeping results;
  // The single block goes into slot 1, and its point count into the same slot; slot 0 stays empty.
  results.ResultBlocks[1] = std::make_unique<model::SimulationResults>(block);
  results.BlockPointCount[1] = points;
  results.ProfilePointCount = points;
  results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
  results.ResultsRunType = runType;
  results.RunCompleted = true;
  // Changes the caller's inputs. MissingProfile and Capture read ResultsComplexity, and a stale
  // value from earlier results could refuse a profile this run has, or let through one it lacks.
  in.ResultsComplexity = in.ModelComplexity;
  return ExportGraphs(cmd, in, results, err, band);
}

}  // namespace shell
