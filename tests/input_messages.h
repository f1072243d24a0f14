// The messages of the input checks, word for word as the user reads them
// (their typos included), for the tests of the screens and of the checks.
#pragma once

#include <string>

namespace testing_support::input_messages {

// `inline` gives the whole program one object per message, however many test sources include this
// header; plain `const` would give each source its own copy.
inline const std::string kUnits = "Pollutant Units are mg/L or ug/L or ng/L or pg/L";
inline const std::string kPrinter = "Printer Types are \"NONE\", \"FX\", \"LQ\", \"LJ\"";
inline const std::string kQuality = "Printer Resolutions are \"NONE\", \"LOW\", \"MED\", \"HIGH\"";
inline const std::string kReachCount = "Number of Reaches must be at least 1 and no more than 40";
// By this wording equal counts pass: with 3 reaches, 3 discharges are allowed and 4 are not.
inline const std::string kTooMany = "Number of Discharges may not exceed Number of Reaches";
inline const std::string kNoDischarge = "There must be at least one Discharger";
// The bounds are those of a signed 16-bit integer.
inline const std::string kRange = "Whole numbers must lie between -32768 and 32767";
// The full stop that ends this message and the next three is part of the text; the other messages
// have none.
inline const std::string kBedSolids = "Bed solids must be greater than 0.";
inline const std::string kMile = "Upstream River Mile must be greater than 0.";
inline const std::string kFlow = "Upstream Flow must be greater than 0.";
inline const std::string kSolids = "Suspended solids must be greater than 0.";
inline const std::string kDischargeReach = "Each discharger must be associated with a reach";
// "postive" must stay misspelt here and below, or an exact comparison with the shown text fails.
inline const std::string kLength = "Reach Length must be a postive value";
inline const std::string kDepth = "Average Depth must be a postive value";
inline const std::string kVelocity = "Velocity must be a postive value";
inline const std::string kSettling = "Settling Velocity must be a postive value";
// Mirrors kBedPC: a water column value of 5 with a bed value of 0 breaks this rule, the reverse
// breaks that one, and two zeros satisfy both.
inline const std::string kWaterPC =
    "Water Columm Partition Coefficient must be 0, if Bed P.C. is 0";
inline const std::string kBedPC = "Bed Partition Coefficient must be 0, if Water Column P.C. is 0";
inline const std::string kBedDepth = "Active Bed Depth must be a postive value";
inline const std::string kNeedsUpstream =
    "Error: Must Set Upstream Parameters Prior to Observations";

}  // namespace testing_support::input_messages
