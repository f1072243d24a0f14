/*
 * Describes the model inputs as rows of one constant table and answers lookups by name, by screen
 * row and by observed-data column. A table row ties an input's ranges, units, screen places, file
 * place and value check to an accessor that turns a ModelInputs, a layer and an index into the
 * field itself, so code can walk the inputs without naming them. FindInput searches the table
 * directly, while the three screen functions read arrays that ScreenRows derives from it on first
 * use. The descriptions handed out are pointers into the table, which is constant and lives as
 * long as the program, so the functions need no set-up call.
 */
#include "core/inputs/input_table.h"

#include <algorithm>
#include <cstring>

namespace inputs {
namespace {

// Short form for the table below. In entries whose layers start at 1 it fills the slot for layer
// 0, a layer they do not have, so that the checks for layers 1 and 2 land in slots 1 and 2.
constexpr ValueCheck kNoCheck = ValueCheck::kNone;

// The accessors of one input, by its shape: each yields the field at (layer,
// index), which the caller has checked against the ranges. In the order
// real, integer, flag, text.
#define TWO_LAYER(field) \
  [](ModelInputs& m, int l, int i) -> double& { return m.field[l][i]; }, nullptr, nullptr, nullptr
// For fields with an index but no layer; the layer argument is accepted and ignored so that the
// accessor has the same signature as the two-layer one. Like the other macros it must expand to
// exactly four initialisers, three of them nullptr, because the position of the non-null one is
// what tells its kind.
#define PER_INDEX(field) \
  [](ModelInputs& m, int, int i) -> double& { return m.field[i]; }, nullptr, nullptr, nullptr
// For a single value: both layer and index are ignored, which fits entries whose ranges are all 0.
#define SCALAR_REAL(field) \
  [](ModelInputs& m, int, int) -> double& { return m.field; }, nullptr, nullptr, nullptr
// The returned reference is not const, so it binds only to a field that really is std::int16_t.
// Using this macro on a double field, or PER_INDEX on an integer one, fails to compile instead of
// converting through a temporary.
#define PER_INDEX_INTEGER(field) \
  nullptr, [](ModelInputs& m, int, int i) -> std::int16_t& { return m.field[i]; }, nullptr, nullptr
// The lambdas capture nothing, which is what lets them convert to the plain function pointers
// stored in the table; a capture added here would break that.
#define SCALAR_INTEGER(field) \
  nullptr, [](ModelInputs& m, int, int) -> std::int16_t& { return m.field; }, nullptr, nullptr
// The third position, for a bool that has neither layer nor index.
#define SCALAR_FLAG(field) \
  nullptr, nullptr, [](ModelInputs& m, int, int) -> bool& { return m.field; }, nullptr
// Takes an expression, not just a field name, and that expression may use the lambda's own
// parameters l and i, so these two names must not change. TEXT_ACCESS(DischargeComments[l][i])
// called with l = 3 and i = 2 gives the address of m.DischargeComments[3][2]. Texts such as
// RunTitle use neither parameter, and the casts to void keep the compiler quiet about that. The
// void pointer carries no type, so the caller must know the real type of the text before using it.
#define TEXT_ACCESS(expr)                                                \
  nullptr, nullptr, nullptr, [](ModelInputs& m, int l, int i) -> void* { \
    (void)l;                                                             \
    (void)i;                                                             \
    return &m.expr;                                                      \
  }

// In file order: Block 1 by line, then Blocks 2 to 6. Each entry: name, type, layers,
// indices, text length, units, sensitivity group by layer, reach screen row by layer,
// upstream screen row by layer, discharge screen row by layer, file place, check by layer,
// integer kind, accessors.
// clang-format off
const InputDescription kInputTable[] = {
    {"TotalConcentration", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "concentration units", {0, 13, 0}, {0, 0, 0}, {0, 2, 0}, {0, 0, 0}, {1, 1},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(TotalConcentration)},
    {"DissolvedConcentration", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "concentration units", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 2},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(DissolvedConcentration)},
    {"ParticulateConcentration", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "concentration units", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 3},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(ParticulateConcentration)},
    {"SolidsConcentration", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "mg/L", {0, 14, 12}, {0, 0, 0}, {0, 3, 4}, {0, 3, 0}, {1, 5},
     {kNoCheck, ValueCheck::kPositiveUpstreamFull, ValueCheck::kPositiveUpstreamFull}, IntegerKind::kPlain, TWO_LAYER(SolidsConcentration)},
    {"DissolvedFraction", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 6},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(DissolvedFraction)},
    {"ParticulateFraction", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 7},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(ParticulateFraction)},
    {"PartitionCoefficient", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "L/mg", {0, 9, 10}, {0, 11, 12}, {0, 0, 0}, {0, 0, 0}, {1, 8},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(PartitionCoefficient)},
    {"Depth", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "feet", {0, 2, 3}, {0, 2, 13}, {0, 0, 0}, {0, 0, 0}, {1, 9},
     {kNoCheck, ValueCheck::kPositiveReachFull, ValueCheck::kPositiveReachFull}, IntegerKind::kPlain, TWO_LAYER(Depth)},
    {"DissolvedDecayRate", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "1/day", {0, 4, 6}, {0, 5, 8}, {0, 0, 0}, {0, 0, 0}, {1, 10},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(DissolvedDecayRate)},
    {"ParticulateDecayRate", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "1/day", {0, 4, 6}, {0, 4, 7}, {0, 0, 0}, {0, 0, 0}, {1, 11},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(ParticulateDecayRate)},
    {"OverallDecayRate", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "1/day", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 12},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(OverallDecayRate)},
    {"EffluentConcentration", InputType::kNumber, 1, 2, 0, kMaxReaches, 0, "concentration units", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 2, 0}, {1, 13},
     {kNoCheck, ValueCheck::kNone, ValueCheck::kNone}, IntegerKind::kPlain, TWO_LAYER(EffluentConcentration)},
    {"SettlingVelocity", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "m/day", {7, 0, 0}, {9, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 27},
     {ValueCheck::kPositiveReachFull}, IntegerKind::kPlain, PER_INDEX(SettlingVelocity)},
    {"ResuspensionVelocity", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "m/day", {8, 0, 0}, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 28},
     {ValueCheck::kNone}, IntegerKind::kPlain, PER_INDEX(ResuspensionVelocity)},
    {"BurialVelocity", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "m/day", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 29},
     {ValueCheck::kNone}, IntegerKind::kPlain, PER_INDEX(BurialVelocity)},
    {"Reserved3", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 30},
     {ValueCheck::kNone}, IntegerKind::kPlain, PER_INDEX(Reserved3)},
    {"Reserved2", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 31},
     {ValueCheck::kNone}, IntegerKind::kPlain, PER_INDEX(Reserved2)},
    {"Flow", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "cfs upstream, MGD discharges", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 32},
     {ValueCheck::kPositiveUpstream}, IntegerKind::kPlain, PER_INDEX(Flow)},
    {"Velocity", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "ft/s", {1, 0, 0}, {3, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 33},
     {ValueCheck::kPositiveReach}, IntegerKind::kPlain, PER_INDEX(Velocity)},
    {"Reserved1", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 34},
     {ValueCheck::kNone}, IntegerKind::kPlain, PER_INDEX(Reserved1)},
    {"DiffusiveExchange", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "m/day", {11, 0, 0}, {14, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 35},
     {ValueCheck::kNone}, IntegerKind::kPlain, PER_INDEX(DiffusiveExchange)},
    {"AtmosphericDeposition", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "mass/mile/day", {0, 0, 0}, {15, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 36},
     {ValueCheck::kNone}, IntegerKind::kPlain, PER_INDEX(AtmosphericDeposition)},
    {"VolatilizationRate", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "1/day", {5, 0, 0}, {6, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 37},
     {ValueCheck::kNone}, IntegerKind::kPlain, PER_INDEX(VolatilizationRate)},
    {"DischargeReach", InputType::kInteger, 0, 0, 0, kMaxReaches, 0, "reach", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}, {1, 38},
     {ValueCheck::kDischargeReach}, IntegerKind::kIndex, PER_INDEX_INTEGER(DischargeReach)},
    {"ReachLength", InputType::kNumber, 0, 0, 0, kMaxReaches, 0, "mile", {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 39},
     {ValueCheck::kPositiveReach}, IntegerKind::kPlain, PER_INDEX(ReachLength)},
    {"DischargerName", InputType::kText, 0, 0, 0, kMaxReaches, 80, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {1, 40},
     {kNoCheck}, IntegerKind::kPlain, TEXT_ACCESS(DischargerName[i])},

    {"ReceivingStreamName", InputType::kText, 0, 0, 0, 0, 80, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 1},
     {kNoCheck}, IntegerKind::kPlain, TEXT_ACCESS(ReceivingStreamName)},
    {"UpstreamRiverMile", InputType::kNumber, 0, 0, 0, 0, 0, "mile", {0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {0, 0, 0}, {2, 2},
     {ValueCheck::kPositiveUpstream}, IntegerKind::kPlain, SCALAR_REAL(UpstreamRiverMile)},
    {"DischargeCount", InputType::kInteger, 0, 0, 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 3},
     {ValueCheck::kDischargeCount}, IntegerKind::kIndex, SCALAR_INTEGER(DischargeCount)},
    {"ReachCount", InputType::kInteger, 0, 0, 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 4},
     {ValueCheck::kReachCount}, IntegerKind::kIndex, SCALAR_INTEGER(ReachCount)},
    {"PollutantName", InputType::kText, 0, 0, 0, 0, 80, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 5},
     {kNoCheck}, IntegerKind::kPlain, TEXT_ACCESS(PollutantName)},
    {"ConcentrationUnits", InputType::kText, 0, 0, 0, 0, 80, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 6},
     {ValueCheck::kUnits}, IntegerKind::kPlain, TEXT_ACCESS(ConcentrationUnits)},
    {"UnitsFactor", InputType::kNumber, 0, 0, 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 7},
     {kNoCheck}, IntegerKind::kPlain, SCALAR_REAL(UnitsFactor)},
    {"RunTitle", InputType::kText, 0, 0, 0, 0, 80, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 8},
     {kNoCheck}, IntegerKind::kPlain, TEXT_ACCESS(RunTitle)},
    {"ProfilePointCount", InputType::kInteger, 0, 0, 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 9},
     {kNoCheck}, IntegerKind::kPlain, SCALAR_INTEGER(ProfilePointCount)},
    {"ProfileStepCount", InputType::kInteger, 0, 0, 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 10},
     {kNoCheck}, IntegerKind::kPlain, SCALAR_INTEGER(ProfileStepCount)},
    {"PrinterType", InputType::kText, 0, 0, 0, 0, 80, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 11},
     {ValueCheck::kPrinter}, IntegerKind::kPlain, TEXT_ACCESS(PrinterType)},
    {"GraphQuality", InputType::kText, 0, 0, 0, 0, 80, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 12},
     {ValueCheck::kQuality}, IntegerKind::kPlain, TEXT_ACCESS(GraphQuality)},
    {"ReservedFlag", InputType::kFlag, 0, 0, 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 13},
     {kNoCheck}, IntegerKind::kPlain, SCALAR_FLAG(ReservedFlag)},

    {"DischargeComments", InputType::kText, 1, kMaxReaches, 1, 5, 25, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {3, 0},
     {kNoCheck}, IntegerKind::kPlain, TEXT_ACCESS(DischargeComments[l][i])},
    {"ReachComments", InputType::kText, 1, kMaxReaches, 1, 15, 25, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {3, 0},
     {kNoCheck}, IntegerKind::kPlain, TEXT_ACCESS(ReachComments[l][i])},
    {"UpstreamComments", InputType::kText, 0, 0, 1, 5, 25, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0},
     {kNoCheck}, IntegerKind::kPlain, TEXT_ACCESS(UpstreamComments[i])},
    {"ObservedData", InputType::kNumber, 0, kObservedColumns - 1, 1, kObservedRows, 0, "",
     {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 0}, {kNoCheck}, IntegerKind::kPlain,
     [](ModelInputs& m, int l, int i) -> double& { return m.ObservedData[l][i]; }, nullptr, nullptr,
     nullptr},
    {"ModelComplexity", InputType::kInteger, 0, 0, 0, 0, 0, "", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {6, 1},
     {ValueCheck::kComplexity}, IntegerKind::kPlain, SCALAR_INTEGER(ModelComplexity)},
};
// clang-format on

}  // namespace

