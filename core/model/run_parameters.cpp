/*
 * Copies the numbers a run needs out of the inputs and fixes those that a simpler complexity
 * leaves out, so that later changes touch the copy and not the inputs. The copy comes first and
 * the overrides second, since the overrides work in place and read the complexity from the copy. A
 * separate lookup turns an input's name into an accessor for its array in any such copy.
 */
#include "core/model/run_parameters.h"

#include <algorithm>

#include "core/model/units.h"

namespace model {

namespace {

// 1 metre in feet, as the complexity-2 depth: the settling rate per day then
// enters the formulas as a settling velocity of as many metres per day.
constexpr double kComplexity2DepthFeet = 3.28084;

}  // namespace

// Copied field by field: a field added to RunParameters keeps its default in every run until it
// gets a line here.
RunParameters ParametersOf(const inputs::ModelInputs& in) {
  RunParameters p;
  p.ModelComplexity = in.ModelComplexity;
  p.ReachCount = in.ReachCount;
  p.UnitsFactor = in.UnitsFactor;
  p.UpstreamRiverMile = in.UpstreamRiverMile;
  p.TotalConcentration = in.TotalConcentration;
  p.SolidsConcentration = in.SolidsConcentration;
  p.PartitionCoefficient = in.PartitionCoefficient;
  p.Depth = in.Depth;
  p.DissolvedDecayRate = in.DissolvedDecayRate;
  p.ParticulateDecayRate = in.ParticulateDecayRate;
  p.EffluentConcentration = in.EffluentConcentration;
  p.SettlingVelocity = in.SettlingVelocity;
  p.ResuspensionVelocity = in.ResuspensionVelocity;
  p.Flow = in.Flow;
  p.Velocity = in.Velocity;
  p.DiffusiveExchange = in.DiffusiveExchange;
  p.AtmosphericDeposition = in.AtmosphericDeposition;
  p.VolatilizationRate = in.VolatilizationRate;
  p.ReachLength = in.ReachLength;
  return p;
}

void ApplyComplexityOverrides(RunParameters& p) {
  const int complexity = p.ModelComplexity;
  // Any other value, not just 3, leaves the parameters as they are.
  if (complexity != 1 && complexity != 2) return;
  // Covers every index, not just the reaches in use, so the upstream slot 0 is overridden as well.
  for (int i = 0; i < inputs::kIndexCount; ++i) {
    p.ParticulateDecayRate[kWater][i] = 0;
    p.ParticulateDecayRate[kBed][i] = 0;
    p.DissolvedDecayRate[kBed][i] = 0;
    p.VolatilizationRate[i] = 0;
    p.ResuspensionVelocity[i] = 0;
    p.DiffusiveExchange[i] = 0;
    p.AtmosphericDeposition[i] = 0;
    p.SolidsConcentration[kBed][i] = 1;
    p.Depth[kBed][i] = 1;
    if (complexity == 2) {
      p.Depth[kWater][i] = kComplexity2DepthFeet;
      // The water's coefficient decides and is itself left alone at this complexity, which is why
      // a second pass gives the same result: 0.5 in the water gives 1 in the bed, 0 gives 0.
      p.PartitionCoefficient[kBed][i] = p.PartitionCoefficient[kWater][i] == 0 ? 0 : 1;
    } else {
      p.Depth[kWater][i] = 1;
      p.PartitionCoefficient[kBed][i] = 0;
      p.PartitionCoefficient[kWater][i] = 0;
      p.SolidsConcentration[kWater][i] = 0;
      p.SettlingVelocity[i] = 1;
    }
  }
}

RunParameters RunParametersOf(const inputs::ModelInputs& in) {
  RunParameters p = ParametersOf(in);
  ApplyComplexityOverrides(p);
  return p;
}

ParameterArray ParameterArrayOf(std::string_view name) {
  struct Entry {
    std::string_view name;
    ParameterArray values;
  };
  // The lambdas capture nothing, so they convert to plain function pointers. The two-layer ones
  // index with `layer` unchecked and need 1 or 2. The pointer they return leads into `p` itself
  // and is good only as long as `p` lives.
  static constexpr Entry kEntries[] = {
      {"TotalConcentration",
       [](RunParameters& p, int layer) { return p.TotalConcentration[layer].data(); }},
      {"SolidsConcentration",
       [](RunParameters& p, int layer) { return p.SolidsConcentration[layer].data(); }},
      {"PartitionCoefficient",
       [](RunParameters& p, int layer) { return p.PartitionCoefficient[layer].data(); }},
      {"Depth", [](RunParameters& p, int layer) { return p.Depth[layer].data(); }},
      {"DissolvedDecayRate",
       [](RunParameters& p, int layer) { return p.DissolvedDecayRate[layer].data(); }},
      {"ParticulateDecayRate",
       [](RunParameters& p, int layer) { return p.ParticulateDecayRate[layer].data(); }},
      {"EffluentConcentration",
       [](RunParameters& p, int layer) { return p.EffluentConcentration[layer].data(); }},
      {"SettlingVelocity", [](RunParameters& p, int) { return p.SettlingVelocity.data(); }},
      {"ResuspensionVelocity", [](RunParameters& p, int) { return p.ResuspensionVelocity.data(); }},
      {"Flow", [](RunParameters& p, int) { return p.Flow.data(); }},
      {"Velocity", [](RunParameters& p, int) { return p.Velocity.data(); }},
      {"DiffusiveExchange", [](RunParameters& p, int) { return p.DiffusiveExchange.data(); }},
      {"AtmosphericDeposition",
       [](RunParameters& p, int) { return p.AtmosphericDeposition.data(); }},
      {"VolatilizationRate", [](RunParameters& p, int) { return p.VolatilizationRate.data(); }},
      {"ReachLength", [](RunParameters& p, int) { return p.ReachLength.data(); }},
  };
  for (const Entry& e : kEntries) {
    // The match is exact, including case, so a renamed input has to be renamed in the table above
    // too.
    if (e.name == name) return e.values;
  }
  return nullptr;
}

int ClampedReachCount(const RunParameters& p) {
  // Keeps loops over the reaches inside the arrays: a count of -3 becomes 0 and 55 becomes 40.
  return std::clamp<int>(p.ReachCount, 0, inputs::kMaxReaches);
}

}  // namespace model
