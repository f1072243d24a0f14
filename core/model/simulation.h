// The one call that runs a simulation of given inputs into a results block,
// shared by the run menu, every run mode and the headless runner.
#pragma once

#include <optional>
#include <string>

#include "core/inputs/model_inputs.h"
#include "core/model/profile.h"
#include "core/model/results.h"
#include "core/model/run_parameters.h"

namespace model {

// Runs the parameters as they stand (the complexity overrides, when wanted,
// already applied): the flows, then every reach into `results`, the per-reach
// working values and the point count included. Returns the number of points
// stored. The inputs the parameters come from must have passed CheckRunnable.
// Uses no state outside its arguments, so runs may go on in parallel.
int RunSimulation(const RunParameters& p, SimulationResults& results,
                  const ProgressFunction& progress = {});

// A run of the inputs as the user gave them: the complexity overrides are
// applied to a copy of their parameters. `in` is not changed; the working
// values the run computes are in results.working (KeepWorkingValues puts them
// where the input file keeps them).
int SimulateInputs(const inputs::ModelInputs& in, SimulationResults& results,
                   const ProgressFunction& progress = {});

// Copies the working values of a run into the inputs, where the input file
// keeps them: those the run computed for each reach, and the point count (as
// ProfilePointCount and ProfileStepCount). The inputs then read as after a run
// that wrote into them.
void KeepWorkingValues(const SimulationResults& results, inputs::ModelInputs& in);

// Why the profiles of a finished run cannot be used, or nullopt: a point
// count outside 1..301, or a stored value that is not finite ("TotalBed inf at
// river mile 12.5"). Column 8 is checked only at complexity 3, where it is
// computed.
std::optional<std::string> ProblemWithResults(const SimulationResults& results, int points,
                                              int complexity);

}  // namespace model
