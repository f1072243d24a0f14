/*
 * Carries the --fit and --fit-csv options from the command line to their output. AddFitOptions
 * binds both to a FitOptionValues that must outlive the parse; FinishFitOptions then reads it,
 * resolves conflicts over standard output and file names, and fills a FitRequest or returns a
 * usage message. After the model run, WriteFitOutputs computes one table and writes it as the
 * request says, returning an exit status.
 */
#include "shell/fit_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <ostream>

#include "inputs/model_inputs.h"
#include "model/fit_statistics.h"
#include "model/results.h"
#include "platform/atomic_file.h"
#include "platform/file_error.h"

namespace shell {

void AddFitOptions(CLI::App& app, FitOptionValues& values) {
  app.add_flag("--fit", values.fit);
  // The option pointer is kept because the string alone cannot tell an absent --fit-csv from one
  // given as "".
  values.fitCsvOption = app.add_option("--fit-csv", values.fitCsv);
}

std::optional<std::string> FinishFitOptions(const FitOptionValues& values, bool run,
                                            const std::optional<std::string>& csvOut,
                                            FitRequest& request) {
  request = FitRequest{};
  request.fit = values.fit;
  if (values.fitCsvOption && values.fitCsvOption->count() > 0) request.fitCsvOut = values.fitCsv;

  if (!run) {
    if (request.fit) return "--fit needs --run FILE";
    if (request.fitCsvOut) return "--fit-csv needs --run FILE";
    return std::nullopt;
  }
  if (request.fitCsvOut && request.fitCsvOut->empty()) {
    return "--fit-csv needs a file name, or \"-\" for standard output";
  }
  // Only one thing may go to standard output.
  const bool csvToStdout = csvOut && *csvOut == "-";
  const bool fitCsvToStdout = request.fitCsvOut && *request.fitCsvOut == "-";
  if (request.fit && fitCsvToStdout) {
    return "--fit and --fit-csv - would both write to standard output; name a file for --fit-csv";
  }
  // With --fit set, the check above has already ruled out --fit-csv -, so naming one of the two
  // options in the message is enough.
  if (csvToStdout && (request.fit || fitCsvToStdout)) {
    return std::string(request.fit ? "--fit" : "--fit-csv -") +
           " and --csv - would both write to standard output; name a file for one of them";
  }
  // The text comparison catches equal names of files that do not exist yet; equivalent() catches
  // two spellings of an existing file, such as a.csv and ./a.csv. Passing ec keeps it from
  // throwing when a path does not exist.
  if (request.fitCsvOut && csvOut && !fitCsvToStdout && !csvToStdout) {
    std::error_code ec;
    if (*request.fitCsvOut == *csvOut ||
        std::filesystem::equivalent(*request.fitCsvOut, *csvOut, ec)) {
      return "--csv and --fit-csv name the same file; choose two names";
    }
  }
  return std::nullopt;
}

int WriteFitOutputs(const FitRequest& request, const std::string& inputFile,
                    const inputs::ModelInputs& in, const model::SimulationResults& results,
                    int points, std::ostream& out, std::ostream& err) {
  const model::FitTable table =
      model::ComputeAllFitStatistics(in, results, points, in.ModelComplexity);
  bool any = false;
  for (const auto& s : table) any = any || s.has_value();

  if (request.fit) {
    if (any) {
      out << "Fit of " << inputFile << " to its observed data (model complexity "
          << in.ModelComplexity << ")\n\n"
          << model::FormatFitTable(table);
    } else {
      out << inputFile << " has no observed data for the profiles of model complexity "
          << in.ModelComplexity << "\n";
    }
    // Flushing brings a failed buffered write to light here, while the exit status can still
    // report it.
    out.flush();
    if (!out) {
      err << "quelma3: cannot write to standard output\n";
      return 1;
    }
  }
  if (request.fitCsvOut) {
    const std::string csv = model::FormatFitCsv(table);
    if (*request.fitCsvOut == "-") {
      out << csv;
      out.flush();
      if (!out) {
        err << "quelma3: cannot write the fit statistics to standard output\n";
        return 1;
      }
    } else if (const auto error = platform::WriteFileAtomically(*request.fitCsvOut, csv)) {
      err << "quelma3: the fit statistics were not written: "
          << platform::DescribeFileErrorInFull(*error) << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace shell
