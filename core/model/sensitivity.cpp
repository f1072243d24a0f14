/*
 * Runs a sensitivity analysis: a baseline, then one run with a group of inputs raised and one with
 * it lowered for each group that was given a percentage. The planned list of sets is worked
 * through in order, set s filling result block s. Groups are resolved to arrays through the input
 * table, and each change is computed from an untouched baseline copy into a trial copy, so changes
 * do not pile up from set to set. The same group lookup also serves scaling by a plain factor, in
 * run parameters or directly in the inputs.
 */
#include "core/model/sensitivity.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "core/inputs/input_table.h"
#include "core/model/simulation.h"

namespace model {

// The position in this table is the group number used throughout, so the order must not change;
// entry 0 is a blank because groups count from 1. The two upstream groups, 13 and 14, touch index
// 0 only.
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
  // Pads but never cuts: "Velocity" gets 32 spaces, while a label of 40 or more characters stays
  // as it is.
  if (text.size() < kLabelWidth) text.append(kLabelWidth - text.size(), ' ');
  return text;
}

// An array that a sensitivity group changes: an input of the table and its
// layer (0 for a one-layer input), the group of that layer (0 for the other
// layer of a two-layer input), and where the run parameters hold it.
struct GroupArray {
  const inputs::InputDescription* d;
  int layer;
  int group;
  double* (*parameter)(RunParameters&, int layer);
};

// The arrays of the groups, from the input table, in its order.
const std::vector<GroupArray>& GroupArrays() {
  // Built on the first call and then reused. The entries keep pointers into the input table, so
  // the table must stay in place as long as they are used.
  static const std::vector<GroupArray> kArrays = [] {
    std::vector<GroupArray> arrays;
    for (const inputs::InputDescription& d : inputs::InputTable()) {
      // Only numeric inputs whose index runs up to the last reach qualify, because the callers
      // walk the arrays by reach index.
      if (d.type != inputs::InputType::kNumber || d.indexLast != inputs::kMaxReaches) continue;
      if (d.IsTwoLayer()) {
        if (d.group[kWater] == 0 && d.group[kBed] == 0) continue;
        // Both layers are entered even when just one belongs to a group. The other then carries
        // group 0, which ValidGroup turns away, so it is never changed.
        arrays.push_back({&d, kWater, d.group[kWater], ParameterArrayOf(d.name)});
        arrays.push_back({&d, kBed, d.group[kBed], ParameterArrayOf(d.name)});
      } else if (d.group[0] != 0) {
        arrays.push_back({&d, 0, d.group[0], ParameterArrayOf(d.name)});
      }
    }
    return arrays;
  }();
  return kArrays;
}

// The values 0..40 of a group array in `in`, and in run parameters (null for
// an array that a run does not read).
double* ValuesOf(inputs::ModelInputs& in, const GroupArray& a) {
  return &a.d->real(in, a.layer, 0);
}
double* ValuesOf(RunParameters& p, const GroupArray& a) {
  return a.parameter ? a.parameter(p, a.layer) : nullptr;
}

// The indices group covers: the reaches, or the upstream slot only.
std::pair<int, int> GroupIndices(int reachCount, int group) {
  // Both ends are inclusive. With no reaches the pair is {1, 0} and the callers' loops do nothing.
  // The table is indexed unchecked, so callers test the group first.
  if (kSensitivityGroupTable[group].span == GroupSpan::kUpstream) return {0, 0};
  return {1, reachCount};
}

bool ValidGroup(int group) {
  return group >= 1 && group <= kSensitivityGroups;
}

}  // namespace

// Each row carries its group number, so the shorter lists keep the numbering of the full table:
// the third row at complexity 2 is group 7, not 3. Any complexity other than 2 or 3 gets the
// shortest list.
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

namespace {

// Sets every value of group's arrays in p from the same value in baseline.
template <typename Change>
void ChangeGroup(RunParameters& p, const RunParameters& baseline, int group, Change change) {
  if (!ValidGroup(group)) return;
  const auto range = GroupIndices(ClampedReachCount(baseline), group);
  // The accessors take a non-const reference, hence the cast; nothing is written through `from`.
  auto& from = const_cast<RunParameters&>(baseline);  // read only
  for (const GroupArray& a : GroupArrays()) {
    if (a.group != group) continue;
    double* target = ValuesOf(p, a);
    const double* source = ValuesOf(from, a);
    // An array that a run does not read has no accessor and is passed over, while the group's
    // other arrays are still changed.
    if (!target || !source) continue;
    // Overwrites the target from the baseline instead of adjusting it, so repeating a call gives
    // the same values and a change of v to v restores them.
    for (int i = range.first; i <= range.second; ++i) target[i] = change(source[i]);
  }
}

}  // namespace

