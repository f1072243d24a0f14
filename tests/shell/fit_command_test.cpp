// The fit options on the command line and in a headless run.
#include "shell/fit_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "inputs/input_file.h"
#include "inputs/model_inputs.h"
#include "model/profile.h"
#include "model/results.h"
#include "shell/command_line.h"
#include "shell/headless.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using shell::CommandLine;
using testing_support::ReadFile;
using testing_support::TempDir;

// Builds the path from the compiled-in source directory, not from the directory the test is
// started in.
fs::path Fixture(const std::string& name) {
  return fs::path(QUELMA3_SOURCE_DIR) / "tests" / "data" / name;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Splits text at newlines and drops them. A newline at the very end adds no empty line, so
// "a\nb\n" and "a\nb" both give two; the line counts checked below rely on that.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Parsed {
  CommandLine cmd;
  std::string err;
};

// Parses an argument list in this process and returns the command together with what the parser
// printed. The program name goes in front because argv[0] is not an option. The parser writes to
// std::cerr, so that stream is pointed at a string for the length of the call.
Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "quelma3");
  std::vector<const char*> argv;
  // argv borrows the characters held by args, so args must not change once this loop has run.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream err;
  std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
  CommandLine cmd = shell::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  // Put back before err is destroyed; std::cerr outlives this function and would otherwise keep a
  // pointer to a dead buffer.
  std::cerr.rdbuf(old);
  return {cmd, err.str()};
}

