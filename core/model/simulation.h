// The one call that runs a simulation of given inputs into a results block,
// shared by the run menu, every run mode and the headless runner.
#pragma once

#include <optional>
#include <string>

#include "core/inputs/model_inputs.h"
#include "core/model/profile.h"
#include "core/model/results.h"

namespace model {

// Runs the inputs as they stand (the complexity overrides, when wanted,
// already applied: the run menu applies them once for its whole visit): the
// flows, then every reach into `results`. Sets in.ProfilePointCount and the
// per-reach working values as RunProfile does, and returns the number of
// points stored. The inputs must have passed CheckRunnable. Uses no state
// outside its arguments, so runs of separate inputs may go on in parallel.
int RunSimulation(inputs::ModelInputs& in, SimulationResults& results,
                  const ProgressFunction& progress = {});

// A run of the inputs as the user gave them: the complexity overrides are
// applied for the run and the user's values put back afterwards (the working
// values the run writes stay, as after an interactive run).
int SimulateInputs(inputs::ModelInputs& in, SimulationResults& results,
                   const ProgressFunction& progress = {});

// Why the profiles of a finished run cannot be used, or nullopt: a point
// count outside 1..301, or a stored value that is not finite ("TotalBed inf at
// river mile 12.5"). Column 8 is checked only at complexity 3, where it is
// computed.
std::optional<std::string> ProblemWithResults(const SimulationResults& results, int points,
                                              int complexity);

}  // namespace model
