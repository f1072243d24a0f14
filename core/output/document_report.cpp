/*
 * Gathers a run's printed report, result sections and graphs into one document and renders it as
 * PDF or XHTML. StandardSections and PercentileSection turn results into sections, which reach a
 * document only if the caller puts them into content.sections before rendering. For the PDF,
 * LayOut cuts the material into pages before drawing starts, because each footer names the page
 * total; the HTML takes the same printed pages and sections in the same order without laying them
 * out. Graphs are drawn from a private copy of the inputs, so the caller's stay unchanged. The
 * inputs and results pointers of the content must be set.
 */
#include "core/output/document_report.h"

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>

#include "core/model/allocation.h"
#include "core/model/fit_statistics.h"
#include "core/model/number_text.h"
#include "core/output/graph_printing.h"
#include "core/output/report.h"
#include "core/output/vector_graphs.h"
#include "platform/vector_page.h"

namespace output {

namespace {

// Sizes in points.
constexpr double kMargin = 56;      // every side of the body
constexpr double kBodyFont = 9;     // report text at its largest
constexpr double kSmallFont = 7.5;  // the header and the footer
constexpr double kLeading = 1.27;   // line pitch as a multiple of the font size
// The printed report's pages hold 60 lines, which the body must take.
constexpr int kLinesPerPage = 60;
constexpr int kGraphsPerPage = 2;
constexpr int kDeviceWidth = 640, kDeviceHeight = 480;

struct PaperSize {
  double width, height;
};
// Letter is 8.5 by 11 inches at 72 points to the inch; A4 is 210 by 297 mm in the same unit.
PaperSize SizeOf(Paper paper) {
  return paper == Paper::kLetter ? PaperSize{612, 792} : PaperSize{595.28, 841.89};
}

// Blank lines inside the text are kept, since page layout depends on them, but a final line end
// adds no empty line: "a\r\n\nb\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// One page of the PDF: lines of text (bold for a heading) or graphs.
struct PageLine {
  std::string text;
  bool heading = false;
};
// LayOut fills either the lines or the graphs of a page, not both; the graphs are profile numbers.
struct Page {
  std::vector<PageLine> lines;
  std::vector<int> graphs;
};

// A line longer than the page is wide, broken at blanks (or, without one, at
// the width), the continuations indented.
std::vector<std::string> Wrapped(const std::string& line, std::size_t columns) {
  constexpr std::size_t kIndent = 4;
  std::vector<std::string> out;
  // With 8 columns or fewer the indent would take half the width or more, so the line is left
  // whole.
  if (line.size() <= columns || columns <= 2 * kIndent) return {line};
  std::string rest = line;
  std::size_t width = columns;
  while (rest.size() > width) {
    // The search includes the character at `width` itself, so a piece may fill the width exactly.
    // With 10 columns "abcde fghij klm" breaks at index 5, then its remainder "    fghij klm" at
    // index 9, which leaves "    klm".
    std::size_t cut = rest.rfind(' ', width);
    // A blank within the indent is no place to break: cutting there and indenting the remainder
    // again would give the same text for ever. As the cut lies beyond the indent, each round
    // shortens the remainder.
    if (cut == std::string::npos || cut <= kIndent) cut = width;
    out.push_back(rest.substr(0, cut));
    std::size_t next = cut;
    while (next < rest.size() && rest[next] == ' ') ++next;
    rest = std::string(kIndent, ' ') + rest.substr(next);
    width = columns;
  }
  // A line that ended in blanks leaves only the indent here, which would print as an empty line.
  if (rest.find_first_not_of(' ') != std::string::npos) out.push_back(rest);
  return out;
}

// A heading of the printed report: a line at the margin that ends in a
// colon ("REACH PARAMETERS:").
bool IsHeading(const std::string& line) {
  // The test for an empty line must come first, as front() and back() need a character.
  return !line.empty() && line.front() != ' ' && line.back() == ':';
}

// Sections of text run on from page to page; a heading is never the last
// line of a page, and a table that goes on to another page repeats its
// headings there.
void AddSections(std::vector<Page>& pages, const std::vector<ReportSection>& sections,
                 std::size_t columns) {
  // The page being filled. It starts empty, so the sections begin on a page of their own after the
  // printed report, and it joins `pages` only when it is full or the sections end.
  Page page;
  auto room = [&page]() { return kLinesPerPage - static_cast<int>(page.lines.size()); };
  for (const ReportSection& s : sections) {
    // Bounded by the lines there are, because the headings are later read by index when a page
    // repeats them.
    const std::size_t headings = std::min(s.headingLines, s.lines.size());
    if (!page.lines.empty()) {
      // Room for the heading, a blank line, the table's headings and a line.
      if (room() < 4 + static_cast<int>(headings)) {
        // The blank line before the section counts too, hence the 4. A table with 3 heading lines
        // needs 7 free lines: after 53 lines it still starts on this page, after 54 it moves to
        // the next.
        pages.push_back(std::move(page));
        page = Page{};
      } else {
        page.lines.push_back({});
      }
    }
    page.lines.push_back({s.heading, true});
    page.lines.push_back({});
    for (std::size_t k = 0; k < s.lines.size(); ++k) {
      // Room is checked for each wrapped piece, not each source line, so a page break may fall
      // inside a long line.
      for (const std::string& line : Wrapped(s.lines[k], columns)) {
        if (room() <= 0) {
          pages.push_back(std::move(page));
          page = Page{};
          page.lines.push_back({s.heading + " (continued)", true});
          page.lines.push_back({});
          // When the break falls among the table's own headings they are not repeated, since the
          // rest of them are still to come.
          if (k >= headings) {
            for (std::size_t h = 0; h < headings; ++h) page.lines.push_back({s.lines[h]});
          }
        }
        page.lines.push_back({line});
      }
    }
  }
  if (!page.lines.empty()) pages.push_back(std::move(page));
}

// Printed pages come first and keep their own breaks, without wrapping; sections follow, then
// graphs. Wrapping is left to AddSections, which is why `columns` goes only there.
std::vector<Page> LayOut(const ReportContent& content, const std::vector<int>& profiles,
                         std::size_t columns) {
  std::vector<Page> pages;
  for (const auto& printed : PrintedReportPages(content)) {
    Page page;
    for (const std::string& line : printed) page.lines.push_back({line});
    pages.push_back(std::move(page));
  }
  AddSections(pages, content.sections, columns);
  // An odd number of profiles leaves one graph on the last page: 7 profiles take 4 pages.
  for (std::size_t i = 0; i < profiles.size(); i += kGraphsPerPage) {
    Page page;
    for (std::size_t j = i; j < std::min(profiles.size(), i + kGraphsPerPage); ++j) {
      page.graphs.push_back(profiles[j]);
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

// The result serves both as element text and inside a double-quoted attribute, as the title and
// the images' alt text need.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // The cast matters where char is signed: without it the bytes of a UTF-8 character would be
      // negative, count as below 32 and turn into blanks.
      default:
        // Control characters have no place in XML text.
        if (static_cast<unsigned char>(c) < 32 && c != '\n' && c != '\t') {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

// Each 3 bytes become 4 digits of 6 bits, and a short last group is padded with "=": "Man" gives
// "TWFu", "Ma" gives "TWE=" and "M" gives "TQ==".
std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups, so 4 bytes reserve 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Bytes go through unsigned char so that one above 127 does not spread its sign bits over its
    // neighbours.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes are left. The missing ones count as zero bits, and the third digit is written
  // only if there is a second byte.
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The graphs draw on copies of the inputs: drawing narrows the standards.
struct GraphInputs {
  // Must stay declared before `data`: members are initialised in order of declaration, and `data`
  // is built from this copy.
  std::unique_ptr<inputs::ModelInputs> in;
  GraphData data;
  explicit GraphInputs(const ReportContent& c)
      : in(std::make_unique<inputs::ModelInputs>(*c.inputs)), data{*in, *c.results, c.band} {}
};

// The look of the report's graphs: every profile with its observations,
// whatever the kind of run.
GraphViewState GraphView(const ReportContent& content) {
  // A copy, so the flags set here do not reach the caller's view.
  GraphViewState view = content.view;
  view.ObservedInEveryRun = true;
  view.LegendOfSets = true;
  return view;
}

}  // namespace

// The results' complexity picks the list, and any value but 1 and 2, zero included, takes the full
// one. The inputs' complexity alone decides on profile 8: results of 2 with inputs of 3 give 1, 3,
// 5, 7, 8.
std::vector<int> ReportProfiles(int resultsComplexity, int modelComplexity) {
  std::vector<int> profiles;
  switch (resultsComplexity) {
    case 1:
      profiles = {1};
      break;
    case 2:
      profiles = {1, 3, 5, 7};
      break;
    default:
      profiles = {1, 3, 5, 2, 4, 6, 7};
  }
  if (modelComplexity == 3) profiles.push_back(8);
  return profiles;
}

// Formats the whole report as printer text, cuts it at the form feeds, then moves stranded
// headings. Block 1 of the results must exist.
std::vector<std::vector<std::string>> PrintedReportPages(const ReportContent& content) {
  const model::ResultBookkeeping& r = *content.results;
  const std::string text =
      FormatPrinterReport(*content.inputs, content.fileName, *r.ResultBlocks[1], BlockPoints(r, 1));
  std::vector<std::vector<std::string>> pages;
  std::size_t start = 0;
  // The bound includes the text's size, so a form feed at the very end leads to one more, empty
  // piece, which is dropped below. After the last piece `start` is size + 1, which ends the loop.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\f', start), text.size());
    std::vector<std::string> lines = SplitLines(text.substr(start, end - start));
    // A page break's line ends are the printer's top margin, which the page has.
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (!lines.empty()) pages.push_back(std::move(lines));
    start = end + 1;
  }
  // A heading the printer leaves at the foot of a page ("REACH PARAMETERS:"
  // above the reaches of the next) goes to the top of the next page, with
  // what it heads, where that page has room for it.
  for (std::size_t p = 0; p + 1 < pages.size(); ++p) {
    std::vector<std::string>& page = pages[p];
    // A page that is nothing but the heading is left alone, so moving a heading never empties a
    // page.
    if (page.size() < 2 || !IsHeading(page.back())) continue;
    std::vector<std::string>& next = pages[p + 1];
    // The heading, and the blank line that follows a heading.
    if (next.size() + 2 > static_cast<std::size_t>(kLinesPerPage)) continue;
    // A next page of 58 lines grows to exactly 60 and is accepted; one of 59 would overflow and
    // was skipped above. Going through the pages in order, the grown page is itself checked in the
    // next round.
    next.insert(next.begin(), {page.back(), ""});
    page.pop_back();
    while (!page.empty() && page.back().empty()) page.pop_back();
  }
  return pages;
}

std::vector<ReportSection> StandardSections(const ReportContent& content) {
  std::vector<ReportSection> sections;
  const inputs::ModelInputs& in = *content.inputs;
  const model::ResultBookkeeping& r = *content.results;
  // Results that carry no complexity of their own fall back on that of the inputs.
  const int complexity = in.ResultsComplexity > 0 ? in.ResultsComplexity : in.ModelComplexity;
  bool observed = false;
  // A single entry other than zero is enough for the fit section; with only zeros it is left out.
  for (int row = 1; row <= inputs::kObservedRows; ++row) observed |= in.ObservedData[0][row] != 0;
  if (observed && r.ResultBlocks[1]) {
    const model::FitTable table =
        model::ComputeAllFitStatistics(in, *r.ResultBlocks[1], BlockPoints(r, 1), complexity);
    // The 1 marks the table's first line as its heading, which AddSections repeats after a page
    // break.
    sections.push_back({"FIT STATISTICS (model against the observed data):",
                        SplitLines(model::FormatFitTable(table)), 1});
  }
  if (r.ResultsRunType == model::kAllocationRun && r.ResultBlocks[1]) {
    ReportSection s{"WATER QUALITY STANDARDS AND THEIR EXCEEDANCES:", {}};
    const std::string units = in.ConcentrationUnits.str();
    // Each standard gives two lines: what it demands and where, then what was found.
    for (const model::StandardCheck& c :
         model::CheckStandards(in, *r.ResultBlocks[1], BlockPoints(r, 1))) {
      s.lines.push_back(
          "   Standard " + std::to_string(c.standard) + ": " + model::ShortNumberText(c.value) +
          " " + units + " total toxicant in the water column, river mile " +
          model::ShortNumberText(c.fromMile) + " to " + model::ShortNumberText(c.toMile));
      std::string found;
      if (!c.onRiver) {
        found = "not on the computed river";
      } else if (!c.exceeded) {
        found = "not exceeded";
      } else {
        found = "exceeded from river mile ";
        // Separate stretches are joined by commas, as in "exceeded from river mile 3 to 5, 8 to
        // 9".
        for (std::size_t k = 0; k < c.stretches.size(); ++k) {
          found += (k > 0 ? ", " : "") + model::ShortNumberText(c.stretches[k].fromMile) + " to " +
                   model::ShortNumberText(c.stretches[k].toMile);
        }
      }
      // The highest value is given for a standard that was met as well, but not for one off the
      // river, which has none to show.
      if (c.onRiver) {
        found += "; highest " + model::ShortNumberText(c.highest) + " " + units +
                 " at river mile " + model::ShortNumberText(c.highestMile);
      }
      s.lines.push_back("      " + found);
    }
    // Without standards to check the section is dropped rather than printed as a bare heading.
    if (!s.lines.empty()) sections.push_back(std::move(s));
  }
  return sections;
}

// One index reads all four results, so they must share the same river points; the miles come from
// `miles` alone.
ReportSection PercentileSection(const inputs::ModelInputs& in,
                                const model::SimulationResults& miles,
                                const model::SimulationResults& p5,
                                const model::SimulationResults& p50,
                                const model::SimulationResults& p95, int points) {
  ReportSection s{"PERCENTILE BANDS OF TOTAL WATER TOXICANT (" + in.ConcentrationUnits.str() + "):",
                  {}};
  s.lines.push_back("River        5th         50th        95th");
  s.lines.push_back("Mile         percentile  percentile  percentile");
  s.lines.push_back("");
  // Must equal the number of heading lines pushed above, the blank one included.
  s.headingLines = 3;
  for (int i : ThinnedReportPoints(in, miles, points)) {
    // Fields of 6, 12, 12 and 12 characters make a row of 42, lined up only in a monospaced font.
    s.lines.push_back(RightJustified(model::ShortNumberText(miles.at(model::kRiverMile, i)), 6) +
                      RightJustified(model::ShortNumberText(p5.at(model::kTotalWater, i)), 12) +
                      RightJustified(model::ShortNumberText(p50.at(model::kTotalWater, i)), 12) +
                      RightJustified(model::ShortNumberText(p95.at(model::kTotalWater, i)), 12));
  }
  return s;
}

platform::GraphicsDevice DrawReportGraph(const ReportContent& content, int profile,
                                         std::vector<platform::PlacedText>* texts) {
  GraphInputs graphs(content);
  platform::GraphicsDevice device(kDeviceWidth, kDeviceHeight, content.oneColour ? 1 : 15);
  // Set before the drawing, so that the figure's texts are recorded.
  device.RecordTextsInto(texts);
  DrawFigure(device, GraphView(content), graphs.data, profile);
  return device;
}

std::optional<std::string> RenderReportPdf(const ReportContent& content, Paper paper,
                                           std::string& error) {
  const PaperSize size = SizeOf(paper);
  const std::vector<int> profiles =
      ReportProfiles(content.inputs->ResultsComplexity, content.inputs->ModelComplexity);
  const double bodyWidth = size.width - 2 * kMargin;
  // A table a little wider than the page is set smaller (down to three
  // quarters of the size); longer lines, such as a path in a sentence, wrap.
  const auto columns = static_cast<std::size_t>(
      bodyWidth / platform::VectorDocument::CharacterWidth(kBodyFont * 0.75));
  const std::vector<Page> pages = LayOut(content, profiles, columns);
  GraphInputs graphs(content);
  const GraphViewState view = GraphView(content);

  platform::VectorDocument doc(platform::VectorFormat::kPdf, size.width, size.height);
  doc.SetMetadata("QUELMA3 report: " + content.fileName, "");
  const double bodyHeight = size.height - 2 * kMargin;
  // The spare line in the divisor keeps the 60th line above the bottom margin. Letter has a body
  // of 680 points, and 680 / 61 gives 11.15; on A4 729.89 / 61 is 11.97, so the normal 9 * 1.27 =
  // 11.43 holds.
  const double leading = std::min(kBodyFont * kLeading, bodyHeight / (kLinesPerPage + 1));
  const int total = static_cast<int>(pages.size());
  for (int p = 0; p < total; ++p) {
    // The document opens with its first page, so a new one is asked for only from the second on.
    if (p > 0) doc.NewPage();
    const Page& page = pages[p];
    // The header: the file and the date; the footer: the page number.
    doc.Text(kMargin, kMargin - 22, kSmallFont, "QUELMA3   " + content.fileName, false, 0.3);
    const std::string date = "Run " + content.runDate;
    // Set flush right by counting characters, which works because every character has the same
    // width.
    doc.Text(
        size.width - kMargin -
            platform::VectorDocument::CharacterWidth(kSmallFont) * static_cast<double>(date.size()),
        kMargin - 22, kSmallFont, date, false, 0.3);
    doc.Rule(kMargin, size.width - kMargin, kMargin - 16, 0.4);
    const std::string number = "Page " + std::to_string(p + 1) + " of " + std::to_string(total);
    doc.Text(size.width / 2 - platform::VectorDocument::CharacterWidth(kSmallFont) *
                                  static_cast<double>(number.size()) / 2,
             size.height - kMargin + 24, kSmallFont, number, false, 0.3);

    // Text at the largest size at which its longest line fits the body.
    std::size_t longest = 1;
    // `longest` starts at 1 so that a page of graphs, which has no lines, does not divide by zero
    // below.
    for (const PageLine& line : page.lines) longest = std::max(longest, line.text.size());
    // The size is chosen page by page. Section lines were wrapped to fit at three quarters of 9,
    // or 6.75 points; printed pages were not wrapped and may shrink further, down to 4.
    const double fontSize = std::clamp(
        bodyWidth / (platform::VectorDocument::CharacterWidth(1) * static_cast<double>(longest)),
        4.0, kBodyFont);
    double y = kMargin + leading;
    for (const PageLine& line : page.lines) {
      doc.Text(kMargin, y, fontSize, line.text, line.heading);
      y += leading;
    }

    if (!page.graphs.empty()) {
      const double w = bodyWidth;
      // Keeps the device's 4 to 3 shape: a width of 500 points gives a height of 375.
      const double h = w * kDeviceHeight / kDeviceWidth;
      const double gap = (bodyHeight - kGraphsPerPage * h) / kGraphsPerPage;
      double top = kMargin + std::max(gap / 2, 0.0);
      for (int profile : page.graphs) {
        PlaceGraph(doc, kMargin, top, w, h, kDeviceWidth, kDeviceHeight, content.oneColour, view,
                   graphs.data, profile);
        top += h + gap;
      }
    }
  }
  // Drawing errors are not checked call by call; the document is asked once, after the last page.
  if (!doc.ok()) {
    error = doc.error();
    return std::nullopt;
  }
  return doc.Finish(error);
}

std::optional<std::string> RenderReportHtml(const ReportContent& content, std::string& error) {
  const std::vector<int> profiles =
      ReportProfiles(content.inputs->ResultsComplexity, content.inputs->ModelComplexity);
  GraphInputs graphs(content);
  const GraphViewState view = GraphView(content);
  std::ostringstream html;
  const std::string title = "QUELMA3 report: " + content.fileName;
  html << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
       << "<meta charset=\"utf-8\"/>\n<title>" << Escape(title) << "</title>\n"
       << "<style>body{font-family:sans-serif;margin:2em}pre{font-family:'DejaVu Sans "
          "Mono',monospace;font-size:9pt;white-space:pre-wrap}img{width:100%;max-width:960px;"
          "display:block;margin:1em "
          "0}h2{font-size:1.1em}.run{color:#555}</style>\n</head>\n<body>\n";
  html << "<h1>" << Escape(title) << "</h1>\n<p class=\"run\">Run " << Escape(content.runDate)
       << "</p>\n";
  html << "<h2>Inputs, observed data and profile table</h2>\n";
  // Each printed page becomes a block of its own, and lines are not wrapped here, as the style's
  // pre-wrap leaves that to the browser.
  for (const auto& page : PrintedReportPages(content)) {
    html << "<pre>";
    for (const std::string& line : page) html << Escape(line) << "\n";
    html << "</pre>\n";
  }
  for (const ReportSection& s : content.sections) {
    html << "<h2>" << Escape(s.heading) << "</h2>\n<pre>";
    for (const std::string& line : s.lines) html << Escape(line) << "\n";
    html << "</pre>\n";
  }
  html << "<h2>Graphs</h2>\n";
  for (int profile : profiles) {
    const auto svg = RenderVectorGraph(platform::VectorFormat::kSvg, kDeviceWidth, kDeviceHeight,
                                       content.oneColour, view, graphs.data, profile, error);
    // One failed graph gives up the whole document, with `error` as the renderer left it.
    if (!svg) return std::nullopt;
    // The SVG travels inside the address of the image, so the page needs no files beside it;
    // Base64 keeps its quotes and angle brackets out of the markup.
    html << "<img alt=\"" << Escape(ProfileTitle(profile)) << "\" src=\"data:image/svg+xml;base64,"
         << Base64(*svg) << "\"/>\n";
  }
  html << "</body>\n</html>\n";
  return html.str();
}

}  // namespace output
