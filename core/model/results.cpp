/*
 * Takes and frees the blocks that hold run results, and tells the views how many sets they can
 * read. Blocks count from 1, and each has a point count beside its storage. Both queries need the
 * completion flag, which the functions here clear but never set.
 */
#include "core/model/results.h"

#include "platform/heap.h"

namespace model {

void FreeResultBlocks(ResultBookkeeping& results) {
  for (auto& block : results.ResultBlocks) block.reset();
  results.BlockPointCount.fill(0);
  results.ResultBlocksUsed = 0;
  results.SensitivityBlocksUsed = 0;
  results.RunCompleted = false;
}

bool TakeResultBlock(ResultBookkeeping& results, int k) {
  if (k < 1 || k > kMaxResultBlocks) return false;
  // A largest free block of exactly the needed size is refused too.
  if (platform::LargestFreeBlock() <= kResultBlockBytes) return false;
  results.ResultBlocks[k] = std::make_unique<SimulationResults>();
  results.BlockPointCount[k] = 0;
  return true;
}

bool ResultsAvailable(const ResultBookkeeping& results) {
  return results.RunCompleted && results.ResultBlocks[1] != nullptr &&
         results.BlockPointCount[1] > 0;
}

int ResultSetCount(const ResultBookkeeping& results) {
  if (!ResultsAvailable(results)) return 0;
  int n = 1;
  if (results.ResultsRunType == kMultipleRun) n = results.ResultBlocksUsed;
  if (results.ResultsRunType == kSensitivityRun) n = results.SensitivityBlocksUsed;
  if (n < 1) n = 1;
  if (n > kMaxResultBlocks) n = kMaxResultBlocks;
  // Never more sets than blocks that hold points.
  int held = 0;
  // Stops at the first gap: with n = 5 and no points in block 3 the result is 2, even if blocks 4
  // and 5 are filled.
  while (held < n && results.ResultBlocks[held + 1] && results.BlockPointCount[held + 1] > 0) {
    ++held;
  }
  return held;
}

}  // namespace model
