// The checks of the input screens as functions of the inputs, so that the
// screens, the run menu and the headless runner refuse the same things with
// the same words. Each returns the messages in the order the screen shows them;
// an empty list means the inputs pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inputs/input_table.h"
#include "core/inputs/model_inputs.h"

namespace model {

using Messages = std::vector<std::string>;

// The screens' own words: the one table of the input messages, shown by the
// input screens and named by the runs' checks.
inline constexpr const char* kUnitsMessage = "Pollutant Units are mg/L or ug/L or ng/L or pg/L";
inline constexpr const char* kPrinterMessage = "Printer Types are \"NONE\", \"FX\", \"LQ\", \"LJ\"";
inline constexpr const char* kQualityMessage =
    "Printer Resolutions are \"NONE\", \"LOW\", \"MED\", \"HIGH\"";
inline constexpr const char* kReachCountMessage =
    "Number of Reaches must be at least 1 and no more than 40";
inline constexpr const char* kTooManyDischargesMessage =
    "Number of Discharges may not exceed Number of Reaches";
inline constexpr const char* kNoDischargeMessage = "There must be at least one Discharger";
inline constexpr const char* kBedSolidsMessage = "Bed solids must be greater than 0.";
inline constexpr const char* kRiverMileMessage = "Upstream River Mile must be greater than 0.";
inline constexpr const char* kUpstreamFlowMessage = "Upstream Flow must be greater than 0.";
inline constexpr const char* kSuspendedSolidsMessage = "Suspended solids must be greater than 0.";
inline constexpr const char* kDischargeReachMessage =
    "Each discharger must be associated with a reach";
inline constexpr const char* kLengthMessage = "Reach Length must be a postive value";
inline constexpr const char* kDepthMessage = "Average Depth must be a postive value";
inline constexpr const char* kVelocityMessage = "Velocity must be a postive value";
inline constexpr const char* kSettlingMessage = "Settling Velocity must be a postive value";
inline constexpr const char* kWaterPartitionMessage =
    "Water Columm Partition Coefficient must be 0, if Bed P.C. is 0";
inline constexpr const char* kBedPartitionMessage =
    "Bed Partition Coefficient must be 0, if Water Column P.C. is 0";
inline constexpr const char* kBedDepthMessage = "Active Bed Depth must be a postive value";
inline constexpr const char* kComplexityMessage = "Model Complexity must be 1, 2 or 3";
// A whole number typed beyond what the inputs can hold; it is never wrapped.
inline constexpr const char* kWholeNumberRangeMessage =
    "Whole numbers must lie between -32768 and 32767";
// A number typed beyond what a double holds (1e400); it is never stored as
// an infinity.
inline constexpr const char* kNumberRangeMessage =
    "Numbers must lie between -1.797E+308 and 1.797E+308";
// Observed data at complexity 3 are kept per mass of bed solids.
inline constexpr const char* kObservedNeedsUpstreamMessage =
    "Error: Must Set Upstream Parameters Prior to Observations";

// The normalisations the run information screen applies before its checks,
// shared so that the screen stores what the checks accept.
//
// The scale of a concentration units text: the first of MG/PPM (1e3), UG/PPB
// (1e6), NG/PPT (1e9), PG/PPQ (1e12) that the upper-cased text contains;
// nullopt when it contains none.
std::optional<double> UnitsFactorFor(std::string_view units);
// The printer name to store for a printer text ("EPSON FX, (9 pin)",
// "EPSON LQ, (24 pin)", "HEWLETT PACKARD LASERJET" or "NONE"); nullopt when
// the text names none of them.
std::optional<std::string> NormalizePrinterType(std::string_view text);
// The graph quality to store ("LOW", "MEDIUM", "HIGH" or "NONE"); nullopt when
// the text names none of them.
std::optional<std::string> NormalizeGraphQuality(std::string_view text);

Messages CheckRunInformation(const inputs::ModelInputs& in);
Messages CheckUpstream(const inputs::ModelInputs& in);
// Discharge d (1..DischargeCount).
Messages CheckDischarge(const inputs::ModelInputs& in, int d);
// Reach r (1..ReachCount).
Messages CheckReach(const inputs::ModelInputs& in, int r);

// Everything a run needs beyond the screens' checks (values that only a file
// can bring in: a complexity other than 1..3, values that are not finite, ...),
// each message naming the reach and the value.
Messages CheckRunnable(const inputs::ModelInputs& in);

// All of the above in screen order: run information, upstream, each
// discharge, each reach, then CheckRunnable. Here every message names the
// discharge or reach it belongs to ("Reach 3: ...") and ends with the value
// concerned in parentheses; a value that a screen check already refused is
// not reported again by CheckRunnable. With a reach count outside 1..40 only
// the count is reported, not each discharge and reach.
Messages CheckInputsForRun(const inputs::ModelInputs& in);

// Why the input screens would refuse `value` for input `d` at (layer, index)
// (in its ranges) of `in`, or nullopt. Numbers must be finite; whole numbers
// must fit 16 bits; each input's check (ValueCheck) as its screen applies it,
// at the complexity of `in`. Checks between inputs (discharges against the
// reach count, the partition pair) are left to CheckInputsForRun.
std::optional<std::string> CheckInputValue(const inputs::ModelInputs& in,
                                           const inputs::InputDescription& d, int layer, int index,
                                           double value);

// The same for a text: a line break is refused (it would shift the file's
// lines); units, printer type and graph quality must be ones the run
// information screen knows. `stored` receives what the screen stores for it
// (the printer and quality normalised).
std::optional<std::string> CheckInputText(const inputs::InputDescription& d, std::string_view text,
                                          std::string& stored);

}  // namespace model
