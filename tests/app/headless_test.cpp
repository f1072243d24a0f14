/*
 * Tests the command line and the headless runs of a river model at three depths. Parsing and
 * number formatting are called in the process, while whole runs start the built binary in a
 * temporary directory and collect its exit status, output and error text. Expected profiles are
 * not stored: the same input is run through the core in the test process and the CSV must give
 * back equal doubles. The last group feeds survey and reach values in as CSV and compares the
 * result with the same values written into an input file. Exit status 1 stands for a refused or
 * failed run, 2 for a usage error.
 */
#include "app/headless.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/inputs/input_file.h"
#include "core/inputs/model_inputs.h"
#include "core/inputs/observed_data.h"
#include "core/model/csv_output.h"
#include "core/model/number_text.h"
#include "core/model/profile.h"
#include "core/model/results.h"
#include "tests/headless_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using shell::CommandLine;
using testing_support::Captured;
using testing_support::Contains;
using testing_support::ExpectUsageError;
using testing_support::Fixture;
using testing_support::Lines;
using testing_support::Parse;
using testing_support::Parsed;
using testing_support::ReadFile;
using testing_support::TempDir;

// Compared as a whole line, so a column that is renamed, added or moved fails the tests. The order
// is that of the result columns: field 0 of a row is checked against column 0 of the results, and
// so on to field 8.
const std::string kHeader =
    "RiverMile,TotalWater,TotalBed,DissolvedWater,DissolvedBed,ParticulateWater,ParticulateBed,"
    "SuspendedSolids,BurialVelocityTerm";

// Splits at each comma and keeps empty fields, so the size of the result is one more than the
// number of commas: "1,,2" gives "1", "" and "2", and an empty line gives one empty field. Quotes
// have no meaning here, which suits rows of plain numbers.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const auto comma = line.find(',', start);
    // After the last comma `comma` is npos, and npos - start is still larger than what is left, so
    // substr stops at the end of the line. A line that ends in a comma is fine too: start then
    // equals the size, which substr accepts, giving an empty field.
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// ---------------------------------------------------------------------------
// The command line, parsed in the process with its output captured.

TEST(ParseCommandLine, AcceptsTheInteractiveAndHeadlessForms) {
  using Action = CommandLine::Action;
  // Each row lists the arguments, then the expected action, input file, printer, run files and CSV
  // destination. An empty {} for an optional means the parser must leave it unset, which is not
  // the same as setting it to an empty string.
  const struct {
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> inputFile, printer;
    std::vector<std::string> runFiles;
    std::optional<std::string> csvOut;
  } cases[] = {
      {{}, Action::kInteractive, {}, {}, {}, {}},
      {{"river.qm3"}, Action::kInteractive, "river.qm3", {}, {}, {}},
      {{"data/*.QM3"}, Action::kInteractive, "data/*.QM3", {}, {}, {}},
      {{"riv?r.qm3"}, Action::kInteractive, "riv?r.qm3", {}, {}, {}},
      {{"--printer", "out.prn", "river.qm3"}, Action::kInteractive, "river.qm3", "out.prn", {}, {}},
      {{"river.qm3", "--printer=/dev/lp0"}, Action::kInteractive, "river.qm3", "/dev/lp0", {}, {}},
      {{"--", "-odd name.qm3"}, Action::kInteractive, "-odd name.qm3", {}, {}, {}},
      {{"--run", "river.qm3"}, Action::kHeadless, {}, {}, {"river.qm3"}, {}},
      {{"--run", "river.qm3", "--csv", "-"}, Action::kHeadless, {}, {}, {"river.qm3"}, "-"},
      {{"--csv", "out.csv", "--run", "river.qm3"},
       Action::kHeadless,
       {},
       {},
       {"river.qm3"},
       "out.csv"},
      {{"--run=river.qm3", "--csv=out.csv"}, Action::kHeadless, {}, {}, {"river.qm3"}, "out.csv"},
      {{"--run", "a.qm3", "b.qm3"}, Action::kHeadless, {}, {}, {"a.qm3", "b.qm3"}, {}},
      {{"--run", "a.qm3", "--run", "b.qm3", "--csv", "-"},
       Action::kHeadless,
       {},
       {},
       {"a.qm3", "b.qm3"},
       "-"},
      // "--" right after an option makes the next argument its value.
      {{"--run", "--", "-dash.qm3"}, Action::kHeadless, {}, {}, {"-dash.qm3"}, {}},
      {{"--run", "r.qm3", "--csv", "--", "-out.csv"},
       Action::kHeadless,
       {},
       {},
       {"r.qm3"},
       "-out.csv"},
      {{"--run", "r.qm3", "--csv", "--", "-"}, Action::kHeadless, {}, {}, {"r.qm3"}, "-"},
      {{"--printer", "--", "-lp"}, Action::kInteractive, {}, "-lp", {}, {}},
      {{"--run", "--", "-a.qm3", "-b.qm3"}, Action::kHeadless, {}, {}, {"-a.qm3", "-b.qm3"}, {}},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    // The arguments joined by blanks label each failure, since the rows of the table have no names
    // of their own.
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    EXPECT_EQ(p.cmd.action, c.action) << name;
    EXPECT_EQ(p.cmd.inputFile, c.inputFile) << name;
    EXPECT_EQ(p.cmd.printer, c.printer) << name;
    EXPECT_EQ(p.cmd.runFiles, c.runFiles) << name;
    EXPECT_EQ(p.cmd.csvOut, c.csvOut) << name;
    // An accepted command line must be silent: a stray notice on standard output would end up in
    // the CSV of a run with --csv -.
    EXPECT_EQ(p.out, "") << name;
    EXPECT_EQ(p.err, "") << name;
  }
}

TEST(ParseCommandLine, AnEmptyArgumentVectorStartsTheInteractiveProgram) {
  // With argc 0 there is not even a program name; the array holds just the closing null pointer,
  // so a parser that skips argv[0] without looking at argc would step outside the array.
  const char* const none[] = {nullptr};
  Captured capture;
  const CommandLine cmd = shell::ParseCommandLine(0, none);
  EXPECT_EQ(cmd.action, CommandLine::Action::kInteractive);
  EXPECT_FALSE(cmd.inputFile.has_value());
  EXPECT_EQ(capture.err(), "");
}

