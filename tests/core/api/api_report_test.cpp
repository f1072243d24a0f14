// q3_report against the program's --report: for each mode, the report the
// library writes after the mode's calls is the one the command line writes
// for the same options, but for the run's date and the seconds it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "quelma3/quelma3.h"
#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Contains;
using testing_support::Example;
using testing_support::HaveTool;
using testing_support::ReadFile;
using testing_support::TempDir;

// Runs `command` in `dir`; its exit status.
int Shell(const fs::path& dir, const std::string& command) {
  // The cd and the command share one shell, so bare file names in the command resolve inside dir
  // and the test process keeps its own working directory. Both output streams go to /dev/null,
  // because callers look only at whether the result is 0.
  return std::system(("cd '" + dir.string() + "' && " + command + " >/dev/null 2>&1").c_str());
}

// The report without what differs from one run to the next: the date, and
// the seconds a Monte Carlo analysis or a calibration took.
std::string Steady(std::string text) {
  text = std::regex_replace(text, std::regex("Run [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}"),
                            "Run DATE");
  // The character class takes in plain and exponent forms: ", 1.5e-02 s on " becomes ", SECONDS s
  // on ". The words around the number stay and are still compared.
  text = std::regex_replace(text, std::regex(", [0-9.e+-]+ s on "), ", SECONDS s on ");
  // The captured word is put back by $1, so "4 threads, 0.52 s" at a line's end becomes "4
  // threads, SECONDS s" and a differing thread count would still show.
  return std::regex_replace(text, std::regex("(threads?), [0-9.e+-]+ s\n"), "$1, SECONDS s\n");
}

// The first line where two texts differ (each cut to 300 characters), or "".
std::string FirstDifference(const std::string& a, const std::string& b) {
  const std::vector<std::string> x = testing_support::Lines(a), y = testing_support::Lines(b);
  // The loop runs to the end of the longer text and reads "(none)" past the end of the shorter
  // one, so a report that merely stops early counts as different.
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const std::string l = i < x.size() ? x[i] : "(none)", r = i < y.size() ? y[i] : "(none)";
    if (l != r) {
      return "line " + std::to_string(i + 1) + ":\n  " + l.substr(0, 300) + "\n  " +
             r.substr(0, 300);
    }
  }
  return "";
}

