// --report: the PDF's text (pdftotext) holds the printed report's inputs and
// table line for line, the mode's results and a number, the file and the date
// on every page; the HTML report is well-formed and holds the same.
#include "app/report_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "core/inputs/input_file.h"
#include "core/model/simulation.h"
#include "core/output/report.h"
#include "tests/font_support.h"
#include "tests/headless_support.h"
#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Contains;
using testing_support::Fixture;
using testing_support::HaveTool;
using testing_support::Headless;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::TempDir;

// Runs of blanks as one blank, so that a line compares whatever the columns.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    } else if (c == '\r' || c == '\f') {
      continue;
    } else {
      if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
      out += c;
    }
  }
  return out;
}

// Every non-blank line of `expected`, in order, among the lines of `text`.
void ExpectLinesInOrder(const std::string& text, const std::string& expected) {
  const std::vector<std::string> lines = testing_support::Lines(Squeezed(text));
  std::size_t at = 0;
  int checked = 0;
  for (std::string want : testing_support::Lines(Squeezed(expected))) {
    while (!want.empty() && want.front() == ' ') want.erase(0, 1);
    if (want.empty()) continue;
    std::size_t i = at;
    while (i < lines.size() && Squeezed(" " + lines[i]).find(want) == std::string::npos) ++i;
    ASSERT_LT(i, lines.size()) << "missing or out of order: \"" << want << "\"";
    at = i + 1;
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

// The printed report of a file's calibration run, as "Print Results" prints it.
std::string PrintedReport(const std::string& file) {
  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  EXPECT_FALSE(inputs::ReadInputFileInto(file, in).has_value());
  model::SimulationResults block;
  const int points = model::SimulateInputs(in, block);
  in.ResultsComplexity = in.ModelComplexity;
  return output::FormatPrinterReport(in, file, block, points);
}

struct Pdf {
  std::string text;                // pdftotext -layout
  std::string info;                // pdfinfo
  std::vector<std::string> pages;  // text of each page
};

Pdf ReadPdf(const std::string& path) {
  Pdf pdf;
  pdf.text = testing_support::Shell("pdftotext -layout '" + path + "' -");
  pdf.info = testing_support::Shell("pdfinfo '" + path + "'");
  std::size_t start = 0;
  for (std::size_t ff; (ff = pdf.text.find('\f', start)) != std::string::npos; start = ff + 1) {
    pdf.pages.push_back(pdf.text.substr(start, ff - start));
  }
  return pdf;
}

bool HavePoppler() {
  return HaveTool("pdftotext") && HaveTool("pdfinfo");
}

TEST(Report, ACalibrationReportHoldsThePrintedReportTheFitAndPagesOfGraphs) {
  if (!HavePoppler()) QUELMA3_TOOL_MISSING("poppler-utils missing");
  TempDir dir;
  const std::string file = Fixture("mill_creek.qm3").string();
  const std::string path = (dir.path() / "mill.pdf").string();
  const Outcome run = Headless({"--run", file, "--report", path});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "calibration / verification run"));  // printed as without it
  const Pdf pdf = ReadPdf(path);
  EXPECT_TRUE(Contains(pdf.info, "(A4)")) << pdf.info;
  // The inputs, the observed data and the thinned table as the printed report.
  ExpectLinesInOrder(pdf.text, PrintedReport(file));
  EXPECT_TRUE(Contains(pdf.text, "FIT STATISTICS")) << pdf.text;
  EXPECT_TRUE(Contains(pdf.text, "TotalWater")) << pdf.text;
  // A graph of each profile, with its title box.
  EXPECT_TRUE(Contains(pdf.text, "Water profile, Total Toxicant"));
  EXPECT_TRUE(Contains(pdf.text, "Bed profile, Particulate Toxicant"));
  EXPECT_FALSE(Contains(pdf.text, "Press:"));
  // Every page: the file, the date, its number of all.
  const int pages = static_cast<int>(pdf.pages.size());
  ASSERT_GT(pages, 3);
  EXPECT_TRUE(std::regex_search(pdf.info, std::regex("Pages: +" + std::to_string(pages) + "\n")))
      << pdf.info;
  const std::regex date("Run [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}");
  for (int p = 0; p < pages; ++p) {
    EXPECT_TRUE(Contains(pdf.pages[p], file)) << "page " << p + 1;
    EXPECT_TRUE(std::regex_search(pdf.pages[p], date)) << "page " << p + 1;
    EXPECT_TRUE(
        Contains(pdf.pages[p], "Page " + std::to_string(p + 1) + " of " + std::to_string(pages)))
        << "page " << p + 1;
  }
}