TEST(ParseCommandLine, UsageErrorsExitWithStatus2AndSayWhatIsWrong) {
  // `says` is a fragment of the message, not the whole of it. Limits are tried from the outside:
  // 8x8 is below the smallest size and 9000x600 above the largest, twelve files are one more than
  // the eleven allowed, and four standards one more than three.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      // The graph export's values and combinations.
      {{"--run", "r.qm3", "--graph", "total-bed"},
       "--graph needs --png OUT, --svg OUT, --pdf OUT or --print OUT"},
      {{"--run", "r.qm3", "--graph", "bed", "--png", "g.png"}, "--graph bed: not a profile"},
      {{"--run", "r.qm3", "--size", "800x600"}, "--size needs --png OUT"},
      {{"--run", "r.qm3", "--png", "g.png", "--size", "800"}, "--size 800: give WxH"},
      {{"--run", "r.qm3", "--png", "g.png", "--size", "8x8"}, "each from 16 to 8192"},
      {{"--run", "r.qm3", "--png", "g.png", "--size", "9000x600"}, "each from 16 to 8192"},
      {{"--run", "r.qm3", "--printer-type", "LJ"}, "--printer-type needs --print OUT"},
      {{"--run", "r.qm3", "--quality", "HIGH"}, "--quality needs --print OUT"},
      {{"--run", "r.qm3", "--print", "p", "--printer-type", "HP"}, "give FX, LQ or LJ"},
      {{"--run", "r.qm3", "--print", "p", "--quality", "low"}, "give LOW, MEDIUM or HIGH"},
      {{"--run", "r.qm3", "--png", "g", "--print", "g"}, "name the same file"},
      {{"--run", "r.qm3", "--png", "a.png", "--png", "b.png"}, "--png may be given only once"},
      {{"--run", "r.qm3", "--png"}, "--png needs a value"},
      {{"--png", "g.png"}, "the graph options need --run FILE"},
      {{"--run", "r.qm3", "--picture", "g.png"}, "unknown option --picture"},
      {{"-h"}, "unknown option -h"},
      {{"-run", "r.qm3"}, "unknown option -run"},
      // Values missing or empty.
      {{"--run"}, "--run needs a value"},
      {{"--run", "--csv", "out.csv"}, "--run needs a value"},
      {{"--run", "r.qm3", "--csv"}, "--csv needs a value"},
      {{"--run", "--"}, "--run needs a value"},
      {{"--run", "a.qm3", "--csv", "--", "x.csv", "extra"}, "unexpected argument \"extra\""},
      {{"--printer"}, "--printer needs a value"},
      {{"--run", ""}, "--run needs a file name"},
      {{"--run", "r.qm3", "--csv", ""}, "--csv needs a file name"},
      {{"--printer", ""}, "--printer needs a file or device name"},
      // Combinations.
      {{"a.qm3", "b.qm3"}, "only one input file may be named"},
      {{"--csv", "out.csv"}, "--csv needs --run FILE"},
      {{"--csv", "out.csv", "river.qm3"}, "--csv needs --run FILE"},
      {{"--run", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
       "at most 11 files"},
      {{"--run", "a.qm3", "b.qm3", "--sensitivity", "1=10"}, "take one file after --run"},
      {{"--run", "a.qm3", "b.qm3", "--discharge", "1=10"}, "take one file after --run"},
      {{"--run", "a.qm3", "--sensitivity", "1=10", "--standard", "3"}, "separate runs"},
      {{"--run", "a.qm3", "--standard", "1", "--standard", "2", "--standard", "3", "--standard",
        "4"},
       "at most three --standard"},
      {{"--run", "a.qm3", "--sensitivity", "1=5", "--sensitivity", "2=5"},
       "--sensitivity may be given only once"},
      {{"--run", "a.qm3", "--prn", ""}, "--prn needs a file name"},
      {{"--run", "a.qm3", "--prn"}, "--prn needs a value"},
      {{"--prn", "out.prn"}, "--prn needs --run FILE"},
      {{"--run", "a.qm3", "--csv", "-", "--prn", "-"}, "would both write to standard output"},
      {{"--run", "a.qm3", "--fit", "--prn", "-"}, "would both write to standard output"},
      {{"--sensitivity", "1=5", "a.qm3"}, "--sensitivity needs --run FILE"},
      {{"--standard", "5"}, "--standard and --discharge need --run FILE"},
      {{"--run", "a.qm3", "--csv", "x.csv", "--csv", "y.csv"}, "--csv may be given only once"},
      {{"--printer", "p", "--printer", "q"}, "--printer may be given only once"},
      {{"--run", "a.qm3", "--printer", "p"}, "--printer is for the interactive program"},
      {{"river.qm3", "--run", "a.qm3"}, "unexpected argument \"river.qm3\""},
      {{"--run", "a.qm3", "--csv", "x.csv", "extra"}, "unexpected argument \"extra\""},
  };
  for (const auto& c : cases) {
    const Parsed p = ExpectUsageError(c.args, c.says);
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    // Besides its own text, each usage error has to point to the help, and nothing may appear on
    // standard output, where a caller could take it for results.
    EXPECT_TRUE(Contains(p.err, "quelma3 --help")) << name << "\n" << p.err;
    EXPECT_EQ(p.out, "") << name;
  }
}

TEST(ParseCommandLine, HelpAndVersionPrintAndExitWith0) {
  // Help wins wherever it stands: after a complete --run, and even after an option that would be a
  // usage error by itself.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--run", "r.qm3", "--help"}, {"--bogus", "--help"}}) {
    const Parsed p = Parse(args);
    EXPECT_EQ(p.cmd.action, CommandLine::Action::kExit);
    EXPECT_EQ(p.cmd.exitStatus, 0);
    // rfind with position 0 can match only at the start of the text, so this tests the beginning
    // of the help without searching the rest of it.
    EXPECT_EQ(p.out.rfind("QUELMA3 version 2.0\n", 0), 0u) << p.out;
    for (const char* option :
         {"--run FILE", "--csv OUT", "--printer DEST", "--help", "--version"}) {
      EXPECT_TRUE(Contains(p.out, option)) << option;
    }
    EXPECT_EQ(p.err, "");
  }
  const Parsed v = Parse({"--version"});
  EXPECT_EQ(v.cmd.action, CommandLine::Action::kExit);
  EXPECT_EQ(v.cmd.exitStatus, 0);
  // The version is the whole output here, the same line with which the help begins.
  EXPECT_EQ(v.out, "QUELMA3 version 2.0\n");
  EXPECT_EQ(v.err, "");
}

// ---------------------------------------------------------------------------
// CSV numbers.

TEST(FormatCsvNumber, ReadsBackToTheSameDouble) {
  // Chosen from the edges of a double: both zeros, a fraction without an exact binary form, the
  // neighbour just above 25, the smallest subnormal, the largest finite value, and an integer
  // beyond 2^53, where not every integer can be held.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           0.1,
                           -2.5e-3,
                           1.0 / 3.0,
                           25.000000000000004,
                           1e-300,
                           4.9e-324,
                           1.7976931348623157e308,
                           12345678901234567.0,
                           6.02214076e23};
  for (double v : values) {
    const std::string text = model::FormatCsvNumber(v);
    double back = 0;
    // from_chars ignores the locale and does not skip leading blanks. Comparing `end` with the end
    // of the text shows that the whole text is the number, as parsing would otherwise stop quietly
    // at the first foreign character.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(ec, std::errc()) << text;
    EXPECT_EQ(end, text.data() + text.size()) << text;
    // The sign needs its own check because -0.0 == 0.0 is true, so the comparison of values below
    // would not notice a lost minus.
    EXPECT_EQ(std::signbit(back), std::signbit(v)) << text;
    EXPECT_EQ(back, v) << text;
    EXPECT_FALSE(Contains(text, " ")) << text;
  }
  // 17 significant digits, no more: the classic example.
  EXPECT_EQ(model::FormatCsvNumber(0.1), "0.10000000000000001");
  // 12.5 is exact in binary, so its 17 digits would end in zeros; these must not be written out.
  EXPECT_EQ(model::FormatCsvNumber(12.5), "12.5");
}

