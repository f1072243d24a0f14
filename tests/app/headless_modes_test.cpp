/*
 * Checks the command line's modes without a screen: several files in one run, sensitivity sets,
 * water quality standards with changed discharges, reports, the reading of option values and the
 * rules on where outputs go. Tests that run the model go through Headless and compare its output
 * with rows or reports built directly from the model's own functions. Tests of syntax use the
 * option parsers, Parse or ExpectUsageError, mostly with the name r.qm3, as they need no results.
 * Throughout, status 0 is success, 1 a run that was refused or failed, and 2 a usage error.
 */
#include "app/headless_modes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "core/inputs/input_file.h"
#include "core/model/csv_output.h"
#include "core/model/sensitivity.h"
#include "core/model/simulation.h"
#include "core/output/report.h"
#include "tests/headless_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Contains;
using testing_support::Fixture;
using testing_support::Headless;
using testing_support::Lines;
using testing_support::Outcome;
using testing_support::ReadFile;
using testing_support::TempDir;

// The one-set CSV rows of a file run alone (without the header).
std::vector<std::string> RowsOfRunAlone(const std::string& path) {
  // Built from the model's functions and not from a second command, so that a mistake in the
  // command line's own path cannot hide on both sides of a comparison.
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  EXPECT_FALSE(inputs::ReadInputFileInto(path, *in).has_value());
  auto block = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*in, *block);
  std::vector<std::string> rows = Lines(model::FormatProfileCsv(*block, points));
  // Without the header, callers can put a set name before each row, or match row p here with line
  // p + 1 of a whole CSV.
  rows.erase(rows.begin());
  return rows;
}

TEST(HeadlessMultiple, CsvHasASetColumnWithEachFileAsGivenAndItsOwnRows) {
  const std::string a = Fixture("mill_creek.qm3");
  const std::string b = Fixture("mill_creek_deposition.qm3");
  const Outcome run = Headless({"--run", a, b, "--csv", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  // Both lines[0] and lines.begin() + 1 below need at least one line.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], std::string("Set,") + model::kProfileCsvHeader);
  std::vector<std::string> expected;
  for (const std::string& f : {a, b}) {
    // The set name is the path exactly as it was given, in quotes, and the files keep the order of
    // the command line.
    for (const std::string& row : RowsOfRunAlone(f)) expected.push_back("\"" + f + "\"," + row);
  }
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST(HeadlessMultiple, FilesThatAreNotComparableAreRefusedNamingTheFirstOfThem) {
  TempDir dir;
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), *in).has_value());
  // Only one reach becomes longer, by 0.1; that alone must make the file not comparable with the
  // first.
  in->ReachLength[2] += 0.1;
  const fs::path other = dir.path() / "other.qm3";
  ASSERT_FALSE(inputs::WriteInputFileTo(other, *in).has_value());
  const fs::path csv = dir.path() / "out.csv";
  // The changed file comes third, and the message is expected to name it and not mill_creek_c2
  // before it, which differs from the first file but is still comparable.
  const Outcome run = Headless({"--run", Fixture("mill_creek.qm3"), Fixture("mill_creek_c2.qm3"),
                                other.string(), "--csv", csv.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "Selected Files Are Not Comparable.  Simulation Aborted"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, other.string() + " does not have the reaches")) << run.err;
  EXPECT_FALSE(fs::exists(csv));
}

