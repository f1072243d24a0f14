// --allocate and --uncertainty on the command line and in a headless run.
#include "app/allocate_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "tests/headless_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using shell::CommandLine;
using testing_support::Contains;
using testing_support::Example;
using testing_support::ExpectUsageError;
using testing_support::Headless;
using testing_support::Lines;
using testing_support::Outcome;
using testing_support::Parse;
using testing_support::Parsed;
using testing_support::ReadFile;
using testing_support::TempDir;

// Input shared by most runs below, which depend on its numbers: a river from mile 48.6 to 2.2, 350
// cfs of upstream water, and a first discharge of 8.5 MGD at 2.5 ug/L. Changing the example means
// changing the expected texts too.
const std::string kExample = Example("cedar_river.qm3").string();

TEST(AllocateOptions, AcceptedForms) {
  {
    const Parsed p = Parse({"--run", "r.qm3", "--standard", "0.4", "--allocate"});
    ASSERT_EQ(p.cmd.action, CommandLine::Action::kHeadless) << p.err;
    EXPECT_TRUE(p.cmd.allocate.allocate);
    EXPECT_FALSE(p.cmd.allocate.uncertainty());
  }
  {
    // The blank after the comma in the --vary list must be accepted. The seed is 2^64 - 1, the
    // largest value an unsigned 64-bit integer holds, so parsing it through a signed or floating
    // type would show up here.
    const Parsed p = Parse({"--run", "r.qm3", "--uncertainty", "500", "--vary", "4=0.3, 13=1.5",
                            "--seed", "18446744073709551615", "--csv", "-"});
    ASSERT_EQ(p.cmd.action, CommandLine::Action::kHeadless) << p.err;
    EXPECT_EQ(p.cmd.allocate.uncertaintyRuns, 500);
    ASSERT_EQ(p.cmd.allocate.vary.size(), 2u);
    EXPECT_EQ(p.cmd.allocate.vary[0].group, 4);
    EXPECT_EQ(p.cmd.allocate.vary[0].cv, 0.3);
    EXPECT_EQ(p.cmd.allocate.vary[1].group, 13);
    EXPECT_EQ(p.cmd.allocate.vary[1].cv, 1.5);
    EXPECT_EQ(p.cmd.allocate.seed, 18446744073709551615u);
  }
  {
    // A plain run must leave the whole group of options unset, since any() tells whether one of
    // them was asked for.
    const Parsed p = Parse({"--run", "r.qm3"});
    EXPECT_FALSE(p.cmd.allocate.any());
  }
}

