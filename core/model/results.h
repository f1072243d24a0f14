// One run's profiles, and the bookkeeping of the result blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/inputs/model_inputs.h"

namespace model {

inline constexpr int kMaxProfilePoints = 301;
inline constexpr int kResultColumns = 9;
inline constexpr int kMaxResultBlocks = 11;

enum ResultColumn : int {
  kRiverMile = 0,
  kTotalWater = 1,
  kTotalBed = 2,
  kDissolvedWater = 3,
  kDissolvedBed = 4,
  kParticulateWater = 5,
  kParticulateBed = 6,
  kSuspendedSolids = 7,
  kBurialVelocityTerm = 8,
};

// Water column (layer 1) and bed (layer 2) values of every reach index,
// indexed [layer][index] as the inputs' two-layer arrays are.
struct WorkingLayers {
  std::array<inputs::PerIndex, 2> layer{};
  inputs::PerIndex& operator[](int l) { return layer[static_cast<std::size_t>(l - 1)]; }
  const inputs::PerIndex& operator[](int l) const { return layer[static_cast<std::size_t>(l - 1)]; }
};

// The per-reach working values of a run, those of the last point computed in
// each reach (the input file keeps them beside the inputs), and the run's point
// count. `Written` says, per reach index, which of them the run computed: a
// run leaves the others as the inputs had them.
struct ReachWorkingValues {
  enum : std::uint8_t {
    kPointValues = 1,   // TotalBedConcentration, DissolvedConcentration,
                        // ParticulateConcentration, DissolvedFraction[1],
                        // ParticulateFraction[1]
    kSolidsValues = 2,  // DissolvedFraction[2], ParticulateFraction[2], OverallDecayRate
    kBurialValue = 4,   // BurialVelocity
  };
  inputs::PerIndex TotalBedConcentration{};  // the inputs' TotalConcentration[2]
  WorkingLayers DissolvedConcentration;
  WorkingLayers ParticulateConcentration;  // [2] per mass of bed solids
  WorkingLayers DissolvedFraction;
  WorkingLayers ParticulateFraction;
  WorkingLayers OverallDecayRate;
  inputs::PerIndex BurialVelocity{};
  std::array<std::uint8_t, inputs::kIndexCount> Written{};
  int ProfilePointCount = 0;
};

// One run: 9 columns x 301 points of doubles, column-major (column k, point p
// lies at byte 2408 k + 8 p of the block, 21672 bytes in all), followed by the
// run's working values.
struct SimulationResults {
  std::array<std::array<double, kMaxProfilePoints>, kResultColumns> column{};
  ReachWorkingValues working;
  double& at(int col, int point) { return column[col][point]; }
  double at(int col, int point) const { return column[col][point]; }
};
static_assert(offsetof(SimulationResults, working) == 21672);
static_assert(sizeof(ReachWorkingValues) <= 4000);
inline constexpr std::size_t kResultBlockBytes = sizeof(SimulationResults);

// What the blocks hold: the run menu's items, and the multiple simulation.
enum RunType : int {
  kNoRun = 0,
  kCalibrationRun = 1,
  kAllocationRun = 2,
  kSensitivityRun = 3,
  kMultipleRun = 4,
};

// Which blocks exist and what the last run was.
struct ResultBookkeeping {
  // ResultBlocks[1..11]; element 0 unused.
  std::array<std::unique_ptr<SimulationResults>, kMaxResultBlocks + 1> ResultBlocks{};
  int ResultBlocksUsed = 0;
  int SensitivityBlocksUsed = 0;
  int ResultsRunType = 0;  // a RunType
  int CurrentRunIndex = 1;
  int ProfilePointCount = 0;  // valid points of the last run
  // Valid points of each block [1..11]: the sets of a sensitivity analysis all
  // have the same points, the files of a multiple simulation need not.
  std::array<int, kMaxResultBlocks + 1> BlockPointCount{};
  // Captions of the sets of a sensitivity analysis: entry s - 1 belongs to set
  // s, entry 0 is "Baseline Simulation".
  std::array<inputs::Text80, kMaxResultBlocks + 1> RunSetTitles{};
  // The file of each block [1..11] of a multiple simulation, as it was run
  // (the legend names); empty for the other run types.
  std::array<inputs::Text80, kMaxResultBlocks + 1> RunFileNames{};
  // True only after a run completed into the blocks: the result views read
  // nothing otherwise.
  bool RunCompleted = false;
  // The inputs (as the user gave them, without the complexity overrides) and
  // the input file name of the run whose profiles block 1 holds, so that the
  // report describes the results it prints.
  std::unique_ptr<inputs::ModelInputs> ResultsInputs;
  inputs::Text80 ResultsFileName;
};

// Gives back the blocks of the last run (all of them) and clears the counts.
void FreeResultBlocks(ResultBookkeeping& results);

// Takes block k (1..11) when the heap query says a block fits; false (and
// nothing taken) otherwise.
bool TakeResultBlock(ResultBookkeeping& results, int k);

// True when the results views may read the blocks: a run completed and block
// 1 holds at least one point.
bool ResultsAvailable(const ResultBookkeeping& results);

// The number of sets the views show: files of a multiple simulation, sets of
// a sensitivity analysis, 1 otherwise (0 without results).
int ResultSetCount(const ResultBookkeeping& results);

}  // namespace model