TEST(FormatProfileCsv, HeaderThenOneRowPerPointWithNineValues) {
  auto results = std::make_unique<model::SimulationResults>();
  // Gives each cell its own value, so a swapped row or column shows up: point 3, column 5 holds
  // 30.625. Eighths are exact in binary, which is why the values read back can be compared for
  // equality without a tolerance.
  for (int p = 0; p < model::kMaxProfilePoints; ++p) {
    for (int col = 0; col < model::kResultColumns; ++col)
      results->at(col, p) = p * 10.0 + col / 8.0;
  }
  // 0 points must still give the header, and 301 is the full block, as the capped count of 5000
  // further down yields 302 lines with the header.
  for (int points : {0, 1, 7, 301}) {
    const std::vector<std::string> lines = Lines(model::FormatProfileCsv(*results, points));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(points) + 1);
    EXPECT_EQ(lines[0], kHeader);
    for (int p = 0; p < points; ++p) {
      const std::vector<std::string> f = Fields(lines[p + 1]);
      ASSERT_EQ(f.size(), 9u);
      for (int col = 0; col < 9; ++col) EXPECT_EQ(std::stod(f[col]), p * 10.0 + col / 8.0);
    }
  }
  // A count beyond the block never reads past it.
  EXPECT_EQ(Lines(model::FormatProfileCsv(*results, 5000)).size(), 302u);
  // A negative count is treated as none: the header line alone, and no row.
  EXPECT_EQ(Lines(model::FormatProfileCsv(*results, -3)).size(), 1u);
}

// ---------------------------------------------------------------------------
// The built program, run on fixture files.

struct ProgramRun {
  // Stays -1 if the fork or the wait fails or the program is ended by a signal. WEXITSTATUS gives
  // 0 to 255, so a crash can never be mistaken for the orderly failure status 1.
  int status = -1;
  std::string out, err;
};

// Runs the program with `args` in `dir`, standard output going to `stdoutPath`
// when one is given (read back into `out` otherwise).
ProgramRun RunProgram(const std::vector<std::string>& args, const fs::path& dir,
                      const std::string& stdoutPath = "") {
  // `dir` has to be an absolute path: the child opens these names after changing its directory,
  // while the parent reads them from where it stands. Going through files rather than pipes means
  // the child cannot block on a full pipe while the parent waits for it.
  const fs::path outFile = dir / ".stdout", errFile = dir / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    // The program runs inside `dir`, so relative names such as "out.csv" in the tests land there.
    // The child leaves through _exit, not exit, so that it neither runs the exit handlers of the
    // test process nor flushes output buffers copied by the fork. A failure in setting up gives
    // 127.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const std::string outTarget = stdoutPath.empty() ? outFile.string() : stdoutPath;
    const int out = open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(127);
    // Descriptors 1 and 2 stay open across execv, so the new program writes to these files without
    // knowing about them.
    dup2(out, 1);
    dup2(err, 2);
    // Holds borrowed pointers into `args`, which outlives the call. The const_cast is there for
    // the signature of execv, which wants char* although it does not change the strings, and the
    // closing null pointer marks the end of the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(QUELMA3_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUELMA3_BINARY, argv.data());
    // Reached only if execv fails, since on success it does not return. Without this line the
    // child would carry on as a second copy of the test program.
    _exit(127);
  }
  ProgramRun run;
  int wstatus = 0;
  // The parent waits for the end of the child before it reads the files, so the output is complete
  // by then.
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) {
    run.status = WEXITSTATUS(wstatus);
  }
  run.out = stdoutPath.empty() ? ReadFile(outFile) : "";
  run.err = ReadFile(errFile);
  // Removed before returning because several tests list the directory and expect to find just what
  // the program left there. With a `stdoutPath` the output file was never created; fs::remove then
  // returns false and does not throw.
  fs::remove(outFile);
  fs::remove(errFile);
  return run;
}

// The same run done in this process through the core, for comparison.
struct Reference {
  std::unique_ptr<inputs::ModelInputs> in = std::make_unique<inputs::ModelInputs>();
  std::unique_ptr<model::SimulationResults> results = std::make_unique<model::SimulationResults>();
  // The number of profile points RunProfile filled in; results at or past this index do not belong
  // to the run.
  int points = 0;
};

// Takes the defaults first and reads the file over them, then computes the flows into `work`
// before the profile is run from it, so the order of the calls matters. A read failure is an
// EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one.
Reference RunInProcess(const fs::path& file) {
  Reference ref;
  inputs::SetDefaultInputs(*ref.in);
  EXPECT_FALSE(inputs::ReadInputFileInto(file, *ref.in).has_value()) << file;
  const model::RunParameters p = model::RunParametersOf(*ref.in);
  model::RunWorkspace work;
  model::ComputeReachFlows(p, work);
  ref.points = model::RunProfile(p, work, *ref.results);
  return ref;
}

// Checks a CSV against the in-process run of the same file: exact header, one
// row per point, and every value the same double.
void ExpectCsvOfRun(const std::string& csv, const fs::path& file) {
  const Reference ref = RunInProcess(file);
  const std::vector<std::string> lines = Lines(csv);
  // Two points at least, so that the loop below has something to compare and the first and last
  // rows are different ones. A failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_GE(ref.points, 2) << file;
  // Also protects the indexing of `lines` and the call of csv.back() below, neither of which may
  // be made on an empty result.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(ref.points) + 1) << file;
  EXPECT_EQ(lines[0], kHeader);
  EXPECT_EQ(csv.back(), '\n');
  for (int p = 0; p < ref.points; ++p) {
    const std::vector<std::string> f = Fields(lines[p + 1]);
    ASSERT_EQ(f.size(), 9u) << lines[p + 1];
    for (int col = 0; col < 9; ++col) {
      double v = 0;
      const auto [end, ec] = std::from_chars(f[col].data(), f[col].data() + f[col].size(), v);
      ASSERT_EQ(ec, std::errc()) << f[col];
      ASSERT_EQ(end, f[col].data() + f[col].size()) << f[col];
      // Equality without a tolerance is intended: the numbers are written with enough digits to
      // read back to the same double, so a difference means that the program computed or wrote
      // something else.
      EXPECT_EQ(v, ref.results->at(col, p)) << file << " point " << p << " column " << col;
    }
  }
  // The profile runs from the upstream boundary down the whole river.
  double length = 0;
  // Reaches are numbered from 1, so the loop starts there and includes ReachCount.
  for (int r = 1; r <= ref.in->ReachCount; ++r) length += ref.in->ReachLength[r];
  EXPECT_EQ(std::stod(Fields(lines[1])[0]), ref.in->UpstreamRiverMile);
  // River miles fall going downstream, hence the minus. The tolerance is needed here because the
  // lengths are summed in a different way than the profile steps, and the two may round
  // differently.
  EXPECT_NEAR(std::stod(Fields(lines.back())[0]), ref.in->UpstreamRiverMile - length, 1e-9);
}

