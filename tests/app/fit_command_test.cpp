// The fit options on the command line and in a headless run.
#include "app/fit_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "core/inputs/input_file.h"
#include "core/inputs/model_inputs.h"
#include "core/model/calibration.h"
#include "core/model/fit_statistics.h"
#include "core/model/profile.h"
#include "core/model/results.h"
#include "core/model/simulation.h"
#include "tests/headless_support.h"
#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

namespace fs = std::filesystem;
using shell::CommandLine;
using testing_support::Contains;
using testing_support::ExpectUsageError;
using testing_support::Fixture;
using testing_support::Lines;
using testing_support::Outcome;
using testing_support::Parse;
using testing_support::Parsed;
using testing_support::ReadFile;
using testing_support::TempDir;

// The expected values are optionals: an empty one means the option was not given, which differs
// from an option given as "". The fourth row shows that --csv may take standard output as long as
// the fit statistics go to a file, and it also covers the form with an equals sign.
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
    ASSERT_EQ(p.cmd.action, CommandLine::Action::kHeadless) << c.args[0] << p.err;
    EXPECT_EQ(p.cmd.fit.fit, c.fit);
    EXPECT_EQ(p.cmd.fit.fitCsvOut, c.fitCsv);
    EXPECT_EQ(p.cmd.csvOut, c.csv);
    EXPECT_EQ(p.err, "");
  }
}

// A file name without --run does not count as a headless run, so --fit-csv is refused there. An
// empty name gets past the parser and is rejected by FinishFitOptions. The three rows about
// standard output cover each pair among --fit, --fit-csv - and --csv -. The last row matches by
// name alone, so same.csv need not exist.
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
  for (const auto& c : cases) ExpectUsageError(c.args, c.says);
}

// Runs a parsed command line inside the test process, with string streams in place of the standard
// ones. EXPECT is used for the action because the fatal ASSERT macros work only in functions that
// return void.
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
  // Reading and writing return an error if there is one, so a false result is success. The
  // defaults go in first, and the file is read over them.
  EXPECT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), *in));
  const model::RunParameters run = model::RunParametersOf(*in);
  model::RunWorkspace work;
  auto results = std::make_unique<model::SimulationResults>();
  // The reach flows go into the workspace that RunProfile is given next, so this order matters.
  // RunProfile returns the number of points, and the valid indexes run from 0 to points - 1.
  model::ComputeReachFlows(run, work);
  const int points = model::RunProfile(run, work, *results);

  // Removes the fixture's own observations. Column 0 holds the river miles and columns 1 to 7 the
  // profiles; a 0 stands for no observation, and rows count from 1.
  for (auto& column : in->ObservedData) column.fill(0);
  int row = 0;
  auto observe = [&](int point) {
    ++row;
    in->ObservedData[0][row] = results->at(model::kRiverMile, point);
    for (int p = 1; p <= 7; ++p) in->ObservedData[p][row] = results->at(p, point);
  };
  observe(0);
  // Where two reaches meet, two neighbouring points carry the same mile, one before and one after
  // mixing. The loop takes the second point of the first such pair and stops.
  for (int p = 1; p < points; ++p) {
    // The head of the second reach: the point after the boundary pair's first.
    if (results->at(model::kRiverMile, p) == results->at(model::kRiverMile, p - 1)) {
      observe(p);
      break;
    }
  }
  observe(points / 2);
  observe(points - 1);
  // Rows up to this one should enter the statistics: the head, the boundary, the middle and the
  // last point, so four when a boundary is found. The rows added below must not change the count.
  used = row;
  ++row;  // above the river
  // Five miles above the head of the river no model value exists to compare with. This is the one
  // row reported as off the computed river.
  in->ObservedData[0][row] = in->UpstreamRiverMile + 5;
  in->ObservedData[1][row] = 1;
  ++row;  // ends the observations
  // The mile of this row stays 0 from the fill above, which marks the end of the table even though
  // a value is present.
  in->ObservedData[1][row] = 1;
  ++row;
  // A valid mile, but below the row with mile 0, so it must be ignored as well. Together they are
  // the 2 rows the report mentions.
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
  // The model runs again from the written file with the same parameters, so at each observed mile
  // it should return the observation itself, apart from rounding in the file.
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
    for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
    // The fields used below are 1 the number of observations, 2 their mean, 4 the bias, 6 the RMSE
    // and 7 the NSE.
    ASSERT_EQ(f.size(), 12u) << lines[i];
    EXPECT_EQ(f[1], std::to_string(used)) << lines[i];
    // The file keeps 15 significant digits of the observations.
    const double mean = std::stod(f[2]);
    // Rounding to 15 digits shifts a value by at most about 5e-15 of its size, so a limit of 1e-14
    // times the mean leaves a little room and still exposes a comparison with the wrong point.
    EXPECT_LE(std::abs(std::stod(f[4])), 1e-14 * mean) << lines[i];  // bias
    EXPECT_LE(std::stod(f[6]), 1e-14 * mean) << lines[i];            // RMSE
    // A perfect fit has an NSE of 1. Had the boundary row been compared with the value before
    // mixing, the squared errors would pull it below that.
    EXPECT_NEAR(std::stod(f[7]), 1, 1e-13) << lines[i];              // NSE
  }
  EXPECT_EQ(lines[1].substr(0, 11), "TotalWater,");
}

