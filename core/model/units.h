// Layer numbers and the unit conversions the model applies to the inputs as
// the user types them (miles, feet, feet per second, cfs, MGD).
#pragma once

namespace model {

inline constexpr int kWater = 1;  // layer 1 of the two-layer arrays
inline constexpr int kBed = 2;    // layer 2

inline constexpr double kMetresPerMile = 1609.344;
inline constexpr double kMetresPerFoot = 0.3048;
inline constexpr double kSecondsPerDay = 86400;
inline constexpr double kLitresPerSecondPerCfs = 28.316847;
inline constexpr double kLitresPerSecondPerMgd = 43.812636;

}  // namespace model