// Input files the program accepts and runs with status 0. The list feeds one loop, so a fixture
// that is meant to be refused does not belong here.
const char* const kRunnableFixtures[] = {"mill_creek.qm3", "mill_creek_deposition.qm3",
                                         "mill_creek_c2.qm3", "mill_creek_c1.qm3"};

TEST(HeadlessRun, WritesTheProfilesOfEveryFixtureAsCsv) {
  TempDir dir;
  for (const char* name : kRunnableFixtures) {
    const fs::path out = dir.path() / (std::string(name) + ".csv");
    const ProgramRun run =
        RunProgram({"--run", Fixture(name).string(), "--csv", out.string()}, dir.path());
    EXPECT_EQ(run.status, 0) << name << "\n" << run.err;
    // With the CSV going to a file, both streams must stay empty, so that a script can treat any
    // text as a sign of trouble.
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(run.err, "") << name;
    ExpectCsvOfRun(ReadFile(out), Fixture(name));
  }
}

TEST(HeadlessRun, DashWritesTheSameCsvToStandardOutput) {
  TempDir dir;
  const fs::path file = Fixture("mill_creek.qm3");
  const ProgramRun toFile = RunProgram({"--run", file.string(), "--csv", "river.csv"}, dir.path());
  const ProgramRun toStdout = RunProgram({"--run", file.string(), "--csv", "-"}, dir.path());
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.err, "");
  EXPECT_EQ(toStdout.out, ReadFile(dir.path() / "river.csv"));
  // "-" stands for standard output and must not also create a file of that name.
  EXPECT_FALSE(fs::exists(dir.path() / "-"));
  // The equality above would hold if both outputs were wrong in the same way, so one of them is
  // also held against the in-process run.
  ExpectCsvOfRun(toStdout.out, file);
}

TEST(HeadlessRun, WithoutCsvPrintsASummaryWithARowPerReach) {
  TempDir dir;
  const fs::path file = Fixture("mill_creek.qm3");
  const Reference ref = RunInProcess(file);
  const ProgramRun run = RunProgram({"--run", file.string()}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Contains(run.out, std::to_string(ref.points) + " profile points")) << run.out;
  EXPECT_TRUE(Contains(run.out, ref.in->ReceivingStreamName.str())) << run.out;
  const std::vector<std::string> lines = Lines(run.out);
  int rows = 0;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    int reach = 0;
    // A line counts as a table row if its first word reads as the next reach number. With two rows
    // counted, a line starting with 3 counts and one starting with 5 does not, so other lines with
    // numbers are passed over and the reaches must appear in order.
    if (words >> reach && reach == rows + 1) ++rows;
  }
  EXPECT_EQ(rows, ref.in->ReachCount) << run.out;
  // A default-constructed directory_iterator is the end iterator, so equality means that the
  // directory is empty. This relies on RunProgram having removed its two capture files.
  EXPECT_EQ(fs::directory_iterator(dir.path()), fs::directory_iterator()) << "no file written";
}

TEST(HeadlessRun, RefusedInputsGiveTheMessagesAndNoOutput) {
  TempDir dir;
  // An existing CSV must survive a refused run untouched.
  const fs::path out = dir.Write("old.csv", "old contents\n");
  const ProgramRun run =
      RunProgram({"--run", Fixture("refused.qm3").string(), "--csv", out.string()}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = Lines(run.err);
  // Compares whole lines, so the messages are fixed to the letter, including the refused value in
  // parentheses. Their spelling is part of the expected text and has to match what the program
  // prints.
  auto hasLine = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(hasLine("Upstream Flow must be greater than 0. (0)")) << run.err;
  EXPECT_TRUE(hasLine("Reach 2: Velocity must be a postive value (0)")) << run.err;
  EXPECT_TRUE(
      hasLine("Reach 3: Water Columm Partition Coefficient must be 0, if Bed P.C. is 0 "
              "(water 0.05, bed 0)"))
      << run.err;
  EXPECT_EQ(ReadFile(out), "old contents\n");

  // The same to standard output: nothing on it.
  const ProgramRun dash =
      RunProgram({"--run", Fixture("refused.qm3").string(), "--csv", "-"}, dir.path());
  EXPECT_EQ(dash.status, 1);
  EXPECT_EQ(dash.out, "");
  // The destination of the CSV must make no difference to the messages of a refused run.
  EXPECT_EQ(dash.err, run.err);
}

TEST(HeadlessRun, DangerousValuesFromAFileAreRefusedBeforeTheRun) {
  TempDir dir;
  const struct {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing. Each one
    // spoils a single value, so the message can come from that value alone.
    void (*change)(inputs::ModelInputs&);
    const char* says;
  } cases[] = {
      {"zero depth", [](inputs::ModelInputs& in) { in.Depth[1][2] = 0; },
       "Reach 2: Average Depth must be a postive value (0)"},
      {"bed solids 0 in one reach",
       [](inputs::ModelInputs& in) { in.SolidsConcentration[2][3] = 0; },
       "Reach 3: Bed solids must be greater than 0. (0)"},
      {"complexity 0", [](inputs::ModelInputs& in) { in.ModelComplexity = 0; },
       "Model Complexity must be 1, 2 or 3 (0)"},
      {"41 reaches", [](inputs::ModelInputs& in) { in.ReachCount = 41; },
       // The reader already refuses a count that cannot index the arrays.
       "File error 201 (value out of range)"},
  };
  inputs::ModelInputs base;
  inputs::SetDefaultInputs(base);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), base).has_value());
  for (const auto& c : cases) {
    // A fresh copy for each case keeps the changes from adding up; otherwise the second case would
    // still carry the zero depth of the first.
    inputs::ModelInputs in = base;
    c.change(in);
    const fs::path file = dir.path() / "case.qm3";
    // The writer has to accept the bad value, as these cases are about what happens when such a
    // file is read and run. The same file name is written anew for each case.
    ASSERT_FALSE(inputs::WriteInputFileTo(file, in).has_value());
    const ProgramRun run = RunProgram({"--run", file.string(), "--csv", "out.csv"}, dir.path());
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_TRUE(Contains(run.err, c.says)) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    // A file left behind by one case would also show in the next, as all of them share the
    // directory and the name.
    EXPECT_FALSE(fs::exists(dir.path() / "out.csv")) << c.name;
  }
}

