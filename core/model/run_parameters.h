// The numbers a run reads, apart from the texts, comments, observations and
// working values of the inputs: what a run mode varies (complexity overrides,
// sensitivity sets, calibration multipliers, Monte Carlo factors) is applied
// to a copy of these, never to the caller's inputs. Names, shapes and indices
// are those of ModelInputs.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/inputs/model_inputs.h"

namespace model {

struct RunParameters {
  std::int16_t ModelComplexity = 3;
  std::int16_t ReachCount = 0;
  double UnitsFactor = 0;
  double UpstreamRiverMile = 0;
  inputs::TwoLayer TotalConcentration{};  // [1][0] upstream total; nothing else is read
  inputs::TwoLayer SolidsConcentration{};
  inputs::TwoLayer PartitionCoefficient{};
  inputs::TwoLayer Depth{};
  inputs::TwoLayer DissolvedDecayRate{};
  inputs::TwoLayer ParticulateDecayRate{};
  inputs::TwoLayer EffluentConcentration{};
  inputs::PerIndex SettlingVelocity{};
  inputs::PerIndex ResuspensionVelocity{};
  inputs::PerIndex Flow{};
  inputs::PerIndex Velocity{};
  inputs::PerIndex DiffusiveExchange{};
  inputs::PerIndex AtmosphericDeposition{};
  inputs::PerIndex VolatilizationRate{};
  inputs::PerIndex ReachLength{};
};

// The parameters exactly as the inputs hold them.
RunParameters ParametersOf(const inputs::ModelInputs& in);

// At complexity 1 or 2, replaces the process parameters that complexity does
// not model, at every index 0..40 (at complexity 3 nothing changes):
// particulate decay, bed dissolved decay, volatilization, resuspension,
// exchange and deposition 0; bed solids and bed depth 1; the depth 1 metre at
// complexity 2 and 1 foot at complexity 1; the bed partition coefficient 1
// where the water's is not 0 (complexity 2); at complexity 1 also both
// partition coefficients and the water's solids 0 and the settling 1. Applying
// it twice changes nothing more.
void ApplyComplexityOverrides(RunParameters& p);

// The parameters as a run sees them: ParametersOf with the complexity
// overrides applied.
RunParameters RunParametersOf(const inputs::ModelInputs& in);

// The reach count limited to 0..40.
int ClampedReachCount(const RunParameters& p);

// The values 0..40 of an input (by its name, as the input table names it) at
// a layer (1 or 2 for a two-layer input, otherwise ignored) in run
// parameters.
using ParameterArray = double* (*)(RunParameters& p, int layer);
// The accessor of the input named `name`, or null for an input a run does not
// read (or one without a value per reach index).
ParameterArray ParameterArrayOf(std::string_view name);

}  // namespace model