TEST(HeadlessSensitivity, CsvSetsAreTheBaselineThenEachCaptionAndTheSummaryListsThem) {
  const std::string file = Fixture("mill_creek.qm3");
  const Outcome csv = Headless({"--run", file, "--sensitivity", "5=20,1=10", "--csv", "-"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> lines = Lines(csv.out);
  const std::vector<std::string> alone = RowsOfRunAlone(file);
  // One header, then five sets of equal length: the baseline, and an upper and a lower set for
  // each of the two groups.
  ASSERT_EQ(lines.size(), 1 + 5 * alone.size());
  // The baseline's rows are the rows of the file run alone.
  for (std::size_t p = 0; p < alone.size(); ++p) {
    EXPECT_EQ(lines[1 + p], "\"Baseline Simulation\"," + alone[p]);
  }
  const std::vector<std::string> captions = {
      "Velocity, Upper Bound Analysis", "Velocity,  Lower Bound Analysis",
      "Volatilization,  Upper Bound Analysis", "Volatilization,  Lower Bound Analysis"};
  for (std::size_t s = 0; s < captions.size(); ++s) {
    const std::string& first = lines[1 + (s + 1) * alone.size()];
    // A search with rfind from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(first.rfind("\"" + captions[s] + "\",", 0), 0u) << first;
  }
  const Outcome summary = Headless({"--run", file, "--sensitivity", "5=20,1=10"});
  ASSERT_EQ(summary.status, 0);
  EXPECT_TRUE(Contains(summary.out, "5 sets"));
  for (const std::string& c : captions) EXPECT_TRUE(Contains(summary.out, c)) << c;
}

TEST(HeadlessSensitivity, ThePercentagesAreCheckedAsTheScreenChecksThem) {
  const std::string file = Fixture("mill_creek.qm3");
  // The percentage 100 is refused itself, not just values above it. Group numbers outside 1 to 14,
  // repeated groups and text that is no number are refused too.
  const struct {
    const char* value;
    const char* says;
  } cases[] = {
      {"1=100", "Percent Change May Not Exceed 100"},
      {"3=250.5", "Percent Change May Not Exceed 100"},
      {"15=10", "groups are 1 to 14"},
      {"0=10", "groups are 1 to 14"},
      {"1=10,1=20", "given twice"},
      {"1=ten", "K=P"},
      {"1", "K=P"},
      {"1=nan", "K=P"},
  };
  for (const auto& c : cases) {
    // The CSV is asked for on standard output to show that a refused value leaves that stream
    // empty: the message goes to standard error alone.
    const Outcome run = Headless({"--run", file, "--sensitivity", c.value, "--csv", "-"});
    EXPECT_EQ(run.status, 2) << c.value;
    EXPECT_EQ(run.out, "") << c.value;
    EXPECT_TRUE(Contains(run.err, c.says)) << c.value << ": " << run.err;
  }
  // More than five groups: the first five are analysed and the others named.
  const Outcome seven =
      Headless({"--run", file, "--sensitivity", "1=10,2=10,3=10,4=10,5=10,6=10,9=10"});
  // Too many groups is a warning and not an error, so the status stays 0. Five groups give 1 + 2 *
  // 5 = 11 sets.
  EXPECT_EQ(seven.status, 0) << seven.err;
  EXPECT_TRUE(Contains(seven.out, ": 11 sets\n")) << seven.out;
  EXPECT_TRUE(Contains(seven.err, "at most five groups are analysed; groups 6, 9 left out"))
      << seven.err;
  // Exactly five groups is the limit and must pass without a warning.
  const Outcome five = Headless({"--run", file, "--sensitivity", "1=10,2=10,3=10,4=10,5=10"});
  EXPECT_EQ(five.err, "");
  // At or below 0.0001, or negative: no sets for the group, only the baseline.
  const Outcome none = Headless({"--run", file, "--sensitivity", "1=0.0001,2=-5"});
  // 0.0001 is itself too small, so neither group adds a set and the count is 1.
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(Contains(none.out, ": 1 set\n")) << none.out;
}

// On the command line a mile of 0 is mile 0 on a river that reaches it; only
// where it cannot be is it the whole river, and then a warning says so.
TEST(HeadlessAllocation, AMileOfZeroIsMileZeroWhereTheRiverEndsThere) {
  TempDir dir;
  // Mill Creek runs from mile 32.5 to 8.5; moved 8.5 miles down, it ends at 0.
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), *in).has_value());
  in->UpstreamRiverMile = 24;
  const std::string toZero = (dir.path() / "to_zero.qm3").string();
  ASSERT_FALSE(inputs::WriteInputFileTo(toZero, *in).has_value());
  const std::string above = Fixture("mill_creek.qm3");
  const struct {
    std::string file;
    const char* standard;
    const char* stretch;
    // True where a 0 was typed but the whole river was used. The stretch 0 to 0 is such a case
    // even on the river that reaches mile 0, while a standard given without miles means the whole
    // river and needs no warning.
    bool warned;
  } cases[] = {
      {toZero, "0.3,10,0", "from river mile 10 to 0:", false},
      {toZero, "0.3,0,10", "from river mile 0 to 10:", false},
      {toZero, "0.3,0,0", "from river mile 24 to 0:", true},
      {toZero, "0.3", "from river mile 24 to 0:", false},
      {above, "0.3,20,0", "from river mile 32.5 to 8.5:", true},
      {above, "0.3,0,20", "from river mile 32.5 to 8.5:", true},
      {above, "0.3", "from river mile 32.5 to 8.5:", false},
      {above, "0.3,20,10", "from river mile 20 to 10:", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.standard) + " on " + c.file);
    const Outcome run = Headless({"--run", c.file, "--standard", c.standard});
    ASSERT_EQ(run.status, 0) << run.err;
    // The colon that ends each stretch is part of the match, so \"to 0:\" cannot be satisfied by a
    // longer number such as 0.5.
    EXPECT_TRUE(Contains(run.out, std::string("Standard 1: 0.3 ug/L ") + c.stretch)) << run.out;
    // Comparing with the flag checks both ways: the warning must be there when it is expected and
    // absent when it is not.
    EXPECT_EQ(Contains(run.err, "warning: --standard " + std::string(c.standard) +
                                    ": a river mile of 0 is taken as the whole river"),
              c.warned)
        << run.err;
  }
}