TEST(HeadlessRun, ARunThatOverflowsIsAFailureNotACsvOfInfinities) {
  // Every value is finite and accepted, but the upstream load overflows a double.
  TempDir dir;
  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), in).has_value());
  // The largest double is about 1.8e308, so this value passes as finite, but multiplying it by 2
  // already gives infinity.
  in.TotalConcentration[1][0] = 1e308;
  const fs::path file = dir.path() / "overflow.qm3";
  ASSERT_FALSE(inputs::WriteInputFileTo(file, in).has_value());
  const ProgramRun run = RunProgram({"--run", file.string(), "--csv", "out.csv"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The message has to name the column, the value and the river mile, so that the user can tell
  // where the profile went out of range.
  EXPECT_TRUE(Contains(run.err, "not a finite number (TotalWater inf at river mile 32.5)"))
      << run.err;
  // The results are known to be bad before the destination is touched, so not even a partial CSV
  // may exist.
  EXPECT_FALSE(fs::exists(dir.path() / "out.csv"));
}

TEST(HeadlessRun, ADamagedOrMissingFileGivesTheFileError) {
  TempDir dir;
  std::string text = ReadFile(Fixture("mill_creek.qm3"));
  ASSERT_FALSE(text.empty());
  // Line 1 is a real; make it something that is not a number.
  text.replace(0, text.find('\r'), "twelve");
  const fs::path damaged = dir.Write("damaged.qm3", text);
  const ProgramRun run = RunProgram({"--run", damaged.string(), "--csv", "out.csv"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(run.err, "File error 106 (invalid numeric format) at line 1")) << run.err;
  EXPECT_TRUE(Contains(run.err, "damaged.qm3")) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "out.csv"));

  // The CSV is sent to standard output here, which must stay empty even though the failure comes
  // before there is any profile. The name is echoed as it was given.
  const ProgramRun missing = RunProgram({"--run", "no-such-river.qm3", "--csv", "-"}, dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_TRUE(Contains(missing.err, "File error 2 (file not found)")) << missing.err;
  EXPECT_TRUE(Contains(missing.err, "no-such-river.qm3")) << missing.err;
}

TEST(HeadlessRun, DamagedAndShortFilesAreReportedWithTheirLine) {
  TempDir dir;
  const std::string text = ReadFile(Fixture("mill_creek.qm3"));
  // Returns the text up to and including the given number of CR LF line ends. For "a\r\nb\r\n" and
  // a count of 1, the find gives 1, the step of 2 gives 3, and the result is "a\r\n". The text
  // must hold at least `count` line ends, because the result of find is used as it is.
  auto firstLines = [&](int count) {
    std::size_t end = 0;
    for (int i = 0; i < count; ++i) end = text.find("\r\n", end) + 2;
    return text.substr(0, end);
  };
  dir.Write("cut.qm3", firstLines(1000));
  const ProgramRun cut = RunProgram({"--run", "cut.qm3", "--csv", "out.csv"}, dir.path());
  EXPECT_EQ(cut.status, 1);
  // The line reported is the last one that could be read, so a file cut after 1000 lines gives
  // 1000 and not 1001.
  EXPECT_TRUE(Contains(cut.err, "File error 38 (unexpected end of file) at line 1000: cut.qm3"))
      << cut.err;

  dir.Write("twice.qm3", text + text);
  const ProgramRun twice = RunProgram({"--run", "twice.qm3"}, dir.path());
  EXPECT_EQ(twice.status, 1);
  // 2860 is the first line of the second copy, as one whole file has 2859 lines. That is also why
  // the short file below is cut at 2858: it lacks exactly the last line, which holds the
  // complexity.
  EXPECT_TRUE(Contains(twice.err, "File error 107 (data after the last value) at line 2860"))
      << twice.err;

  // A short file is read with a warning; without its complexity it cannot run.
  dir.Write("short.qm3", firstLines(2858));
  const ProgramRun shortRun = RunProgram({"--run", "short.qm3", "--csv", "out.csv"}, dir.path());
  EXPECT_EQ(shortRun.status, 1);
  // The warning alone does not stop the run; it says that the complexity was taken as 0, and the
  // check of the inputs then refuses that 0. Both messages must therefore appear.
  EXPECT_TRUE(Contains(shortRun.err,
                       "quelma3: warning: short.qm3: File ends at line 2858: "
                       "complexity 0\n"))
      << shortRun.err;
  EXPECT_TRUE(Contains(shortRun.err, "Model Complexity must be 1, 2 or 3")) << shortRun.err;
  EXPECT_FALSE(fs::exists(dir.path() / "out.csv"));

  // An endless device is refused at the size limit instead of filling memory.
  if (fs::exists("/dev/zero")) {
    // A device such as /dev/zero reports no useful size beforehand, so the limit has to be applied
    // while reading.
    const ProgramRun zero = RunProgram({"--run", "/dev/zero"}, dir.path());
    EXPECT_EQ(zero.status, 1);
    EXPECT_TRUE(Contains(zero.err, "file too large")) << zero.err;
  }
}

TEST(HeadlessRun, AnUnwritableCsvPathFailsAndLeavesNoFile) {
  TempDir dir;
  // A path below a plain file cannot be created, even for the superuser.
  dir.Write("plain", "x");
  const ProgramRun run = RunProgram(
      {"--run", Fixture("mill_creek.qm3").string(), "--csv", "plain/out.csv"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(run.err, "the profiles were not written")) << run.err;
  EXPECT_TRUE(Contains(run.err, "plain/out.csv")) << run.err;
  // The plain file that stands in the way must keep its contents.
  EXPECT_EQ(ReadFile(dir.path() / "plain"), "x");

  const ProgramRun noDir = RunProgram(
      {"--run", Fixture("mill_creek.qm3").string(), "--csv", "missing/dir/out.csv"}, dir.path());
  EXPECT_EQ(noDir.status, 1);
  // Missing directories in the path are not created; the write fails instead.
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  // Nothing else was left in the directory (no temporary file).
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"plain"});
}

TEST(HeadlessRun, AReadOnlyCsvIsNotReplaced) {
  TempDir dir;
  const fs::path input = dir.Write("river.qm3", ReadFile(Fixture("mill_creek.qm3")));
  const fs::path locked = dir.Write("locked.csv", "kept\n");
  // Taking away write permission on the file does not prevent a rename over it, which needs only
  // permission on the directory. A writer that replaces files this way has to look at the mode of
  // the file itself.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The superuser can write to a file whatever its mode bits say, so under root this case would
  // prove nothing. The run and its checks therefore go through RunUnprivileged, whose result is
  // checked as well.
  EXPECT_TRUE(testing_support::RunUnprivileged(
      [&] {
        const ProgramRun run =
            RunProgram({"--run", "river.qm3", "--csv", "locked.csv"}, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Contains(run.err, "read-only file")) << run.err;
        EXPECT_EQ(ReadFile(locked), "kept\n");
      },
      {dir.path(), input, locked}));
}

