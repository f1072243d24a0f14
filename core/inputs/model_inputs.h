// All inputs of one river case: run information, the upstream boundary, up to
// 40 reaches and 40 discharges, 50 rows of observed data, the comments typed
// beside them, and the per-reach working values a run writes back.
//
// Per-reach arrays have 41 elements indexed 0..40: index r is reach r (from
// upstream, from 1), index 0 the upstream boundary. Two-layer arrays are
// indexed [layer][0..40], layer 1 the water column and layer 2 the active bed;
// element [0] of the layer index exists only so that layers keep their numbers.
// A discharge's values live at the index of the reach it enters
// (DischargeReach[d]), not at its own number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/printable.h"

namespace inputs {

inline constexpr int kMaxReaches = 40;
inline constexpr int kMaxDischarges = 40;
inline constexpr int kIndexCount = 41;  // 0..40
inline constexpr int kObservedRows = 50;
inline constexpr int kObservedColumns = 8;

// A text that holds at most N characters; longer text is cut when stored.
template <std::size_t N>
class BoundedText {
 public:
  static constexpr std::size_t kCapacity = N;
  BoundedText() = default;
  BoundedText(std::string_view text) { Assign(text); }         // NOLINT: implicit on purpose
  BoundedText(const char* text) { Assign(text ? text : ""); }  // NOLINT
  BoundedText(const std::string& text) { Assign(text); }       // NOLINT
  BoundedText& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  BoundedText& operator=(const char* text) {
    Assign(text ? text : "");
    return *this;
  }
  BoundedText& operator=(const std::string& text) {
    Assign(text);
    return *this;
  }
  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT
  const char* c_str() const { return text_.c_str(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }
  bool operator==(const BoundedText&) const = default;
  bool operator==(std::string_view other) const { return text_ == other; }
  // Exact matches, so that comparing with a literal or a std::string is not
  // torn between the two comparisons above.
  bool operator==(const char* other) const { return text_ == std::string_view(other ? other : ""); }
  bool operator==(const std::string& other) const { return text_ == other; }

 private:
  // Cut at a character boundary: half a UTF-8 character would show as a
  // broken byte wherever the text goes.
  void Assign(std::string_view text) {
    text_.assign(text.substr(0, platform::Utf8CutLength(text, N)));
  }
  std::string text_;
};

using Text80 = BoundedText<80>;
using Text25 = BoundedText<25>;

using PerIndex = std::array<double, kIndexCount>;
using TwoLayer = std::array<PerIndex, 3>;  // [layer 1..2][index 0..40]

// The waste load allocation table: [field][standard 1..3].
using StandardsTable = std::array<std::array<double, kIndexCount>, 4>;

struct ModelInputs {
  // Run information.
  Text80 ReceivingStreamName;
  std::int16_t ModelComplexity = 3;  // 1, 2 or 3 once checked; a short file reads 0
  std::int16_t DischargeCount = 0;
  std::int16_t ReachCount = 0;
  Text80 PollutantName;
  Text80 ConcentrationUnits;
  double UnitsFactor = 0;  // 1e3, 1e6, 1e9 or 1e12; 0 until units were entered
  Text80 RunTitle;
  Text80 PrinterType;
  Text80 GraphQuality;
  bool ReservedFlag = false;

  // Upstream boundary (index 0 of the per-reach arrays) and reach parameters.
  double UpstreamRiverMile = 0;
  TwoLayer TotalConcentration{};        // [1][0] upstream total; [2][r] bed total (working value)
  TwoLayer DissolvedConcentration{};    // working values
  TwoLayer ParticulateConcentration{};  // working values; [2] per mass of bed solids
  TwoLayer SolidsConcentration{};       // [1][0] upstream, [1][r] discharge solids; [2] bed solids
  TwoLayer DissolvedFraction{};         // working values
  TwoLayer ParticulateFraction{};       // working values
  TwoLayer PartitionCoefficient{};      // L/mg
  TwoLayer Depth{};                     // feet: [1] mean depth, [2] active bed depth
  TwoLayer DissolvedDecayRate{};        // 1/day
  TwoLayer ParticulateDecayRate{};      // 1/day
  TwoLayer OverallDecayRate{};          // working values
  TwoLayer EffluentConcentration{};     // [1][r] discharge total toxicant
  PerIndex SettlingVelocity{};          // m/day at complexity 3, 1/day below
  PerIndex ResuspensionVelocity{};      // m/day
  PerIndex BurialVelocity{};            // working value, m/day
  PerIndex Reserved3{};
  PerIndex Reserved2{};
  PerIndex Flow{};      // [0] cfs upstream; [r] MGD of the discharge entering reach r
  PerIndex Velocity{};  // ft/s
  PerIndex Reserved1{};
  PerIndex DiffusiveExchange{};                            // m/day
  PerIndex AtmosphericDeposition{};                        // mass per mile per day
  PerIndex VolatilizationRate{};                           // 1/day
  std::array<std::int16_t, kIndexCount> DischargeReach{};  // [d] = reach discharge d enters
  PerIndex ReachLength{};                                  // miles
  std::array<Text80, kIndexCount> DischargerName{};        // by reach index

  // Comments, [reach 1..40][slot]; element 0 of each index is unused.
  std::array<Text25, 6> UpstreamComments{};                            // [1..5]
  std::array<std::array<Text25, 6>, kIndexCount> DischargeComments{};  // [r][1..5]
  std::array<std::array<Text25, 16>, kIndexCount> ReachComments{};     // [r][1..15]

  // ObservedData[column 0..7][row 1..50]; 0 stands for an empty cell.
  std::array<std::array<double, kObservedRows + 1>, kObservedColumns> ObservedData{};

  // Profile counters of the last run, filed with the inputs.
  std::int16_t ProfilePointCount = 0;
  std::int16_t ProfileStepCount = 0;

  // Values that live beside the filed inputs: not in the input file, so a read
  // keeps them; reset by SetDefaultInputs.
  std::array<double, 16> SensitivityPercent{};  // [1..15]; 1..14 used
  StandardsTable Standards{};                   // waste load allocation table
  std::int16_t ResultsComplexity = 3;
};

// Gives every field its default. ReservedFlag and SensitivityPercent[15] keep
// their values. (The shell's InputFileName and WorkDirectory are emptied by the
// shell itself alongside this call.)
void SetDefaultInputs(ModelInputs& inputs);

// Reach count limited to 0..40, for loops over reaches whatever the inputs hold.
int ClampedReachCount(const ModelInputs& inputs);
// Discharge count limited to 0..40.
int ClampedDischargeCount(const ModelInputs& inputs);
// The reach index discharge d (1..40) enters, limited to the arrays: 0 for a
// damaged entry, whose values are then the upstream slot's zeros of a fresh
// set.
int ClampedDischargeReach(const ModelInputs& inputs, int d);

}  // namespace inputs
