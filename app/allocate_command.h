// The command line's options that go beyond an allocation by trial: the exact
// allowable discharge concentrations (--allocate) and the Monte Carlo
// uncertainty analysis (--uncertainty, --vary, --seed), and what a headless
// run does with them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/model/uncertainty.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace shell {

struct CommandLine;

// What the options ask for.
struct AllocateRequest {
  bool allocate = false;                    // --allocate
  std::optional<int> uncertaintyRuns;       // --uncertainty N
  std::vector<model::UncertainGroup> vary;  // --vary K=CV[,K=CV...]
  std::optional<std::uint64_t> seed;        // --seed S (also for --calibrate)
  std::optional<double> marginPercent;      // --margin P, with --allocate
  int threads = 0;                          // --threads N (also for --calibrate); 0: one per CPU

  bool uncertainty() const { return uncertaintyRuns.has_value(); }
  bool any() const { return allocate || uncertainty(); }
};

// The option values as the parser leaves them.
struct AllocateOptionValues {
  bool allocate = false;
  std::string uncertainty, vary, seed, margin, threads;
  CLI::Option* uncertaintyOption = nullptr;
  CLI::Option* threadsOption = nullptr;
  CLI::Option* marginOption = nullptr;
  CLI::Option* varyOption = nullptr;
  CLI::Option* seedOption = nullptr;
};

// The options that take a value, for the command line's missing-value and
// given-twice checks.
inline constexpr const char* kAllocateValueOptions[] = {"--uncertainty", "--vary", "--seed",
                                                        "--margin", "--threads"};

void AddAllocateOptions(CLI::App& app, AllocateOptionValues& values);

// After parsing, with the rest of the command line in `cmd` (the fit options
// already finished): fills cmd.allocate, and the seed and thread count of
// --calibrate in cmd.fit, or returns the usage error.
std::optional<std::string> FinishAllocateOptions(const AllocateOptionValues& values,
                                                 CommandLine& cmd);

// The headless run of --allocate or --uncertainty. Returns the exit status:
// 0 done; 1 a file that cannot be read or run, a failed run or write, or
// (--allocate) a standard that no non-negative concentration meets; 2 an
// option value that is not valid.
// With `json`, what it prints goes there too.
int RunAllocateMode(const CommandLine& cmd, std::ostream& out, std::ostream& err,
                    nlohmann::ordered_json* json = nullptr);

}  // namespace shell