TEST(HeadlessRun, ASymbolicLinkLoopIsReportedNotReplaced) {
  TempDir dir;
  const fs::path loop = dir.path() / "loop.csv";
  // The target is relative to the directory of the link, so the link points to itself and any
  // attempt to follow it fails.
  fs::create_symlink("loop.csv", loop);
  const ProgramRun run =
      RunProgram({"--run", Fixture("mill_creek.qm3").string(), "--csv", "loop.csv"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "the profiles were not written")) << run.err;
  EXPECT_TRUE(Contains(run.err, "symbolic link")) << run.err;
  // is_symlink looks at the link without following it, so it works on a loop and shows that no
  // regular file has taken its place.
  EXPECT_TRUE(fs::is_symlink(loop));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  // The link must be the only entry, so no temporary file may remain from the failed write.
  EXPECT_EQ(left, std::vector<std::string>{"loop.csv"});
}

// Texts of a file reach the terminal only as printable characters.
TEST(HeadlessRun, ControlCharactersFromTheFileAreShownEscaped) {
  TempDir dir;
  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), in).has_value());
  // The length is given because the text contains a NUL, at which a plain C string would end: 4
  // letters, ESC, 3 characters, BEL, 6 with the blank, NUL and 3 more make 19.
  in.ReceivingStreamName = std::string("Mill\x1b[2J\x07 Creek\0end", 19);
  in.RunTitle = "title\x1b]0;owned\x07";
  const fs::path good = dir.path() / "controls.qm3";
  ASSERT_FALSE(inputs::WriteInputFileTo(good, in).has_value());
  const ProgramRun run = RunProgram({"--run", "controls.qm3"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // Each control byte becomes a backslash, an x and two capital hex digits. The NUL is shown as
  // well and does not cut off the rest of the name.
  EXPECT_TRUE(Contains(run.out, "Receiving stream: Mill\\x1B[2J\\x07 Creek\\x00end\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Run title: title\\x1B]0;owned\\x07\n")) << run.out;

  in.ConcentrationUnits = "\x1b[31mmg/L";  // no longer the units of the factor
  // The literal is in two parts because a \x escape takes in all hex digits that follow, and the 2
  // would become part of it. 0x9B is the one-byte form of ESC [ in 8-bit terminals, so escaping
  // just the bytes below 0x20 would let it through.
  in.PrinterType =
      "\x9b"
      "2J";
  ASSERT_FALSE(inputs::WriteInputFileTo(good, in).has_value());
  const ProgramRun refused = RunProgram({"--run", "controls.qm3"}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "(\"\\x9B2J\")")) << refused.err;
  EXPECT_TRUE(Contains(refused.err, "\"\\x1B[31mmg/L\"")) << refused.err;
  // Looks through both streams of the accepted and of the refused run, as texts from the file
  // appear in reports and in messages alike.
  for (const std::string* text : {&run.out, &run.err, &refused.out, &refused.err}) {
    for (char c : *text) {
      // char may be signed, in which case 0x9B would be negative; the cast makes the range check
      // work on the value 155. Line feed is the one control character let through, so a tab would
      // fail too.
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(c == '\n' || (u >= 0x20 && u < 0x7f)) << "raw byte " << int(u);
    }
  }
}

TEST(HeadlessRun, ExtremeRiverMilesAreRefusedNotRunIntoUselessOutput) {
  TempDir dir;
  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), in).has_value());
  ASSERT_GE(in.ReachCount, 2);
  // Near 1e308 neighbouring doubles lie about 2e292 apart, so subtracting a reach length leaves
  // the river mile unchanged and all points would carry the same one.
  in.UpstreamRiverMile = 1e308;
  ASSERT_FALSE(inputs::WriteInputFileTo(dir.path() / "mile.qm3", in).has_value());
  const ProgramRun mile = RunProgram({"--run", "mile.qm3", "--csv", "out.csv"}, dir.path());
  EXPECT_EQ(mile.status, 1);
  EXPECT_TRUE(Contains(mile.err,
                       "Upstream River Mile is too large to tell the profile's river "
                       "miles apart (1e+308"))
      << mile.err;
  EXPECT_FALSE(fs::exists(dir.path() / "out.csv"));

  // Reading the fixture again puts the normal upstream river mile back, so the second file differs
  // from it in the reach length alone.
  ASSERT_FALSE(inputs::ReadInputFileInto(Fixture("mill_creek.qm3"), in).has_value());
  in.ReachLength[1] = 1e308;
  ASSERT_FALSE(inputs::WriteInputFileTo(dir.path() / "length.qm3", in).has_value());
  const ProgramRun length = RunProgram({"--run", "length.qm3"}, dir.path());
  EXPECT_EQ(length.status, 1);
  EXPECT_TRUE(Contains(length.err, "Reach 1: Reach Length is too long to compute (1e+308)"))
      << length.err;
  EXPECT_EQ(length.out, "");
}

TEST(HeadlessRun, AFullStandardOutputIsAFailure) {
  // Writes to /dev/full fail with "no space left on device". Where the system lacks this device
  // the test is skipped and does not count as failed.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  const ProgramRun run = RunProgram({"--run", Fixture("mill_creek.qm3").string(), "--csv", "-"},
                                    dir.path(), "/dev/full");
  // Output is often buffered, so a write error may surface only at the final flush. The program
  // has to check for it before it settles on its exit status.
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "standard output")) << run.err;
}

TEST(HeadlessRun, HelpAndVersionOnAFullStandardOutputAreFailures) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  TempDir dir;
  // A lone option is answered before the parser is built; with more on the
  // line the parser answers.
  const std::vector<std::string> lines[] = {{"--help"}, {"--version"}, {"--help", "--version"}};
  for (const auto& args : lines) {
    const ProgramRun run = RunProgram(args, dir.path(), "/dev/full");
    // The number of arguments is printed because the first one does not tell {"--help"} and
    // {"--help", "--version"} apart.
    EXPECT_EQ(run.status, 1) << args[0] << " " << args.size();
    EXPECT_TRUE(Contains(run.err, "cannot write to standard output"))
        << args[0] << " " << args.size() << run.err;
  }
}

