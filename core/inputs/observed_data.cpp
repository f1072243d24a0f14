#include "core/inputs/observed_data.h"

namespace inputs {

void DeriveObservedParticulate(ModelInputs& in, int row) {
  if (row < 1 || row > kObservedRows) return;
  if (in.ModelComplexity == 2 || in.ModelComplexity == 3) {
    in.ObservedData[5][row] = in.ObservedData[1][row] - in.ObservedData[3][row];
  }
  if (in.ModelComplexity == 3) ApplyObservedBedRule(in, row);
}

void ApplyObservedBedRule(ModelInputs& in, int row) {
  if (row < 1 || row > kObservedRows) return;
  const double solids = in.SolidsConcentration[2][1];
  if (solids == 0) {
    in.ObservedData[6][row] = 0;
    return;
  }
  // Toxicant per milligram of bed solids: ug/mg for mg, ug and ng units,
  // pg/mg for pg units.
  const double f = in.UnitsFactor;
  const double difference = in.ObservedData[2][row] - in.ObservedData[4][row];
  double value = difference;
  if (f < 2000) {
    value = difference * 1000;
  } else if (f >= 2000000 && f < 2000000000) {
    value = difference / 1000;
  }
  in.ObservedData[6][row] = value / solids;
}

}  // namespace inputs
