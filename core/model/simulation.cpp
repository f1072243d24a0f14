#include "core/model/simulation.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "core/model/number_text.h"

namespace model {
namespace {

constexpr const char* kColumnNames[kResultColumns] = {
    "RiverMile",        "TotalWater",     "TotalBed",        "DissolvedWater",    "DissolvedBed",
    "ParticulateWater", "ParticulateBed", "SuspendedSolids", "BurialVelocityTerm"};

}  // namespace

int RunSimulation(inputs::ModelInputs& in, SimulationResults& results,
                  const ProgressFunction& progress) {
  RunWorkspace work;
  ComputeReachFlows(in, work);
  return RunProfile(in, work, results, progress);
}

int SimulateInputs(inputs::ModelInputs& in, SimulationResults& results,
                   const ProgressFunction& progress) {
  auto saved = std::make_unique<SavedReachInputs>();
  ApplyComplexityOverrides(in, *saved);
  const int points = RunSimulation(in, results, progress);
  RestoreReachInputs(in, *saved);
  return points;
}

std::optional<std::string> ProblemWithResults(const SimulationResults& results, int points,
                                              int complexity) {
  if (points < 1 || points > kMaxProfilePoints) {
    return "the run stored " + std::to_string(points) + " profile points";
  }
  const int columns = complexity == 3 ? kResultColumns : kResultColumns - 1;
  for (int p = 0; p < points; ++p) {
    for (int col = 0; col < columns; ++col) {
      const double v = results.at(col, p);
      if (!std::isfinite(v)) {
        return std::string(kColumnNames[col]) + " " + ShortNumberText(v) + " at river mile " +
               ShortNumberText(results.at(kRiverMile, p));
      }
    }
  }
  return std::nullopt;
}

}  // namespace model
