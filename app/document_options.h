// The command line's options for figures and reports: --svg and --pdf beside
// --png, the look of a figure (--title, --axis, --grid, --mono), and the
// report of a run (--report, --paper).
#pragma once

#include <optional>
#include <string>

// The parser's own header is included only where options are declared or
// read: each file that includes it builds the parser's global checks again at
// start-up.
namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace shell {

struct DocumentRequest {
  std::optional<std::string> svgOut;     // --svg OUT
  std::optional<std::string> pdfOut;     // --pdf OUT
  std::optional<std::string> title;      // --title TEXT: title mode with this title
  bool mileAxis = false;                 // --axis mile (default: by reach)
  bool grid = false;                     // --grid
  bool mono = false;                     // --mono
  std::optional<std::string> reportOut;  // --report OUT.pdf | OUT.html
  std::optional<std::string> paper;      // --paper A4|Letter
  bool looks() const { return title || mileAxis || grid || mono; }
};

struct DocumentOptionValues {
  std::string svg, pdf, title, axis, report, paper;
  bool grid = false, mono = false;
  CLI::Option* svgOption = nullptr;
  CLI::Option* pdfOption = nullptr;
  CLI::Option* titleOption = nullptr;
  CLI::Option* axisOption = nullptr;
  CLI::Option* reportOption = nullptr;
  CLI::Option* paperOption = nullptr;
};

inline constexpr const char* kDocumentValueOptions[] = {"--svg",  "--pdf",    "--title",
                                                        "--axis", "--report", "--paper"};
inline constexpr const char* kDocumentFlagOptions[] = {"--grid", "--mono"};

void AddDocumentOptions(CLI::App& app, DocumentOptionValues& values);

// After parsing: fills `request`, or returns the usage error. `otherGraphs`
// says whether --png or --print was given.
std::optional<std::string> FinishDocumentOptions(const DocumentOptionValues& values,
                                                 bool otherGraphs, DocumentRequest& request);

// Whether a report's file name asks for HTML (it ends in ".html" or ".htm",
// whatever the case) rather than PDF.
bool ReportIsHtml(const std::string& path);

}  // namespace shell
