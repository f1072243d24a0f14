/*
 * Turns the program's arguments into one CommandLine that says whether to run headless, open the
 * interactive program or exit with a status. CLI11 sorts the arguments into lists, and the checks
 * after it decide which combinations are allowed, so the first rule broken is the one reported.
 * Help and version go to standard output with status 0, while a refused command line leaves its
 * message on standard error and status 2.
 */
#include "shell/command_line.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <string_view>

namespace shell {

namespace {

constexpr const char* kVersionLine = "QUELMA3 version 2.0";

constexpr const char* kUsage = R"(Steady-state river water-quality model for one toxic pollutant.

Usage:
  quelma3 [--printer DEST] [FILE]
  quelma3 --run FILE [--csv OUT]
  quelma3 --help | --version

Interactive program:
  FILE            input file (.qm3) to read at start-up; a name or a pattern
                  with "*" or "?" (a pattern opens the program without reading)
  --printer DEST  where "PRN" output goes: a file or device path

Headless run (no screens):
  --run FILE      calibration / verification run of the input file FILE; the
                  inputs are checked as the input screens check them first
  --csv OUT       write the profiles to OUT as CSV ("-" for standard output);
                  without --csv a short summary is printed instead

  --help          show this help and exit
  --version       show the version and exit

Exit status: 0 success, 1 bad input or a failed run, 2 usage error.

Examples:
  quelma3 river.qm3
  quelma3 --printer /tmp/report.prn "*.qm3"
  quelma3 --run river.qm3 --csv river.csv
  quelma3 --run river.qm3 --csv - | head
)";

// The options that take a value, for a clearer message when it is missing.
constexpr std::string_view kValueOptions[] = {"--run", "--csv", "--printer"};

// Prints the problem at once and hands back a command that only exits, so any check can return it
// directly.
CommandLine UsageError(const std::string& problem) {
  std::cerr << "quelma3: " << problem << "\nRun \"quelma3 --help\" for the options.\n";
  CommandLine cmd;
  cmd.action = CommandLine::Action::kExit;
  cmd.exitStatus = 2;
  return cmd;
}

CommandLine ExitWith(int status) {
  CommandLine cmd;
  cmd.action = CommandLine::Action::kExit;
  cmd.exitStatus = status;
  return cmd;
}

// A lone "-" is not an option, since --csv takes it for standard output.
bool LooksLikeOption(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-';
}

// A value option at the end of the line or followed by another option.
std::optional<std::string> MissingValue(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;  // the rest are file names
    for (std::string_view name : kValueOptions) {
      if (arg != name) continue;
      // Only "--" marks the next word as an option, so "--csv -" passes while "--csv --run" gives
      // "--csv needs a value". The form "--csv=x" does not equal the name and is skipped.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--")) {
        return std::string(name) + " needs a value";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{"QUELMA3", "quelma3"};
  app.set_help_flag("--help");
  app.set_version_flag("--version", std::string(kVersionLine));
  app.allow_extras();  // unknown arguments are reported below, in our words

  std::vector<std::string> runFiles, csvOut, printer, files;
  // "--run a.qm3 b.qm3" puts both names in runFiles, so the second gets the message about multiple
  // simulations instead of landing in files.
  app.add_option("--run", runFiles)->expected(1, -1);
  // TakeAll keeps repeats: "--csv a --csv b" parses and leaves two entries, which the size check
  // further down refuses.
  app.add_option("--csv", csvOut)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--printer", printer)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("file", files)->expected(0, -1);

  // Help and version arrive as exceptions derived from ParseError, so their handlers must come
  // before the general one; otherwise --help would end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << kVersionLine << "\n\n" << kUsage;
    return ExitWith(0);
  } catch (const CLI::CallForVersion&) {
    std::cout << kVersionLine << "\n";
    return ExitWith(0);
  } catch (const CLI::ParseError& e) {
    if (auto missing = MissingValue(argc, argv)) return UsageError(*missing);
    return UsageError(e.what());
  }
  // Repeated after a successful parse, so that an option name taken as the value of the option
  // before it is refused too.
  if (auto missing = MissingValue(argc, argv)) return UsageError(*missing);

  // The extras are searched for an option first, so a stray word ahead of it does not hide it;
  // "--foo=3" is reported as "--foo".
  for (const std::string& extra : app.remaining()) {
    if (LooksLikeOption(extra)) {
      const std::string name = extra.substr(0, extra.find('='));
      return UsageError("unknown option " + name);
    }
  }
  for (const std::string& extra : app.remaining()) {
    return UsageError("unexpected argument \"" + extra + "\"");
  }
  if (files.size() > 1) {
    return UsageError("only one input file may be named (\"" + files[1] + "\" is one too many)");
  }
  if (csvOut.size() > 1) return UsageError("--csv may be given only once");
  if (printer.size() > 1) return UsageError("--printer may be given only once");

  CommandLine cmd;
  if (!runFiles.empty()) {
    if (!files.empty()) {
      return UsageError("unexpected argument \"" + files[0] +
                        "\": a headless run reads only the file after --run");
    }
    if (!printer.empty())
      return UsageError("--printer is for the interactive program, not for --run");
    if (runFiles.size() > 1) {
      return UsageError(
          "several files after --run would make a multiple simulation, which the command line "
          "does not offer yet; run one file at a time");
    }
    if (runFiles[0].empty()) return UsageError("--run needs a file name");
    if (!csvOut.empty() && csvOut[0].empty()) {
      return UsageError("--csv needs a file name, or \"-\" for standard output");
    }
    cmd.action = CommandLine::Action::kHeadless;
    cmd.runFiles = runFiles;
    if (!csvOut.empty()) cmd.csvOut = csvOut[0];
    return cmd;
  }

  // Without --run the CSV destination would go unused, so it is refused rather than ignored.
  if (!csvOut.empty()) return UsageError("--csv needs --run FILE");
  if (!printer.empty() && printer[0].empty()) {
    return UsageError("--printer needs a file or device name");
  }
  cmd.action = CommandLine::Action::kInteractive;
  if (!files.empty()) cmd.inputFile = files[0];
  if (!printer.empty()) cmd.printer = printer[0];
  return cmd;
}

}  // namespace shell
