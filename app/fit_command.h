// The command line's fit and calibration options (--fit, --fit-csv,
// --calibrate, --bounds, --out) and what a headless run does with them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/model/calibration.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace inputs {
struct ModelInputs;
}
namespace model {
struct SimulationResults;
}

namespace shell {

inline constexpr double kDefaultLowerBound = 0.1;
inline constexpr double kDefaultUpperBound = 10;

// What the options ask for.
struct FitRequest {
  bool fit = false;                        // --fit: the statistics table on standard output
  std::optional<std::string> fitCsvOut;    // --fit-csv OUT ("-" for standard output)
  std::vector<int> calibrateGroups;        // --calibrate K[,K...]: sensitivity groups 1..14
  double lowerBound = kDefaultLowerBound;  // --bounds LOW,HIGH on each multiplier
  double upperBound = kDefaultUpperBound;
  // --out FILE.qm3: the calibrated inputs, or without --calibrate the inputs
  // merged with --observed and --reaches.
  std::optional<std::string> calibratedOut;
  std::optional<std::uint64_t> seed;  // --seed S of the calibration's search
  int threads = 0;                    // --threads N; 0: one per CPU

  bool statistics() const { return fit || fitCsvOut.has_value(); }
  bool calibrate() const { return !calibrateGroups.empty(); }
};

// The option values as the parser leaves them.
struct FitOptionValues {
  bool fit = false;
  std::string fitCsv, calibrate, bounds, out;
  CLI::Option* fitCsvOption = nullptr;
  CLI::Option* calibrateOption = nullptr;
  CLI::Option* boundsOption = nullptr;
  CLI::Option* outOption = nullptr;
};

// The options that take a value, for the command line's missing-value and
// given-twice checks.
inline constexpr const char* kFitValueOptions[] = {"--fit-csv", "--calibrate", "--bounds", "--out"};

void AddFitOptions(CLI::App& app, FitOptionValues& values);

// After parsing: fills `request`, or returns the usage error. `run` says
// whether --run was given, `csvOut` is the --csv value, `imports` whether
// --observed or --reaches was (then --out writes the merged inputs without
// --calibrate).
std::optional<std::string> FinishFitOptions(const FitOptionValues& values, bool run,
                                            const std::optional<std::string>& csvOut,
                                            FitRequest& request, bool imports = false);

// The calibration of `in`, read from `inputFile` and passing the input
// checks: fits the multipliers, prints them with the statistics before and
// after and the number of model runs, and writes the calibrated inputs to
// --out. A progress line goes to standard error while it runs when that is a
// terminal. Returns the exit status: 0, or 1 when the calibration cannot go
// ahead or --out cannot be written (the message on `err`).
// With `json`, what it prints goes there too.
// With `kept`, the settings and the answer are kept there (for a report).
struct CalibrationKept {
  model::CalibrationSettings settings;
  model::CalibrationResult result;
};
int RunCalibration(const FitRequest& request, const std::string& inputFile,
                   const inputs::ModelInputs& in, std::ostream& out, std::ostream& err,
                   nlohmann::ordered_json* json = nullptr, CalibrationKept* kept = nullptr);

// After a run of `inputFile`: prints the statistics table (--fit) and writes
// the CSV (--fit-csv). Returns the exit status: 0, or 1 when the CSV could not
// be written (the message on `err`).
int WriteFitOutputs(const FitRequest& request, const std::string& inputFile,
                    const inputs::ModelInputs& in, const model::SimulationResults& results,
                    int points, std::ostream& out, std::ostream& err);

}  // namespace shell