TEST(HeadlessAllocation, TellsForEachStandardWhetherAndWhereTheRunExceedsIt) {
  const std::string file = Fixture("mill_creek.qm3");
  // The three standards cover the three outcomes: 0.3 is exceeded, 0.5 between miles 30 and 20 is
  // not, and the stretch from 60 to 50 lies wholly above the river's start at 32.5.
  const Outcome run = Headless({"--run", file, "--standard", "0.3", "--standard", "0.5,30,20",
                                "--standard", "1,60,50", "--discharge", "2=8.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // The count is asserted first, because the lines are then read by fixed index up to 6.
  ASSERT_EQ(lines.size(), 7u) << run.out;
  EXPECT_EQ(lines[2], "Discharge 2 (Kessler Plating Co.): 8.5 ug/L");
  EXPECT_EQ(lines[4].rfind("Standard 1: 0.3 ug/L from river mile 32.5 to 8.5: exceeded from "
                           "river mile 32.5 to ",
                           0),
            0u)
      << lines[4];
  EXPECT_EQ(lines[5].rfind("Standard 2: 0.5 ug/L from river mile 30 to 20: not exceeded", 0), 0u)
      << lines[5];
  EXPECT_EQ(lines[6],
            "Standard 3: 1 ug/L from river mile 60 to 50: no part of the stretch lies on the "
            "river (river miles 32.5 to 8.5)");
  // The concentration given is the one the run used: its CSV differs from
  // the file's own run below discharge 2.
  const Outcome csv = Headless({"--run", file, "--discharge", "2=8.5", "--csv", "-"});
  ASSERT_EQ(csv.status, 0) << csv.err;

  const std::vector<std::string> alone = RowsOfRunAlone(file);
  const std::vector<std::string> rows = Lines(csv.out);
  // The command's CSV still has its header, so its row 1 matches row 0 of the file run alone. The
  // first row must be equal, as it lies above the changed discharge, and the last must differ.
  ASSERT_EQ(rows.size(), alone.size() + 1);
  EXPECT_EQ(rows[1], alone[0]);
  EXPECT_NE(rows.back(), alone.back());
  // The standards' lines go to standard error when the CSV takes standard output.
  EXPECT_TRUE(Contains(csv.err, "No standards were given")) << csv.err;
}

TEST(HeadlessAllocation, BadValuesAreUsageErrors) {
  const std::string file = Fixture("mill_creek.qm3");
  // Most of these are wrong in form, but 4=1 is well formed and fails only because this file has
  // three discharges. It must still end as a usage error, with status 2 and nothing on standard
  // output.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--standard", "0"}, "greater than 0"},
      {{"--standard", "1,2"}, "VALUE,FROM,TO"},
      {{"--standard", "x"}, "not a number"},
      {{"--discharge", "4=1"}, "has discharges 1 to 3"},
      {{"--discharge", "0=1"}, "numbered from 1"},
      {{"--discharge", "1=2", "--discharge", "1=3"}, "given twice"},
      {{"--discharge", "1"}, "D=CONC"},
      {{"--discharge", "1=-4"}, "cannot be negative"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--run", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Headless(args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_EQ(run.out, "") << c.says;
    EXPECT_TRUE(Contains(run.err, c.says)) << c.says << ": " << run.err;
  }
}

// A file without discharges was told it "has discharges 1 to 0".
TEST(HeadlessAllocation, ADischargeOfAFileWithoutDischargesIsNamedAsSuch) {
  TempDir dir;
  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), in).has_value());
  for (const auto& [count, says] :
       {std::pair{0, "has no discharges"}, std::pair{1, "has only discharge 1"}}) {
    // Only the count is changed. Discharge 2 is then out of range in both files, and the two
    // messages must tell no discharges from a single one.
    in.DischargeCount = count;
    const fs::path file = dir.path() / ("d" + std::to_string(count) + ".qm3");
    ASSERT_FALSE(inputs::WriteInputFileTo(file, in).has_value());
    const Outcome run = Headless({"--run", file.string(), "--discharge", "2=1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, says)) << run.err;
  }
}

TEST(HeadlessPrn, TheReportOfEachSetOneAfterAnother) {
  TempDir dir;
  const std::string file = Fixture("mill_creek.qm3");
  const fs::path prn = dir.path() / "out.prn";
  const Outcome single = Headless({"--run", file, "--prn", prn.string()});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.out, "");
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  ASSERT_FALSE(inputs::ReadInputFileInto(file, *in).has_value());
  auto block = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*in, *block);
  // The expected text is built once, directly from the model's results, and serves both the run to
  // a file and the run to standard output.
  const std::string one = output::FormatPrnReport(*in, *block, points);
  EXPECT_EQ(ReadFile(prn), one);

  // The same file may be given twice. The output must then be the report two times over, with
  // nothing before, between or after.
  const Outcome two = Headless({"--run", file, file, "--prn", "-"});
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out, one + one);
  // Writing over an input file is refused.
  const Outcome over = Headless({"--run", file, "--sensitivity", "1=5", "--prn", file});
  EXPECT_EQ(over.status, 1);
  EXPECT_TRUE(Contains(over.err, "names an input file")) << over.err;
}

