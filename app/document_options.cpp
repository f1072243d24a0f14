/*
 * Turns the figure and report options into a DocumentRequest in two steps. AddDocumentOptions ties
 * each option to a field of DocumentOptionValues and keeps the parser's option pointers there.
 * Once the command line has been parsed, FinishDocumentOptions asks Given about those pointers,
 * checks the texts and fills the request. The first problem found ends the check, so after an
 * error the request may be only half filled.
 */
#include "app/document_options.h"

#include <algorithm>
#include <cctype>

#include "app/command_support.h"
#include "app/option_parser.h"

namespace shell {

// Here rather than with the other helpers of the commands, so that one file
// fewer includes the parser's header.
bool Given(const CLI::Option* option) {
  return option != nullptr && option->count() > 0;
}

namespace {

bool EndsWithFolded(const std::string& text, std::string_view ending) {
  // Without this test, text.end() - ending.size() would point before the start of a name such as
  // "a.h", which is shorter than ".htm".
  if (text.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - ending.size(), [](char a, char b) {
    // tolower is defined for the values of unsigned char and EOF, so a byte above 127, negative
    // where char is signed, has to be cast first.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

void AddDocumentOptions(CLI::App& app, DocumentOptionValues& values) {
  // The parser writes into these fields while it parses, so `values` has to stay alive and in
  // place until then.
  values.svgOption = app.add_option("--svg", values.svg);
  values.pdfOption = app.add_option("--pdf", values.pdf);
  values.titleOption = app.add_option("--title", values.title);
  values.axisOption = app.add_option("--axis", values.axis);
  values.reportOption = app.add_option("--report", values.report);
  values.paperOption = app.add_option("--paper", values.paper);
  app.add_flag("--grid", values.grid);
  app.add_flag("--mono", values.mono);
}

bool ReportIsHtml(const std::string& path) {
  return EndsWithFolded(path, ".html") || EndsWithFolded(path, ".htm");
}

std::optional<std::string> FinishDocumentOptions(const DocumentOptionValues& values,
                                                 bool otherGraphs, DocumentRequest& request) {
  request = DocumentRequest{};
  for (const auto& [option, value, target, what] :
       {std::tuple{values.svgOption, &values.svg, &request.svgOut, "an SVG"},
        std::tuple{values.pdfOption, &values.pdf, &request.pdfOut, "a PDF"},
        std::tuple{values.reportOption, &values.report, &request.reportOut, "a report"}}) {
    if (!Given(option)) continue;
    const std::string name = option->get_name();
    if (value->empty()) return name + " needs a file name";
    if (*value == "-") {
      return name + " - : " + what + " goes to a file, not to standard output; name one";
    }
    *target = *value;
  }
  if (request.reportOut && !ReportIsHtml(*request.reportOut) &&
      !EndsWithFolded(*request.reportOut, ".pdf")) {
    return "--report " + *request.reportOut +
           ": name a .pdf file (or a .html file for the report as a web page)";
  }
  if (Given(values.titleOption)) {
    // Up to the 70 characters the viewer's title field takes.
    if (values.title.size() > 70) return "--title: at most 70 characters";
    for (unsigned char c : values.title) {
      if (c < 32 || c > 126) return "--title: printable ASCII characters only";
    }
    // An empty title counts as given: the optional is set, so looks() is true.
    request.title = values.title;
  }
  if (Given(values.axisOption)) {
    if (values.axis != "reach" && values.axis != "mile") {
      return "--axis " + values.axis + ": give reach or mile";
    }
    request.mileAxis = values.axis == "mile";
  }
  request.grid = values.grid;
  request.mono = values.mono;
  if (Given(values.paperOption)) {
    if (values.paper != "A4" && values.paper != "Letter") {
      return "--paper " + values.paper + ": give A4 or Letter";
    }
    if (!request.reportOut) return "--paper needs --report OUT";
    request.paper = values.paper;
  }
  const bool graphs = otherGraphs || request.svgOut || request.pdfOut;
  if (request.looks() && !graphs && !request.reportOut) {
    // Names the first look in this order: with --grid and --mono but no output, the message is
    // about --grid.
    const char* name = request.title      ? "--title"
                       : request.mileAxis ? "--axis"
                       : request.grid     ? "--grid"
                                          : "--mono";
    return std::string(name) + " needs a graph (--png, --svg, --pdf, --print) or --report";
  }
  // "--axis reach" leaves mileAxis false, so looks() misses it; without this test it would pass
  // where "--axis mile" is refused.
  if (Given(values.axisOption) && !request.mileAxis && !graphs && !request.reportOut) {
    return "--axis needs a graph (--png, --svg, --pdf, --print) or --report";
  }
  return std::nullopt;
}

}  // namespace shell