TEST(AllocateOptions, UsageErrors) {
  // Each row pairs a command line with a part of the message it must produce. Limits are probed
  // just outside their range: 0 and 10000001 for runs from 1 to 10000000, 0 and 257 for threads
  // from 1 to 256, group 15 where the last is 14, and a margin of 100 percent, which would lower a
  // standard to 0. The fragments of the form (not "...") check that the message quotes the value
  // as typed.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--allocate"}, "--allocate needs --run FILE"},
      {{"--uncertainty", "10", "--vary", "1=0.1"}, "--uncertainty needs --run FILE"},
      {{"--run", "r.qm3", "--allocate"}, "--allocate needs at least one --standard"},
      {{"--run", "r.qm3", "--standard", "1", "--allocate", "--csv", "o.csv"},
       "--csv does not go with it"},
      {{"--run", "r.qm3", "--standard", "1", "--allocate", "--uncertainty", "5", "--vary", "1=1"},
       "--allocate and --uncertainty are separate runs"},
      {{"--run", "a.qm3", "b.qm3", "--standard", "1", "--allocate"}, "not a multiple simulation"},
      {{"--run", "r.qm3", "--allocate", "--standard", "1", "--prn", "x.prn"},
       "--allocate does not go with --prn"},
      {{"--run", "r.qm3", "--uncertainty", "5", "--vary", "1=1", "--sensitivity", "1=5"},
       "--sensitivity"},
      {{"--run", "r.qm3", "--uncertainty", "5", "--vary", "1=1", "--fit"}, "--fit"},
      {{"--run", "r.qm3", "--uncertainty", "10"}, "--uncertainty needs --vary K=CV"},
      {{"--run", "r.qm3", "--uncertainty", "0", "--vary", "1=0.1"}, "1 to 10000000 (not \"0\")"},
      {{"--run", "r.qm3", "--uncertainty", "10000001", "--vary", "1=0.1"}, "1 to 10000000"},
      {{"--run", "r.qm3", "--uncertainty", "2.5", "--vary", "1=0.1"}, "(not \"2.5\")"},
      {{"--run", "r.qm3", "--uncertainty", "10", "--vary", "15=0.1"}, "group 15 does not exist"},
      {{"--run", "r.qm3", "--uncertainty", "10", "--vary", "1"}, "K=CV pairs"},
      {{"--run", "r.qm3", "--uncertainty", "10", "--vary", "1=-0.2"}, "must be a number above 0"},
      {{"--run", "r.qm3", "--uncertainty", "10", "--vary", "1=nan"}, "must be a number above 0"},
      {{"--run", "r.qm3", "--uncertainty", "10", "--vary", "2=0.1,2=0.3"}, "names group 2 twice"},
      {{"--run", "r.qm3", "--uncertainty", "10", "--vary", "2=0.1", "--seed", "x"},
       "--seed takes a whole number"},
      {{"--run", "r.qm3", "--vary", "2=0.1"}, "--vary needs --uncertainty N"},
      {{"--run", "r.qm3", "--seed", "3"}, "--seed needs --uncertainty N or --calibrate"},
      {{"--seed", "3"}, "--seed needs --run FILE"},
      {{"--run", "r.qm3", "--threads", "2"}, "--threads needs --uncertainty N or --calibrate"},
      {{"--threads", "2"}, "--threads needs --run FILE"},
      {{"--run", "r.qm3", "--uncertainty", "10", "--vary", "2=0.1", "--threads", "0"},
       "--threads takes the number of worker threads, 1 to 256 (not \"0\")"},
      {{"--run", "r.qm3", "--uncertainty", "10", "--vary", "2=0.1", "--threads", "257"},
       "(not \"257\")"},
      {{"--run", "r.qm3", "--calibrate", "4", "--threads", "two"}, "(not \"two\")"},
      {{"--run", "r.qm3", "--calibrate", "4", "--seed", "-1"}, "--seed takes a whole number"},
      {{"--run", "r.qm3", "--uncertainty", "5", "--vary", "1=1", "--threads", "2", "--threads",
        "3"},
       "--threads may be given only once"},
      {{"--run", "r.qm3", "--uncertainty"}, "--uncertainty needs a value"},
      {{"--run", "r.qm3", "--uncertainty", "5", "--uncertainty", "6", "--vary", "1=1"},
       "--uncertainty may be given only once"},
      {{"--run", "r.qm3", "--standard", "1", "--allocate", "--png", "a.png"},
       "--png does not go with it"},
      {{"--run", "r.qm3", "--margin", "10"}, "--margin needs --allocate"},
      {{"--margin", "10"}, "--margin needs --allocate"},
      {{"--run", "r.qm3", "--standard", "1", "--allocate", "--margin", "100"},
       "--margin takes the margin of safety in percent"},
      {{"--run", "r.qm3", "--standard", "1", "--allocate", "--margin", "-5"}, "(not \"-5\")"},
      {{"--run", "r.qm3", "--standard", "1", "--allocate", "--margin", "10%"}, "(not \"10%\")"},
  };
  for (const auto& c : cases) ExpectUsageError(c.args, c.message);
}

