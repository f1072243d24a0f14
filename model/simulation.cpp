/*
 * Runs the model on one set of inputs and checks what it stored. SimulateInputs puts RunSimulation
 * between an override and a restore that share one saved object; RunSimulation works out the flows
 * before the profile, passing both the same workspace. The point count they return tells
 * ProblemWithResults how much of the table to scan.
 */
#include "model/simulation.h"

#include <charconv>
#include <cmath>
#include <memory>

namespace model {
namespace {

// Indexed by ResultColumn, so the order must follow that enum.
constexpr const char* kColumnNames[kResultColumns] = {
    "RiverMile",        "TotalWater",     "TotalBed",        "DissolvedWater",    "DissolvedBed",
    "ParticulateWater", "ParticulateBed", "SuspendedSolids", "BurialVelocityTerm"};

std::string Short(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  // to_chars writes no terminator, so its end pointer bounds the string; 12.3456789 gives 12.3457.
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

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
  // Keeps the loop below inside the 301-point columns.
  if (points < 1 || points > kMaxProfilePoints) {
    return "the run stored " + std::to_string(points) + " profile points";
  }
  // The last column, BurialVelocityTerm, is checked only at complexity 3.
  const int columns = complexity == 3 ? kResultColumns : kResultColumns - 1;
  for (int p = 0; p < points; ++p) {
    for (int col = 0; col < columns; ++col) {
      const double v = results.at(col, p);
      if (!std::isfinite(v)) {
        return std::string(kColumnNames[col]) + " " + Short(v) + " at river mile " +
               Short(results.at(kRiverMile, p));
      }
    }
  }
  return std::nullopt;
}

}  // namespace model
