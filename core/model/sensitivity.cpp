#include "core/model/sensitivity.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/model/simulation.h"

namespace model {

const std::array<SensitivityGroup, kSensitivityGroups + 1> kSensitivityGroupTable = {{
    {"", "", "", GroupSpan::kReaches},
    {"Velocity", "Velocity, Upper Bound Analysis", "Velocity,  Lower Bound Analysis",
     GroupSpan::kReaches},
    {"Average Depth", "River Depth, Upper Bound Analysis", "River Depth,  Lower Bound Analysis",
     GroupSpan::kReaches},
    {"Active Bed Depth", "Active Bed Depth, Upper Bound Analysis",
     "Active Bed Depth, Lower Bound Analysis", GroupSpan::kReaches},
    {"Water Column Decay Rates", "Water Decay Rates,  Upper Bound Analysis",
     "Water Decay Rates,  Lower Bound Analysis", GroupSpan::kReaches},
    {"Volatilization", "Volatilization,  Upper Bound Analysis",
     "Volatilization,  Lower Bound Analysis", GroupSpan::kReaches},
    {"Bed Decay Rates", "Bed Decay Rates, Upper Bound Analysis",
     "Bed Decay Rates, Lower Bound Analysis", GroupSpan::kReaches},
    {"Suspended Solids Settling Velocity", "Settling Velocity, Upper Bound Analysis",
     "Settling Velocity, Lower Bound Analysis", GroupSpan::kReaches},
    {"Suspended Solids Resuspension Velocity", "Resuspension Velocity, Upper Bound Analysis",
     "Resuspension Velocity, Lower Bound Analysis", GroupSpan::kReaches},
    {"Water Column Partition Coefficient", "Water Partition, Upper Bound Analysis",
     "Water Partition, Lower Bound Analysis", GroupSpan::kReaches},
    {"Bed Partition Coefficient", "Bed Partition, Upper Bound Analysis",
     "Bed Partition,  Lower Bound Analysis", GroupSpan::kReaches},
    {"Diffusive Exchange Coefficient", "Diffusive Exchange, Upper Bound Analysis",
     "Diffusive Exchange, Lower Bound Analysis", GroupSpan::kReaches},
    {"Bed Solids Concentration", "Bed Solids, Upper Bound Analysis",
     "Bed Solids, Lower Bound Analysis", GroupSpan::kReaches},
    {"Upstream Toxicant Concentration", "Upstream Toxicant, Upper Bound Analysis",
     "Upstream Toxicant, Lower Bound Analysis", GroupSpan::kUpstream},
    {"Upstream Suspended Solids Concentration", "Upstream Suspended Solids, Upper Bound Analysis",
     "Upstream Suspended Solids.  Lower Bound Analysis", GroupSpan::kUpstream},
}};

namespace {

constexpr int kWater = 1;
constexpr int kBed = 2;
constexpr std::size_t kLabelWidth = 40;

std::string PaddedLabel(std::string_view label) {
  std::string text(label);
  if (text.size() < kLabelWidth) text.append(kLabelWidth - text.size(), ' ');
  return text;
}

// The arrays a group changes, in `in` and in the baseline alike.
template <typename Inputs, typename F>
void ForEachGroupArray(Inputs& in, int group, F&& f) {
  switch (group) {
    case 1:
      f(in.Velocity);
      break;
    case 2:
      f(in.Depth[kWater]);
      break;
    case 3:
      f(in.Depth[kBed]);
      break;
    case 4:
      f(in.ParticulateDecayRate[kWater]);
      f(in.DissolvedDecayRate[kWater]);
      break;
    case 5:
      f(in.VolatilizationRate);
      break;
    case 6:
      f(in.ParticulateDecayRate[kBed]);
      f(in.DissolvedDecayRate[kBed]);
      break;
    case 7:
      f(in.SettlingVelocity);
      break;
    case 8:
      f(in.ResuspensionVelocity);
      break;
    case 9:
      f(in.PartitionCoefficient[kWater]);
      break;
    case 10:
      f(in.PartitionCoefficient[kBed]);
      break;
    case 11:
      f(in.DiffusiveExchange);
      break;
    case 12:
      f(in.SolidsConcentration[kBed]);
      break;
    case 13:
      f(in.TotalConcentration[kWater]);
      break;
    case 14:
      f(in.SolidsConcentration[kWater]);
      break;
    default:
      break;
  }
}

// The indices group covers: the reaches, or the upstream slot only.
std::pair<int, int> GroupIndices(const inputs::ModelInputs& in, int group) {
  if (kSensitivityGroupTable[group].span == GroupSpan::kUpstream) return {0, 0};
  return {1, inputs::ClampedReachCount(in)};
}

bool ValidGroup(int group) {
  return group >= 1 && group <= kSensitivityGroups;
}

}  // namespace

std::vector<SensitivityScreenRow> SensitivityScreenRows(int complexity) {
  std::vector<SensitivityScreenRow> rows;
  if (complexity == 3) {
    for (int k = 1; k <= kSensitivityGroups; ++k) {
      rows.push_back({k, PaddedLabel(kSensitivityGroupTable[k].label)});
    }
  } else if (complexity == 2) {
    rows = {{1, PaddedLabel("Velocity")},
            {4, PaddedLabel("Total Decay Rate")},
            {7, PaddedLabel("Suspended Solids Settling Rate")},
            {9, PaddedLabel("Partition Coefficient")},
            {13, PaddedLabel("Upstream Toxicant Concentration")},
            {14, PaddedLabel("Upstream Suspended Solids Concentration")}};
  } else {
    rows = {{1, PaddedLabel("Velocity")},
            {4, PaddedLabel("Total Loss")},
            {13, PaddedLabel("Upstream Toxicant Concentration")}};
  }
  return rows;
}

void SaveSensitivityBaseline(const inputs::ModelInputs& in, SensitivityBaseline& saved) {
  saved.Velocity = in.Velocity;
  saved.SettlingVelocity = in.SettlingVelocity;
  saved.ResuspensionVelocity = in.ResuspensionVelocity;
  saved.DiffusiveExchange = in.DiffusiveExchange;
  saved.VolatilizationRate = in.VolatilizationRate;
  saved.Depth = in.Depth;
  saved.DissolvedDecayRate = in.DissolvedDecayRate;
  saved.ParticulateDecayRate = in.ParticulateDecayRate;
  saved.PartitionCoefficient = in.PartitionCoefficient;
  saved.SolidsConcentration = in.SolidsConcentration;
  saved.TotalConcentration = in.TotalConcentration;
}

void RestoreSensitivityBaseline(inputs::ModelInputs& in, const SensitivityBaseline& saved) {
  in.Velocity = saved.Velocity;
  in.SettlingVelocity = saved.SettlingVelocity;
  in.ResuspensionVelocity = saved.ResuspensionVelocity;
  in.DiffusiveExchange = saved.DiffusiveExchange;
  in.VolatilizationRate = saved.VolatilizationRate;
  in.Depth = saved.Depth;
  in.DissolvedDecayRate = saved.DissolvedDecayRate;
  in.ParticulateDecayRate = saved.ParticulateDecayRate;
  in.PartitionCoefficient = saved.PartitionCoefficient;
  in.SolidsConcentration = saved.SolidsConcentration;
  in.TotalConcentration = saved.TotalConcentration;
}

void ApplySensitivityChange(inputs::ModelInputs& in, const SensitivityBaseline& saved, int group,
                            double signedPercent) {
  if (!ValidGroup(group)) return;
  const auto [from, to] = GroupIndices(in, group);
  // Pair the arrays of `in` with those of the baseline, in the same order.
  std::vector<inputs::PerIndex*> targets;
  std::vector<const inputs::PerIndex*> sources;
  ForEachGroupArray(in, group, [&](inputs::PerIndex& a) { targets.push_back(&a); });
  ForEachGroupArray(saved, group, [&](const inputs::PerIndex& a) { sources.push_back(&a); });
  for (std::size_t a = 0; a < targets.size(); ++a) {
    for (int i = from; i <= to; ++i) {
      const double s = (*sources[a])[i];
      (*targets[a])[i] = s + s * signedPercent * 0.01;
    }
  }
}

void ScaleSensitivityGroup(inputs::ModelInputs& in, int group, double factor) {
  if (!ValidGroup(group)) return;
  // Plain names, not a structured binding: clang 14 cannot capture those in a
  // lambda.
  const auto range = GroupIndices(in, group);
  const int from = range.first, to = range.second;
  ForEachGroupArray(in, group, [&](inputs::PerIndex& a) {
    for (int i = from; i <= to; ++i) a[i] *= factor;
  });
}

std::optional<int> FirstPercentTooLarge(const std::array<double, 16>& percent) {
  for (int k = 1; k <= kSensitivityGroups; ++k) {
    if (!(percent[k] < 100)) return k;
  }
  return std::nullopt;
}

std::vector<SensitivitySet> PlanSensitivitySets(const std::array<double, 16>& percent) {
  std::vector<SensitivitySet> sets;
  sets.push_back({0, 0, 0, kBaselineCaption});
  for (int k = 1; k <= kSensitivityGroups; ++k) {
    if (!(percent[k] > kNoPercent)) continue;
    if (static_cast<int>(sets.size()) + 2 > kMaxSensitivitySets) break;
    sets.push_back({k, +1, percent[k], kSensitivityGroupTable[k].upperCaption});
    sets.push_back({k, -1, percent[k], kSensitivityGroupTable[k].lowerCaption});
  }
  return sets;
}

int RunSensitivitySets(inputs::ModelInputs& in, const std::vector<SensitivitySet>& sets,
                       ResultBookkeeping& results, const SetProgressFunction& setProgress,
                       const ProgressFunction& reachProgress) {
  auto saved = std::make_unique<SensitivityBaseline>();
  SaveSensitivityBaseline(in, *saved);
  int points = 0;
  const int n = std::min<int>(static_cast<int>(sets.size()), kMaxSensitivitySets);
  for (int s = 1; s <= n; ++s) {
    const SensitivitySet& set = sets[s - 1];
    RestoreSensitivityBaseline(in, *saved);
    if (set.group != 0) ApplySensitivityChange(in, *saved, set.group, set.sign * set.percent);
    results.RunSetTitles[s - 1] = set.caption;
    if (setProgress) setProgress(s, set.caption);
    results.CurrentRunIndex = s;
    SimulationResults* block = results.ResultBlocks[s].get();
    if (block == nullptr) break;
    points = RunSimulation(in, *block, reachProgress);
    results.BlockPointCount[s] = points;
    results.ProfilePointCount = points;
  }
  RestoreSensitivityBaseline(in, *saved);
  return points;
}

}  // namespace model
