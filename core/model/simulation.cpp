/*
 * Computes the flows and then the profile of one parameter set, with nothing kept between calls.
 * SimulateInputs first derives the parameters from the inputs and then takes the same path as a
 * caller with parameters of its own. Both leave the inputs alone; KeepWorkingValues is the
 * separate step that copies a run's working values back into them. ProblemWithResults judges the
 * stored points afterwards, using the point count that the run returned.
 */
#include "core/model/simulation.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "core/model/number_text.h"
#include "core/model/units.h"

namespace model {
namespace {

constexpr const char* kColumnNames[kResultColumns] = {
    "RiverMile",        "TotalWater",     "TotalBed",        "DissolvedWater",    "DissolvedBed",
    "ParticulateWater", "ParticulateBed", "SuspendedSolids", "BurialVelocityTerm"};

}  // namespace

int RunSimulation(const RunParameters& p, SimulationResults& results,
                  const ProgressFunction& progress) {
  // The workspace belongs to this call. ComputeReachFlows must come first, because RunProfile is
  // handed the workspace it worked on.
  RunWorkspace work;
  ComputeReachFlows(p, work);
  return RunProfile(p, work, results, progress);
}

int SimulateInputs(const inputs::ModelInputs& in, SimulationResults& results,
                   const ProgressFunction& progress) {
  const auto p = std::make_unique<RunParameters>(RunParametersOf(in));
  return RunSimulation(*p, results, progress);
}

void KeepWorkingValues(const SimulationResults& results, inputs::ModelInputs& in) {
  const ReachWorkingValues& w = results.working;
  for (int i = 0; i < inputs::kIndexCount; ++i) {
    // A bit mask of what the run computed at this index. Where a bit is clear the inputs keep
    // their earlier values: with only kBurialValue set, BurialVelocity[i] alone changes.
    const std::uint8_t written = w.Written[i];
    if (written & ReachWorkingValues::kPointValues) {
      in.TotalConcentration[kBed][i] = w.TotalBedConcentration[i];
      for (int layer : {kWater, kBed}) {
        in.DissolvedConcentration[layer][i] = w.DissolvedConcentration[layer][i];
        in.ParticulateConcentration[layer][i] = w.ParticulateConcentration[layer][i];
      }
      in.DissolvedFraction[kWater][i] = w.DissolvedFraction[kWater][i];
      in.ParticulateFraction[kWater][i] = w.ParticulateFraction[kWater][i];
    }
    // The bed fractions depend on this bit, while the water fractions above depend on
    // kPointValues.
    if (written & ReachWorkingValues::kSolidsValues) {
      in.DissolvedFraction[kBed][i] = w.DissolvedFraction[kBed][i];
      in.ParticulateFraction[kBed][i] = w.ParticulateFraction[kBed][i];
      in.OverallDecayRate[kWater][i] = w.OverallDecayRate[kWater][i];
      in.OverallDecayRate[kBed][i] = w.OverallDecayRate[kBed][i];
    }
    if (written & ReachWorkingValues::kBurialValue) in.BurialVelocity[i] = w.BurialVelocity[i];
  }
  in.ProfilePointCount = static_cast<std::int16_t>(w.ProfilePointCount);
  in.ProfileStepCount = static_cast<std::int16_t>(w.ProfilePointCount);
}

std::optional<std::string> ProblemWithResults(const SimulationResults& results, int points,
                                              int complexity) {
  if (points < 1 || points > kMaxProfilePoints) {
    return "the run stored " + std::to_string(points) + " profile points";
  }
  // Below complexity 3 the last column is skipped, so a non-finite value there does not reject the
  // run.
  const int columns = complexity == 3 ? kResultColumns : kResultColumns - 1;
  // Points form the outer loop, so the message names the first bad point along the profile, and
  // the lowest bad column at it.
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