TEST(FitHeadless, FitWithProfilesWritesBothAndNoSummary) {
  TempDir dir;
  const fs::path profiles = dir.path() / "p.csv";
  // The profiles go to a file and the statistics to standard output, so the two do not compete for
  // it.
  const Outcome o = Headless({"--run", Fixture("mill_creek_c2.qm3").string(), "--csv",
                              profiles.string(), "--fit-csv", "-"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(ReadFile(profiles), "RiverMile,TotalWater"));
  // Complexity 2: no bed profiles, whatever the observed table holds.
  const std::vector<std::string> lines = Lines(o.out);
  // The header and four profiles make five lines. A run summary on the same stream would raise the
  // count, so this also shows that none was printed.
  ASSERT_EQ(lines.size(), 5u) << o.out;
  EXPECT_EQ(lines[1].substr(0, 11), "TotalWater,");
  EXPECT_EQ(lines[2].substr(0, 15), "DissolvedWater,");
  EXPECT_EQ(lines[3].substr(0, 17), "ParticulateWater,");
  EXPECT_EQ(lines[4].substr(0, 16), "SuspendedSolids,");
}

TEST(FitHeadless, ObservationsOfProfilesTheComplexityLacksAreNamed) {
  // mill_creek_c2.qm3 keeps bed observations from complexity 3.
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek_c2.qm3"), *in));
  int bedRows = 0;
  // Counts as the program does: rows end at the first mile 0 or after row 50, and a 0 in column 2,
  // the total bed profile, is no observation.
  for (int row = 1; row <= 50 && in->ObservedData[0][row] != 0; ++row)
    bedRows += in->ObservedData[2][row] != 0;
  // Without such rows in the fixture the expected message would have nothing to report, so the
  // test stops here if they are gone.
  ASSERT_GT(bedRows, 0);
  const Outcome o = Headless({"--run", Fixture("mill_creek_c2.qm3").string(), "--fit"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(o.out, "TotalBed: " + std::to_string(bedRows) +
                                  " observation rows not compared; the profile is not computed "
                                  "at model complexity 2"))
      << o.out;
}

TEST(FitHeadless, NoObservedDataIsSaid) {
  TempDir dir;
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), *in));
  for (auto& column : in->ObservedData) column.fill(0);
  const fs::path file = dir.path() / "bare.qm3";
  ASSERT_FALSE(inputs::WriteInputFileTo(file, *in));
  const Outcome o = Headless({"--run", file.string(), "--fit"});
  // Having nothing to compare is not an error: the report says so and the status remains 0.
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(o.out, "has no observed data")) << o.out;
}

