// What the run modes print, as JSON values (nlohmann::ordered_json): the summary of
// a run, the fit statistics, the standards' exceedances, the allowable
// concentrations and loads, the calibration multipliers and the exceedance
// probabilities. Numbers are the doubles as computed; written with dump()
// they read back to the same double. Values without a number ("no limit",
// an undefined NSE) are strings or null, never a made-up number.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/allocation.h"
#include "core/model/calibration.h"
#include "core/model/fit_statistics.h"
#include "core/model/loads.h"
#include "core/model/results.h"
#include "core/model/uncertainty.h"

namespace output {

// The river the inputs describe: stream, title, pollutant, units,
// complexity, counts of reaches and discharges.
nlohmann::ordered_json InputsJson(const inputs::ModelInputs& in);

// A run's profile: its points, first and last river mile, and per reach its
// head and end (river mile, total water; total bed at complexity 3).
nlohmann::ordered_json RunSummaryJson(const inputs::ModelInputs& in,
                                      const model::SimulationResults& results, int points);

// The sets of a multiple simulation or a sensitivity analysis, each with its
// name, points, first and last river mile, total water at the end and its
// change from the first set in percent.
nlohmann::ordered_json SetsJson(const model::ResultBookkeeping& results,
                                const std::vector<std::string>& names);

// The fit statistics of every profile in the table, in profile order.
nlohmann::ordered_json FitJson(const model::FitTable& table);

// The standards checked against a profile (--standard).
nlohmann::ordered_json StandardChecksJson(const std::vector<model::StandardCheck>& checks);

// An allowable concentration or factor: {"kind": "limited", "value",
// "standard", "mile"}, {"kind": "no limit"}, {"kind": "none", "standard",
// "mile", "excess"}.
nlohmann::ordered_json AllowanceJson(const model::Allowance& a);

// The allowable concentrations and loads (--allocate, --margin).
nlohmann::ordered_json AllowableLoadsJson(const inputs::ModelInputs& in,
                                          const model::AllowableLoads& loads);

// The calibration (--calibrate): the groups with their labels at the inputs'
// complexity and multipliers, the objective and the fit before and after.
nlohmann::ordered_json CalibrationJson(const inputs::ModelInputs& in,
                                       const std::vector<int>& groups, double lowerBound,
                                       double upperBound, const model::CalibrationResult& result);

// The Monte Carlo analysis (--uncertainty): the groups varied, the
// exceedance probabilities and the downstream percentiles.
nlohmann::ordered_json UncertaintyJson(const inputs::ModelInputs& in,
                                       const model::UncertaintyOptions& options,
                                       const model::UncertaintyResult& result);

}  // namespace output