// An empty optional in a case means that the option was not given, which differs from the value
// "-", kept as it was typed. The third and fourth cases show that --fit-csv alone does not switch
// on --fit.
TEST(FitOptions, AcceptedForms) {
  const struct {
    std::vector<std::string> args;
    bool fit;
    std::optional<std::string> fitCsv, csv;
  } cases[] = {
      {{"--run", "r.qm3", "--fit"}, true, {}, {}},
      {{"--fit", "--run", "r.qm3", "--fit-csv", "fit.csv"}, true, "fit.csv", {}},
      {{"--run", "r.qm3", "--fit-csv", "-"}, false, "-", {}},
      {{"--run", "r.qm3", "--fit-csv=fit.csv", "--csv", "-"}, false, "fit.csv", "-"},
      {{"--run", "r.qm3", "--fit", "--csv", "p.csv"}, true, {}, "p.csv"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    // Fatal, since the option fields mean little if the command line was refused; the remaining
    // cases are then not tried.
    ASSERT_EQ(p.cmd.action, CommandLine::Action::kHeadless) << c.args[0] << p.err;
    EXPECT_EQ(p.cmd.fit.fit, c.fit);
    EXPECT_EQ(p.cmd.fit.fitCsvOut, c.fitCsv);
    EXPECT_EQ(p.cmd.csvOut, c.csv);
    EXPECT_EQ(p.err, "");
  }
}

// Command lines that must be refused with status 2 and a message containing the given words. Three
// outputs can claim standard output: --fit, --fit-csv - and --csv -. The three "both write" cases
// cover each pair of them.
TEST(FitOptions, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--fit"}, "--fit needs --run FILE"},
      {{"river.qm3", "--fit-csv", "f.csv"}, "--fit-csv needs --run FILE"},
      {{"--run", "r.qm3", "--fit-csv"}, "--fit-csv needs a value"},
      {{"--run", "r.qm3", "--fit-csv", ""}, "--fit-csv needs a file name"},
      {{"--run", "r.qm3", "--fit-csv", "a", "--fit-csv", "b"}, "--fit-csv may be given only once"},
      {{"--run", "r.qm3", "--fit", "--fit-csv", "-"}, "both write to standard output"},
      {{"--run", "r.qm3", "--fit", "--csv", "-"}, "both write to standard output"},
      {{"--run", "r.qm3", "--fit-csv", "-", "--csv", "-"}, "both write to standard output"},
      {{"--run", "r.qm3", "--fit-csv", "same.csv", "--csv", "same.csv"}, "name the same file"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    // These checks are not fatal, so one run reports every case that goes wrong, named by its
    // joined arguments.
    EXPECT_EQ(p.cmd.action, CommandLine::Action::kExit) << name;
    EXPECT_EQ(p.cmd.exitStatus, 2) << name;
    EXPECT_TRUE(Contains(p.err, c.says)) << name << "\n" << p.err;
  }
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Parses the arguments and performs the run in this process, with both output streams caught as
// strings. The parse check cannot be an ASSERT, because that needs a function returning void;
// after a failure the run still goes ahead.
Outcome Headless(const std::vector<std::string>& args) {
  const Parsed p = Parse(args);
  EXPECT_EQ(p.cmd.action, CommandLine::Action::kHeadless) << p.err;
  std::ostringstream out, err;
  const int status = shell::RunHeadless(p.cmd, out, err);
  return {status, out.str(), err.str()};
}

// mill_creek.qm3 with observations that are the model's own values at some
// profile points (a reach boundary among them, where the value after mixing
// is the one that counts), a row off the river and rows after a zero mile.
fs::path SelfObservedRiver(const TempDir& dir, int& used) {
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  // A result that tests true means the read failed, hence EXPECT_FALSE; the write at the end works
  // the same way.
  EXPECT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), *in));
  // The model runs on a copy, so nothing that the overrides or the run change can reach the file,
  // which is written from `in`.
  auto run = std::make_unique<inputs::ModelInputs>(*in);
  model::SavedReachInputs saved;
  model::RunWorkspace work;
  auto results = std::make_unique<model::SimulationResults>();
  model::ApplyComplexityOverrides(*run, saved);
  model::ComputeReachFlows(*run, work);
  const int points = model::RunProfile(*run, work, *results);

  // Removes the fixture's own observations. It also leaves every river mile at 0, which the row
  // that ends the observations depends on.
  for (auto& column : in->ObservedData) column.fill(0);
  int row = 0;
  // Copies one profile point into the next observation row. Column 0 takes the river mile and
  // columns 1 to 7 the results with the same index. The row number goes up first, so observations
  // start at row 1 and row 0 stays zero.
  auto observe = [&](int point) {
    ++row;
    in->ObservedData[0][row] = results->at(model::kRiverMile, point);
    for (int p = 1; p <= 7; ++p) in->ObservedData[p][row] = results->at(p, point);
  };
  observe(0);
  for (int p = 1; p < points; ++p) {
    // The head of the second reach: the point after the boundary pair's first.
    if (results->at(model::kRiverMile, p) == results->at(model::kRiverMile, p - 1)) {
      // Two neighbouring points with the same river mile mark a boundary, and p is the second of
      // them. Only the first such pair is used.
      observe(p);
      break;
    }
  }
  observe(points / 2);
  observe(points - 1);
  // Taken before the rows that must be left out are added. With a boundary found this is 4: first
  // point, boundary, middle and last. Row 5 is then off the river, and rows 6 and 7 are the two
  // "at or after" mile 0.
  used = row;
  ++row;  // above the river
  in->ObservedData[0][row] = in->UpstreamRiverMile + 5;
  // Only column 1 is filled in the extra rows, so they concern TotalWater and no other profile.
  in->ObservedData[1][row] = 1;
  ++row;  // ends the observations
  in->ObservedData[1][row] = 1;
  ++row;
  // This mile does lie on the river; the row is left out only because it comes after the zero
  // mile.
  in->ObservedData[0][row] = results->at(model::kRiverMile, 1);
  in->ObservedData[1][row] = 1;
  const fs::path file = dir.path() / "self.qm3";
  EXPECT_FALSE(inputs::WriteInputFileTo(file, *in));
  return file;
}