TEST(FitHeadless, RefusesToWriteOverTheInputAndReportsAFailedWrite) {
  TempDir dir;
  const fs::path file = dir.path() / "river.qm3";
  fs::copy_file(Fixture("mill_creek.qm3"), file);
  const std::string before = ReadFile(file);
  const Outcome over = Headless({"--run", file.string(), "--fit-csv", file.string()});
  EXPECT_EQ(over.status, 1);
  EXPECT_TRUE(Contains(over.err, "names the input file itself")) << over.err;
  // Besides the message, the bytes are compared, since a refusal that came after the file was
  // opened for writing could already have emptied it.
  EXPECT_EQ(ReadFile(file), before);

  // A regular file named "plain" stands where the output path needs a directory. The write then
  // fails whatever rights the user has, which a directory made read-only would not guarantee for
  // root.
  dir.Write("plain", "x");
  const Outcome bad =
      Headless({"--run", file.string(), "--fit-csv", (dir.path() / "plain" / "f.csv").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(Contains(bad.err, "the fit statistics were not written")) << bad.err;
}

}  // namespace

namespace {

// The first command line shows the defaults: multipliers between 0.1 and 10, and no file to write.
// The second gives the options before --run, uses the equals form and puts a blank inside the
// list; its groups must come back as 13, 2, in the order typed and not sorted.
TEST(CalibrateOptions, AcceptedForms) {
  const Parsed a = Parse({"--run", "r.qm3", "--calibrate", "1,4,7"});
  ASSERT_EQ(a.cmd.action, CommandLine::Action::kHeadless) << a.err;
  EXPECT_EQ(a.cmd.fit.calibrateGroups, (std::vector<int>{1, 4, 7}));
  EXPECT_EQ(a.cmd.fit.lowerBound, 0.1);
  EXPECT_EQ(a.cmd.fit.upperBound, 10);
  EXPECT_FALSE(a.cmd.fit.calibratedOut);

  const Parsed b =
      Parse({"--calibrate=13, 2", "--bounds", "0.5,2.5", "--out", "cal.qm3", "--run", "r.qm3"});
  ASSERT_EQ(b.cmd.action, CommandLine::Action::kHeadless) << b.err;
  EXPECT_EQ(b.cmd.fit.calibrateGroups, (std::vector<int>{13, 2}));
  EXPECT_EQ(b.cmd.fit.lowerBound, 0.5);
  EXPECT_EQ(b.cmd.fit.upperBound, 2.5);
  EXPECT_EQ(b.cmd.fit.calibratedOut, "cal.qm3");
}

TEST(CalibrateOptions, UsageErrors) {
  // Group lists fail on 0 and 15, just outside 1 to 14, on an empty item, a fraction, a word and a
  // repeated group. Bounds need exactly two finite numbers with 0 < LOW < HIGH, so equal treatment
  // is given to a reversed pair, a zero, one or three numbers, infinity and letters. For --out a
  // "-" is refused, since the calibrated inputs must go to a named file.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--calibrate", "1"}, "--calibrate needs --run FILE"},
      {{"--run", "r.qm3", "--calibrate"}, "--calibrate needs a value"},
      {{"--run", "r.qm3", "--calibrate", "0"}, "group numbers 1 to 14"},
      {{"--run", "r.qm3", "--calibrate", "15"}, "group numbers 1 to 14"},
      {{"--run", "r.qm3", "--calibrate", "1,,2"}, "group numbers 1 to 14"},
      {{"--run", "r.qm3", "--calibrate", "1.5"}, "group numbers 1 to 14"},
      {{"--run", "r.qm3", "--calibrate", "velocity"}, "group numbers 1 to 14"},
      {{"--run", "r.qm3", "--calibrate", "4,1,4"}, "names group 4 twice"},
      {{"--run", "r.qm3", "--calibrate", "1", "--calibrate", "2"},
       "--calibrate may be given only once"},
      {{"--run", "r.qm3", "--calibrate", "1", "--bounds", "2,1"}, "0 < LOW < HIGH"},
      {{"--run", "r.qm3", "--calibrate", "1", "--bounds", "0,1"}, "0 < LOW < HIGH"},
      {{"--run", "r.qm3", "--calibrate", "1", "--bounds", "0.5"}, "0 < LOW < HIGH"},
      {{"--run", "r.qm3", "--calibrate", "1", "--bounds", "0.5,2,3"}, "0 < LOW < HIGH"},
      {{"--run", "r.qm3", "--calibrate", "1", "--bounds", "0.5,inf"}, "0 < LOW < HIGH"},
      {{"--run", "r.qm3", "--calibrate", "1", "--bounds", "a,b"}, "0 < LOW < HIGH"},
      {{"--run", "r.qm3", "--bounds", "0.5,2"}, "--bounds needs --calibrate"},
      {{"--run", "r.qm3", "--out", "c.qm3"}, "--out needs --calibrate"},
      {{"--run", "r.qm3", "--calibrate", "1", "--out", ""}, "--out needs an input file name"},
      {{"--run", "r.qm3", "--calibrate", "1", "--out", "-"}, "--out needs an input file name"},
      {{"--run", "r.qm3", "--calibrate", "1", "--csv", "p.csv"}, "--csv does not go with"},
      {{"--run", "r.qm3", "--calibrate", "1", "--fit"}, "--fit does not go with"},
      {{"--run", "r.qm3", "--calibrate", "1", "--fit-csv", "f.csv"}, "--fit-csv does not go with"},
      {{"--run", "a.qm3", "b.qm3", "--calibrate", "1"},
       "--calibrate fits the calibration run of one"},
      {{"--run", "a.qm3", "--calibrate", "1", "--prn", "r.prn"}, "without --prn"},
      {{"--run", "a.qm3", "--calibrate", "1", "--sensitivity", "1=10"}, "without --prn"},
      {{"--run", "a.qm3", "--calibrate", "1", "--standard", "0.3"}, "without --prn"},
  };
  for (const auto& c : cases) ExpectUsageError(c.args, c.says);
}

// mill_creek.qm3 observed by the model itself with the velocity times 1.2
// and the water-column decay rates times 0.75, at 12 river miles.
fs::path ModelObservedRiver(const TempDir& dir, const std::string& name = "observed.qm3") {
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  EXPECT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), *in));
  // The copy is made before the multipliers are applied, so truth carries the changed parameters
  // and produces the observations, while the file written at the end keeps the original ones. A
  // calibration has to find its way back to 1.2 and 0.75.
  auto truth = std::make_unique<inputs::ModelInputs>(*in);
  model::ApplyMultipliers(*truth, {1, 4}, {1.2, 0.75});
  auto results = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*truth, *results);
  for (auto& column : in->ObservedData) column.fill(0);
  const double top = results->at(model::kRiverMile, 0);
  const double bottom = results->at(model::kRiverMile, points - 1);
  for (int row = 1; row <= 12; ++row) {
    // Places the observations in the middle of 12 equal slices. On a river from mile 12 to mile 0
    // they would lie at 11.5, 10.5 and so on down to 0.5. That keeps them off both ends, and off
    // mile 0, which would end the table.
    const double mile = top - (top - bottom) * (row - 0.5) / 12;
    in->ObservedData[0][row] = mile;
    // Three of the seven profiles are observed; the others stay 0 and so count as not observed.
    for (int p : {1, 3, 7}) {
      // The result can be dereferenced without a test because each mile lies between the first and
      // the last computed point.
      in->ObservedData[p][row] = *model::ModelValueAtMile(*results, points, p, mile);
    }
  }
  const fs::path file = dir.path() / name;
  EXPECT_FALSE(inputs::WriteInputFileTo(file, *in));
  return file;
}

