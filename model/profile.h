// One run of the model over the whole river, stored as a SimulationResults
// block: reaches walked from upstream, discharges mixed in at reach heads,
// points stored on a grid of river miles plus every reach's head and end.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "inputs/model_inputs.h"
#include "model/results.h"

namespace model {

// Progress of a run: called before each reach with (reach, reach count).
using ProgressFunction = std::function<void(int reach, int reachCount)>;

// The process inputs that the complexity overrides replace, kept so that the
// user's values can be put back.
struct SavedReachInputs {
  inputs::TwoLayer SolidsConcentration{};
  inputs::TwoLayer Depth{};
  inputs::TwoLayer ParticulateDecayRate{};
  inputs::TwoLayer DissolvedDecayRate{};
  inputs::TwoLayer PartitionCoefficient{};
  inputs::PerIndex VolatilizationRate{};
  inputs::PerIndex SettlingVelocity{};
  inputs::PerIndex ResuspensionVelocity{};
  inputs::PerIndex DiffusiveExchange{};
  inputs::PerIndex AtmosphericDeposition{};
};

// Working values of a run (not filed).
struct RunWorkspace {
  inputs::PerIndex ReachFlow{};          // L/s; [i] the flow leaving reach i
  inputs::PerIndex HeadSolids{};         // mg/L at reach heads after mixing
  inputs::PerIndex HeadConcentration{};  // toxicant at reach heads after mixing
  double CurrentSolids = 0;
  double CurrentConcentration = 0;
};

// Saves the process inputs, then at complexity 1 or 2 replaces them.
void ApplyComplexityOverrides(inputs::ModelInputs& in, SavedReachInputs& saved);
// Puts the saved process inputs back.
void RestoreReachInputs(inputs::ModelInputs& in, const SavedReachInputs& saved);
// Fills ReachFlow from the upstream flow (cfs) and the discharges (MGD).
void ComputeReachFlows(const inputs::ModelInputs& in, RunWorkspace& work);

// Computes all reaches into `results`; sets in.ProfilePointCount and
// in.ProfileStepCount and writes the per-reach working values into `in`.
// Returns the number of points stored. The inputs must have passed
// CheckRunnable (model/input_checks.h).
int RunProfile(inputs::ModelInputs& in, RunWorkspace& work, SimulationResults& results,
               const ProgressFunction& progress = {});

// The progress text for a reach: "Simulating in reach 3 of 12".
std::string ProgressText(int reach, int reachCount);

}  // namespace model
