// Allowable loads: the mass of toxicant a day that each discharge may carry
// at its allowable concentration, beside what the upstream water and the
// atmospheric deposition bring, in kg/day and lb/day; with a margin of
// safety, the same against every standard lowered by a percentage.
//
// The flows are the inputs' own: MGD for the discharges, cfs upstream. The
// concentrations are in the run's units, which must name a mass per litre
// (mg/L, ug/L, ng/L, pg/L, or ppm, ppb, ppt, ppq of water).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/allowable.h"

namespace model {

// Exact unit factors (the US gallon is 3.785411784 L, the foot 0.3048 m, the
// avoirdupois pound 0.45359237 kg).
inline constexpr double kLitresPerDayPerMgd = 3.785411784e6;
inline constexpr double kCubicMetresPerSecondPerCfs = 0.028316846592;
inline constexpr double kLitresPerDayPerCfs = kCubicMetresPerSecondPerCfs * 1000 * 86400;
inline constexpr double kKilogramsPerPound = 0.45359237;

// What one unit of the run's concentration is in kilograms per litre.
struct ConcentrationScale {
  double kilogramsPerLitre = 0;
  std::string unit;                 // the unit as a load table names it: "ug/L"
  std::optional<std::string> note;  // how the text was read, where a reader should know
};

// The scale of a units text with the inputs' units factor, or why there is
// none (`problem`): a text that names no mass per litre ("ug/m3", "mg/kg",
// "kg/L") or whose mass disagrees with the units factor.
struct ConcentrationScaleAnswer {
  std::optional<ConcentrationScale> scale;
  std::string problem;
};
ConcentrationScaleAnswer ConcentrationScaleOf(std::string_view units, double unitsFactor);

// A load, or a sum of loads, that may have no limit or no value.
struct Load {
  AllowanceKind kind = AllowanceKind::kLimited;
  double kilogramsPerDay = 0;
  double poundsPerDay = 0;
  int discharge = 0;  // not kLimited: the discharge that makes it so
};

struct DischargeLoad {
  int discharge = 0;  // 1..DischargeCount
  int reach = 0;
  std::string name;
  double flowMgd = 0;
  Allowance allowance;  // the allowable concentration (value) and its kind
  // The load at the allowable concentration; a discharge without flow
  // carries none, whatever its concentration.
  Load load;
  // Another discharge enters the same reach before this one: the two share
  // the reach's flow and concentration, so the load is that discharge's and
  // is counted once, with it.
  int sameReachAs = 0;
};

struct LoadTable {
  ConcentrationScale scale;
  std::vector<DischargeLoad> discharges;
  double upstreamFlowCfs = 0;
  double upstreamConcentration = 0;
  Load upstream;
  // The reaches' atmospheric deposition (mass per mile per day times the
  // reach lengths); 0 without any.
  Load deposition;
  // The discharges at their allowable loads (each with the others as given),
  // the upstream load and the deposition.
  Load total;
  // Every discharge at the common factor times its concentration, which
  // keeps every standard with all of them at once, and the total then.
  Allowance commonFactor;
  Load commonTotal;
};

// The load table of an allocation answer for inputs `in` (those the answer
// was computed from).
LoadTable ComputeLoadTable(const inputs::ModelInputs& in, const AllocationAnswer& answer,
                           const ConcentrationScale& scale);

// The allowable concentrations and loads of `in` against in.Standards, or,
// with a margin of P percent, against every standard lowered by P percent
// (0 <= P < 100), and the margin: the total at the full standards minus the
// total at the lowered ones.
struct AllowableLoads {
  std::optional<double> marginPercent;
  // At the standards lowered by the margin (the full standards without one).
  AllocationAnswer answer;
  std::optional<LoadTable> loads;
  // With a margin: at the full standards.
  std::optional<AllocationAnswer> fullAnswer;
  std::optional<LoadTable> fullLoads;
  Load margin;        // of the totals
  Load commonMargin;  // of the totals at the common factor
  // Why there are no loads (the units), though there are concentrations.
  std::optional<std::string> unitsProblem;
  // Why there is no answer at all (a failed run), as AllocationAnswer says.
  std::optional<std::string> problem;
  int runs = 0;
};
AllowableLoads ComputeAllowableLoads(const inputs::ModelInputs& in,
                                     std::optional<double> marginPercent = std::nullopt);

// The standards of `in` lowered by `percent`.
void LowerStandards(inputs::ModelInputs& in, double percent);

// The load table as text for a report or a terminal: a row per discharge
// (name, flow, allowable concentration, kg/day, lb/day), the upstream load,
// the deposition where there is any, the total, the totals at the common
// factor and, with a margin, the margin.
std::string FormatLoadTable(const AllowableLoads& loads);

}  // namespace model
