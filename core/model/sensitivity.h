// Sensitivity analysis: the 14 parameter groups, the change of one group's
// inputs by a percentage, and the sets of an analysis (the baseline, then each
// group with a percentage raised and lowered, at most 11 sets).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/profile.h"
#include "core/model/results.h"
#include "core/model/run_parameters.h"

namespace model {

inline constexpr int kSensitivityGroups = 14;
inline constexpr int kMaxSensitivitySets = kMaxResultBlocks;
// A percentage at or below this counts as none.
inline constexpr double kNoPercent = 0.0001;
inline constexpr const char* kBaselineCaption = "Baseline Simulation";
inline constexpr const char* kPercentTooLarge = "Percent Change May Not Exceed 100";

// Which indices a group changes.
enum class GroupSpan { kReaches, kUpstream };

struct SensitivityGroup {
  const char* label;         // the screen label at complexity 3 (unpadded)
  const char* upperCaption;  // caption of the raised run
  const char* lowerCaption;  // caption of the lowered run
  GroupSpan span;
};

// Groups 1..14 (element 0 unused), in the order of the parameter screen.
extern const std::array<SensitivityGroup, kSensitivityGroups + 1> kSensitivityGroupTable;

// The rows of the parameter screen at a complexity: for each row, the group
// it edits, and its label padded with blanks to 40 characters. Complexity 3:
// all 14 groups; 2: groups 1, 4, 7, 9, 13, 14; 1 (or anything else): 1, 4, 13.
struct SensitivityScreenRow {
  int group;
  std::string label;
};
std::vector<SensitivityScreenRow> SensitivityScreenRows(int complexity);

// Changes the parameters of `group` (1..14) from their baseline values: value
// := baseline + baseline x signedPercent x 0.01 at every index the group
// covers (reaches 1..ReachCount, or the upstream index 0). Other parameters
// are not touched.
void ApplySensitivityChange(RunParameters& p, const RunParameters& baseline, int group,
                            double signedPercent);

// Sets the parameters of `group` (1..14) to their baseline values times
// `factor`, at the same indices (a trial multiplier of a group). Groups change
// distinct parameters, so the groups of a trial may be set in any order.
void ScaleSensitivityGroup(RunParameters& p, const RunParameters& baseline, int group,
                           double factor);

// Multiplies the inputs of `group` (1..14) as they stand by `factor`, at the
// same indices: for writing out calibrated inputs.
void ScaleSensitivityGroup(inputs::ModelInputs& in, int group, double factor);

// The first group (1..14) whose percentage is 100 or more, which the analysis
// refuses with kPercentTooLarge; nullopt when all are below 100. NaN counts as
// too large, since it cannot be run.
std::optional<int> FirstPercentTooLarge(const std::array<double, 16>& percent);

// One set of an analysis: group 0 and sign 0 for the baseline, otherwise the
// group and +1 (raised) or -1 (lowered).
struct SensitivitySet {
  int group = 0;
  int sign = 0;
  double percent = 0;
  std::string caption;
};

// The sets for the percentages [1..14]: the baseline, then for each group
// above kNoPercent, in table order, its raised and lowered runs; at most 11
// sets, so at most the first five such groups.
std::vector<SensitivitySet> PlanSensitivitySets(const std::array<double, 16>& percent);

// Called before each set is computed, with the set number (1..n) and caption.
using SetProgressFunction = std::function<void(int set, const std::string& caption)>;

// Runs the sets into results.ResultBlocks[1..sets.size()], which must all be
// taken, with the inputs' parameters after the complexity overrides as the
// baseline; fills RunSetTitles, BlockPointCount and ProfilePointCount. `in` is
// not changed: each block holds its set's working values. Returns the point
// count of the last set (every set has the same points).
int RunSensitivitySets(const inputs::ModelInputs& in, const std::vector<SensitivitySet>& sets,
                       ResultBookkeeping& results, const SetProgressFunction& setProgress = {},
                       const ProgressFunction& reachProgress = {});

}  // namespace model