TEST(HeadlessRun, ADeviceIsWrittenNotReplaced) {
  TempDir dir;
  const ProgramRun run =
      RunProgram({"--run", Fixture("mill_creek.qm3").string(), "--csv", "/dev/null"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Writing a temporary file and renaming it over the target would turn the device into a regular
  // file, which a test run as root could really do to the system.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // A temporary file for this target would be made beside it, in /dev and not in the test's own
  // directory, so that is where traces are looked for.
  for (const auto& e : fs::directory_iterator("/dev")) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".null.tmp")) << e.path();
  }
  if (fs::exists("/dev/full")) {
    const ProgramRun full =
        RunProgram({"--run", Fixture("mill_creek.qm3").string(), "--csv", "/dev/full"}, dir.path());
    EXPECT_EQ(full.status, 1);
    // /dev/full can be opened but not written, so here the failure comes from the write itself,
    // unlike the paths that cannot be created.
    EXPECT_TRUE(Contains(full.err, "the profiles were not written: File error 101")) << full.err;
    EXPECT_TRUE(Contains(full.err, "/dev/full")) << full.err;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

TEST(HeadlessRun, RefusesToWriteTheProfilesOverTheInputFile) {
  TempDir dir;
  const std::string original = ReadFile(Fixture("mill_creek.qm3"));
  const fs::path copy = dir.Write("river.qm3", original);
  // The two names differ as text but lead to the same file, so comparing the arguments as strings
  // would not be enough.
  const ProgramRun run = RunProgram({"--run", "river.qm3", "--csv", "./river.qm3"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "names the input file itself")) << run.err;
  EXPECT_EQ(ReadFile(copy), original);

  // The report over the input with a graph asked for too: refused before the
  // graph is written, so a refused run leaves nothing behind.
  const ProgramRun prn =
      RunProgram({"--run", "river.qm3", "--png", "graph.png", "--prn", "./river.qm3"}, dir.path());
  EXPECT_EQ(prn.status, 1);
  EXPECT_TRUE(Contains(prn.err, "names the input file itself")) << prn.err;
  EXPECT_EQ(ReadFile(copy), original);
  EXPECT_FALSE(fs::exists(dir.path() / "graph.png"));
}

TEST(HeadlessRun, TheProgramReportsUsageErrorsWithStatus2) {
  TempDir dir;
  // There is no r.qm3 in the directory; status 2 and not 1 shows that the command line is judged
  // before a file is opened.
  const ProgramRun unknown = RunProgram({"--run", "r.qm3", "--picture", "g.png"}, dir.path());
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_TRUE(Contains(unknown.err, "unknown option --picture")) << unknown.err;

  // Twelve files again, this time through the real program, to show that the limit reaches the
  // exit status and leaves standard output empty.
  const ProgramRun several = RunProgram(
      {"--run", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "--csv", "-"},
      dir.path());
  EXPECT_EQ(several.status, 2);
  EXPECT_EQ(several.out, "");

  const ProgramRun help = RunProgram({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("QUELMA3 version 2.0\n", 0), 0u);
  const ProgramRun version = RunProgram({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "QUELMA3 version 2.0\n");
}

// The program answers a lone --help or --version before it builds the parser;
// the answer must be the parser's, byte for byte, and nothing else.
TEST(HeadlessRun, ALoneHelpOrVersionIsAnsweredAsTheParserAnswersIt) {
  TempDir dir;
  for (const char* option : {"--help", "--version"}) {
    // The parser's own output serves as the expected text, so a change to the help needs no change
    // here as long as both paths print the same.
    const Parsed parsed = Parse({option});
    ASSERT_EQ(parsed.cmd.exitStatus, 0) << option;
    const ProgramRun run = RunProgram({option}, dir.path());
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.out, parsed.out) << option;
    EXPECT_EQ(run.err, "") << option;
  }
  // Anything more on the line goes to the parser.
  const char* const lines[][3] = {{"quelma3", "--help", "--version"},
                                  {"quelma3", "--helpful", nullptr},
                                  {"quelma3", "--version=1", nullptr},
                                  {"quelma3", "-h", nullptr}};
  for (const auto& argv : lines) {
    // The third slot is either a word or the closing null pointer, which gives an argc of 3 or 2.
    // The row with three words has no null pointer after it, so the callee must go by argc.
    const int argc = argv[2] != nullptr ? 3 : 2;
    // No value means that the option was not answered here and the line is left to the parser.
    // "--helpful" and "--version=1" make sure that the whole word is compared and not just its
    // beginning.
    EXPECT_FALSE(shell::AnswerHelpOrVersion(argc, argv, stdout, stderr).has_value()) << argv[1];
  }
  // argc 1 with a row that does have --help in its second slot: the word lies beyond the count and
  // must not be looked at.
  EXPECT_FALSE(shell::AnswerHelpOrVersion(1, lines[0], stdout, stderr).has_value());
}

// RunHeadless itself, for the one path the program cannot reach.
TEST(RunHeadless, RefusesARunWithoutAFile) {
  // Filled in by hand because the parser turns a --run without a file into a usage error and would
  // not hand over such a command.
  CommandLine cmd;
  cmd.action = CommandLine::Action::kHeadless;
  cmd.runFiles = {};
  std::ostringstream out, err;
  EXPECT_EQ(shell::RunHeadless(cmd, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(Contains(err.str(), "input file")) << err.str();
}

// --- Survey and reach data from CSV ----------------------------------------

namespace csv_import {

using testing_support::Example;
using testing_support::Headless;
using testing_support::Outcome;

const std::string kCedar = Example("cedar_river.qm3").string();

// A survey of the Cedar River: river mile, total water, dissolved water,
// total bed, dissolved bed, suspended solids.
const double kSurvey[][6] = {{46.5, 0.25, 0.11, 2.1, 0.03, 14.8},
                             {31.25, 0.52, 0.24, 4.4, 0.06, 13.9},
                             {18, 0.77, 0.35, 6.2, 0.085, 11.7},
                             {5.5, 0.63, 0.3, 5.1, 0.07, 10.9}};

// Builds the survey as a CSV whose columns are not in the order of kSurvey: the first row is
// written as 14.8, 46.5, 0.25, 0.11, 2.1, 0.03. The import can get this right only by going by the
// names in the header. ExactNumberText is used so that the values read back match those typed in
// directly.
std::string SurveyCsv() {
  // Another order of columns, one name quoted, CR LF line ends.
  std::string csv =
      "SuspendedSolids,\"RiverMile\",TotalWater,DissolvedWater,TotalBed,DissolvedBed\r\n";
  for (const auto& row : kSurvey) {
    csv += model::ExactNumberText(row[5]) + "," + model::ExactNumberText(row[0]) + "," +
           model::ExactNumberText(row[1]) + "," + model::ExactNumberText(row[2]) + "," +
           model::ExactNumberText(row[3]) + "," + model::ExactNumberText(row[4]) + "\r\n";
  }
  return csv;
}

// The Cedar River with the survey typed in: the columns of each row as the
// observed-data screen stores them, then its derived columns.
std::unique_ptr<inputs::ModelInputs> CedarWithTypedSurvey() {
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  EXPECT_FALSE(inputs::ReadInputFileInto(kCedar, *in).has_value());
  // Clears all columns first, so that observations the fixture may hold do not remain in rows the
  // survey does not fill.
  for (auto& column : in->ObservedData) column.fill(0);
  // Observed rows are counted from 1, like the reaches, so the four survey rows go to 1 to 4.
  int r = 1;
  for (const auto& row : kSurvey) {
    in->ObservedData[0][r] = row[0];
    in->ObservedData[1][r] = row[1];
    // The order differs between the two tables: dissolved water is third in kSurvey but goes to
    // column 3, while total bed, the fourth, goes to column 2. Columns 5 and 6 are not typed in by
    // this loop.
    in->ObservedData[3][r] = row[2];
    in->ObservedData[2][r] = row[3];
    in->ObservedData[4][r] = row[4];
    in->ObservedData[7][r] = row[5];
    ++r;
  }
  // Runs after all measured values are in place, and over every row of the table, including those
  // that were left at zero.
  for (int row = 1; row <= inputs::kObservedRows; ++row)
    inputs::DeriveObservedParticulate(*in, row);
  return in;
}

TEST(HeadlessCsvImport, ASurveyFromCsvGivesWhatTheSameSurveyTypedIntoTheFileGives) {
  TempDir dir;
  const fs::path survey = dir.Write("survey.csv", SurveyCsv());
  const fs::path typed = dir.path() / "typed.qm3";
  ASSERT_FALSE(inputs::WriteInputFileTo(typed, *CedarWithTypedSurvey()).has_value());
  const fs::path merged = dir.path() / "merged.qm3";

  const Outcome fromCsv =
      Headless({"--run", kCedar, "--observed", survey.string(), "--fit", "--out", merged.string()});
  ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
  const Outcome fromFile = Headless({"--run", typed.string(), "--fit"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  // The first line is cut off on both sides because the two runs are given different input files.
  // Everything after it must agree.
  const std::string tail = fromCsv.out.substr(fromCsv.out.find('\n'));
  EXPECT_EQ(tail, fromFile.out.substr(fromFile.out.find('\n')));
  // The 4 matches the four survey rows. Without this check the two outputs could agree simply
  // because neither run had any data to fit.
  EXPECT_TRUE(Contains(tail, "TotalWater         4")) << tail;
  // The merged inputs are the file with the survey typed in, line for line.
  EXPECT_EQ(ReadFile(merged), ReadFile(typed));
  // The notice goes to the error stream and so does not disturb the comparison of the standard
  // outputs above.
  EXPECT_TRUE(Contains(fromCsv.err, "written to " + merged.string())) << fromCsv.err;
}

TEST(HeadlessCsvImport, ReachParametersFromCsvGiveWhatTheSameValuesInTheFileGive) {
  TempDir dir;
  // An empty cell leaves the value of the file alone: the first row changes just the velocity of
  // reach 2, the second just Depth[2] of reach 4.
  const fs::path reaches = dir.Write("reaches.csv", "Reach,Velocity,Depth[2]\n2,0.9,\n4,,0.35\n");
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  ASSERT_FALSE(inputs::ReadInputFileInto(kCedar, *in).has_value());
  // If the fixture already had this velocity, the import could do nothing and the comparison would
  // still pass.
  ASSERT_NE(in->Velocity[2], 0.9);
  in->Velocity[2] = 0.9;
  // The index in the heading is the first one of the array and the reach is the second, so
  // Depth[2] in the row of reach 4 is Depth[2][4].
  in->Depth[2][4] = 0.35;
  const fs::path typed = dir.path() / "typed.qm3";
  ASSERT_FALSE(inputs::WriteInputFileTo(typed, *in).has_value());
  const Outcome fromCsv = Headless({"--run", kCedar, "--reaches", reaches.string(), "--csv", "-"});
  ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
  const Outcome fromFile = Headless({"--run", typed.string(), "--csv", "-"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromCsv.out, fromFile.out);
  const Outcome plain = Headless({"--run", kCedar, "--csv", "-"});
  // A run without the CSV must differ, or the equality above would not show that the imported
  // values reached the computation.
  EXPECT_NE(plain.out, fromCsv.out);
}

TEST(HeadlessCsvImport, ABadCsvIsNamedWithItsLineAndColumnAndNothingIsWritten) {
  TempDir dir;
  const fs::path bad = dir.Write("bad.csv", "RiverMile,TotalWater\n40,0.3\n30,abc\n");
  const fs::path out = dir.path() / "out.csv";
  const Outcome o = Headless({"--run", kCedar, "--observed", bad.string(), "--csv", out.string()});
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(Contains(o.err,
                       "bad.csv: line 3, column 2 (TotalWater): \"abc\" is not a number; "
                       "nothing was taken from it"))
      << o.err;
  EXPECT_FALSE(fs::exists(out));
  const Outcome missing =
      Headless({"--run", kCedar, "--reaches", (dir.path() / "none.csv").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.err, "--reaches ")) << missing.err;
  // Values the input checks refuse are refused as from the file.
  const fs::path negative = dir.Write("negative.csv", "Reach,Depth\n1,-2\n");
  // -2 is a proper number, so the import accepts it and the refusal comes from the checks that
  // values in an input file go through as well.
  const Outcome checked = Headless({"--run", kCedar, "--reaches", negative.string()});
  EXPECT_EQ(checked.status, 1);
  EXPECT_TRUE(Contains(checked.err, "cannot be run")) << checked.err;
}

TEST(HeadlessCsvImport, TheMergedInputsNeverReplaceAnInput) {
  TempDir dir;
  const fs::path river = dir.Write("river.qm3", ReadFile(kCedar));
  const fs::path survey = dir.Write("survey.csv", SurveyCsv());
  // Both files the run reads are tried as the target: the river itself and the survey. The
  // fragment "names the" is short so that it fits the message for either.
  for (const fs::path& target : {river, survey}) {
    const std::string before = ReadFile(target);
    const Outcome o = Headless(
        {"--run", river.string(), "--observed", survey.string(), "--out", target.string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(Contains(o.err, "names the")) << o.err;
    // The contents are compared as well, because an error reported after the file had been
    // overwritten would come too late.
    EXPECT_EQ(ReadFile(target), before);
  }
}

TEST(HeadlessCsvImport, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--observed", "s.csv"}, "--observed needs --run FILE"},
      {{"--reaches", "r.csv"}, "--reaches needs --run FILE"},
      {{"--run", "a.qm3", "b.qm3", "--observed", "s.csv"}, "not a multiple simulation"},
      {{"--run", "a.qm3", "--observed", "-"}, "--observed needs the name of a CSV file"},
      {{"--run", "a.qm3", "--reaches"}, "--reaches needs a value"},
      {{"--run", "a.qm3", "--observed", "a.csv", "--observed", "b.csv"},
       "--observed may be given only once"},
      {{"--run", "a.qm3", "--out", "m.qm3"}, "--out needs --calibrate, --observed or --reaches"},
      {{"--run", "a.qm3", "--observed", "s.csv", "--out", "-"}, "--out needs an input file name"},
  };
  // The two rows with "-" show that the shorthand accepted by --csv is not accepted as a name for
  // --observed or --out.
  for (const auto& c : cases) ExpectUsageError(c.args, c.message);
}

}  // namespace csv_import

}  // namespace
