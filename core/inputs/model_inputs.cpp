/*
 * Puts a river case back to its starting state and supplies limited counts and indexes for code
 * that walks the per-reach arrays. The limiting functions only read the case: a count or reach
 * number outside the arrays stays stored as it is, and the caller gets a usable one instead.
 */
#include "core/inputs/model_inputs.h"

#include <algorithm>

namespace inputs {

void SetDefaultInputs(ModelInputs& in) {
  for (int i = 0; i < kIndexCount; ++i) {
    for (int layer = 1; layer <= 2; ++layer) {
      in.TotalConcentration[layer][i] = 0;
      in.DissolvedConcentration[layer][i] = 0;
      in.ParticulateConcentration[layer][i] = 0;
      in.SolidsConcentration[layer][i] = 0;
      in.DissolvedFraction[layer][i] = 0;
      in.ParticulateFraction[layer][i] = 0;
      in.PartitionCoefficient[layer][i] = 0;
      in.Depth[layer][i] = 0;
      in.DissolvedDecayRate[layer][i] = 0;
      in.ParticulateDecayRate[layer][i] = 0;
      in.OverallDecayRate[layer][i] = 0;
      in.EffluentConcentration[layer][i] = 0;
    }
    in.SettlingVelocity[i] = 0;
    in.ResuspensionVelocity[i] = 0;
    in.BurialVelocity[i] = 0;
    in.Reserved3[i] = 0;
    in.Reserved2[i] = 0;
    in.Flow[i] = 0;
    in.Velocity[i] = 0;
    in.Reserved1[i] = 0;
    in.DiffusiveExchange[i] = 0;
    in.AtmosphericDeposition[i] = 0;
    in.VolatilizationRate[i] = 0;
    // 40 is the last reach index, so an entry nobody has set still points inside the arrays.
    in.DischargeReach[i] = 40;
    in.ReachLength[i] = 0;
    in.DischargerName[i].clear();
  }

  in.ReceivingStreamName.clear();
  in.UpstreamRiverMile = 0;
  in.DischargeCount = 0;
  in.ReachCount = 0;
  in.PollutantName = "Toxicant";
  in.ConcentrationUnits.clear();
  in.UnitsFactor = 0;
  in.RunTitle.clear();
  in.ProfilePointCount = 0;
  in.ProfileStepCount = 0;
  in.PrinterType = "NONE";
  in.GraphQuality = "NONE";

  for (int k = 1; k <= 14; ++k) in.SensitivityPercent[k] = 0;

  // Starts at 1 because element 0 of both comment arrays is unused.
  for (int r = 1; r <= kMaxReaches; ++r) {
    for (auto& comment : in.ReachComments[r]) comment.clear();
    for (auto& comment : in.DischargeComments[r]) comment.clear();
  }
  for (auto& comment : in.UpstreamComments) comment.clear();

  for (auto& column : in.ObservedData) column.fill(0);
  for (auto& row : in.Standards) row.fill(0);

  in.ModelComplexity = 3;
  in.ResultsComplexity = 3;
}

// The count is stored as 16 bits; naming int makes all three arguments one type, as std::clamp
// requires.
int ClampedReachCount(const ModelInputs& inputs) {
  return std::clamp<int>(inputs.ReachCount, 0, kMaxReaches);
}

int ClampedDischargeCount(const ModelInputs& inputs) {
  return std::clamp<int>(inputs.DischargeCount, 0, kMaxDischarges);
}

// An entry outside 0..40 gives 0, not the nearest end: 41 gives 0, not 40. Only the stored reach
// is checked, so d itself must already be a valid index.
int ClampedDischargeReach(const ModelInputs& inputs, int d) {
  const int r = inputs.DischargeReach[d];
  return r >= 0 && r <= kMaxReaches ? r : 0;
}

}  // namespace inputs
