/*
 * Runs several input sets one after another, each into its own results block, and fills in the
 * bookkeeping that ties the blocks together. Both public entry points hand RunMultiple a callback
 * that supplies set k, so files and in-memory sets share one path: take the blocks, then load,
 * compare, check, simulate and verify each set. The caller's inputs are written only once the last
 * set has passed.
 */
#include "core/model/multiple_runs.h"

#include <algorithm>
#include <memory>

#include "core/inputs/input_file.h"
#include "core/model/simulation.h"

namespace model {

bool SameReaches(const inputs::ModelInputs& a, const inputs::ModelInputs& b) {
  if (a.ReachCount != b.ReachCount) return false;
  const int n = inputs::ClampedReachCount(a);
  for (int r = 1; r <= n; ++r) {
    // Exact comparison: lengths that differ only in the last bit count as different.
    if (a.ReachLength[r] != b.ReachLength[r]) return false;
  }
  return true;
}

namespace {

// The inputs of set k (1..n) read or copied into `into`: a file error, or
// nothing.
using SetInputs =
    std::function<std::optional<platform::FileError>(int k, inputs::ModelInputs& into)>;

MultipleRunOutcome RunMultiple(const std::vector<MultipleRunFile>& files, const SetInputs& inputsOf,
                               inputs::ModelInputs& in, ResultBookkeeping& results,
                               const FileProgressFunction& fileProgress,
                               const ProgressFunction& reachProgress,
                               std::vector<std::unique_ptr<inputs::ModelInputs>>* perFileInputs) {
  MultipleRunOutcome outcome;
  const int n = std::min<int>(static_cast<int>(files.size()), kMaxResultBlocks);
  FreeResultBlocks(results);
  results.ResultsRunType = kMultipleRun;
  results.ResultsInputs.reset();
  if (perFileInputs) perFileInputs->clear();
  // Discards the sets that already ran too: a stop at file 3 also drops files 1 and 2. It returns
  // a copy of `outcome`, so details such as fileError must be set before the call.
  auto fail = [&](MultipleRunOutcome::Status status, int file) {
    FreeResultBlocks(results);
    if (perFileInputs) perFileInputs->clear();
    outcome.status = status;
    outcome.file = file;
    return outcome;
  };
  // Taking every block first lets a shortage show before any file is read or simulated.
  for (int k = 1; k <= n; ++k) {
    if (!TakeResultBlock(results, k)) return fail(MultipleRunOutcome::Status::kNoMemory, k);
  }
  results.ResultBlocksUsed = results.SensitivityBlocksUsed = n;

  std::unique_ptr<inputs::ModelInputs> previous;
  std::unique_ptr<inputs::ModelInputs> first;
  int complexity = 0;
  for (int k = 1; k <= n; ++k) {
    const MultipleRunFile& f = files[k - 1];
    // Each set starts from the caller's `in`, not from the set before, so a value one file sets
    // cannot leak into the next.
    auto current = std::make_unique<inputs::ModelInputs>(in);
    if (auto error = inputsOf(k, *current)) {
      outcome.fileError = *error;
      return fail(MultipleRunOutcome::Status::kFileError, k);
    }
    // Comparing neighbours is enough: equality is exact, so a match with file k - 1 is also a
    // match with file 1.
    if (previous && !SameReaches(*previous, *current)) {
      return fail(MultipleRunOutcome::Status::kNotComparable, k);
    }
    Messages problems = CheckInputsForRun(*current);
    if (!problems.empty()) {
      outcome.problems = std::move(problems);
      return fail(MultipleRunOutcome::Status::kNotRunnable, k);
    }
    // Running maximum: complexities 1, 3, 2 give 1, 3, 3.
    complexity =
        k == 1 ? current->ModelComplexity : std::max<int>(complexity, current->ModelComplexity);
    if (fileProgress) fileProgress(k, f.name);
    results.CurrentRunIndex = k;
    const int points = SimulateInputs(*current, *results.ResultBlocks[k], reachProgress);
    // The file's inputs as run: with the working values the input file keeps.
    KeepWorkingValues(*results.ResultBlocks[k], *current);
    if (auto bad = ProblemWithResults(*results.ResultBlocks[k], points, current->ModelComplexity)) {
      outcome.problems = {*bad};
      return fail(MultipleRunOutcome::Status::kBadResults, k);
    }
    results.BlockPointCount[k] = points;
    results.ProfilePointCount = points;
    results.RunFileNames[k] = f.name;
    if (k == 1) first = std::make_unique<inputs::ModelInputs>(*current);
    if (perFileInputs) perFileInputs->push_back(std::make_unique<inputs::ModelInputs>(*current));
    // Must come last, as `current` is null after the move.
    previous = std::move(current);
  }
  // An empty list ends as kDone with no blocks and `in` untouched; below here `previous` and
  // files[0] exist.
  if (n == 0) return fail(MultipleRunOutcome::Status::kDone, 0);
  // Set after the copies for `first` and `perFileInputs` were made, so those keep their own
  // ResultsComplexity.
  previous->ResultsComplexity = static_cast<std::int16_t>(complexity);
  in = *previous;
  results.ResultsInputs = std::move(first);
  results.ResultsFileName = files[0].name;
  results.ResultsRunType = kMultipleRun;
  results.RunCompleted = true;
  return outcome;
}

}  // namespace

MultipleRunOutcome RunMultipleFiles(
    const std::vector<MultipleRunFile>& files, inputs::ModelInputs& in, ResultBookkeeping& results,
    const FileProgressFunction& fileProgress, const ProgressFunction& reachProgress,
    std::vector<std::unique_ptr<inputs::ModelInputs>>* perFileInputs) {
  const SetInputs read = [&files](int k, inputs::ModelInputs& into) {
    return inputs::ReadInputFileInto(files[k - 1].path, into);
  };
  return RunMultiple(files, read, in, results, fileProgress, reachProgress, perFileInputs);
}

MultipleRunOutcome RunMultipleInputs(
    const std::vector<const inputs::ModelInputs*>& sets, const std::vector<std::string>& names,
    ResultBookkeeping& results, std::vector<std::unique_ptr<inputs::ModelInputs>>* perSetInputs) {
  std::vector<MultipleRunFile> files;
  for (std::size_t k = 0; k < sets.size(); ++k) {
    files.push_back({"", k < names.size() ? names[k] : std::string()});
  }
  const SetInputs copy = [&sets](int k, inputs::ModelInputs& into) {
    into = *sets[static_cast<std::size_t>(k) - 1];
    return std::optional<platform::FileError>();
  };
  // Only a starting value: every set overwrites its copy in full, and the last set's inputs
  // written back here are dropped on return.
  inputs::ModelInputs last;
  inputs::SetDefaultInputs(last);
  return RunMultiple(files, copy, last, results, {}, {}, perSetInputs);
}

}  // namespace model