// A stream that takes nothing, as standard output does on a full disk or a
// closed pipe.
class RefusingBuffer : public std::streambuf {
 protected:
  // Returning eof here, and 0 characters from xsputn, makes the stream go bad at the first write.
  // sync is not overridden and so reports success: a flush alone shows nothing, and the failure
  // has to be seen in the stream's state.
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(HeadlessModes, ASummaryThatCannotBeWrittenIsAFailure) {
  const std::string file = Fixture("mill_creek.qm3");
  const std::vector<std::vector<std::string>> modes = {
      {"--run", file, file},
      {"--run", file, "--sensitivity", "1=10"},
      {"--run", file, "--standard", "0.3"},
      {"--run", file, "--discharge", "2=8.5"},
      {"--run", file, "--uncertainty", "20", "--vary", "4=0.3", "--seed", "1"},
  };
  // Taken by copy, because the program name is put in front of each list.
  for (std::vector<std::string> args : modes) {
    args.insert(args.begin(), "quelma3");
    std::vector<const char*> argv;
    // These pointers refer to the strings in args, so args must not change from here until the
    // command line has been parsed.
    for (const std::string& a : args) argv.push_back(a.c_str());
    const shell::CommandLine cmd =
        shell::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // After the insertion args[3] is the argument after the file name, which tells the modes apart
    // in a failure message.
    ASSERT_EQ(cmd.action, shell::CommandLine::Action::kHeadless) << args[3];
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    // RunHeadless is called directly so that the refusing stream can take the place of standard
    // output.
    EXPECT_EQ(shell::RunHeadless(cmd, out, err), 1) << args[3];
    EXPECT_TRUE(Contains(err.str(), "cannot write to standard output")) << err.str();
  }
}

TEST(HeadlessPrn, AReportThatCannotBeWrittenSaysSoInAWholeSentence) {
  // On Linux this device can be opened, but each write to it fails as if the disk were full. The
  // failure therefore comes from writing and not from opening; systems without the device skip the
  // test.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const Outcome run = Headless(
      {"--run", Fixture("mill_creek.qm3"), Fixture("mill_creek.qm3"), "--prn", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "the report was not written: File error 101")) << run.err;
}

}  // namespace

// ---------------------------------------------------------------------------
// Every number in an option's value is read by one rule: blanks and tabs
// around it, one sign, decimal only.