TEST(Report, EachModeAddsItsResults) {
  if (!HavePoppler()) QUELMA3_TOOL_MISSING("poppler-utils missing");
  TempDir dir;
  const std::string file = Fixture("mill_creek.qm3").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> holds;
  };
  const Case cases[] = {
      {"allocation",
       {"--standard", "0.3", "--standard", "0.2,3,1", "--discharge", "1=5"},
       {"WATER QUALITY STANDARDS AND THEIR EXCEEDANCES:", "Standard 2: 0.2",
        "exceeded from river mile", "WASTE LOAD ALLOCATION"}},
      {"allowable concentrations and loads",
       {"--standard", "3", "--allocate"},
       {"ALLOWABLE CONCENTRATIONS AND LOADS:", "Allowable loads", "Load (kg/day)", "lb/day",
        "Standard 1: 3", "not exceeded; highest"}},
      {"uncertainty",
       {"--uncertainty", "60", "--vary", "4=0.4", "--seed", "5", "--standard", "0.3"},
       {"PERCENTILE BANDS OF TOTAL WATER TOXICANT", "UNCERTAINTY ANALYSIS", "probability"}},
      {"calibration",
       {"--calibrate", "4,9"},
       // The graphs show the run before and after, named in their legend.
       {"AUTOMATIC CALIBRATION", "Fit before:", "Fit after:", "Before calibration",
        "After calibration"}},
      {"sensitivity", {"--sensitivity", "1=20"}, {"SENSITIVITY ANALYSIS:", "Baseline Simulation"}},
      {"letter paper", {"--paper", "Letter"}, {"RUN INFORMATION:"}},
  };
  for (const Case& c : cases) {
    const std::string path = (dir.path() / "r.pdf").string();
    std::vector<std::string> args = {"--run", file, "--report", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Headless(args);
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
    const Pdf pdf = ReadPdf(path);
    for (const std::string& part : c.holds) {
      EXPECT_TRUE(Contains(pdf.text, part)) << c.what << ": no \"" << part << "\"\n" << pdf.text;
    }
    EXPECT_TRUE(Contains(pdf.text, "OUTPUT RESULTS:")) << c.what;
    // Every percentile of the band was taken.
    EXPECT_FALSE(Contains(pdf.text, "nan")) << c.what;
    if (std::string(c.what) == "letter paper") {
      EXPECT_TRUE(Contains(pdf.info, "612 x 792")) << pdf.info;
    }
    fs::remove(path);
  }
}

// The body of a page of the PDF's text: its lines without the header (the
// file and the date), the footer (the page number) and blank lines.
std::vector<std::string> BodyLines(const std::string& page) {
  std::vector<std::string> body;
  for (const std::string& line : testing_support::Lines(page)) {
    const std::string text = Squeezed(line);
    if (text.empty() || text == " ") continue;
    body.push_back(text.front() == ' ' ? text.substr(1) : text);
  }
  if (!body.empty() && body.front().starts_with("QUELMA3 ")) body.erase(body.begin());
  if (!body.empty() && std::regex_match(body.back(), std::regex("Page [0-9]+ of [0-9]+"))) {
    body.pop_back();
  }
  return body;
}

TEST(Report, NoPageEndsWithAHeadingWithoutWhatItHeads) {
  if (!HavePoppler()) QUELMA3_TOOL_MISSING("poppler-utils missing");
  TempDir dir;
  // A heading: capitals ending in a colon ("REACH PARAMETERS:").
  const std::regex heading("[A-Z][A-Z ()/,.-]*:( \\(continued\\))?");
  for (const std::string& file :
       {testing_support::Example("alder_creek.qm3").string(), Fixture("mill_creek.qm3").string(),
        Fixture("forty_reaches_observed.qm3").string()}) {
    const std::string path = (dir.path() / "r.pdf").string();
    const Outcome run = Headless({"--run", file, "--report", path});
    ASSERT_EQ(run.status, 0) << run.err;
    const Pdf pdf = ReadPdf(path);
    ASSERT_GT(pdf.pages.size(), 3u);
    for (std::size_t p = 0; p < pdf.pages.size(); ++p) {
      const std::vector<std::string> body = BodyLines(pdf.pages[p]);
      ASSERT_FALSE(body.empty()) << file << " page " << p + 1;
      EXPECT_FALSE(std::regex_match(body.back(), heading))
          << file << " page " << p + 1 << " ends with \"" << body.back() << "\"";
    }
    // The heading moved is not lost: the inputs are all there, in order.
    ExpectLinesInOrder(pdf.text, PrintedReport(file));
  }
}

TEST(Report, APercentileTableGoingOnToAnotherPageRepeatsItsHeadings) {
  if (!HavePoppler()) QUELMA3_TOOL_MISSING("poppler-utils missing");
  TempDir dir;
  const std::string path = (dir.path() / "r.pdf").string();
  const Outcome run =
      Headless({"--run", Fixture("forty_reaches_observed.qm3").string(), "--uncertainty", "50",
                "--vary", "4=0.3", "--seed", "3", "--standard", "1", "--report", path});
  ASSERT_EQ(run.status, 0) << run.err;
  const Pdf pdf = ReadPdf(path);
  int continued = 0;
  for (const std::string& page : pdf.pages) {
    const std::vector<std::string> body = BodyLines(page);
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (!body[i].starts_with("PERCENTILE BANDS")) continue;
      ASSERT_LT(i + 2, body.size());
      EXPECT_EQ(body[i + 1], "River 5th 50th 95th") << page;
      EXPECT_EQ(body[i + 2], "Mile percentile percentile percentile") << page;
      EXPECT_TRUE(std::regex_match(body[i + 3], std::regex("[0-9.]+( [0-9.e+-]+){3}")))
          << body[i + 3];
      continued += Contains(body[i], "(continued)");
    }
  }
  EXPECT_GT(continued, 0) << "the table fits one page; the test needs a longer one";
}

