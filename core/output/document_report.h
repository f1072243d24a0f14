// The report of a run as a document to hand over: a paginated PDF (A4 or
// Letter) or a web page. It holds the inputs, the observed data and the
// thinned profile table as the printed report gives them, then sections of
// results (the fit statistics, what the run mode found), and pages of graphs
// of every profile the run has; each PDF page carries the input file's name,
// the run's date and its page number.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "core/output/profile_graph.h"
#include "platform/graphics.h"

namespace output {

enum class Paper { kA4, kLetter };

// A section of results: a heading and lines of monospaced text, the first
// `headingLines` of them the headings of a table, which a page that takes
// the table on shows again.
struct ReportSection {
  std::string heading;
  std::vector<std::string> lines;
  std::size_t headingLines = 0;
};

struct ReportContent {
  // The run's inputs and results (block 1 for the tables; every set for the
  // graphs, of the kind ResultsRunType says), and a band behind the curves.
  const inputs::ModelInputs* inputs = nullptr;
  const model::ResultBookkeeping* results = nullptr;
  const ProfileBand* band = nullptr;
  std::string fileName;  // the input file, on the first line and on every page
  std::string runDate;   // when the run was made, on every page
  std::vector<ReportSection> sections;
  // The look of the graphs (title mode with an empty title unless the
  // command line gave one; the axis; the grid) and whether they print in one
  // colour.
  GraphViewState view;
  bool oneColour = false;
};

// The profiles that the results of a complexity have, in the order of the
// viewer's keys (burial velocity last, for inputs of complexity 3).
std::vector<int> ReportProfiles(int resultsComplexity, int modelComplexity);

// The printed report's lines (run information, parameters, observed data,
// results table), page by page as it breaks them, but that a heading it
// leaves at the foot of a page begins the next.
std::vector<std::vector<std::string>> PrintedReportPages(const ReportContent& content);

// The fit statistics of every profile with observations, and the standards
// of an allocation run, as sections ("" sections left out).
std::vector<ReportSection> StandardSections(const ReportContent& content);

// The percentile bands of an uncertainty run at the points the printed table
// shows: river mile, then the 5th, 50th and 95th percentile of total water.
ReportSection PercentileSection(const inputs::ModelInputs& in,
                                const model::SimulationResults& miles,
                                const model::SimulationResults& p5,
                                const model::SimulationResults& p50,
                                const model::SimulationResults& p95, int points);

// A graph of the report drawn on a device of the size the report's pages
// scale, as they draw it (for a check of what the graphs show); its texts
// are recorded into `texts` instead of drawn, when given.
platform::GraphicsDevice DrawReportGraph(const ReportContent& content, int profile,
                                         std::vector<platform::PlacedText>* texts = nullptr);

// The whole report as a PDF: its bytes, or nothing with `error` set.
std::optional<std::string> RenderReportPdf(const ReportContent& content, Paper paper,
                                           std::string& error);

// The same as one HTML page (well-formed XHTML), its graphs as SVG images
// inside it.
std::optional<std::string> RenderReportHtml(const ReportContent& content, std::string& error);

}  // namespace output
