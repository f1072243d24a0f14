// The profiles of a run as comma-separated text for spreadsheets and scripts:
// a header line, then one row per profile point, every value with 17
// significant digits so that it reads back to the same double.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/model/results.h"

namespace model {

inline constexpr const char* kProfileCsvHeader =
    "RiverMile,TotalWater,TotalBed,DissolvedWater,DissolvedBed,ParticulateWater,ParticulateBed,"
    "SuspendedSolids,BurialVelocityTerm";

// The names of the columns of a results block, as the header gives them.
inline constexpr std::array<const char*, kResultColumns> kResultColumnNames = {
    "RiverMile",        "TotalWater",     "TotalBed",        "DissolvedWater",    "DissolvedBed",
    "ParticulateWater", "ParticulateBed", "SuspendedSolids", "BurialVelocityTerm"};

// A value with 17 significant digits in the shortest form that has them
// ("0.10000000000000001", "12.5", "1.0000000000000001e-05"); the same in every
// locale.
std::string FormatCsvNumber(double value);

// The header and the rows of points 0 .. pointCount - 1 (pointCount limited to
// 0..301), each line ending in "\n".
std::string FormatProfileCsv(const SimulationResults& results, int pointCount);

// The rows alone, appended to `out`, each after `prefix`.
void AppendProfileCsvRows(std::string& out, const SimulationResults& results, int pointCount,
                          std::string_view prefix);

}  // namespace model