TEST(Report, TheHtmlReportIsWellFormedAndHoldsTheSame) {
  if (!HaveTool("/usr/bin/python3")) QUELMA3_TOOL_MISSING("python3 missing");
  TempDir dir;
  const std::string file = Fixture("mill_creek.qm3").string();
  const std::string path = (dir.path() / "mill.html").string();
  const Outcome run = Headless({"--run", file, "--report", path, "--standard", "3", "--allocate"});
  ASSERT_EQ(run.status, 0) << run.err;
  // An XML parser takes it whole; its text holds the printed report's lines.
  const std::string text = testing_support::Shell(
      "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; "
      "t = E.parse(sys.argv[1]); "
      "print(len(t.findall('.//{http://www.w3.org/1999/xhtml}img'))); "
      "print(''.join(t.getroot().itertext()))\" '" +
      path + "' 2>&1");
  ASSERT_FALSE(Contains(text, "Error")) << text;
  EXPECT_EQ(text.substr(0, 2), "8\n") << "a graph of every profile";
  EXPECT_TRUE(Contains(text, "kg/day"));
  EXPECT_TRUE(Contains(text, "WATER QUALITY STANDARDS AND THEIR EXCEEDANCES:"));
  ExpectLinesInOrder(text, PrintedReport(file));
}

TEST(Report, NothingIsWrittenWhenTheRunFailsOrTheNameIsTheInputFile) {
  TempDir dir;
  const fs::path input = dir.Write("river.qm3", ReadFile(Fixture("mill_creek.qm3")));
  const std::string before = ReadFile(input);
  Outcome run = Headless({"--run", input.string(), "--report", input.string() + ".pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  fs::rename(input.string() + ".pdf", dir.path() / "x.pdf");
  fs::copy_file(input, dir.path() / "river.PDF");
  // A report named as the input file.
  run = Headless({"--run", (dir.path() / "river.PDF").string(), "--report",
                  (dir.path() / "river.PDF").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "names an input file")) << run.err;
  EXPECT_EQ(ReadFile(dir.path() / "river.PDF"), before);
  // A run that is refused leaves no report.
  const std::string path = (dir.path() / "refused.pdf").string();
  run = Headless({"--run", Fixture("refused.qm3").string(), "--report", path});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(fs::exists(path));
  // A directory that is not there: a message, and nothing.
  run = Headless({"--run", input.string(), "--report", (dir.path() / "no/r.pdf").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "the report was not written")) << run.err;
}

TEST(ReportCommand, AnAllocationThatNoConcentrationMeetsIsReportedAndEndsWithStatus1) {
  // The answer that a standard cannot be met is what the permit writer
  // needs on paper; the run still says it failed, as --json does.
  TempDir dir;
  const fs::path report = dir.path() / "r.html";
  const Outcome o = Headless({"--run", testing_support::Example("alder_creek.qm3").string(),
                              "--standard", "1.2", "--allocate", "--report", report.string()});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_TRUE(Contains(o.err, "no concentration of 0 or more meets standard 1")) << o.err;
  EXPECT_FALSE(Contains(o.err, "the report was not written")) << o.err;
  const std::string html = ReadFile(report);
  EXPECT_TRUE(Contains(html, "ALLOWABLE CONCENTRATIONS AND LOADS:"));
  EXPECT_TRUE(Contains(html, "none: standard 1 is exceeded at river mile 30.5")) << html.size();
}

TEST(ReportCommand, GoesWithJson) {
  TempDir dir;
  const fs::path report = dir.path() / "r.pdf";
  const fs::path out = dir.path() / "r.json";
  const Outcome o =
      Headless({"--run", testing_support::Example("cedar_river.qm3").string(), "--standard", "0.6",
                "--allocate", "--report", report.string(), "--json", out.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(report));
  const nlohmann::json j = nlohmann::json::parse(ReadFile(out));
  EXPECT_EQ(j["mode"], "allowable");
  EXPECT_TRUE(Contains(o.out, "Allowable loads")) << o.out;
}

TEST(ReportCommand, ShowsTheSurveyOfObservedCsv) {
  // A mode whose report runs the baseline itself (a calibration) takes the
  // CSV's survey too.
  TempDir dir;
  const fs::path survey =
      dir.Write("survey.csv", "RiverMile,TotalWater\n46.25,0.375\n13.75,0.625\n");
  const fs::path report = dir.path() / "r.html";
  const Outcome o =
      Headless({"--run", testing_support::Example("cedar_river.qm3").string(), "--observed",
                survey.string(), "--calibrate", "4", "--report", report.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string html = ReadFile(report);
  EXPECT_TRUE(Contains(html, "46.25")) << "the survey's first station";
  EXPECT_TRUE(Contains(html, "13.75"));
  EXPECT_TRUE(Contains(html, "0.625"));
}

}  // namespace
