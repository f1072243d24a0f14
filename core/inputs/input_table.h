// The one description of every filed input: its name, type, shape and index
// ranges, units, where the input file keeps it, the sensitivity group that
// varies it, and which check of the input screens applies to a value of it.
// The file reader and writer walk it, the sensitivity groups and the library's
// inputs by name look their arrays up in it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/inputs/model_inputs.h"

namespace inputs {

enum class InputType { kNumber, kInteger, kText, kFlag };

// The check the input screens apply to one value of an input, where there is
// one. The messages belong to the checks (core/model/input_checks.h).
enum class ValueCheck {
  kNone,
  kPositiveReach,         // reaches 1..40: greater than 0
  kPositiveReachFull,     // the same, at complexity 3 only
  kPositiveUpstream,      // index 0 (or the scalar): greater than 0
  kPositiveUpstreamFull,  // the same, at complexity 3 only
  kComplexity,            // 1, 2 or 3
  kReachCount,            // 1..40
  kDischargeCount,        // 1..40
  kDischargeReach,        // discharges 1..40: a reach 1..40
  kUnits,                 // a concentration unit the screen knows
  kPrinter,               // a printer type the screen knows
  kQuality,               // a graph quality the screen knows
};

// Where the input file keeps an input. Block 1 holds 40 lines per index; an
// input of it is on `line` (1..40) of each group, layer 2 thirteen lines
// below layer 1. Block 2 keeps one value a line (`line` 1..13). Blocks 3 to 6
// keep the comments, observed data and complexity in the order the file
// format gives.
struct FilePlace {
  int block = 0;
  int line = 0;
};

// How an integer of the file is read: a count or reach number that indexes
// the arrays (0..40), or any 16-bit value.
enum class IntegerKind { kPlain, kIndex };

struct InputDescription {
  const char* name;  // as the inputs name it: "Velocity", "Depth", "RunTitle"
  InputType type;
  int layerFirst, layerLast;  // 0..0 where the input has no layer
  int indexFirst, indexLast;  // 0..0 for a scalar
  int maxLength;              // texts: the longest text kept
  const char* units;
  std::array<int, 3> group;  // sensitivity group 1..14 by layer ([0] without layers), 0 none
  // The row 1..15 of the reach parameters (the reach screen at complexity 3,
  // the report's reach lines, the slot of ReachComments) by layer, 0 none.
  std::array<int, 3> reachRow;
  // The row 1..5 of the upstream boundary screen (at index 0) and of a
  // discharge's screen (at the index of the reach it enters; DischargeReach at
  // the discharge's), which is also the slot of UpstreamComments and
  // DischargeComments, by layer, 0 none.
  std::array<int, 3> upstreamRow;
  std::array<int, 3> dischargeRow;
  FilePlace place;
  std::array<ValueCheck, 3> check;  // by layer, as group
  IntegerKind integerKind;
  // The value at (layer, index), which must lie in the ranges; for the type
  // the input has (the others are null).
  double& (*real)(ModelInputs&, int layer, int index);
  std::int16_t& (*integer)(ModelInputs&, int layer, int index);
  bool& (*flag)(ModelInputs&, int layer, int index);
  // Texts: the Text80 or Text25 (maxLength says which) at (layer, index).
  void* (*textField)(ModelInputs&, int layer, int index);

  // The two-layer arrays ([layer 1..2][index]) keep a group and a check per
  // layer; every other input one for all its values.
  bool IsTwoLayer() const { return layerFirst == 1 && layerLast == 2; }
  bool InRange(int layer, int index) const {
    return layer >= layerFirst && layer <= layerLast && index >= indexFirst && index <= indexLast;
  }
  int GroupOf(int layer) const {
    return group[IsTwoLayer() && InRange(layer, indexFirst) ? layer : 0];
  }
  ValueCheck CheckOf(int layer) const {
    return check[IsTwoLayer() && InRange(layer, indexFirst) ? layer : 0];
  }
};

// A text input's value, and its assignment (cut to the input's length).
inline std::string_view GetText(const InputDescription& d, const ModelInputs& in, int layer,
                                int index) {
  void* field = d.textField(const_cast<ModelInputs&>(in), layer, index);
  if (d.maxLength == static_cast<int>(Text80::kCapacity)) return *static_cast<Text80*>(field);
  return *static_cast<Text25*>(field);
}
inline void SetText(const InputDescription& d, ModelInputs& in, int layer, int index,
                    std::string_view text) {
  void* field = d.textField(in, layer, index);
  if (d.maxLength == static_cast<int>(Text80::kCapacity)) {
    *static_cast<Text80*>(field) = text;
  } else {
    *static_cast<Text25*>(field) = text;
  }
}

// The reach parameters' rows: row k (1..15) is one layer of one input.
inline constexpr int kReachParameterRows = 15;
struct InputAt {
  const InputDescription* d = nullptr;
  int layer = 0;
};
// Row 1..15; d is null for any other row.
InputAt ReachParameter(int row);
// The value of row 1..15 for reach index 0..40.
inline double& ReachParameterValue(ModelInputs& in, int row, int index) {
  const InputAt at = ReachParameter(row);
  return at.d->real(in, at.layer, index);
}
inline double ReachParameterValue(const ModelInputs& in, int row, int index) {
  return ReachParameterValue(const_cast<ModelInputs&>(in), row, index);
}

// The upstream boundary's rows: row k (1..5) is one layer of one input at
// index 0; d is null for any other row.
inline constexpr int kUpstreamRows = 5;
InputAt UpstreamParameter(int row);
// A discharge's rows: row k (1..5) is one layer of one input; d is null for
// any other row.
inline constexpr int kDischargeRows = 5;
InputAt DischargeParameter(int row);

// The observed data's columns by name: RiverMile, TotalWater, TotalBed,
// DissolvedWater, DissolvedBed, ParticulateWater, ParticulateBed,
// SuspendedSolids (ObservedData columns, its layers, 0 to 7).
inline constexpr const char* kObservedColumnNames[kObservedColumns] = {
    "RiverMile",    "TotalWater",       "TotalBed",       "DissolvedWater",
    "DissolvedBed", "ParticulateWater", "ParticulateBed", "SuspendedSolids"};
// The column 0..7 of that name (exact case), or -1.
int ObservedColumnOf(std::string_view name);

// Every filed input, in file order (Block 1's inputs by their line).
std::span<const InputDescription> InputTable();

// The input of that name (exact case), or null.
const InputDescription* FindInput(std::string_view name);

}  // namespace inputs
