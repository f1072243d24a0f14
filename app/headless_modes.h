// The run modes of a headless run beyond one calibration run: a multiple
// simulation of several files, a sensitivity analysis and a waste load
// allocation, with their CSV, ".prn" and printed summaries.
#pragma once

#include <array>
#include <iosfwd>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "core/inputs/model_inputs.h"
#include "core/model/results.h"

namespace shell {

// True when the command line asks for one of these modes.
bool IsHeadlessRunMode(const CommandLine& cmd);

// Runs it; the exit status (0 done, 1 bad input or a failed run or write, 2 a
// value of an option that is not valid).
// With `json`, what it prints goes there too.
int RunHeadlessMode(const CommandLine& cmd, std::ostream& out, std::ostream& err,
                    nlohmann::ordered_json* json = nullptr);

// The inputs of a waste load allocation: the file after --run read, the
// --discharge concentrations and the --standard standards set (with the
// whole-river stretch where miles are left out), and the inputs checked for a
// run. nullptr when that fails, with the message on `err` and the exit status
// in `status` (2 for an option value that is not valid, 1 otherwise).
std::unique_ptr<inputs::ModelInputs> LoadAllocationInputs(const CommandLine& cmd, std::ostream& err,
                                                          int& status);

// The option values, parsed: nullopt and a message in `problem` when a value
// is not valid.
// --sensitivity K=P[,K=P...]: percentages [1..14], each group at most once
// and below 100.
std::optional<std::array<double, 16>> ParseSensitivityOption(std::string_view text,
                                                             std::string& problem);
// --standard VALUE[,FROM,TO]: a concentration above 0, and the miles (0 for
// none given).
std::optional<std::array<double, 3>> ParseStandardOption(std::string_view text,
                                                         std::string& problem);
// --discharge D=CONC.
std::optional<std::pair<int, double>> ParseDischargeOption(std::string_view text,
                                                           std::string& problem);

// The profiles of several sets as CSV: a first column Set with each set's
// name quoted, then the columns of the one-set CSV.
std::string FormatSetsCsv(const model::ResultBookkeeping& results,
                          const std::vector<std::string>& names);

}  // namespace shell
