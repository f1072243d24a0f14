/*
 * Turns the program's arguments into one CommandLine that says whether to exit, run headless or
 * start the interactive program. ParseCommandLine rewrites what follows a bare double dash, checks
 * repeated options and flags given a value, lets the CLI11 parser fill local variables, and then
 * applies the rules between options while copying values into cmd. The fit, allocation and
 * document options are finished by their own functions, which depend on fields set before them, so
 * the order of the calls matters. The first problem found is printed by UsageError, whose result
 * ends the parsing. AnswerHelpOrVersion is a separate short way for a lone help or version option.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <tuple>

#include "app/command_support.h"
#include "app/option_parser.h"
#include "platform/standard_streams.h"

namespace shell {

namespace {

// The limits here, such as 11 files, 14 groups, 256 threads and 10000000 runs, are plain text and
// do not follow the constants used by the checks, so a changed limit has to be changed here as
// well. Within the raw string a closing parenthesis directly followed by a double quote would end
// the text early.
constexpr const char* kUsage = R"(Steady-state river water-quality model for one toxic pollutant.

Usage:
  quelma3 [--printer DEST] [FILE]
  quelma3 --run FILE [FILE...] [--csv OUT] [--prn OUT] [--fit] [--fit-csv OUT]
  quelma3 --run FILE --sensitivity K=P[,K=P...] [--csv OUT] [--prn OUT]
  quelma3 --run FILE --standard VALUE[,FROM,TO]... [--discharge D=CONC]... [--csv OUT] [--prn OUT]
  quelma3 --run FILE --calibrate K[,K...] [--bounds LOW,HIGH] [--out FILE.qm3]
          [--seed S] [--threads N]
  quelma3 --run FILE --standard VALUE[,FROM,TO]... [--discharge D=CONC]... --allocate
          [--margin P]
  quelma3 --run FILE --uncertainty N --vary K=CV[,K=CV...] [--seed S] [--threads N]
          [--standard ...] [--discharge D=CONC]... [--csv OUT]
  quelma3 --run FILE [--observed FILE.csv] [--reaches FILE.csv] [--out FILE.qm3]
          [mode options]
  quelma3 --run FILE... [mode options] --json OUT
  quelma3 --run FILE... [--graph NAME] [--png OUT] [--svg OUT] [--pdf OUT] [--size WxH]
                     [--print OUT [--printer-type FX|LQ|LJ] [--quality LOW|MEDIUM|HIGH]]
                     [--title TEXT] [--axis reach|mile] [--grid] [--mono]
  quelma3 --run FILE... [run mode options] --report OUT.pdf|OUT.html [--paper A4|Letter]
  quelma3 --help | --version

Interactive program:
  FILE            input file (.qm3) to read at start-up; a name or a pattern
                  with "*" or "?" (a pattern opens the program without reading)
  --printer DEST  where "PRN" output goes: a file or device path

Headless run (no screens):
  --run FILE      calibration / verification run of the input file FILE; the
                  inputs are checked as the input screens check them first;
                  with several files (up to 11, the same reaches in each): a
                  multiple simulation of them in that order
  --csv OUT       write the profiles to OUT as CSV ("-" for standard output);
                  without it a short summary is printed instead (for one
                  file, also not with --prn, --fit, --fit-csv or a graph).
                  With several sets, a first column Set names the file or
                  the set
  --prn OUT       write the ".prn" report (the profile table) to OUT ("-" for
                  standard output); one after another for several sets
  --sensitivity K=P[,K=P...]
                  sensitivity analysis: group K (1-14) raised and lowered by
                  P percent (below 100; at most five groups are analysed):
                   1 velocity           2 depth              3 active bed depth
                   4 water decay rates  5 volatilization     6 bed decay rates
                   7 settling           8 resuspension       9 water partition
                  10 bed partition     11 diffusive exchange 12 bed solids
                  13 upstream toxicant 14 upstream suspended solids
  --standard VALUE[,FROM,TO]
                  waste load allocation: a standard for the water column's
                  total toxicant over river miles FROM to TO (the whole river
                  when left out; a 0 is mile 0 on a river that reaches it,
                  otherwise the whole river, with a warning); up to three.
                  Prints whether the run exceeds each and over which river
                  miles; exit status 0 either way
  --discharge D=CONC
                  waste load allocation: discharge D (1..number of
                  discharges) at total toxicant CONC; repeat for others

Survey and reach data from CSV (with --run of one file, in any mode):
  --observed FILE.csv
                  replace the observed river data for the run: a header
                  naming RiverMile and any of TotalWater, DissolvedWater,
                  ParticulateWater, TotalBed, DissolvedBed, ParticulateBed,
                  SuspendedSolids, then a row per station (up to 50); the
                  derived columns derived as the observed-data screen does
  --reaches FILE.csv
                  replace reach parameters: a header naming Reach and reach
                  inputs (ReachLength, Depth, Depth[2], Velocity,
                  ParticulateDecayRate[1|2], DissolvedDecayRate[1|2],
                  VolatilizationRate, SettlingVelocity, ResuspensionVelocity,
                  PartitionCoefficient[1|2], DiffusiveExchange,
                  AtmosphericDeposition), a row per reach; empty fields keep
                  the file's values. A bad CSV is refused with its line and
                  column
  --out FILE.qm3  without --calibrate: write the merged inputs

Fit to the observed data (with --run):
  --fit           print the goodness-of-fit statistics of every profile that
                  has observed data (n, bias, percent bias, RMSE, NSE, R2)
  --fit-csv OUT   write the same statistics to OUT as CSV ("-" for standard
                  output)

Graphs of a headless run:
  --graph NAME    the profile to draw: total-water (default), dissolved-water,
                  particulate-water, total-bed, dissolved-bed, particulate-bed,
                  suspended-solids, burial-velocity
  --png OUT       draw the graph as the graph viewer shows it into a PNG
  --svg OUT       the same graph as an SVG image: vector paths and text
  --pdf OUT       the same graph as a one-page PDF, its text searchable
  --size WxH      the size of the PNG and the SVG in pixels, of the PDF in
                  points (default 640x480)
  --title TEXT    draw the graph as a printed page does: TEXT below the plot
                  instead of the key help, the background white; --title ""
                  gives a clean figure with no text below the plot (also for
                  --print)
  --axis reach|mile
                  the distance axis by reach number (default) or river mile
  --grid          dotted grid lines across the plot
  --mono          black on white; the curves of several sets told apart by
                  their line style (solid, dashed, dotted, dash-dot, ...),
                  as on a printed page
  --print OUT     draw the graph as a printed page and write the printer's
                  byte stream to OUT, for the printer and quality of the input
                  file unless these say otherwise:
  --printer-type FX|LQ|LJ       Epson FX (9 pin), Epson LQ (24 pin), HP LaserJet
  --quality LOW|MEDIUM|HIGH     the printer's low, medium or high resolution

Automatic calibration (with --run):
  --calibrate K[,K...]
                  fit the multipliers of sensitivity groups K (1 Velocity,
                  2 Average Depth, 3 Active Bed Depth, 4 Water Column Decay
                  Rates, 5 Volatilization, 6 Bed Decay Rates, 7 Settling
                  Velocity, 8 Resuspension Velocity, 9 Water Column Partition
                  Coefficient, 10 Bed Partition Coefficient, 11 Diffusive
                  Exchange, 12 Bed Solids, 13 Upstream Toxicant, 14 Upstream
                  Suspended Solids; those of the file's complexity) to the
                  observed data: the sum of 1 - NSE over the profiles
  --bounds LOW,HIGH
                  the range of every multiplier (default 0.1,10)
  --out FILE.qm3  write the calibrated inputs as an input file (not over the
                  input file itself)

Allowable concentrations and uncertainty (with --run):
  --allocate      with --standard: the allowable total toxicant concentration
                  of each discharge (the others as given) and the largest
                  common factor of all discharges, computed exactly, and the
                  standard and river mile where each binds; then the loads
                  in kg/day and lb/day: each discharge's allowable load (its
                  flow in MGD times its allowable concentration), the
                  upstream load, the deposition and the total. Exit status 1
                  when a standard cannot be met even with a discharge at 0
  --margin P      with --allocate: a margin of safety of P percent (0 to
                  below 100): every standard lowered by P percent for the
                  allowable values; the load table adds the margin, the total
                  at the full standards minus the total at the lowered ones
  --uncertainty N Monte Carlo analysis of N runs (1-10000000, Latin hypercube
                  sampling, on every processor). Prints the probability that each
                  --standard is exceeded on its stretch; --csv writes the
                  5th, 50th and 95th percentiles of every profile at every
                  point (TotalWater_p5, TotalWater_p50, TotalWater_p95, ...);
                  --png and --print draw the baseline with its 5-95 % band
  --vary K=CV[,K=CV...]
                  with --uncertainty: the inputs of sensitivity group K
                  (1-14, as for --sensitivity) multiplied in each run by one
                  lognormal factor with median 1 and coefficient of
                  variation CV
  --seed S        with --uncertainty: the seed (0-18446744073709551615); the
                  same seed gives the same numbers. Without it a seed is
                  chosen and printed. With --calibrate: the seed of the
                  search's 16 starts (default 20261222)
  --threads N     with --uncertainty or --calibrate: the worker threads
                  (1-256; default one per processor the program may use, as
                  taskset or a container's CPU set allows). The answer is
                  the same on any number

Report (with --run and any run mode):
  --report OUT    the whole run as a paginated PDF (OUT.pdf) or a web page
                  (OUT.html): the inputs as the printed report gives them,
                  the observed data, the fit statistics, the profile table,
                  the mode's results (standards, exceedances, allowable
                  concentrations and loads; percentile bands and exceedance
                  probabilities; multipliers and the fit before and after),
                  and pages of graphs of every profile with its observations;
                  the file name, the run's date and the page number on every
                  page. The mode prints what it prints without it
  --paper A4|Letter
                  the report's paper (default: the locale's, LC_PAPER)

JSON (with --run, in every mode):
  --json OUT      write what the mode prints (the run's summary, the fit
                  statistics, the exceedances, the allowable concentrations
                  and loads, the calibration multipliers, the exceedance
                  probabilities) as JSON to OUT; "-" for standard output,
                  which then holds the JSON alone

  --help          show this help and exit
  --version       show the version and exit

Exit status: 0 success, 1 bad input or a failed run, 2 usage error,
70 internal error (a fault of the program: please report it).

Examples:
  quelma3 river.qm3
  quelma3 --printer /tmp/printer.out "*.qm3"
  quelma3 --run river.qm3 --csv river.csv
  quelma3 --run river.qm3 --csv - | head
  quelma3 --run low.qm3 mid.qm3 high.qm3 --csv scenarios.csv
  quelma3 --run river.qm3 --sensitivity 1=10,13=25
  quelma3 --run river.qm3 --standard 0.3 --discharge 2=8.5 --prn alloc.prn
  quelma3 --run river.qm3 --fit
  quelma3 --run river.qm3 --observed survey.csv --fit
  quelma3 --run river.qm3 --standard 0.5 --allocate --json loads.json
  quelma3 --run river.qm3 --reaches reaches.csv --out merged.qm3
  quelma3 --run river.qm3 --calibrate 4,7,9 --out calibrated.qm3
  quelma3 --run river.qm3 --standard 0.5 --standard 0.45,30,10 --allocate
  quelma3 --run river.qm3 --standard 0.5 --allocate --margin 10
  quelma3 --run river.qm3 --uncertainty 2000 --vary 4=0.3,9=0.5 --standard 0.45
  quelma3 --run river.qm3 --uncertainty 2000 --vary 4=0.3 --seed 7 --csv bands.csv
  quelma3 --run river.qm3 --graph suspended-solids --png solids.png
  quelma3 --run river.qm3 --print page.pcl --printer-type LJ --quality HIGH
  quelma3 --run river.qm3 --axis mile --title "Figure 2. Total toxicant" --svg fig2.svg
  quelma3 --run river.qm3 --standard 0.5 --allocate --report permit.pdf --paper Letter
)";

// The options that take a value, for a clearer message when it is missing.
constexpr std::string_view kValueOptions[] = {
    "--run",       "--csv",      "--printer", "--prn",  "--sensitivity", "--standard",
    "--discharge", "--graph",    "--png",     "--size", "--print",       "--printer-type",
    "--quality",   "--observed", "--reaches", "--json"};
// The options that take no value: "--fit=0" is refused rather than read as
// "not --fit".
constexpr std::string_view kFlagOptions[] = {"--fit",     "--allocate", "--help",
                                             "--version", "--grid",     "--mono"};
// The graph export's options that take one value each.
constexpr std::string_view kGraphOptions[] = {"--graph", "--png",          "--size",
                                              "--print", "--printer-type", "--quality"};
// Matched letter for letter, so Total-Water is refused. The error text for --graph spells these
// names out itself and has to be kept in step with this table.
constexpr std::string_view kProfileNames[] = {
    "total-water",       "total-bed",       "dissolved-water",  "dissolved-bed",
    "particulate-water", "particulate-bed", "suspended-solids", "burial-velocity"};

// "WxH" with both from 16 to 8192, each a whole number by the rule of every
// number in an option ("1280 x 960" and "+1280x960" too).
bool ParseSize(const std::string& text, int& width, int& height) {
  // The first x of either case divides the text: 1280x960 gives 1280 and 960. In 1x2x3 the second
  // part is 2x3, which is no whole number, so the size is refused.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  if (!ParseOptionNumber(std::string_view(text).substr(0, x), w) ||
      !ParseOptionNumber(std::string_view(text).substr(x + 1), h)) {
    return false;
  }
  if (w < 16 || w > 8192 || h < 16 || h > 8192) return false;
  // The results are stored only after both numbers have passed, so a refused size leaves the
  // caller's values as they were.
  width = w;
  height = h;
  return true;
}

// Prints the problem at once and returns a result with status 2. A caller has to return that
// result directly; calling this and going on would print a second message for the same command
// line.
CommandLine UsageError(const std::string& problem) {
  platform::StandardError() << "quelma3: " << problem
                            << "\nRun \"quelma3 --help\" for the options.\n";
  CommandLine cmd;
  cmd.action = CommandLine::Action::kExit;
  cmd.exitStatus = 2;
  return cmd;
}

// The silent counterpart of UsageError, for answers already printed, or failures already reported,
// by the caller.
CommandLine ExitWith(int status) {
  CommandLine cmd;
  cmd.action = CommandLine::Action::kExit;
  cmd.exitStatus = status;
  return cmd;
}

// What --help or --version prints.
std::string HelpOrVersionText(bool help) {
  // For help the version line is followed by a blank line and the usage; for the version it is
  // followed by a line end only.
  std::string text = kVersionLine;
  text += help ? "\n\n" : "\n";
  if (help) text += kUsage;
  return text;
}

// Shared by the stream answer and the C stdio answer, so both report a failed write in the same
// words.
constexpr const char* kCannotWrite = "quelma3: cannot write to standard output\n";

// The usage and the version are the whole output of their options: standard
// output that takes nothing (a full disk) is a failure, not a success.
CommandLine AnswerThroughStreams(bool help) {
  std::ostream& out = platform::StandardOutput();
  out << HelpOrVersionText(help);
  // Buffered text may meet a full disk only when it is flushed, so the stream's state is tested
  // after the flush and not before.
  out.flush();
  if (out) return ExitWith(0);
  platform::StandardError() << kCannotWrite;
  return ExitWith(1);
}

// Compares whole names only: --csv matches, while --csv=river.csv does not. The tables of the fit,
// allocation and document options are searched as well, so an option added to one of them gets the
// missing-value check and the double-dash handling without a change here.
bool IsValueOption(std::string_view arg) {
  for (std::string_view name : kValueOptions)
    if (arg == name) return true;
  for (std::string_view name : kFitValueOptions)
    if (arg == name) return true;
  for (std::string_view name : kAllocateValueOptions)
    if (arg == name) return true;
  for (std::string_view name : kDocumentValueOptions)
    if (arg == name) return true;
  return false;
}

// A lone dash does not count as an option, because it commonly stands for standard output; -x and
// --name do.
bool LooksLikeOption(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-';
}

// A value option at the end of the line or followed by another option.
std::optional<std::string> MissingValue(const std::vector<const char*>& args) {
  // Starts at 1 to pass over the program name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // "--csv=" gives no value either.
    if (arg.ends_with('=') && IsValueOption(arg.substr(0, arg.size() - 1))) {
      return std::string(arg.substr(0, arg.size() - 1)) + " needs a value";
    }
    // An argument in the joined form, such as --run=-dash.qm3, is no bare option name and is
    // passed over here, so a value that begins with dashes can be given that way.
    if (!IsValueOption(arg)) continue;
    // Only a following word with two dashes counts as another option. So --csv --fit is reported
    // as lacking a value, while --csv - keeps its meaning of standard output.
    if (i + 1 >= args.size() || std::string_view(args[i + 1]).starts_with("--")) {
      return std::string(arg) + " needs a value";
    }
  }
  return std::nullopt;
}

// Two outputs of one run written to one file: the second would replace the
// first. Standard output ("-") is guarded by each option on its own; a
// device or a pipe ("/dev/null") takes one output after the other.
std::optional<std::string> SharedOutputFile(const CommandLine& cmd) {
  // The table points into cmd and is used only during this call. Its order decides which option is
  // named first in the message. An output option missing from it would not be compared with the
  // others.
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"--csv", &cmd.csvOut},
      {"--json", &cmd.jsonOut},
      {"--prn", &cmd.prnOut},
      {"--fit-csv", &cmd.fit.fitCsvOut},
      {"--out", &cmd.fit.calibratedOut},
      {"--png", &cmd.pngOut},
      {"--print", &cmd.printOut},
      {"--svg", &cmd.documents.svgOut},
      {"--pdf", &cmd.documents.pdfOut},
      {"--report", &cmd.documents.reportOut}};
  // Each pair is compared once, the later entry against the earlier one. Outputs that are not set,
  // or go to standard output, drop out on either side.
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    const std::optional<std::string>& a = *outputs[i].second;
    if (!a || *a == "-") continue;
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      const std::optional<std::string>& b = *outputs[j].second;
      if (!b || *b == "-") continue;
      std::error_code ec;
      const auto kind = std::filesystem::status(*a, ec).type();
      // Only a name that exists and is neither a regular file nor a directory is let through. A
      // name that does not exist yet, or whose state cannot be read, is treated as a file. So
      // --csv /dev/null --json /dev/null passes, while two outputs to a new a.csv are refused.
      const bool device = !ec && kind != std::filesystem::file_type::regular &&
                          kind != std::filesystem::file_type::not_found &&
                          kind != std::filesystem::file_type::directory;
      // Equal text already settles the case of a file that does not exist yet; SameFile is asked
      // only when the names are spelled differently.
      if (!device && (*a == *b || SameFile(*a, *b))) {
        return std::string(outputs[i].first) + " and " + outputs[j].first +
               " name the same file (" + *b + "); choose two names";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// The options of the fit and allocation modes are declared here, with the
// rest of the parser, so that their files need not include its header (each
// file that does builds the parser's global checks again at start-up).
void AddFitOptions(CLI::App& app, FitOptionValues& values) {
  // The parser keeps references to these fields and writes to them while parsing, so values has to
  // outlive the parse. The option pointers are kept to tell an option that was not given from one
  // given an empty value; they belong to app and are valid only as long as it is.
  app.add_flag("--fit", values.fit);
  values.fitCsvOption = app.add_option("--fit-csv", values.fitCsv);
  values.calibrateOption = app.add_option("--calibrate", values.calibrate);
  values.boundsOption = app.add_option("--bounds", values.bounds);
  values.outOption = app.add_option("--out", values.out);
}

// Bound in the same way as the fit options. The numbers are taken as text, so that
// FinishAllocateOptions can refuse a bad one in the program's own words and quote it.
void AddAllocateOptions(CLI::App& app, AllocateOptionValues& values) {
  app.add_flag("--allocate", values.allocate);
  values.uncertaintyOption = app.add_option("--uncertainty", values.uncertainty);
  values.varyOption = app.add_option("--vary", values.vary);
  values.seedOption = app.add_option("--seed", values.seed);
  values.marginOption = app.add_option("--margin", values.margin);
  values.threadsOption = app.add_option("--threads", values.threads);
}

// Answers through C stdio without building the parser, and only when the option is the sole
// argument. An empty result means that the command line still has to go through ParseCommandLine,
// which also finds --help among other arguments.
std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv, std::FILE* out,
                                       std::FILE* err) {
  if (argc != 2) return std::nullopt;
  const std::string_view arg = argv[1];
  if (arg != "--help" && arg != "--version") return std::nullopt;
  const bool written = std::fputs(HelpOrVersionText(arg == "--help").c_str(), out) >= 0;
  // The flush comes first in the condition, so it is done even when fputs has failed. A full disk
  // often shows up only there, and then the status is 1 and not 0.
  if (std::fflush(out) == 0 && written && !std::ferror(out)) return 0;
  std::fputs(kCannotWrite, err);
  return 1;
}

// Goes in stages: rewrite the arguments after a bare double dash, look for mistakes the parser
// would word differently or accept, parse, check the graph options, and then split into the
// headless and the interactive case. Each stage returns at its first error. Both cases return a
// cmd whose action is set; apart from the messages and the help or version text, nothing is
// written and no file is read here.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  // Nothing after "--" is an option, even when it begins with "-". Right after
  // an option that takes a value, "--" gives that option its value (all of
  // them for --run): "--run -- -dash.qm3". The rest are file names.
  std::vector<const char*> args;
  std::vector<std::string> afterDashes;
  // A deque leaves its elements in place when it grows, so the c_str() pointers stored in args
  // stay valid. A vector could move the strings and leave those pointers dangling.
  std::deque<std::string> joined;  // "--run=VALUE" forms, owned for `args`
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::string_view(argv[i]) == "--") {
      afterDashes.assign(argv + i + 1, argv + argc);
      // The size test keeps the program name from being taken for an option. With nothing after
      // the double dash the option stays as it is and is later reported as lacking its value.
      if (args.size() > 1 && IsValueOption(args.back()) && !afterDashes.empty()) {
        const std::string option = args.back();
        args.pop_back();
        // --run takes every remaining word, any other option just one. So --csv -- -out.csv
        // river.qm3 becomes --csv=-out.csv, and river.qm3 is left over as a file name.
        const std::size_t values = option == "--run" ? afterDashes.size() : 1;
        for (std::size_t v = 0; v < values; ++v) {
          // Joined with an equals sign, because a value that begins with a dash would be read as
          // an option if it stood alone. Several files for --run become several --run= arguments,
          // which add to the same list in order.
          args.push_back(joined.emplace_back(option + "=" + afterDashes[v]).c_str());
        }
        // The words used up as values are removed; otherwise they would be counted again as input
        // files below.
        afterDashes.erase(afterDashes.begin(), afterDashes.begin() + static_cast<long>(values));
      }
      break;
    }
    args.push_back(argv[i]);
  }
  // The parser takes the first argument for the program name and skips it, so there has to be one.
  if (args.empty()) args.push_back("quelma3");  // no program name at all

  CLI::App app{"QUELMA3", "quelma3"};
  app.set_help_flag("--help");
  app.set_version_flag("--version", std::string(kVersionLine));
  app.allow_extras();  // unknown arguments are reported below, in our words

  std::vector<std::string> runFiles, files;
  std::string csvValue, printerValue;
  // At least one value and no upper limit, so the limit of 11 files can be checked below with a
  // message that gives the number named.
  app.add_option("--run", runFiles)->expected(1, -1);
  CLI::Option* csvOption = app.add_option("--csv", csvValue);
  CLI::Option* printerOption = app.add_option("--printer", printerValue);
  std::string prnValue, sensitivityValue;
  std::vector<std::string> standardValues, dischargeValues;
  CLI::Option* prnOption = app.add_option("--prn", prnValue);
  CLI::Option* sensitivityOption = app.add_option("--sensitivity", sensitivityValue);
  std::string observedValue, reachesValue;
  CLI::Option* observedOption = app.add_option("--observed", observedValue);
  CLI::Option* reachesOption = app.add_option("--reaches", reachesValue);
  std::string jsonValue;
  CLI::Option* jsonOption = app.add_option("--json", jsonValue);
  // Each mention takes exactly one value and all mentions are kept in order. A further word after
  // the value is therefore not swallowed as a second standard. --discharge works the same way.
  app.add_option("--standard", standardValues)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--discharge", dischargeValues)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // Any number of bare file names is accepted here, so that a second one can be refused below by
  // name.
  app.add_option("file", files)->expected(0, -1);
  FitOptionValues fitValues;
  AddFitOptions(app, fitValues);
  AllocateOptionValues allocateValues;
  AddAllocateOptions(app, allocateValues);
  DocumentOptionValues documentValues;
  AddDocumentOptions(app, documentValues);
  // Both arrays run parallel to kGraphOptions. Further down, graphOptions[0] is used as --graph
  // and graphOptions[2] as --size, so reordering that table would attach those rules to the wrong
  // options.
  std::string graphValues[std::size(kGraphOptions)];
  CLI::Option* graphOptions[std::size(kGraphOptions)];
  for (std::size_t i = 0; i < std::size(kGraphOptions); ++i) {
    graphOptions[i] = app.add_option(std::string(kGraphOptions[i]), graphValues[i]);
  }

  // Done before the parse, which would accept such a value. For --fit=0 the rest after the flag
  // name is =0, so it is refused; for --fit-csv=x the rest begins with a dash, so it is not
  // mistaken for --fit.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    for (std::string_view flag : kFlagOptions) {
      if (arg.starts_with(flag) && arg.substr(flag.size()).starts_with("=")) {
        return UsageError(std::string(flag) + " takes no value (\"" + std::string(arg) + "\")");
      }
    }
  }
  // A --help anywhere turns off the repeat check, so that a user who asks for help gets it even
  // with a repeated option on the line.
  bool help = false;
  for (std::size_t i = 1; i < args.size(); ++i)
    help = help || std::string_view(args[i]) == "--help";
  if (!help) {
    // A repeated single-value option, in our words rather than the parser's.
    std::vector<std::string_view> single = {"--csv",      "--printer", "--prn", "--sensitivity",
                                            "--observed", "--reaches", "--json"};
    // The tables of the other modes are added whole, so their options may each be given once.
    // --run, --standard and --discharge are not in the list written out above, since they may be
    // repeated.
    single.insert(single.end(), std::begin(kFitValueOptions), std::end(kFitValueOptions));
    single.insert(single.end(), std::begin(kAllocateValueOptions), std::end(kAllocateValueOptions));
    single.insert(single.end(), std::begin(kDocumentValueOptions), std::end(kDocumentValueOptions));
    for (std::string_view name : kGraphOptions) single.push_back(name);
    for (std::string_view name : single) {
      int seen = 0;
      for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Both spellings count: --csv a.csv --csv=b.csv makes two. The equals sign has to follow
        // the name directly, so --fit-csv is not counted when another option's name is only its
        // beginning.
        if (arg == name || (arg.starts_with(name) && arg.substr(name.size()).starts_with("="))) {
          ++seen;
        }
      }
      if (seen > 1) return UsageError(std::string(name) + " may be given only once");
    }
  }

  try {
    // The parser reports help and version as exceptions derived from its general error type. Their
    // handlers have to stand before the general one, or a request for help would end as a usage
    // error.
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp&) {
    return AnswerThroughStreams(true);
  } catch (const CLI::CallForVersion&) {
    return AnswerThroughStreams(false);
  } catch (const CLI::ParseError& e) {
    // A missing value is looked for first, because its message names the option at fault; the
    // parser's own text is used only when that finds nothing.
    if (auto missing = MissingValue(args)) return UsageError(*missing);
    return UsageError(e.what());
  }
  // Asked again after a parse that went through, for an empty value or a following option that the
  // parser accepted as a value.
  if (auto missing = MissingValue(args)) return UsageError(*missing);
  // The words after the double dash join the bare file names only now, so the parser never sees
  // them and cannot read one as an option.
  files.insert(files.end(), afterDashes.begin(), afterDashes.end());

  // Two passes over the leftovers: an unknown option is reported before any stray word, wherever
  // it stands, as it is often the reason why the word was left over.
  for (const std::string& extra : app.remaining()) {
    if (LooksLikeOption(extra)) {
      // Only the name is shown: --foo=3 is reported as --foo. Without an equals sign the whole
      // text is kept.
      const std::string name = extra.substr(0, extra.find('='));
      return UsageError("unknown option " + name);
    }
  }
  // The loop ends at its first item, so it serves as a test for any leftover and names the first.
  for (const std::string& extra : app.remaining()) {
    return UsageError("unexpected argument \"" + extra + "\"");
  }
  if (files.size() > 1) {
    return UsageError("only one input file may be named (\"" + files[1] + "\" is one too many)");
  }
  // Each list holds one value or none. An empty list means the option was not given, while an
  // empty text inside it means it was given without a usable value; the checks below treat the two
  // differently.
  std::vector<std::string> csvOut, printer;
  if (csvOption->count() > 0) csvOut.push_back(csvValue);
  if (printerOption->count() > 0) printer.push_back(printerValue);

  CommandLine cmd;
  bool graphOptionGiven = false;
  for (std::size_t i = 0; i < std::size(kGraphOptions); ++i) {
    // Options that were not given are passed over, so cmd keeps its defaults for them and the
    // empty-value check applies only to those that were.
    if (graphOptions[i]->count() == 0) continue;
    graphOptionGiven = true;
    const std::string_view name = kGraphOptions[i];
    const std::string& value = graphValues[i];
    if (value.empty()) return UsageError(std::string(name) + " needs a value");
    if (name == "--graph") {
      if (std::find(std::begin(kProfileNames), std::end(kProfileNames), value) ==
          std::end(kProfileNames)) {
        // The names are listed by hand in the order of the usage text, not taken from the table.
        return UsageError("--graph " + value +
                          ": not a profile (total-water, dissolved-water, particulate-water, "
                          "total-bed, dissolved-bed, particulate-bed, suspended-solids, "
                          "burial-velocity)");
      }
      cmd.graph = value;
    } else if (name == "--png" || name == "--print") {
      // An image or a printer's byte stream is binary and goes to a file or a
      // device; a "-" would otherwise become a file of that name.
      if (value == "-") {
        return UsageError(std::string(name) +
                          " - : " + (name == "--png" ? "a PNG" : "a printed page") +
                          " goes to a file or a device, not to standard output; name one");
      }
      (name == "--png" ? cmd.pngOut : cmd.printOut) = value;
    } else if (name == "--size") {
      // On success ParseSize writes straight into cmd; on a refusal cmd is given up anyway.
      if (!ParseSize(value, cmd.pngWidth, cmd.pngHeight)) {
        return UsageError("--size " + value + ": give WxH, each from 16 to 8192 (e.g. 1280x960)");
      }
    } else if (name == "--printer-type") {
      if (value != "FX" && value != "LQ" && value != "LJ") {
        return UsageError("--printer-type " + value + ": give FX, LQ or LJ");
      }
      cmd.printerKind = value;
    } else if (name == "--quality") {
      // Compared in capitals only, as for --printer-type, so low or High is refused.
      if (value != "LOW" && value != "MEDIUM" && value != "HIGH") {
        return UsageError("--quality " + value + ": give LOW, MEDIUM or HIGH");
      }
      cmd.quality = value;
    }
  }
  // Comes after the loop above, because it has to be told whether a PNG or a printed page was
  // asked for.
  if (auto problem =
          FinishDocumentOptions(documentValues, cmd.pngOut || cmd.printOut, cmd.documents)) {
    return UsageError(*problem);
  }
  // Remembers whether a document option was given, for the interactive case below, where it is
  // refused. --axis is counted separately.
  const bool documentGiven = cmd.documents.svgOut || cmd.documents.pdfOut ||
                             cmd.documents.reportOut || cmd.documents.looks() ||
                             documentValues.axisOption->count() > 0;
  // --size applies to the PNG, the SVG and the PDF graph but not to a printed page, so --print
  // alone does not satisfy it.
  if (graphOptions[2]->count() > 0 && !cmd.pngOut && !cmd.documents.svgOut &&
      !cmd.documents.pdfOut) {
    return UsageError("--size needs --png OUT, --svg OUT or --pdf OUT");
  }
  if ((cmd.printerKind || cmd.quality) && !cmd.printOut) {
    return UsageError(std::string(cmd.printerKind ? "--printer-type" : "--quality") +
                      " needs --print OUT");
  }
  // A report does not satisfy --graph: only the four outputs that draw a single profile are
  // accepted as a reason for choosing one.
  if (graphOptions[0]->count() > 0 && !cmd.pngOut && !cmd.printOut && !cmd.documents.svgOut &&
      !cmd.documents.pdfOut) {
    return UsageError("--graph needs --png OUT, --svg OUT, --pdf OUT or --print OUT");
  }
  // Compares the text only, and before it is known whether --run was given. SharedOutputFile later
  // makes the fuller comparison for headless runs.
  if (cmd.pngOut && cmd.printOut && *cmd.pngOut == *cmd.printOut) {
    return UsageError("--png and --print name the same file");
  }
  // Everything for a headless run happens in this block, which always returns. The code after it
  // can therefore rely on there being no --run.
  if (!runFiles.empty()) {
    if (!files.empty()) {
      return UsageError("unexpected argument \"" + files[0] +
                        "\": a headless run reads only the file after --run");
    }
    if (!printer.empty())
      return UsageError("--printer is for the interactive program, not for --run");
    for (const std::string& f : runFiles) {
      if (f.empty()) return UsageError("--run needs a file name");
      // "-" is standard output for the outputs; an input is read from a file.
      if (f == "-") {
        return UsageError(
            "--run - : an input file is read by its name (/dev/stdin for standard input, ./- for "
            "a file named \"-\")");
      }
    }
    // The list is empty when --csv was not given, so its first item is read only after that test.
    if (!csvOut.empty() && csvOut[0].empty()) {
      return UsageError("--csv needs a file name, or \"-\" for standard output");
    }
    if (prnOption->count() > 0 && prnValue.empty()) {
      return UsageError("--prn needs a file name, or \"-\" for standard output");
    }
    // Two outputs on standard output would run into each other. SharedOutputFile skips the dash,
    // so each such pair has to be refused by a check of its own, as here and for the JSON and fit
    // statistics below.
    if (prnOption->count() > 0 && prnValue == "-" && !csvOut.empty() && csvOut[0] == "-") {
      return UsageError(
          "--csv - and --prn - would both write to standard output; name a file for one of them");
    }
    const bool sensitivity = sensitivityOption->count() > 0;
    // A standard or a discharge alone is enough to make the run a waste load allocation.
    const bool allocation = !standardValues.empty() || !dischargeValues.empty();
    if (runFiles.size() > 11) {
      return UsageError("a multiple simulation takes at most 11 files (" +
                        std::to_string(runFiles.size()) + " were named)");
    }
    if (runFiles.size() > 1 && (sensitivity || allocation)) {
      // If both are given, --sensitivity is the one named; their clash with each other is tested
      // only after this.
      return UsageError(std::string(sensitivity ? "--sensitivity" : "--standard and --discharge") +
                        " take one file after --run, not a multiple simulation");
    }
    if (sensitivity && allocation) {
      return UsageError(
          "--sensitivity and a waste load allocation (--standard, --discharge) are separate "
          "runs; choose one");
    }
    if (standardValues.size() > 3) return UsageError("at most three --standard may be given");
    // From here on cmd is filled. The functions that finish the fit and allocation options read
    // runFiles, csvOut, prnOut, sensitivity and standards from it, so these assignments have to
    // stay ahead of those calls.
    cmd.action = CommandLine::Action::kHeadless;
    cmd.runFiles = runFiles;
    if (!csvOut.empty()) cmd.csvOut = csvOut[0];
    if (prnOption->count() > 0) cmd.prnOut = prnValue;
    if (sensitivity) cmd.sensitivity = sensitivityValue;
    cmd.standards = standardValues;
    cmd.discharges = dischargeValues;
    // Runs the same checks on both CSV inputs. The last item of each tuple points into
    // cmd.imports, so the name is stored there only once it has passed.
    for (const auto& [option, name, value, target] :
         {std::tuple{observedOption, "--observed", &observedValue, &cmd.imports.observed},
          std::tuple{reachesOption, "--reaches", &reachesValue, &cmd.imports.reaches}}) {
      if (option->count() == 0) continue;
      // A dash means standard output for the outputs, so it is not accepted for an input;
      // /dev/stdin is the way to read from a pipe.
      if (value->empty() || *value == "-") {
        return UsageError(std::string(name) +
                          " needs the name of a CSV file (/dev/stdin for standard input)");
      }
      if (runFiles.size() > 1) {
        return UsageError(std::string(name) +
                          " goes with one file after --run, not a multiple simulation");
      }
      *target = *value;
    }
    // Needs cmd.csvOut and the imports to be set, and sets the state that cmd.fit.calibrate() and
    // cmd.fit.statistics() report in the checks below.
    if (auto problem = FinishFitOptions(fitValues, true, cmd.csvOut, cmd.fit, cmd.imports.any()))
      return UsageError(*problem);
    // --out has two meanings. With --calibrate it names the file for the calibrated inputs;
    // without it the same name is used for the inputs merged with the CSV data, so it is copied to
    // the imports.
    if (!cmd.fit.calibrate()) cmd.imports.mergedOut = cmd.fit.calibratedOut;
    if (jsonOption->count() > 0) {
      if (jsonValue.empty()) {
        return UsageError("--json needs a file name, or \"-\" for standard output");
      }
      if (jsonValue == "-") {
        // An optional that holds nothing compares unequal to the dash, so outputs that were not
        // given need no test of their own. The first match in the order csv, prn, fit-csv is
        // named.
        for (const auto& [taken, name] :
             {std::pair{cmd.csvOut == "-", "--csv -"}, std::pair{cmd.prnOut == "-", "--prn -"},
              std::pair{cmd.fit.fitCsvOut == "-", "--fit-csv -"}}) {
          if (taken) {
            return UsageError(std::string("--json - and ") + name +
                              " would both write to standard output; name a file for one of them");
          }
        }
      }
      // The report option claims what the mode prints, so the JSON cannot have standard output to
      // itself.
      if (jsonValue == "-" && cmd.documents.reportOut) {
        return UsageError(
            "--json - with --report: the report takes what the mode prints; name a file for "
            "the JSON");
      }
      cmd.jsonOut = jsonValue;
    }
    // --fit prints its statistics to standard output, so it clashes with --prn - just as --fit-csv
    // - does.
    if (cmd.prnOut == "-" && (cmd.fit.fit || cmd.fit.fitCsvOut == "-")) {
      return UsageError(
          "--prn - and the fit statistics would both write to standard output; name a file for "
          "one of them");
    }
    // A survey can be compared only with a single plain run, so several files, a sensitivity
    // analysis or an allocation rule the statistics out.
    if (cmd.fit.statistics() && (runFiles.size() > 1 || sensitivity || allocation)) {
      return UsageError("--fit and --fit-csv are for the calibration run of one file");
    }
    // Stricter than the check for the statistics: --prn is refused here too.
    if (cmd.fit.calibrate() && (runFiles.size() > 1 || sensitivity || allocation || cmd.prnOut)) {
      return UsageError(
          "--calibrate fits the calibration run of one file, without --prn, --sensitivity or "
          "--standard; write the calibrated inputs with --out and run that file");
    }
    // Stands after the fit options because it asks cmd.fit.calibrate() whether --seed and
    // --threads are allowed, and then passes both on to cmd.fit.
    if (auto problem = FinishAllocateOptions(allocateValues, cmd)) return UsageError(*problem);
    // The message names the first graph output found in the order PNG, printed page, SVG; if none
    // of these is set, the PDF is named.
    if (cmd.fit.calibrate() && cmd.graphOutputs()) {
      return UsageError(std::string(cmd.pngOut             ? "--png"
                                    : cmd.printOut         ? "--print"
                                    : cmd.documents.svgOut ? "--svg"
                                                           : "--pdf") +
                        " does not go with --calibrate, which draws no graph; write the "
                        "calibrated inputs with --out and draw the run of that file");
    }
    // Left to the end, when every output name is settled, including the fit and document ones. For
    // --csv a.csv --json a.csv the message names --csv and --json and quotes a.csv.
    if (auto problem = SharedOutputFile(cmd)) return UsageError(*problem);
    return cmd;
  }

  // No --run was given from here on. Each headless option is refused by name instead of being
  // silently ignored, so that a forgotten --run does not open the interactive screens.
  if (!csvOut.empty()) return UsageError("--csv needs --run FILE");
  if (prnOption->count() > 0) return UsageError("--prn needs --run FILE");
  if (sensitivityOption->count() > 0) return UsageError("--sensitivity needs --run FILE");
  if (observedOption->count() > 0) return UsageError("--observed needs --run FILE");
  if (jsonOption->count() > 0) return UsageError("--json needs --run FILE");
  if (reachesOption->count() > 0) return UsageError("--reaches needs --run FILE");
  if (!standardValues.empty() || !dischargeValues.empty()) {
    return UsageError("--standard and --discharge need --run FILE");
  }
  // The false tells the function that there is no run, and no CSV output is passed since --csv has
  // been refused above.
  if (auto problem = FinishFitOptions(fitValues, false, std::nullopt, cmd.fit))
    return UsageError(*problem);
  // cmd.runFiles is still empty here, which sends this call down its branch for a command line
  // without --run.
  if (auto problem = FinishAllocateOptions(allocateValues, cmd)) return UsageError(*problem);
  // One message covers the graph options and the document options, so it need not find out which
  // of them was given.
  if (graphOptionGiven || documentGiven) return UsageError("the graph options need --run FILE");
  // An empty name after --printer is refused here and not passed on as a destination.
  if (!printer.empty() && printer[0].empty()) {
    return UsageError("--printer needs a file or device name");
  }
  // Standard output is the program's screen: a "-" would become a file of
  // that name.
  if (!printer.empty() && printer[0] == "-") {
    return UsageError(
        "--printer - : printer output goes to a file or a device, not to standard "
        "output; name one");
  }
  // Set only after every check has passed. The file and the printer destination stay at their
  // defaults when they were not named, and files holds one name at most by now.
  cmd.action = CommandLine::Action::kInteractive;
  if (!files.empty()) cmd.inputFile = files[0];
  if (!printer.empty()) cmd.printer = printer[0];
  return cmd;
}

}  // namespace shell