// Opens a file for the length of a scope. The constructor uses EXPECT because ASSERT returns from
// the function it stands in and can't be used in a constructor. Copying is deleted since two
// copies would close the same q3_handle.
struct Handle {
  q3_handle* h = nullptr;
  explicit Handle(const fs::path& path) { EXPECT_EQ(q3_open(path.c_str(), &h), Q3_OK); }
  ~Handle() { q3_close(h); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  operator q3_handle*() const { return h; }  // NOLINT
};

using Calls = int (*)(q3_handle*);

// For each mode the program runs as its own process and writes cli.html, then a new handle makes
// the matching calls and writes api.html. Both names are used again in the next round, so each
// comparison must finish before the following case starts.
TEST(ApiReport, EveryModeWritesTheReportOfTheCommandLine) {
  struct Case {
    const char* what;
    int mode;
    std::string args;  // of the command line, after --run FILE
    // The lambdas capture nothing and so convert to a plain function pointer. Each gives back the
    // first code that isn't 0, which the test compares with Q3_OK.
    Calls calls;       // the library's calls
  };
  const Case cases[] = {
      {"run", Q3_REPORT_RUN, "", [](q3_handle* h) { return q3_run(h, nullptr, nullptr); }},
      {"sensitivity", Q3_REPORT_SENSITIVITY, "--sensitivity 1=20,4=30",
       [](q3_handle* h) {
         // The array is indexed by group number less one: 1=20 lands in percent[0] and 4=30 in
         // percent[3]. The entries left out are zero.
         double percent[14] = {20, 0, 0, 30};
         int sets = 0;
         return q3_sensitivity(h, percent, &sets);
       }},
      {"exceedances", Q3_REPORT_EXCEEDANCES, "--standard 1.2,30,10 --discharge 1=30",
       [](q3_handle* h) {
         if (const int code = q3_set_standard(h, 1, 1.2, 30, 10)) return code;
         if (const int code = q3_set_discharge(h, 1, 30)) return code;
         return q3_run(h, nullptr, nullptr);
       }},
      {"allowable", Q3_REPORT_ALLOWABLE, "--standard 2 --allocate --margin 10",
       [](q3_handle* h) {
         // Miles 0 and 0 stand for a standard given without a stretch, as in "--standard 2".
         if (const int code = q3_set_standard(h, 1, 2, 0, 0)) return code;
         int discharges = 0;
         return q3_allocate_margin(h, 10, &discharges);
       }},
      {"uncertainty", Q3_REPORT_UNCERTAINTY,
       "--standard 1.2 --uncertainty 200 --vary 4=0.3 --seed 5",
       [](q3_handle* h) {
         if (const int code = q3_set_standard(h, 1, 1.2, 0, 0)) return code;
         const int groups[] = {4};
         const double cv[] = {0.3};
         return q3_uncertainty(h, 200, groups, cv, 1, 5, 0, nullptr, nullptr);
       }},
      {"calibration", Q3_REPORT_CALIBRATION, "--calibrate 1,4",
       [](q3_handle* h) {
         const int groups[] = {1, 4};
         // The bounds 0.1 and 10 are written out here while the command line gives none, so this
         // case holds only as long as they equal the program's defaults.
         return q3_calibrate(h, groups, 2, 0.1, 10, nullptr, 0);
       }},
  };
  TempDir dir;
  fs::copy_file(Example("alder_creek.qm3"), dir.path() / "alder_creek.qm3");
  for (const Case& c : cases) {
    // The program runs in the temporary directory and gets a bare file name. The report shows that
    // name, and options.file_name below must be the same text or the reports would differ.
    ASSERT_EQ(Shell(dir.path(), std::string("'") + QUELMA3_BINARY +
                                    "' --run alder_creek.qm3 --report cli.html " + c.args),
              0)
        << c.what;
    // A handle made anew in each round carries no standards, discharges or results over from the
    // mode before, which the refusal at the end of the round depends on.
    Handle h(dir.path() / "alder_creek.qm3");
    ASSERT_EQ(c.calls(h), Q3_OK) << c.what << ": " << q3_last_message(h);
    q3_report_options options{};
    options.mode = c.mode;
    options.file_name = "alder_creek.qm3";
    options.html = 1;
    const fs::path path = dir.path() / "api.html";
    ASSERT_EQ(q3_report(h, &options, path.c_str()), Q3_OK) << c.what << ": " << q3_last_message(h);
    const std::string cli = ReadFile(dir.path() / "cli.html");
    // Two empty texts would also have no difference; finding the file name shows that the program
    // really wrote a report.
    EXPECT_TRUE(Contains(cli, "alder_creek.qm3")) << c.what;
    EXPECT_EQ(FirstDifference(Steady(ReadFile(path)), Steady(cli)), "") << c.what;
    // A report of a mode the handle has not computed is refused.
    options.mode = c.mode == Q3_REPORT_CALIBRATION ? Q3_REPORT_UNCERTAINTY : Q3_REPORT_CALIBRATION;
    EXPECT_EQ(q3_report(h, &options, (dir.path() / "none.html").c_str()), Q3_ERR_NO_RESULTS)
        << c.what;
    EXPECT_FALSE(fs::exists(dir.path() / "none.html")) << c.what;
  }
}

TEST(ApiReport, AMultipleSimulationOfHandlesIsTheProgramsOfItsFiles) {
  TempDir dir;
  fs::copy_file(Example("alder_creek.qm3"), dir.path() / "alder_creek.qm3");
  {
    // The same river with its first discharge cleaned up, as a second file.
    Handle upgrade(dir.path() / "alder_creek.qm3");
    // The changed river is saved and its handle closed at the end of the block, before the program
    // and the second handle read upgrade.qm3.
    ASSERT_EQ(q3_set_discharge(upgrade, 1, 5), Q3_OK);
    ASSERT_EQ(q3_save(upgrade, (dir.path() / "upgrade.qm3").c_str()), Q3_OK);
  }
  ASSERT_EQ(Shell(dir.path(), std::string("'") + QUELMA3_BINARY +
                                  "' --run alder_creek.qm3 upgrade.qm3 --report cli.html"),
            0);
  Handle first(dir.path() / "alder_creek.qm3");
  Handle second(dir.path() / "upgrade.qm3");
  // The conversion operator of Handle fills this array with borrowed pointers, in the order in
  // which the files stand on the command line. The two Handle objects still do the closing.
  q3_handle* const handles[] = {first, second};
  const char* const names[] = {"alder_creek.qm3", "upgrade.qm3"};
  q3_report_options options{};
  options.html = 1;
  const fs::path path = dir.path() / "api.html";
  ASSERT_EQ(q3_report_multiple(handles, 2, names, &options, path.c_str()), Q3_OK)
      << q3_last_message(first);
  const std::string cli = ReadFile(dir.path() / "cli.html");
  EXPECT_TRUE(Contains(cli, "MULTIPLE SIMULATION:"));
  EXPECT_EQ(FirstDifference(Steady(ReadFile(path)), Steady(cli)), "");

  // Sets of different rivers are refused in the program's words.
  ASSERT_EQ(q3_set(second, "ReachLength", 0, 2, 9.5), Q3_OK);
  EXPECT_EQ(q3_report_multiple(handles, 2, names, &options, path.c_str()), Q3_ERR_MODE);
  // The message about the pair is read from the first handle, although the second one was changed.
  EXPECT_TRUE(Contains(q3_last_message(first), "Not Comparable")) << q3_last_message(first);
  EXPECT_EQ(q3_report_multiple(handles, 0, names, &options, path.c_str()), Q3_ERR_ARGUMENT);
}

TEST(ApiReport, APdfOnThePaperAndInTheLookAsked) {
  if (!HaveTool("pdftotext") || !HaveTool("pdfinfo")) {
    QUELMA3_TOOL_MISSING("poppler-utils missing");
  }
  TempDir dir;
  fs::copy_file(Example("alder_creek.qm3"), dir.path() / "alder_creek.qm3");
  ASSERT_EQ(Shell(dir.path(), std::string("'") + QUELMA3_BINARY +
                                  "' --run alder_creek.qm3 --report cli.pdf --paper Letter "
                                  "--title 'Figure 1' --axis mile --grid --mono"),
            0);
  Handle h(dir.path() / "alder_creek.qm3");
  ASSERT_EQ(q3_run(h, nullptr, nullptr), Q3_OK);
  q3_report_options options{};
  options.mode = Q3_REPORT_RUN;
  options.file_name = "alder_creek.qm3";
  options.paper = Q3_PAPER_LETTER;
  options.title = "Figure 1";
  options.mile_axis = 1;
  options.grid = 1;
  options.mono = 1;
  const fs::path path = dir.path() / "api.pdf";
  ASSERT_EQ(q3_report(h, &options, path.c_str()), Q3_OK) << q3_last_message(h);
  // The PDFs are compared by their extracted text. The Shell called here is the one of
  // testing_support, which gives the command's output, not the one above, which gives a status.
  const auto text = [](const fs::path& pdf) {
    return testing_support::Shell("pdftotext -layout '" + pdf.string() + "' -");
  };
  const std::string cli = text(dir.path() / "cli.pdf");
  EXPECT_TRUE(Contains(cli, "Figure 1"));
  EXPECT_TRUE(Contains(cli, "River Mile"));
  EXPECT_EQ(FirstDifference(Steady(text(path)), Steady(cli)), "");
  // Letter paper is 8.5 by 11 inches, which at 72 points to the inch makes 612 by 792.
  EXPECT_TRUE(Contains(testing_support::Shell("pdfinfo '" + path.string() + "'"), "612 x 792"));

  // Where the file cannot be written: the file error, and nothing left.
  EXPECT_EQ(q3_report(h, &options, (dir.path() / "no" / "r.pdf").c_str()), Q3_PATH_NOT_FOUND)
      << q3_last_message(h);
  options.paper = 7;
  EXPECT_EQ(q3_report(h, &options, path.c_str()), Q3_ERR_ARGUMENT);
  EXPECT_EQ(q3_report(h, nullptr, path.c_str()), Q3_ERR_ARGUMENT);
}

}  // namespace
