#include "screens/model/run_menu.h"

#include <memory>

#include "core/model/input_checks.h"
#include "core/model/multiple_runs.h"
#include "core/model/profile.h"
#include "core/model/sensitivity.h"
#include "core/model/simulation.h"
#include "core/model/units.h"
#include "screens/model/allocation_screens.h"
#include "screens/model/sensitivity_screen.h"

namespace model {
namespace {

enum RunMenuItem { kCalibration = 1, kAllocation = 2, kSensitivity = 3, kExit = 4 };

// Messages shown before a run is refused; the rest are counted.
constexpr int kMessagesShown = 3;

ProgressFunction ReachProgress(shell::Toolkit& tk) {
  return [&tk](int reach, int reachCount) {
    shell::ShowStatusWindow(tk, "", ProgressText(reach, reachCount), false);
    tk.console->Flush();
  };
}

// After a run: refuses results that are not finite, otherwise records them
// as complete.
bool FinishRun(shell::Toolkit& tk, const inputs::ModelInputs& in, ResultBookkeeping& results,
               int runType, int sets, const std::string& inputFileName) {
  for (int s = 1; s <= sets; ++s) {
    if (auto bad = ProblemWithResults(*results.ResultBlocks[s], results.BlockPointCount[s],
                                      in.ModelComplexity)) {
      shell::ShowMessage(tk, "Run not usable: " + *bad);
      FreeResultBlocks(results);
      results.ResultsRunType = runType;
      return false;
    }
  }
  results.ResultsRunType = runType;
  results.RunCompleted = true;
  results.ResultsInputs = std::make_unique<inputs::ModelInputs>(in);
  results.ResultsFileName = inputFileName;
  return true;
}

// Each run gives back the results of the one before; the new run counts one
// block until it knows how many it takes. The set captions belong to the
// results: they are emptied here, with the blocks, and not when the menu is
// entered, so that leaving the menu without a run keeps the captions of the
// sensitivity sets still on show.
void StartNewRun(ResultBookkeeping& results) {
  if (results.SensitivityBlocksUsed != 0 || results.ResultBlocksUsed != 0 ||
      results.ResultBlocks[1]) {
    FreeResultBlocks(results);
  }
  for (auto& title : results.RunSetTitles) title.clear();
  results.RunSetTitles[0] = kBaselineCaption;
  results.ResultBlocksUsed = 1;
  results.SensitivityBlocksUsed = 1;
}

enum class RunEnd { kDone, kNoMemory, kUnusable };

// One calibration or allocation run into block 1.
RunEnd SingleRun(shell::Toolkit& tk, inputs::ModelInputs& in, ResultBookkeeping& results, int item,
                 const std::string& inputFileName) {
  StartNewRun(results);
  if (!TakeResultBlock(results, 1)) {
    shell::ShowMessage(tk, kNotEnoughMemory);
    results.ResultBlocksUsed = 0;
    results.SensitivityBlocksUsed = 0;
    results.ResultsRunType = item;
    return RunEnd::kNoMemory;
  }
  shell::ShowStatusWindow(tk, "Simulation In Progress", "", true);
  results.CurrentRunIndex = 1;
  const int points = SimulateInputs(in, *results.ResultBlocks[1], ReachProgress(tk));
  // The input file keeps the run's working values.
  KeepWorkingValues(*results.ResultBlocks[1], in);
  results.BlockPointCount[1] = points;
  results.ProfilePointCount = points;
  return FinishRun(tk, in, results, item, 1, inputFileName) ? RunEnd::kDone : RunEnd::kUnusable;
}

// The sensitivity analysis: its screen and checks, its sets and their runs.
// Returns false on every way out that ends the visit to the run menu.
bool SensitivityAnalysis(shell::Toolkit& tk, inputs::ModelInputs& in, ResultBookkeeping& results,
                         const std::string& inputFileName, const output::GraphDevices* devices) {
  if (EditSensitivityPercents(tk, in) == -1) return false;
  StartNewRun(results);
  while (FirstPercentTooLarge(in.SensitivityPercent)) {
    shell::ShowMessage(tk, kPercentTooLarge);
    if (EditSensitivityPercents(tk, in) == -1) {
      results.ResultBlocksUsed = 0;
      results.SensitivityBlocksUsed = 0;
      return false;
    }
  }
  const std::vector<SensitivitySet> sets = PlanSensitivitySets(in.SensitivityPercent);
  const int n = static_cast<int>(sets.size());
  results.SensitivityBlocksUsed = n;
  for (int j = 1; j <= n; ++j) {
    if (!TakeResultBlock(results, j)) {
      shell::ShowMessage(tk, kNotEnoughMemory);
      results.ResultBlocksUsed = j - 1;
      results.SensitivityBlocksUsed = j - 1;
      results.ResultsRunType = kSensitivityRun;
      return false;
    }
  }
  shell::ShowStatusWindow(tk, "Baseline Analysis", "", true);
  RunSensitivitySets(
      in, sets, results,
      [&tk](int set, const std::string& caption) {
        if (set > 1) shell::ShowStatusWindow(tk, caption, "", false);
      },
      ReachProgress(tk));
  // The input file keeps the working values of the sets, each over the one
  // before, except the bed totals, which the analysis counts among the inputs
  // it varies and puts back as they were before it.
  const inputs::PerIndex bedTotals = in.TotalConcentration[kBed];
  for (int s = 1; s <= n && results.ResultBlocks[s]; ++s) {
    KeepWorkingValues(*results.ResultBlocks[s], in);
  }
  in.TotalConcentration[kBed] = bedTotals;
  results.ResultBlocksUsed = 1;
  if (!FinishRun(tk, in, results, kSensitivityRun, n, inputFileName)) return true;
  shell::ShowStatusWindow(tk, "Graphing Results", "Loading Graphics Information From Disk", false);
  ShowRunGraphs(tk, in, results, kSensitivityRun, devices);
  return true;
}

}  // namespace

bool CheckInputsBeforeRun(shell::Toolkit& tk, const inputs::ModelInputs& in) {
  const Messages messages = CheckInputsForRun(in);
  const int count = static_cast<int>(messages.size());
  for (int k = 0; k < count && k < kMessagesShown; ++k) shell::ShowMessage(tk, messages[k]);
  if (count > kMessagesShown) {
    shell::ShowMessage(tk, "... and " + std::to_string(count - kMessagesShown) +
                               " more: the inputs cannot be run");
  }
  return count == 0;
}

void ShowRunGraphs(shell::Toolkit& tk, inputs::ModelInputs& in, ResultBookkeeping& results,
                   int runType, const output::GraphDevices* devices) {
  if (devices == nullptr || devices->drivers == nullptr || devices->printer == nullptr) return;
  output::GraphViewer viewer{tk, *devices->drivers, in, results, *devices->printer};
  output::ShowGraphicsOutput(viewer, runType);
}

bool ShowRunMenu(shell::Toolkit& tk, inputs::ModelInputs& in, ResultBookkeeping& results,
                 const std::string& inputFileName, const output::GraphDevices* devices,
                 bool* allocationChangedInputs) {
  int choice = kCalibration;
  for (;;) {
    shell::SelectFromMenu(tk, choice, kRunMenu);
    if (choice == -1 || choice == kExit) break;
    if (choice < kCalibration || choice > kExit) continue;
    in.ResultsComplexity = in.ModelComplexity;
    // Inputs a run cannot take are refused before anything is freed or run.
    if (!CheckInputsBeforeRun(tk, in)) continue;
    if (choice == kAllocation) {
      const auto before = in.EffluentConcentration[1];
      if (EditAllocationInputs(tk, in) == -1) break;
      if (allocationChangedInputs && in.EffluentConcentration[1] != before) {
        *allocationChangedInputs = true;
      }
    }
    if (choice == kSensitivity) {
      if (!SensitivityAnalysis(tk, in, results, inputFileName, devices)) break;
      continue;
    }
    if (choice == kAllocation && !CheckInputsBeforeRun(tk, in)) continue;
    const RunEnd end = SingleRun(tk, in, results, choice, inputFileName);
    if (end == RunEnd::kNoMemory) break;  // back to the main menu
    if (end == RunEnd::kDone) ShowRunGraphs(tk, in, results, choice, devices);
  }
  return ResultsAvailable(results);
}

}  // namespace model