TEST(OptionNumbers, BlanksTabsAndALeadingPlusAreTakenByEveryOption) {
  // The parsers return an optional and put the reason for a refusal in this string, so it is
  // printed when a value is missing.
  std::string problem;
  const auto percent = shell::ParseSensitivityOption("\t+1 =\t+10\t, 13= 25 ", problem);
  ASSERT_TRUE(percent.has_value()) << problem;
  // The percentages are looked up by group number, so element 1 belongs to group 1 and no offset
  // is needed.
  EXPECT_EQ((*percent)[1], 10);
  EXPECT_EQ((*percent)[13], 25);
  const auto standard = shell::ParseStandardOption("\t+0.5 ,+40,\t10\t", problem);
  ASSERT_TRUE(standard.has_value()) << problem;
  EXPECT_EQ(*standard, (std::array<double, 3>{0.5, 40, 10}));
  const auto discharge = shell::ParseDischargeOption("\t+2 =\t+8.5 ", problem);
  ASSERT_TRUE(discharge.has_value()) << problem;
  EXPECT_EQ(*discharge, (std::pair<int, double>{2, 8.5}));

  // The same spellings now go through whole command lines, for the options whose results are read
  // from the parsed command. The input file is only a name here, as nothing is run.
  const testing_support::Parsed p =
      testing_support::Parse({"--run", "r.qm3", "--uncertainty", "\t+10 ", "--vary", " +4 =\t+0.3",
                              "--seed", "+7\t", "--png", "g.png", "--size", "\t+320 x 200 "});
  ASSERT_EQ(p.cmd.action, shell::CommandLine::Action::kHeadless) << p.err;
  EXPECT_EQ(p.cmd.allocate.uncertaintyRuns, 10);
  ASSERT_EQ(p.cmd.allocate.vary.size(), 1u);
  EXPECT_EQ(p.cmd.allocate.vary[0].group, 4);
  // 0.3 has no exact binary form, so this equality also needs the parser to round to the same
  // double as the compiler does.
  EXPECT_EQ(p.cmd.allocate.vary[0].cv, 0.3);
  EXPECT_EQ(p.cmd.allocate.seed, 7u);
  EXPECT_EQ(p.cmd.pngWidth, 320);
  EXPECT_EQ(p.cmd.pngHeight, 200);

  const testing_support::Parsed c = testing_support::Parse(
      {"--run", "r.qm3", "--calibrate", "\t+4 , +7\t", "--bounds", " +0.5 ,\t+2 "});
  ASSERT_EQ(c.cmd.action, shell::CommandLine::Action::kHeadless) << c.err;
  EXPECT_EQ(c.cmd.fit.calibrateGroups, (std::vector<int>{4, 7}));
  EXPECT_EQ(c.cmd.fit.lowerBound, 0.5);
  EXPECT_EQ(c.cmd.fit.upperBound, 2);
}

TEST(OptionNumbers, TextThatIsNotOneDecimalNumberIsRefusedByEveryOption) {
  // Each text in place of a number of each option: none of them is one.
  const char* const notNumbers[] = {"+-5", "-+5", "++5", "0x10", "nan", "inf", "", "5 5", "+ 5"};
  // strtod would take nan, inf and 0x10, so a plain conversion is not enough to refuse them.
  // Blanks are allowed around a number but not inside it, which rules out \"5 5\" and \"+ 5\".
  // Each text becomes a std::string so that it can be joined with the rest of a value.
  for (const std::string bad : notNumbers) {
    std::string problem;
    EXPECT_FALSE(shell::ParseSensitivityOption("1=" + bad, problem)) << bad;
    EXPECT_FALSE(shell::ParseSensitivityOption(bad + "=10", problem)) << bad;
    // Here the text stands for the standard's value and on the next line for its first river mile,
    // so both positions are covered.
    EXPECT_FALSE(shell::ParseStandardOption(bad, problem)) << bad;
    EXPECT_FALSE(shell::ParseStandardOption("0.5," + bad + ",10", problem)) << bad;
    EXPECT_FALSE(shell::ParseDischargeOption("1=" + bad, problem)) << bad;
    EXPECT_FALSE(shell::ParseDischargeOption(bad + "=1", problem)) << bad;
    const std::vector<std::vector<std::string>> commands = {
        {"--run", "r.qm3", "--uncertainty", bad, "--vary", "4=0.3"},
        {"--run", "r.qm3", "--uncertainty", "10", "--vary", "4=" + bad},
        {"--run", "r.qm3", "--uncertainty", "10", "--vary", bad + "=0.3"},
        {"--run", "r.qm3", "--uncertainty", "10", "--vary", "4=0.3", "--seed", bad},
        {"--run", "r.qm3", "--calibrate", bad},
        {"--run", "r.qm3", "--calibrate", "4", "--bounds", "0.1," + bad},
        {"--run", "r.qm3", "--png", "g.png", "--size", bad + "x200"},
    };
    for (const auto& args : commands) {
      const testing_support::Parsed p = testing_support::Parse(args);
      // Each argument is put in brackets so that an empty one, or one with blanks in it, can be
      // seen in a failure message.
      std::string line;
      for (const auto& a : args) line += "[" + a + "] ";
      // Parse reports a usage error as an action to exit with status 2, so the command never
      // becomes a headless run.
      EXPECT_EQ(p.cmd.action, shell::CommandLine::Action::kExit) << line;
      EXPECT_EQ(p.cmd.exitStatus, 2) << line;
    }
  }
}