TEST(FitHeadless, ObservationsFromTheModelItselfFitPerfectly) {
  TempDir dir;
  int used = 0;
  const fs::path file = SelfObservedRiver(dir, used);
  const fs::path csv = dir.path() / "fit.csv";
  const Outcome o = Headless({"--run", file.string(), "--fit", "--fit-csv", csv.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(Contains(o.out,
                       "TotalWater: left out 1 row off the computed river, 2 rows at or "
                       "after the first river mile 0"))
      << o.out;

  const std::vector<std::string> lines = Lines(ReadFile(csv));
  ASSERT_EQ(lines.size(), 8u) << ReadFile(csv);  // header and the 7 profiles of complexity 3
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::vector<std::string> f;
    // std::getline yields nothing after a final comma, so the count of 12 also requires the last
    // field not to be empty.
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    ASSERT_EQ(f.size(), 12u) << lines[i];
    EXPECT_EQ(f[1], std::to_string(used)) << lines[i];
    // The file keeps 15 significant digits of the observations.
    const double mean = std::stod(f[2]);
    // Rounding to 15 significant digits shifts a value by at most 5e-15 of its size, so an exact
    // zero cannot be expected. The limit scales with the mean because the profiles differ in
    // magnitude.
    EXPECT_LE(std::abs(std::stod(f[4])), 1e-14 * mean) << lines[i];  // bias
    EXPECT_LE(std::stod(f[6]), 1e-14 * mean) << lines[i];            // RMSE
    EXPECT_NEAR(std::stod(f[7]), 1, 1e-13) << lines[i];              // NSE
  }
  // The comma belongs to the comparison, so the whole first field must match and not just its
  // beginning.
  EXPECT_EQ(lines[1].substr(0, 11), "TotalWater,");
}

// The fit table goes to standard output here and the profiles to a file. Standard output must then
// hold a header and four rows and nothing else; a summary would push the count past 5.
TEST(FitHeadless, FitWithProfilesWritesBothAndNoSummary) {
  TempDir dir;
  const fs::path profiles = dir.path() / "p.csv";
  const Outcome o = Headless({"--run", Fixture("mill_creek_c2.qm3").string(), "--csv",
                              profiles.string(), "--fit-csv", "-"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(ReadFile(profiles), "RiverMile,TotalWater"));
  // Complexity 2: no bed profiles, whatever the observed table holds.
  const std::vector<std::string> lines = Lines(o.out);
  ASSERT_EQ(lines.size(), 5u) << o.out;
  EXPECT_EQ(lines[1].substr(0, 11), "TotalWater,");
  EXPECT_EQ(lines[2].substr(0, 15), "DissolvedWater,");
  EXPECT_EQ(lines[3].substr(0, 17), "ParticulateWater,");
  EXPECT_EQ(lines[4].substr(0, 16), "SuspendedSolids,");
}

// A river without observations is not an error: the status is 0 and the remark appears on standard
// output.
TEST(FitHeadless, NoObservedDataIsSaid) {
  TempDir dir;
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), *in));
  for (auto& column : in->ObservedData) column.fill(0);
  const fs::path file = dir.path() / "bare.qm3";
  ASSERT_FALSE(inputs::WriteInputFileTo(file, *in));
  const Outcome o = Headless({"--run", file.string(), "--fit"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(o.out, "has no observed data")) << o.out;
}

// Both failures give status 1, unlike the 2 of a usage error. The first command line passes the
// parser, so it is the run that notices the clash of names.
TEST(FitHeadless, RefusesToWriteOverTheInputAndReportsAFailedWrite) {
  TempDir dir;
  const fs::path file = dir.path() / "river.qm3";
  // Works on a copy, so that a run which did overwrite its input would not damage the fixture.
  fs::copy_file(Fixture("mill_creek.qm3"), file);
  const std::string before = ReadFile(file);
  const Outcome over = Headless({"--run", file.string(), "--fit-csv", file.string()});
  EXPECT_EQ(over.status, 1);
  EXPECT_TRUE(Contains(over.err, "names the input file itself")) << over.err;
  EXPECT_EQ(ReadFile(file), before);

  // An ordinary file standing where a directory is needed makes the path impossible to open,
  // without relying on file permissions.
  dir.Write("plain", "x");
  const Outcome bad =
      Headless({"--run", file.string(), "--fit-csv", (dir.path() / "plain" / "f.csv").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(Contains(bad.err, "the fit statistics were not written")) << bad.err;
}

}  // namespace