// The span covers the static array without copying it, so it stays valid for the whole run. Its
// order is the table's own order, which callers see when they iterate.
std::span<const InputDescription> InputTable() {
  return kInputTable;
}

// Compares the names one by one in table order. The match is exact, including case: "Flow" is
// found, "flow" is not. The pointer refers to the table entry itself, so the caller must not free
// it.
const InputDescription* FindInput(std::string_view name) {
  for (const InputDescription& d : kInputTable) {
    if (name == d.name) return &d;
  }
  // An unknown or empty name ends here, since no entry has an empty name; callers must test for
  // null.
  return nullptr;
}

namespace {

// The inputs of the rows 1..N of one screen, by the member that numbers them.
template <int N>
std::array<InputAt, N + 1> ScreenRows(std::array<int, 3> InputDescription::*rowOf) {
  // One slot more than there are rows, so that a row number from 1 to N is used directly as the
  // index. Slot 0, and the slot of a row that no entry claims, keep the default InputAt.
  std::array<InputAt, N + 1> rows{};
  for (const InputDescription& d : kInputTable) {
    // The screen row lists hold three values, for layers 0 to 2, but the comments and the observed
    // data use the layer for a reach or a column and may run far higher. Without the limit of 2
    // the lookup below would read past the end of the list.
    for (int layer = d.layerFirst; layer <= std::min(d.layerLast, 2); ++layer) {
      // The member pointer selects which screen's list is read, so one function serves all three
      // screens.
      const int r = (d.*rowOf)[static_cast<std::size_t>(layer)];
      // A 0 means the input is not on this screen at that layer and is skipped, as is a number
      // above N. SolidsConcentration has {0, 3, 4} for the upstream screen: layer 1 fills row 3
      // and layer 2 fills row 4, both with the same description. If two entries gave the same
      // number, the later one in the table would replace the earlier.
      if (r >= 1 && r <= N) rows[static_cast<std::size_t>(r)] = {&d, layer};
    }
  }
  return rows;
}

}  // namespace