// Works in two passes: the first run computes an allowable concentration, and the second feeds the
// printed number back in as an ordinary discharge to see that the standards hold.
TEST(HeadlessAllocate, PrintsEachDischargesAllowableConcentrationAndTheCommonFactor) {
  // A standard given as a bare number covers the whole river, while 0.45,30,10 covers only miles
  // 30 down to 10. The option 2=20 replaces the concentration of discharge 2 for this run.
  const Outcome o = Headless({"--run", kExample, "--standard", "0.5", "--standard", "0.45,30,10",
                              "--discharge", "2=20", "--allocate"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> lines = Lines(o.out);
  ASSERT_GE(lines.size(), 8u) << o.out;
  EXPECT_TRUE(Contains(lines[0], "allowable concentrations for")) << lines[0];
  EXPECT_EQ(lines[1], "Standard 1: 0.5 ug/L from river mile 48.6 to 2.2");
  EXPECT_EQ(lines[2], "Standard 2: 0.45 ug/L from river mile 30 to 10");
  EXPECT_TRUE(
      lines[4].starts_with("Discharge 1 (Cedar City WWTP), reach 1: given 2.5 ug/L; "
                           "allowable "))
      << lines[4];
  // Standard 2 is the tighter one but begins well below discharge 1, so what binds is the first
  // mile of its stretch.
  EXPECT_TRUE(Contains(lines[4], "binding standard 2 at river mile 30")) << lines[4];
  EXPECT_TRUE(Contains(lines[6], "given 1.8 ug/L; allowable")) << lines[6];
  EXPECT_TRUE(lines[8].starts_with("Common factor: ")) << lines[8];

  // Running at the printed value of discharge 1 keeps every standard, and
  // just touches standard 2 at its mile.
  const std::string value = lines[4].substr(lines[4].find("allowable ") + 10);
  // The + 10 above skips the ten characters of "allowable ", so the text up to the next blank is
  // the bare number, in the form --discharge accepts.
  const std::string conc = value.substr(0, value.find(' '));
  // The standards and the value of discharge 2 must be repeated unchanged, because the allowable
  // value of discharge 1 holds for those conditions. Without --allocate this is a normal run that
  // reports whether each standard is exceeded.
  const Outcome check = Headless({"--run", kExample, "--standard", "0.5", "--standard",
                                  "0.45,30,10", "--discharge", "2=20", "--discharge", "1=" + conc});
  ASSERT_EQ(check.status, 0) << check.err;
  // The highest value prints as 0.45, the same as the standard, and still counts as not exceeded:
  // touching the limit is allowed.
  EXPECT_TRUE(Contains(check.out,
                       "Standard 2: 0.45 ug/L from river mile 30 to 10: not exceeded "
                       "(highest 0.45 at river mile 30)"))
      << check.out;
}

TEST(HeadlessAllocate, AStandardThatCannotBeMetNamesTheStandardAndTheMileAndFails) {
  // The upstream water alone carries 0.19 ug/L.
  const Outcome o = Headless({"--run", kExample, "--standard", "0.15", "--allocate"});
  // The run ends with status 1 although the report is still written to standard output. The reason
  // appears on standard error as well, so a script sees the failure and a reader sees it beside
  // the results.
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Contains(o.out, "none: standard 1 is exceeded at river mile 48.6")) << o.out;
  EXPECT_TRUE(Contains(o.out, "Common factor: none: standard 1 is exceeded at river mile 48.6"))
      << o.out;
  EXPECT_TRUE(Contains(o.err, "no concentration of 0 or more meets standard 1 (0.15 ug/L)"))
      << o.err;
  EXPECT_TRUE(Contains(o.err, "at river mile 48.6")) << o.err;
}

// The standard covers miles 48.6 to 40 only. A discharge entering farther downstream cannot change
// the water there, so no concentration of it breaks the standard, and this counts as success.
TEST(HeadlessAllocate, ADischargeBelowEveryStretchHasNoLimit) {
  const Outcome o = Headless({"--run", kExample, "--standard", "0.3,48.6,40", "--allocate"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(o.out, "reach 3: given 45 ug/L; no limit: it enters below every stretch"))
      << o.out;
}

// With every discharge at 0 the factor was said to have no limit because "no
// stretch of the standards depends on the discharges", which they do.
TEST(HeadlessAllocate, EveryDischargeAtZeroIsWhyTheFactorHasNoLimit) {
  const Outcome o = Headless({"--run", kExample, "--standard", "0.5", "--discharge", "1=0",
                              "--discharge", "2=0", "--discharge", "3=0", "--allocate"});
  ASSERT_EQ(o.status, 0) << o.err;
  // A factor multiplies the given concentrations, and any factor times 0 is still 0, so it cannot
  // push the river over a standard.
  EXPECT_TRUE(Contains(o.out, "Common factor: no limit: every discharge is at 0")) << o.out;
  // The separate limits remain finite, because there a concentration is raised from 0 directly
  // instead of being scaled.
  EXPECT_TRUE(Contains(o.out, "given 0 ug/L; allowable ")) << o.out;
}

// The cells of the load table's row that begins with `label`.
std::vector<std::string> LoadRow(const std::string& out, const std::string& label) {
  for (const std::string& line : Lines(out)) {
    // The first matching line wins. For the label "Total" the row "Total at the full standards"
    // matches too, so the plain row has to be printed before it; otherwise the cells would be at,
    // the, full, standards and two numbers, six instead of the two the caller expects.
    if (!line.starts_with(label + "  ") && !line.starts_with(label + " ")) continue;
    std::vector<std::string> cells;
    // The label is cut off first because its own words would otherwise be counted as cells.
    // Splitting at blanks makes the column widths irrelevant.
    std::istringstream words(line.substr(label.size()));
    for (std::string w; words >> w;) cells.push_back(w);
    return cells;
  }
  // Reports the failure without ending the test and returns an empty row, so callers assert the
  // number of cells before they index into it.
  ADD_FAILURE() << "no row " << label << " in\n" << out;
  return {};
}

TEST(HeadlessAllocate, PrintsTheLoadsAndTheMarginOfSafety) {
  // A margin of 10 percent lowers the standard to 0.6 x (1 - 0.10) = 0.54 ug/L, and the allowable
  // concentrations are worked out against that value.
  const Outcome o =
      Headless({"--run", kExample, "--standard", "0.6", "--allocate", "--margin", "10"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(o.out,
                       "Standard 1: 0.6 ug/L from river mile 48.6 to 2.2 (0.54 ug/L with "
                       "the margin of safety)"))
      << o.out;
  EXPECT_TRUE(Contains(o.out, "Source  ")) << o.out;
  // Discharge 1: its flow, its allowable concentration, and the load
  // computed from both by the exact factors (to the six digits printed).
  const std::vector<std::string> d1 = LoadRow(o.out, "Discharge 1 Cedar City WWTP");
  // The five cells are the flow, its unit, the concentration, and the load in kg and in lb per
  // day.
  ASSERT_EQ(d1.size(), 5u);
  EXPECT_EQ(d1[0], "8.5");
  EXPECT_EQ(d1[1], "MGD");
  const double conc = std::stod(d1[2]), kg = std::stod(d1[3]), lb = std::stod(d1[4]);
  // One million US gallons is 3.785411784e6 litres and 1 ug is 1e-9 kg, so each ug/L in 8.5 MGD
  // makes about 0.032176 kg/day. The tolerance is a fraction of the load because the printed
  // figures are rounded to a number of digits, not to a fixed step.
  EXPECT_NEAR(kg, conc * 8.5 * 3.785411784e6 * 1e-9, kg * 2e-6);
  // A pound is exactly 0.45359237 kg, so dividing kg by it gives the last column.
  EXPECT_NEAR(lb, kg / 0.45359237, lb * 2e-6);
  // The concentration is the allowable one against the lowered standard.
  EXPECT_TRUE(Contains(o.out, "given 2.5 ug/L; allowable " + d1[2].substr(0, 4))) << o.out;
  const std::vector<std::string> up = LoadRow(o.out, "Upstream");
  ASSERT_EQ(up.size(), 5u);
  EXPECT_EQ(up[0] + " " + up[1] + " " + up[2], "350 cfs 0.2");
  // 0.2 ug/L x 350 cfs x 2446575.5455488 L/day per cfs = 0.171260288 kg/day.
  EXPECT_EQ(up[3], "0.17126");
  // Total rows carry no flow or concentration, hence two cells: kg/day, then lb/day. The plain
  // total belongs to the lowered standard, and the margin of safety is what the full standard
  // would allow beyond it.
  const std::vector<std::string> lowered = LoadRow(o.out, "Total");
  const std::vector<std::string> full = LoadRow(o.out, "Total at the full standards");
  const std::vector<std::string> margin = LoadRow(o.out, "Margin of safety (10 %)");
  ASSERT_EQ(lowered.size(), 2u);
  ASSERT_EQ(full.size(), 2u);
  ASSERT_EQ(margin.size(), 2u);
  // Three separately rounded figures meet in this comparison, so it allows a small absolute
  // difference.
  EXPECT_NEAR(std::stod(margin[0]), std::stod(full[0]) - std::stod(lowered[0]), 2e-6);
  EXPECT_GT(std::stod(margin[0]), 0);
}

TEST(HeadlessAllocate, UnitsThatAreNoMassPerLitreGiveNoLoadsAndSaySo) {
  TempDir dir;
  std::string text = ReadFile(kExample);
  // The units stand on a line of their own with CRLF endings. Searching for the line breaks as
  // well keeps the match from hitting ug/L inside other text, and the 7 in the replacement is the
  // length of that whole pattern.
  const std::size_t at = text.find("\nug/L\r\n");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 7, "\nug/m3\r\n");
  const fs::path file = dir.Write("m3.qm3", text);
  const Outcome o = Headless({"--run", file.string(), "--standard", "0.6", "--allocate"});
  // Unsuitable units are no failure: allowable concentrations need no conversion and are still
  // printed. Only the loads, which multiply a mass per litre by a flow, are left out, with the
  // reason in the report and a warning on standard error.
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(o.out, "allowable ")) << o.out;
  EXPECT_TRUE(Contains(o.out, "Loads: not computed: the concentration units \"ug/m3\"")) << o.out;
  EXPECT_TRUE(Contains(o.err, "warning: no loads")) << o.err;
}

TEST(HeadlessAllocate, RefusesInputsThatCannotRun) {
  // The fixture holds inputs the model refuses, so the command must stop with status 1 and say so
  // instead of allocating from them.
  const Outcome o = Headless(
      {"--run", testing_support::Fixture("refused.qm3").string(), "--standard", "1", "--allocate"});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Contains(o.err, "cannot be run")) << o.err;
}

