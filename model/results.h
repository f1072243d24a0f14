// One run's profiles, and the bookkeeping of the result blocks.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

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

// 9 columns x 301 points of doubles, column-major: column k, point p lies at
// byte 2408 k + 8 p (21672 bytes in all).
struct SimulationResults {
  std::array<std::array<double, kMaxProfilePoints>, kResultColumns> column{};
  double& at(int col, int point) { return column[col][point]; }
  double at(int col, int point) const { return column[col][point]; }
};
static_assert(sizeof(SimulationResults) == 21672);

// Which blocks exist and what the last run was.
struct ResultBookkeeping {
  // ResultBlocks[1..11]; element 0 unused.
  std::array<std::unique_ptr<SimulationResults>, kMaxResultBlocks + 1> ResultBlocks{};
  int ResultBlocksUsed = 0;
  int SensitivityBlocksUsed = 0;
  int ResultsRunType = 0;  // 1 calibration/verification, 2 allocation, 3 sensitivity, 4 multiple
  int CurrentRunIndex = 1;
  int ProfilePointCount = 0;  // valid points of the last run
};

}  // namespace model
