// The program's command line: the interactive program's one optional input
// file argument, or a headless run with options beginning "--".
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/allocate_command.h"
#include "app/command_support.h"
#include "app/document_options.h"
#include "app/fit_command.h"

namespace shell {

inline constexpr const char* kVersionLine = "QUELMA3 version 2.0";

struct CommandLine {
  // What to do after parsing.
  enum class Action { kInteractive, kHeadless, kExit };
  Action action = Action::kInteractive;
  int exitStatus = 0;  // for kExit: 0 after --help/--version, 2 after a usage error

  // Interactive program.
  std::optional<std::string> inputFile;  // the one optional file name or pattern
  std::optional<std::string> printer;    // --printer DEST: where "PRN" output goes

  // Headless runs.
  std::vector<std::string> runFiles;   // --run FILE [FILE...]
  std::optional<std::string> csvOut;   // --csv OUT ("-" for standard output)
  std::optional<std::string> jsonOut;  // --json OUT: what the mode prints, as JSON

  // Run modes of a headless run (run_mode_options.h parses their values).
  std::optional<std::string> sensitivity;  // --sensitivity K=P[,K=P...]
  std::vector<std::string> standards;      // --standard VALUE[,FROM,TO], up to three
  std::vector<std::string> discharges;     // --discharge D=CONC, any number
  std::optional<std::string> prnOut;       // --prn OUT: the ".prn" report

  CsvImports imports;  // --observed, --reaches, and --out for the merged inputs
  FitRequest fit;      // --fit, --fit-csv (shell/fit_command.h)
  // --allocate, --uncertainty, --vary, --seed (shell/allocate_command.h)
  AllocateRequest allocate;

  // Graph export of a headless run.
  std::string graph = "total-water";       // --graph NAME: the profile drawn
  std::optional<std::string> pngOut;       // --png OUT
  int pngWidth = 640, pngHeight = 480;     // --size WxH
  std::optional<std::string> printOut;     // --print OUT: the printer's byte stream
  std::optional<std::string> printerKind;  // --printer-type FX|LQ|LJ
  std::optional<std::string> quality;      // --quality LOW|MEDIUM|HIGH

  // Vector figures, the look of every figure, and the report (app/document_options.h).
  DocumentRequest documents;
  // Set while the run of a --report goes: where the graphs' data are kept.
  struct ReportCapture* reportCapture = nullptr;
  // Whether any graph is to be drawn into a file.
  bool graphOutputs() const { return pngOut || printOut || documents.svgOut || documents.pdfOut; }
};

// Parses argv. --help and --version print to standard output; usage errors
// print a message to standard error. Both give Action::kExit.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// `quelma3 --help` or `quelma3 --version` alone, answered on `out` (failures
// on `err`) with the text ParseCommandLine prints for them, but through the C
// library's streams and without building the parser, so that the answer
// costs hardly more than starting a process; the exit status, or nothing for
// any other command line.
std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv, std::FILE* out,
                                       std::FILE* err);

}  // namespace shell