// Gives the input and layer shown in a row of the reach screen, but not the index, which the
// caller supplies. Table order and screen order differ: DissolvedDecayRate stands before
// ParticulateDecayRate in the table, yet at layer 1 they take rows 5 and 4.
InputAt ReachParameter(int row) {
  // Built on the first call and only read afterwards; the language makes this initialisation
  // happen once even when threads call at the same time.
  static const auto kRows = ScreenRows<kReachParameterRows>(&InputDescription::reachRow);
  // The test must come before the cast below, which would turn a negative row into a huge index.
  if (row < 1 || row > kReachParameterRows) return {};
  return kRows[static_cast<std::size_t>(row)];
}

// Rows here can mix shapes: row 1 is Flow, which has an index, while row 5 is UpstreamRiverMile, a
// single value. The index range in the description tells them apart.
InputAt UpstreamParameter(int row) {
  static const auto kRows = ScreenRows<kUpstreamRows>(&InputDescription::upstreamRow);
  if (row < 1 || row > kUpstreamRows) return {};
  return kRows[static_cast<std::size_t>(row)];
}

// Flow is row 1 here as well as on the upstream screen, with the same description and layer 0, so
// only the index chosen by the caller separates the two uses. Rows may also be of different types:
// row 4 is an integer and row 5 a text.
InputAt DischargeParameter(int row) {
  static const auto kRows = ScreenRows<kDischargeRows>(&InputDescription::dischargeRow);
  if (row < 1 || row > kDischargeRows) return {};
  return kRows[static_cast<std::size_t>(row)];
}

// The result counts from 0 and matches the layer range of ObservedData, 0 to kObservedColumns - 1,
// so it can be passed as the layer to that entry's accessor. The comparison is exact, including
// case.
int ObservedColumnOf(std::string_view name) {
  for (int c = 0; c < kObservedColumns; ++c) {
    if (name == kObservedColumnNames[c]) return c;
  }
  // No column has this name. The value is not a usable layer, so callers must test for it before
  // indexing.
  return -1;
}

}  // namespace inputs