TEST(HeadlessUncertainty, WritesThePercentileBandsAndTheExceedanceProbability) {
  TempDir dir;
  const fs::path csv = dir.path() / "bands.csv";
  // Groups 4 and 13 vary with coefficients of variation 0.3 and 0.4. The fixed seed makes the
  // draws repeatable, which the second run below depends on.
  const Outcome o = Headless({"--run", kExample, "--uncertainty", "400", "--vary", "4=0.3,13=0.4",
                              "--seed", "99", "--standard", "0.45,40,10", "--csv", csv.string()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(Contains(o.out, ": 400 runs (Latin hypercube), seed 99")) << o.out;
  EXPECT_TRUE(Contains(o.out, "Standard 1: 0.45 ug/L from river mile 40 to 10: exceeded in "))
      << o.out;
  EXPECT_TRUE(Contains(o.out, "(standard error ")) << o.out;
  const std::vector<std::string> rows = Lines(ReadFile(csv));
  ASSERT_GT(rows.size(), 100u);
  // Every profile takes three columns, its 5th, 50th and 95th percentile over the runs, after a
  // single river mile column.
  EXPECT_TRUE(rows[0].starts_with("RiverMile,TotalWater_p5,TotalWater_p50,TotalWater_p95,"));
  // This is 48.6 written with 17 significant digits, enough to read back exactly the same double.
  EXPECT_TRUE(rows[1].starts_with("48.600000000000001,")) << rows[1];

  // The same seed again on 3 threads, with the CSV on standard output: the
  // same bands, and the summary moves to standard error.
  const Outcome again =
      Headless({"--run", kExample, "--uncertainty", "400", "--vary", "4=0.3,13=0.4", "--seed", "99",
                "--standard", "0.45,40,10", "--csv", "-", "--threads", "3"});
  ASSERT_EQ(again.status, 0) << again.err;
  // The comparison is on the full text, so a result that depended on the order in which threads
  // finish would fail here even if it differed in the last digit only.
  EXPECT_EQ(again.out, ReadFile(csv));
  EXPECT_TRUE(Contains(again.err, "seed 99")) << again.err;
  EXPECT_TRUE(Contains(again.err, " s on 3 threads\n")) << again.err;
}

TEST(HeadlessUncertainty, ACountOfNoneOrEveryRunIsBoundedByTheRuleOfThree) {
  // A standard no run comes near, and one every run exceeds: a standard
  // error of 0 would claim certainty; 3/N bounds what 200 runs can show.
  const Outcome o = Headless({"--run", kExample, "--uncertainty", "200", "--vary", "4=0.3",
                              "--seed", "3", "--standard", "1000", "--standard", "1e-9"});
  ASSERT_EQ(o.status, 0) << o.err;
  // For 200 runs the bound is 3 / 200 = 0.015; for a standard exceeded in all of them it is 1 -
  // 0.015 = 0.985.
  EXPECT_TRUE(Contains(o.out,
                       "exceeded in 0 of 200 runs, probability 0 (one-sided 95 % upper bound "
                       "0.015, 3/N)"))
      << o.out;
  EXPECT_TRUE(Contains(o.out,
                       "exceeded in 200 of 200 runs, probability 1 (one-sided 95 % lower bound "
                       "0.985, 1 - 3/N)"))
      << o.out;
  // The usual standard error is built on p(1 - p), which vanishes at both p = 0 and p = 1, so that
  // wording must not appear for either standard.
  EXPECT_FALSE(Contains(o.out, "standard error 0")) << o.out;
}

TEST(HeadlessUncertainty, NamesTheGroupsAsTheCalibrationDoesAtTheFilesComplexity) {
  const std::string file = testing_support::Fixture("mill_creek_c2.qm3").string();
  const Outcome mc =
      Headless({"--run", file, "--uncertainty", "20", "--vary", "4=0.3,7=0.2", "--seed", "1"});
  ASSERT_EQ(mc.status, 0) << mc.err;
  const Outcome cal = Headless({"--run", file, "--calibrate", "4,7"});
  ASSERT_EQ(cal.status, 0) << cal.err;
  // At complexity 2 group 4 goes by "Total Decay Rate"; "Water Column Decay Rates" is its name at
  // complexity 3. Running both commands on one file shows that a group has the same name in either
  // report.
  for (const char* label : {"Total Decay Rate", "Suspended Solids Settling Rate"}) {
    EXPECT_TRUE(Contains(mc.out, label)) << mc.out;
    EXPECT_TRUE(Contains(cal.out, label)) << cal.out;
  }
  EXPECT_FALSE(Contains(mc.out, "Water Column Decay Rates")) << mc.out;
}

TEST(HeadlessUncertainty, AGroupTheComplexityDoesNotComputeIsRefusedAsTheCalibrationRefusesIt) {
  // Active bed depth varies nothing at complexity 2: its band would have a
  // width of 0.
  const std::string file = testing_support::Fixture("mill_creek_c2.qm3").string();
  // Group 4 is valid here and group 3 is not. One unusable group refuses the whole run instead of
  // being dropped from the list.
  const Outcome mc = Headless({"--run", file, "--uncertainty", "20", "--vary", "4=0.3,3=0.5"});
  EXPECT_EQ(mc.status, 1);
  EXPECT_TRUE(Contains(mc.err,
                       "--vary: sensitivity group 3 (Active Bed Depth) is not a parameter at "
                       "model complexity 2"))
      << mc.err;
  EXPECT_TRUE(Contains(mc.err, "the groups there are 1, 4, 7, 9, 13, 14")) << mc.err;
  // The refusal comes before anything is reported, so standard output stays empty and a redirected
  // file would not hold half a result.
  EXPECT_EQ(mc.out, "");
  const Outcome cal = Headless({"--run", file, "--calibrate", "3"});
  EXPECT_EQ(cal.status, 1);
  EXPECT_TRUE(Contains(cal.err, "is not a parameter at model complexity 2")) << cal.err;
}

TEST(HeadlessUncertainty, DrawsTheBaselineWithItsBandIntoAPng) {
  TempDir dir;
  const fs::path png = dir.path() / "band.png";
  const Outcome o = Headless({"--run", kExample, "--uncertainty", "200", "--vary", "4=0.5",
                              "--seed", "3", "--png", png.string(), "--graph", "total-bed"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string bytes = ReadFile(png);
  ASSERT_GT(bytes.size(), 1000u);
  // A PNG file begins with the byte 0x89 followed by the letters PNG, so the comparison starts at
  // index 1. The test establishes that a picture of some size was written, not what it shows.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

TEST(HeadlessUncertainty, WithoutASeedPrintsTheOneItChose) {
  const Outcome o = Headless({"--run", kExample, "--uncertainty", "20", "--vary", "1=0.1"});
  ASSERT_EQ(o.status, 0) << o.err;
  // The chosen seed changes from run to run, so only the text in front of it can be checked. It
  // has to be printed, since --seed with that number is the way to repeat the run.
  EXPECT_TRUE(Contains(o.out, "runs (Latin hypercube), seed ")) << o.out;
  // Without --csv the bands are not written anywhere, and the summary points to the option that
  // saves them.
  EXPECT_TRUE(Contains(o.out, "Use --csv OUT")) << o.out;
}

TEST(HeadlessUncertainty, ACsvThatCannotBeWrittenFailsAndKeepsTheOldFile) {
  TempDir dir;
  // The directory "missing" is not created, so the write has nowhere to go and must end in status
  // 1 with nothing left behind.
  const fs::path csv = dir.path() / "missing" / "bands.csv";
  const Outcome o =
      Headless({"--run", kExample, "--uncertainty", "5", "--vary", "1=0.1", "--csv", csv.string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Contains(o.err, "not written")) << o.err;
  EXPECT_FALSE(fs::exists(csv));
  // Here the CSV would replace the model's own input. The refusal matters to the other tests as
  // well: kExample is the file they read, and a run that got past this check would overwrite it.
  const Outcome self =
      Headless({"--run", kExample, "--uncertainty", "5", "--vary", "1=0.1", "--csv", kExample});
  EXPECT_EQ(self.status, 1);
  EXPECT_TRUE(Contains(self.err, "names the input file itself")) << self.err;
}

}  // namespace