TEST(CalibrateHeadless, FitsWritesOnlyTheGroupsAndSaysWhatItDid) {
  TempDir dir;
  const fs::path file = ModelObservedRiver(dir);
  const fs::path calibrated = dir.path() / "calibrated.qm3";
  // Groups 1 and 4 are the two that ModelObservedRiver altered, so an exact solution exists within
  // the default bounds of 0.1 to 10.
  const Outcome o =
      Headless({"--run", file.string(), "--calibrate", "1,4", "--out", calibrated.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");  // no progress line: standard error is not a terminal here
  EXPECT_TRUE(Contains(o.out, "Velocity")) << o.out;
  EXPECT_TRUE(Contains(o.out, "Water Column Decay Rates")) << o.out;
  EXPECT_TRUE(Contains(o.out, "Fit before:")) << o.out;
  EXPECT_TRUE(Contains(o.out, "Fit after:")) << o.out;
  EXPECT_TRUE(Contains(o.out, "Model runs: ")) << o.out;
  // Without --seed the calibration starts from a fixed seed, so this text can be checked in full,
  // unlike the seed an uncertainty run picks for itself.
  EXPECT_TRUE(Contains(o.out, "Search: 16 starts from seed 20261222")) << o.out;
  EXPECT_TRUE(Contains(o.out, "written to " + calibrated.string())) << o.out;

  // The seed and the thread count as asked: the same multipliers on one
  // thread as on two.
  const fs::path one = dir.path() / "one.qm3", two = dir.path() / "two.qm3";
  const Outcome o1 = Headless({"--run", file.string(), "--calibrate", "1,4", "--seed", "5",
                               "--threads", "1", "--out", one.string()});
  const Outcome o2 = Headless({"--run", file.string(), "--calibrate", "1,4", "--seed", "5",
                               "--threads", "2", "--out", two.string()});
  ASSERT_EQ(o1.status, 0) << o1.err;
  ASSERT_EQ(o2.status, 0) << o2.err;
  EXPECT_TRUE(Contains(o1.out, " on 1 thread, ")) << o1.out;
  EXPECT_TRUE(Contains(o2.out, " on 2 threads, ")) << o2.out;
  EXPECT_TRUE(Contains(o1.out, "starts from seed 5 ")) << o1.out;
  // The files are compared whole, so even a last-digit difference in a multiplier caused by the
  // thread count would fail.
  EXPECT_EQ(ReadFile(one), ReadFile(two));

  auto original = std::make_unique<inputs::ModelInputs>();
  auto result = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*original);
  inputs::SetDefaultInputs(*result);
  ASSERT_FALSE(inputs::ReadInputFileInto(file, *original));
  ASSERT_FALSE(inputs::ReadInputFileInto(calibrated, *result));
  for (int r = 1; r <= original->ReachCount; ++r) {
    // The written file holds the inputs already multiplied, so dividing by the original gives back
    // the multiplier found by the search. The tolerance allows for where the search stops.
    EXPECT_NEAR(result->Velocity[r] / original->Velocity[r], 1.2, 1e-4) << r;
    // A rate of 0 stays 0 under any multiplier and would make the ratio 0 / 0, so such reaches are
    // passed over.
    if (original->DissolvedDecayRate[1][r] != 0) {
      EXPECT_NEAR(result->DissolvedDecayRate[1][r] / original->DissolvedDecayRate[1][r], 0.75, 1e-4)
          << r;
    }
  }
  // Nothing else differs: with the two groups' inputs put back, the files
  // are the same byte for byte.
  result->Velocity = original->Velocity;
  // Group 4 covers both the dissolved and the particulate rates of the water column, held at index
  // 1, so both have to be restored.
  result->DissolvedDecayRate[1] = original->DissolvedDecayRate[1];
  result->ParticulateDecayRate[1] = original->ParticulateDecayRate[1];
  // The observed file was itself written by the program, so formatting the restored inputs again
  // must give the same text. A third input touched by the calibration would show up here.
  EXPECT_EQ(inputs::FormatInputFile(*result), ReadFile(file));
}

TEST(CalibrateHeadless, RefusalsLeaveTheFilesAlone) {
  TempDir dir;
  const fs::path file = ModelObservedRiver(dir);
  const std::string before = ReadFile(file);

  // Four refusals follow in turn: output over the input, a group the complexity lacks, a file
  // without observations, and a path that cannot be written. Each must end with status 1 and its
  // own message.
  const Outcome over =
      Headless({"--run", file.string(), "--calibrate", "1", "--out", file.string()});
  EXPECT_EQ(over.status, 1);
  EXPECT_TRUE(Contains(over.err, "names the input file itself")) << over.err;
  EXPECT_EQ(ReadFile(file), before);

  const fs::path out = dir.path() / "never.qm3";
  // The same output path serves this case and the one without observations. It must still not
  // exist after both, which shows that a refused calibration writes nothing.
  const Outcome c2 = Headless(
      {"--run", Fixture("mill_creek_c2.qm3").string(), "--calibrate", "3", "--out", out.string()});
  EXPECT_EQ(c2.status, 1);
  EXPECT_TRUE(Contains(c2.err, "is not a parameter at model complexity 2")) << c2.err;
  EXPECT_FALSE(fs::exists(out));

  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  ASSERT_FALSE(inputs::ReadInputFileInto(file, *in));
  // Without observations the search has no objective to reduce, so here it is an error, while
  // --fit on such a file merely reports the lack and succeeds.
  for (auto& column : in->ObservedData) column.fill(0);
  const fs::path bare = dir.path() / "bare.qm3";
  ASSERT_FALSE(inputs::WriteInputFileTo(bare, *in));
  const Outcome none =
      Headless({"--run", bare.string(), "--calibrate", "1", "--out", out.string()});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(Contains(none.err, "nothing to fit")) << none.err;
  EXPECT_FALSE(fs::exists(out));

  dir.Write("plain", "x");
  // This calibration is valid and fails only at the point of writing, because "plain" is a file
  // and not a directory. The failure still has to reach the exit status.
  const Outcome unwritable = Headless({"--run", file.string(), "--calibrate", "1", "--out",
                                       (dir.path() / "plain" / "c.qm3").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_TRUE(Contains(unwritable.err, "the calibrated inputs were not written")) << unwritable.err;
}

}  // namespace

namespace {

// The progress line, seen through a real terminal: script(1) gives the
// program a pseudo-terminal and records every byte written to it.
TEST(CalibrateHeadless, ProgressLineOnATerminalIsWipedAtTheEnd) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) {
    QUELMA3_TOOL_MISSING("script(1) from util-linux is not installed");
  }
  TempDir dir;
  const fs::path file = ModelObservedRiver(dir);
  const fs::path log = dir.path() / "terminal.log", out = dir.path() / "out.txt";
  // The redirection belongs to the command that script runs, so the program's standard output goes
  // to out.txt and only standard error reaches the pseudo-terminal.
  const std::string command = std::string(QUELMA3_BINARY) + " --run " + file.string() +
                              " --calibrate 1,4 > " + out.string();
  // The -e option passes on the exit status of the program, so the assertion below notices a
  // failed calibration; -q keeps script's own messages quiet. The command is quoted as a whole
  // because the outer shell must hand it to -c as one argument, with its redirection intact.
  const std::string script = "script -q -e -c " + testing_support::Quote(command) + " " +
                             testing_support::Quote(log.string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(script.c_str()), 0);
  const std::string terminal = ReadFile(log);
  // The line begins with a carriage return so that each update overwrites the one before it.
  const auto shown = terminal.find("\rCalibrating: ");
  ASSERT_NE(shown, std::string::npos) << terminal;
  EXPECT_TRUE(Contains(terminal, " model runs, objective ")) << terminal;
  // The last thing on the terminal wipes the line: blanks between two returns.
  const auto lastReturn = terminal.rfind('\r');
  const auto wipe = terminal.rfind('\r', lastReturn - 1);
  ASSERT_NE(wipe, std::string::npos);
  EXPECT_GT(lastReturn, shown);
  // For a log ending in a return, some blanks and a return, the text between the last two returns
  // is blanks alone, and the search for another character finds nothing. Leftover progress text
  // would be found here.
  EXPECT_EQ(terminal.substr(wipe + 1, lastReturn - wipe - 1).find_first_not_of(' '),
            std::string::npos);
  EXPECT_TRUE(Contains(ReadFile(out), "Model runs: "));
  // Progress belongs to the terminal only, so a report redirected to a file must not contain it.
  EXPECT_FALSE(Contains(ReadFile(out), "Calibrating:"));
}

}  // namespace