void ApplySensitivityChange(RunParameters& p, const RunParameters& baseline, int group,
                            double signedPercent) {
  // With -25 percent a value of 2 becomes 2 - 0.5 = 1.5. A value of 0 stays 0 whatever the
  // percentage.
  ChangeGroup(p, baseline, group, [&](double v) { return v + v * signedPercent * 0.01; });
}

void ScaleSensitivityGroup(RunParameters& p, const RunParameters& baseline, int group,
                           double factor) {
  ChangeGroup(p, baseline, group, [&](double v) { return v * factor; });
}

// Unlike the overload above, this one has no baseline and multiplies in place, so calls
// accumulate: 1.1 applied twice scales by 1.21.
void ScaleSensitivityGroup(inputs::ModelInputs& in, int group, double factor) {
  if (!ValidGroup(group)) return;
  const auto [from, to] = GroupIndices(inputs::ClampedReachCount(in), group);
  for (const GroupArray& a : GroupArrays()) {
    if (a.group != group) continue;
    double* values = ValuesOf(in, a);
    for (int i = from; i <= to; ++i) values[i] *= factor;
  }
}

std::optional<int> FirstPercentTooLarge(const std::array<double, 16>& percent) {
  for (int k = 1; k <= kSensitivityGroups; ++k) {
    // Written as a negation so that NaN is reported as well. At 100 percent the lower set would
    // bring the group's values down to 0, and beyond that they would change sign.
    if (!(percent[k] < 100)) return k;
  }
  return std::nullopt;
}

std::vector<SensitivitySet> PlanSensitivitySets(const std::array<double, 16>& percent) {
  std::vector<SensitivitySet> sets;
  sets.push_back({0, 0, 0, kBaselineCaption});
  for (int k = 1; k <= kSensitivityGroups; ++k) {
    // The negated test also skips a group whose percentage is NaN.
    if (!(percent[k] > kNoPercent)) continue;
    // The two sets of a group are added together or not at all. Once a pair no longer fits, the
    // groups after it are dropped, so lower group numbers take precedence.
    if (static_cast<int>(sets.size()) + 2 > kMaxSensitivitySets) break;
    sets.push_back({k, +1, percent[k], kSensitivityGroupTable[k].upperCaption});
    sets.push_back({k, -1, percent[k], kSensitivityGroupTable[k].lowerCaption});
  }
  return sets;
}

int RunSensitivitySets(const inputs::ModelInputs& in, const std::vector<SensitivitySet>& sets,
                       ResultBookkeeping& results, const SetProgressFunction& setProgress,
                       const ProgressFunction& reachProgress) {
  // The complexity overrides are already in the baseline, so the percentages act on the overridden
  // values, and a parameter set to 0 there stays 0 in every set.
  const auto baseline = std::make_unique<RunParameters>(RunParametersOf(in));
  // Copied in full just once. After each set only the changed group is put back, by scaling it
  // from the baseline with factor 1.
  auto trial = std::make_unique<RunParameters>(*baseline);
  int points = 0;
  const int n = std::min<int>(static_cast<int>(sets.size()), kMaxSensitivitySets);
  for (int s = 1; s <= n; ++s) {
    const SensitivitySet& set = sets[s - 1];
    if (set.group != 0)
      ApplySensitivityChange(*trial, *baseline, set.group, set.sign * set.percent);
    results.RunSetTitles[s - 1] = set.caption;
    if (setProgress) setProgress(s, set.caption);
    results.CurrentRunIndex = s;
    SimulationResults* block = results.ResultBlocks[s].get();
    // Blocks have to be taken beforehand; the first missing one ends the analysis, and the sets
    // already run keep their results.
    if (block == nullptr) break;
    points = RunSimulation(*trial, *block, reachProgress);
    results.BlockPointCount[s] = points;
    results.ProfilePointCount = points;
    // The next set starts from the baseline again.
    if (set.group != 0) ScaleSensitivityGroup(*trial, *baseline, set.group, 1.0);
  }
  // The point count of the last set that ran, or 0 if none did. Neither RunCompleted nor
  // SensitivityBlocksUsed is set in this function.
  return points;
}

}  // namespace model