// "+-10" once read as -10: a percentage that gives no sets, run as a success.
TEST(OptionNumbers, TwoSignsAreAUsageErrorNotANegativeValue) {
  const Outcome run =
      Headless({"--run", Fixture("mill_creek.qm3").string(), "--sensitivity", "1=+-10"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // The message must quote the value as it was typed, with both signs.
  EXPECT_TRUE(Contains(run.err, "\"1=+-10\" is not")) << run.err;
}

// ---------------------------------------------------------------------------
// Where the outputs of one run go.

TEST(HeadlessOutputs, TwoOutputsNamingOneFileAreAUsageError) {
  testing_support::TempDir temp;
  const fs::path dir = temp.path();
  const std::string there = temp.Write("there.csv", "kept\n").string();
  // The extra \".\" gives another spelling of the same path, so comparing the two names as text
  // would not find the clash.
  const std::string spelled = (dir / "." / "there.csv").string();
  // Most pairs name files that do not exist, so the check cannot depend on finding them on disk.
  // The last three repeat it in the sensitivity, standard and uncertainty modes.
  const std::vector<std::vector<std::string>> cases = {
      {"--csv", "x.csv", "--prn", "x.csv"},
      {"--csv", there, "--prn", spelled},
      {"--csv", "x.csv", "--png", "x.csv"},
      {"--csv", "x.csv", "--print", "x.csv"},
      {"--prn", "x.prn", "--fit-csv", "x.prn"},
      {"--fit-csv", "x.csv", "--png", "x.csv"},
      {"--fit-csv", "x.qm3", "--print", "x.qm3"},
      {"--sensitivity", "1=10", "--csv", "s.csv", "--prn", "s.csv"},
      {"--standard", "1", "--csv", "s.csv", "--print", "s.csv"},
      {"--uncertainty", "10", "--vary", "4=0.3", "--csv", "u.csv", "--png", "u.csv"},
  };
  for (std::vector<std::string> args : cases) {
    args.insert(args.begin(), {"--run", "r.qm3"});
    testing_support::ExpectUsageError(args, "name the same file");
  }
  // A refused command must leave the existing file with its old content.
  EXPECT_EQ(ReadFile(dir / "there.csv"), "kept\n");
  // A device takes one output after another.
  const testing_support::Parsed p = testing_support::Parse(
      {"--run", "r.qm3", "--csv", "/dev/null", "--prn", "/dev/null", "--png", "/dev/null"});
  EXPECT_EQ(p.cmd.action, shell::CommandLine::Action::kHeadless) << p.err;
}

TEST(HeadlessOutputs, PngPrintAndPrinterToADashAreRefusedNotWrittenToAFileNamedDash) {
  // A dash does mean standard output for --csv and --prn, so without a refusal a user would expect
  // the same of these options.
  testing_support::ExpectUsageError({"--run", "r.qm3", "--png", "-"}, "--png - : a PNG goes to");
  testing_support::ExpectUsageError({"--run", "r.qm3", "--print", "-"},
                                    "--print - : a printed page goes to");
  testing_support::ExpectUsageError({"--printer", "-"}, "--printer - : printer output goes to");
  testing_support::ExpectUsageError({"--run", "-"}, "/dev/stdin for standard input");
}

// "--csv=" once reached the user in the parser's words ("1 required TEXT
// missing"); every option says in ours that it needs a value.
TEST(HeadlessOutputs, AnOptionWithAnEmptyValueAfterEqualsNeedsAValue) {
  for (const std::string option :
       {"--csv", "--prn", "--fit-csv", "--png", "--print", "--graph", "--size", "--standard",
        "--discharge", "--sensitivity", "--calibrate", "--bounds", "--out", "--uncertainty",
        "--vary", "--seed"}) {
    testing_support::ExpectUsageError({"--run", "r.qm3", option + "="}, option + " needs a value");
  }
  // Tested apart, because in the loop above --run has its value and the option under test is the
  // only one left empty.
  testing_support::ExpectUsageError({"--run=", "--csv", "-"}, "--run needs a value");
}

// A calibration draws no graph: a --png or --print with it was ignored and
// the run ended as a success without the file.
TEST(HeadlessOutputs, GraphOutputsWithACalibrationAreAUsageError) {
  testing_support::ExpectUsageError({"--run", "r.qm3", "--calibrate", "4", "--png", "c.png"},
                                    "--png does not go with --calibrate");
  testing_support::ExpectUsageError({"--run", "r.qm3", "--calibrate", "4", "--print", "c.pcl"},
                                    "--print does not go with --calibrate");
}

// "-0" was kept as a negative zero and shown as "-0 ug/L".
TEST(OptionNumbers, MinusZeroIsZero) {
  std::string problem;
  const auto discharge = shell::ParseDischargeOption("1=-0", problem);
  ASSERT_TRUE(discharge.has_value()) << problem;
  EXPECT_EQ(discharge->second, 0);
  // Negative zero compares equal to 0, so the line above would pass for it; only the sign bit
  // tells them apart.
  EXPECT_FALSE(std::signbit(discharge->second));
  const Outcome run =
      Headless({"--run", Fixture("mill_creek.qm3").string(), "--discharge", "1=-0"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The blank after \"-0\" limits the search to a number shown as just that, with its unit after
  // it.
  EXPECT_FALSE(Contains(run.out, "-0 ")) << run.out;
}

// A change of 0 or less (say "-10" for "10 either way") gave the baseline
// alone without a word.
TEST(HeadlessSensitivity, AGroupWhoseChangeGivesNoSetsIsNamed) {
  const Outcome run =
      Headless({"--run", Fixture("mill_creek.qm3").string(), "--sensitivity", "1=-10,2=5,13=0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err,
                       "warning: a change of 0.0001 percent or less gives no sets; "
                       "groups 1, 13 not analysed"))
      << run.err;
  // Groups 1 and 13 add nothing, so the three sets are the baseline and the upper and lower sets
  // of group 2.
  EXPECT_TRUE(Contains(run.out, ": 3 sets")) << run.out;
}

// "--fit=0" once ran without the statistics and "--fit=banana" was answered
// in the parser's words: an option without a value takes none.
TEST(OptionNumbers, AFlagWithAValueIsAUsageError) {
  // The commands are complete apart from the added value, --allocate having its --standard for
  // instance, so the value is the one thing to complain about. --help and --version follow the
  // same rule.
  const std::vector<std::vector<std::string>> cases = {
      {"--run", "r.qm3", "--fit=0"},
      {"--run", "r.qm3", "--fit=banana"},
      {"--run", "r.qm3", "--standard", "1", "--allocate=yes"},
      {"--help=x"},
      {"--version=2"},
  };
  for (const auto& args : cases) testing_support::ExpectUsageError(args, "takes no value");
}

// The interactive program takes a pattern, a headless run does not: a quoted
// pattern is named as such, for one file and for several.
TEST(HeadlessOutputs, APatternAfterRunIsExplained) {
  const std::string pattern =
      (fs::path(Fixture("mill_creek.qm3")).parent_path() / "*.qm3").string();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--run", pattern},
        std::vector<std::string>{"--run", Fixture("mill_creek.qm3").string(), pattern}}) {
    // No shell stands in between, so the pattern arrives unexpanded, as a quoted one would. It is
    // well formed as an argument and fails only as a file that is not found, hence status 1 and
    // not 2.
    const Outcome run = Headless(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "File error 2 (file not found)")) << run.err;
    EXPECT_TRUE(Contains(run.err, "not a pattern")) << run.err;
  }
}
