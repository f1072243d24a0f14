// The 40-reach complexity-3 river that the benchmarks run.
#pragma once

#include <cstdint>
#include <memory>

#include "core/inputs/model_inputs.h"

namespace bench_rivers {

// About 150 miles of a mid-sized river below river mile 212.4: reaches of 2.1
// to 6.3 miles whose depth, velocity and rates vary along the river, and a
// discharge into every fourth reach (into every reach with
// `dischargeEvery` 1).
inline std::unique_ptr<inputs::ModelInputs> FortyReachRiver(bool deposition,
                                                            int dischargeEvery = 4) {
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  in->ModelComplexity = 3;
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  in->ReachCount = 40;
  in->UpstreamRiverMile = 212.4;
  in->Flow[0] = 420;
  in->TotalConcentration[1][0] = 0.8;
  in->SolidsConcentration[1][0] = 18;
  for (int i = 0; i <= 40; ++i) in->SolidsConcentration[2][i] = 350000;
  for (int r = 1; r <= 40; ++r) {
    const double f = (r % 7) / 7.0;  // 0 .. 6/7, a repeating variation
    in->ReachLength[r] = 2.1 + 4.2 * ((r * 3) % 11) / 10.0;
    in->Depth[1][r] = 3.5 + 2.0 * f;
    in->Velocity[r] = 1.4 - 0.6 * f;
    in->ParticulateDecayRate[1][r] = 0.01;
    in->DissolvedDecayRate[1][r] = 0.04 + 0.02 * f;
    in->VolatilizationRate[r] = 0.12 - 0.05 * f;
    in->ParticulateDecayRate[2][r] = 0.002;
    in->DissolvedDecayRate[2][r] = 0.004;
    in->SettlingVelocity[r] = 1.2 + 0.8 * f;
    in->ResuspensionVelocity[r] = 2e-5 + 1e-5 * f;
    in->PartitionCoefficient[1][r] = 0.015;
    in->PartitionCoefficient[2][r] = 0.015;
    in->Depth[2][r] = 0.15;
    in->DiffusiveExchange[r] = 0.01 + 0.01 * f;
    in->AtmosphericDeposition[r] = deposition ? 800 + 100 * f : 0;
    if (r % dischargeEvery == 1 % dischargeEvery) {
      in->DischargeCount = static_cast<std::int16_t>(in->DischargeCount + 1);
      in->DischargeReach[in->DischargeCount] = static_cast<std::int16_t>(r);
      in->Flow[r] = 3 + r / 4.0;
      in->EffluentConcentration[1][r] = 12 + r;
      in->SolidsConcentration[1][r] = 40 + (dischargeEvery == 1 ? 7 * f : 0);
    }
  }
  return in;
}

}  // namespace bench_rivers
