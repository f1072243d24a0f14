// Multiple simulations: up to 11 input files of one river, each run into a
// results block of its own, so that they can be compared.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/input_checks.h"
#include "core/model/profile.h"
#include "core/model/results.h"
#include "platform/file_error.h"

namespace model {

inline constexpr const char* kNotComparable =
    "Selected Files Are Not Comparable.  Simulation Aborted";
inline constexpr const char* kNotEnoughMemory = "Not Enough Memory to Simulate";

// One file to run: where to read it, and the name shown for it (the legend).
struct MultipleRunFile {
  std::string path;
  std::string name;
};

struct MultipleRunOutcome {
  enum class Status {
    kDone,
    kNoMemory,       // a block could not be taken
    kFileError,      // a file could not be read
    kNotRunnable,    // a file's inputs fail the checks a run needs
    kNotComparable,  // a file's reaches differ from those of the file before it
    kBadResults,     // a run gave values that are not finite
  };
  Status status = Status::kDone;
  int file = 0;  // 1-based: the file that stopped the run
  std::optional<platform::FileError> fileError;
  Messages problems;  // kNotRunnable: the checks' messages; kBadResults: what was wrong
  bool ok() const { return status == Status::kDone; }
};

// Called before each file is run, with its number (1..n) and name.
using FileProgressFunction = std::function<void(int file, const std::string& name)>;

// Two input sets describe the same river for a multiple simulation when they
// have the same number of reaches and every reach the same length. (A file
// with fewer reaches of equal lengths would give blocks of other points.)
bool SameReaches(const inputs::ModelInputs& a, const inputs::ModelInputs& b);

// Frees the earlier results, takes one block per file (through the heap
// query), reads each file and runs it (with its complexity overrides) into
// its block, in order. Files are read into copies of `in`, so values that
// files do not carry (the sensitivity percentages, the standards) carry over.
// Success: the blocks hold every file's profiles, the bookkeeping says so
// (run type 4, ResultsComplexity the largest met, the file names), block 1's
// inputs are kept for the report, and `in` holds the last file's inputs.
// Any failure: `in` is left as it was and no results remain.
// `perFileInputs`, when given, receives every file's inputs as run (for
// reports of each block).
MultipleRunOutcome RunMultipleFiles(
    const std::vector<MultipleRunFile>& files, inputs::ModelInputs& in, ResultBookkeeping& results,
    const FileProgressFunction& fileProgress = {}, const ProgressFunction& reachProgress = {},
    std::vector<std::unique_ptr<inputs::ModelInputs>>* perFileInputs = nullptr);

// The same for input sets already in memory, named `names` (the legend):
// no file is read, and the sets' inputs are not changed.
MultipleRunOutcome RunMultipleInputs(
    const std::vector<const inputs::ModelInputs*>& sets, const std::vector<std::string>& names,
    ResultBookkeeping& results,
    std::vector<std::unique_ptr<inputs::ModelInputs>>* perSetInputs = nullptr);

}  // namespace model
