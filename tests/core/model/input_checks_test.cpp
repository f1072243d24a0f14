/*
 * Pins down how river inputs are accepted or refused before a run, and how typed words for units,
 * printer and graph quality become stored values. Nearly every check test starts from the accepted
 * river of ValidRiver, spoils some values and compares the whole message list, so wording, order
 * and number of messages all count. The screen checks give bare messages, while CheckRunnable and
 * CheckInputsForRun add the place and the refused value. CheckInputsForRun puts the screens'
 * messages first, then those run messages that concern something the screens have not already
 * refused.
 */
#include "core/model/input_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "tests/input_messages.h"

namespace {

using inputs::ModelInputs;
using model::Messages;

// Every ordered comparison with NaN is false, so a check written as "refuse if x <= 0" would let
// it through. The cases with this value hold the checks to refusing it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity is greater than 0 and so passes a positive-value check; only a separate test for finite
// numbers catches it.
constexpr double kInf = std::numeric_limits<double>::infinity();

using namespace testing_support::input_messages;

// A small river that every check accepts: three reaches, two discharges
// (entering reaches 1 and 3), toxicant in ug/L.
ModelInputs ValidRiver(int complexity) {
  // Tests change single values of this river and expect only the messages of that change, so a new
  // rule in the checks must also be met here, or unrelated cases start to fail.
  ModelInputs in;
  inputs::SetDefaultInputs(in);
  in.ReceivingStreamName = "Mill Creek";
  in.ModelComplexity = static_cast<std::int16_t>(complexity);
  in.ReachCount = 3;
  in.DischargeCount = 2;
  in.PollutantName = "Cadmium";
  in.ConcentrationUnits = "ug/L";
  // Must agree with ConcentrationUnits: 1e6 is the factor UnitsFactorFor gives for "ug/L", and
  // CheckRunnable refuses any mismatch.
  in.UnitsFactor = 1e6;
  in.PrinterType = "NONE";
  in.GraphQuality = "NONE";
  in.UpstreamRiverMile = 25;
  // Index 0 along the river is the upstream boundary; reaches count from 1. A first index of 1
  // means the water column and 2 the bed.
  in.Flow[0] = 150;
  in.TotalConcentration[1][0] = 0.4;
  in.SolidsConcentration[1][0] = 12;
  in.SolidsConcentration[2][0] = 500000;
  // DischargeReach is indexed by discharge number, but the flows, effluents and solids below by
  // reach number. Discharge 2 enters reach 3, so its flow stands in Flow[3], and slot 2 stays
  // without a discharge.
  in.DischargeReach[1] = 1;
  in.DischargeReach[2] = 3;
  in.Flow[1] = 4.5;
  in.EffluentConcentration[1][1] = 35;
  in.SolidsConcentration[1][1] = 20;
  in.Flow[3] = 1.2;
  in.EffluentConcentration[1][3] = 12;
  in.SolidsConcentration[1][3] = 30;
  // The leading 0 fills the unused index 0, so that the tables can be read by reach number.
  const double length[] = {0, 5, 3.5, 6};
  const double depth[] = {0, 4.2, 3.8, 5};
  const double velocity[] = {0, 1.1, 0.9, 1.3};
  for (int r = 1; r <= 3; ++r) {
    in.ReachLength[r] = length[r];
    in.Depth[1][r] = depth[r];
    in.Velocity[r] = velocity[r];
    in.ParticulateDecayRate[1][r] = 0.05;
    in.DissolvedDecayRate[1][r] = 0.1;
    in.VolatilizationRate[r] = 0.2;
    in.ParticulateDecayRate[2][r] = 0.01;
    in.DissolvedDecayRate[2][r] = 0.02;
    in.SettlingVelocity[r] = 1.5;
    in.ResuspensionVelocity[r] = 0.001;
    // Water and bed coefficients go together: CheckReach refuses a river in which just one of them
    // is 0.
    in.PartitionCoefficient[1][r] = 0.02;
    in.PartitionCoefficient[2][r] = 0.02;
    in.Depth[2][r] = 0.3;
    in.DiffusiveExchange[r] = 0.05;
    // Each reach has its own bed solids besides the upstream value at index 0. The upstream screen
    // looks at index 0, the run checks at every reach.
    in.SolidsConcentration[2][r] = 500000;
  }
  return in;
}

// ---------------------------------------------------------------------------
// Normalisations of the run information screen.

TEST(UnitsFactorFor, RecognisesTheWordsOfTheUnitsTable) {
  const struct {
    const char* text;
    // Empty where no row of the table matches. Comparing optionals keeps "not recognised" apart
    // from a factor of 0.
    std::optional<double> factor;
  } cases[] = {
      {"mg/L", 1e3},
      {"PPM", 1e3},
      {"ug/l", 1e6},
      {"ppb", 1e6},
      {"ng/L", 1e9},
      {"ppt", 1e9},
      {"pg/L", 1e12},
      {"PPQ", 1e12},
      {"kg/L", {}},
      {"", {}},
      {"micrograms", {}},
      // The first row of the table that matches wins, wherever the word is.
      {"ug/mg", 1e3},
      {"pg/ng", 1e9},
      {"  Ug per litre", 1e6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::UnitsFactorFor(c.text), c.factor) << c.text;
  }
}

// Stored names come back unchanged; other texts are matched by the words they contain, in any
// letter case, and the first rule that matches decides. "LQ 9" holds a word of both Epson printers
// and becomes the LQ, because that rule is tried before the "9" of the FX.
TEST(NormalizePrinterType, MapsTypedTextsToTheStoredNames) {
  const std::string fx = "EPSON FX, (9 pin)";
  const std::string lq = "EPSON LQ, (24 pin)";
  const std::string lj = "HEWLETT PACKARD LASERJET";
  const struct {
    const char* text;
    // Empty when no rule matches, which CheckRunInformation reports as an unknown printer.
    std::optional<std::string> stored;
  } cases[] = {
      {"EPSON FX, (9 pin)", fx},
      {"EPSON LQ, (24 pin)", lq},
      {"HEWLETT PACKARD LASERJET", lj},
      {"NONE", "NONE"},
      // The screen stores upper-cased text, so its own Epson names come back
      // with "PIN" and are mapped back by the rules.
      {"EPSON FX, (9 PIN)", fx},
      {"EPSON LQ, (24 PIN)", lq},
      {"laserjet", lj},
      {"HP", lj},
      {"LJ", lj},
      {"epson 24 pin", lq},
      {"LQ", lq},
      {"FX", fx},
      {"9", fx},
      {"none", "NONE"},
      {"NO PRINTER", "NONE"},
      // Rule order: "NO" before the laser words, the laser words before "24".
      {"NO LASER", "NONE"},
      {"HP 24", lj},
      {"LQ 9", lq},
      {"ibm", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::NormalizePrinterType(c.text), c.stored) << c.text;
  }
}

// The word "NO" ranks differently here than for printers: "NO LASER" gives NONE there, while "NOT
// HIGH" gives HIGH here, because both "LO" and "HI" are tried before "NO". Reordering the rules
// changes what such texts store.
TEST(NormalizeGraphQuality, MapsTypedTextsToTheStoredWords) {
  const struct {
    const char* text;
    std::optional<std::string> stored;
  } cases[] = {
      {"LOW", "LOW"},
      {"MEDIUM", "MEDIUM"},
      {"HIGH", "HIGH"},
      {"NONE", "NONE"},
      {"hi res", "HIGH"},
      {"medium", "MEDIUM"},
      {"lo", "LOW"},
      {"MED", "MEDIUM"},
      {"none", "NONE"},
      // "LO" is tried first: "NO LOW" is LOW, "NOT HIGH" is HIGH.
      {"NO LOW", "LOW"},
      {"NOT HIGH", "HIGH"},
      {"best", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::NormalizeGraphQuality(c.text), c.stored) << c.text;
  }
}

// ---------------------------------------------------------------------------
// The screens' checks.

struct Case {
  const char* name;
  // Applied to a fresh ValidRiver for each row, so no change carries over into the next one.
  std::function<void(ModelInputs&)> change;
  // The complete list in order. An extra, missing or moved message fails the case, and an empty
  // list means the inputs are accepted.
  Messages expected;
};

// The order is units, printer, graph quality, reach count, then the discharge count. A typed text
// such as "LASERJET" passes because the check asks whether it can be normalised, not whether it is
// already the stored name.
TEST(CheckRunInformation, GivesTheScreenMessagesInOrder) {
  const Case cases[] = {
      {"valid", [](ModelInputs&) {}, {}},
      {"units not in the table", [](ModelInputs& in) { in.ConcentrationUnits = "kg/L"; }, {kUnits}},
      {"units empty", [](ModelInputs& in) { in.ConcentrationUnits = ""; }, {kUnits}},
      {"printer unknown", [](ModelInputs& in) { in.PrinterType = "IBM"; }, {kPrinter}},
      {"printer typed, not yet stored", [](ModelInputs& in) { in.PrinterType = "LASERJET"; }, {}},
      {"quality unknown", [](ModelInputs& in) { in.GraphQuality = "BEST"; }, {kQuality}},
      {"41 reaches", [](ModelInputs& in) { in.ReachCount = 41; }, {kReachCount}},
      {"no reaches, no discharges",
       [](ModelInputs& in) {
         // With both counts 0 the discharges do not outnumber the reaches, so only the two
         // messages about the counts themselves appear.
         in.ReachCount = 0;
         in.DischargeCount = 0;
       },
       {kReachCount, kNoDischarge}},
      {"more discharges than reaches", [](ModelInputs& in) { in.DischargeCount = 4; }, {kTooMany}},
      {"no discharge", [](ModelInputs& in) { in.DischargeCount = 0; }, {kNoDischarge}},
      {"negative counts from a file",
       [](ModelInputs& in) {
         // The counts are compared as signed numbers: -1 discharges are more than -5 reaches, so
         // the message about too many appears together with the one about having none.
         in.ReachCount = -5;
         in.DischargeCount = -1;
       },
       {kReachCount, kTooMany, kNoDischarge}},
      {"everything at once",
       [](ModelInputs& in) {
         in.ConcentrationUnits = "grams";
         in.PrinterType = "IBM";
         in.GraphQuality = "?";
         in.ReachCount = 0;
         // One discharge is more than 0 reaches, so this gives the message about too many and not
         // the one about no discharge.
         in.DischargeCount = 1;
       },
       {kUnits, kPrinter, kQuality, kReachCount, kTooMany}},
  };
  for (const Case& c : cases) {
    ModelInputs in = ValidRiver(3);
    c.change(in);
    EXPECT_EQ(model::CheckRunInformation(in), c.expected) << c.name;
  }
}

// A complexity outside 1..3 is treated as 1 by this screen check; refusing it is left to
// CheckRunnable.
TEST(CheckUpstream, OrderOfTheChecksDependsOnTheComplexity) {
  const struct {
    int complexity;
    Messages expected;
  } cases[] = {
      {3, {kBedSolids, kMile, kFlow, kSolids}},
      {2, {kMile, kFlow}},
      {1, {kFlow, kMile}},
      // A file's complexity outside 1..3 is shown, and checked, as 1.
      {0, {kFlow, kMile}},
      {7, {kFlow, kMile}},
  };
  for (const auto& c : cases) {
    ModelInputs in = ValidRiver(c.complexity);
    // All four values are made bad at every complexity, so the expected list shows both which of
    // them are checked there and in what order.
    in.SolidsConcentration[2][0] = 0;
    in.UpstreamRiverMile = 0;
    in.Flow[0] = 0;
    in.SolidsConcentration[1][0] = 0;
    EXPECT_EQ(model::CheckUpstream(in), c.expected) << "complexity " << c.complexity;
  }
}

TEST(CheckUpstream, RefusesNegativeAndNotANumber) {
  const Case cases[] = {
      {"valid", [](ModelInputs&) {}, {}},
      {"negative flow", [](ModelInputs& in) { in.Flow[0] = -3; }, {kFlow}},
      {"flow not a number", [](ModelInputs& in) { in.Flow[0] = kNaN; }, {kFlow}},
      {"negative mile", [](ModelInputs& in) { in.UpstreamRiverMile = -1; }, {kMile}},
      {"no suspended solids", [](ModelInputs& in) { in.SolidsConcentration[1][0] = 0; }, {kSolids}},
  };
  for (const Case& c : cases) {
    ModelInputs in = ValidRiver(3);
    c.change(in);
    EXPECT_EQ(model::CheckUpstream(in), c.expected) << c.name;
  }
  // Suspended solids of 0 are accepted below complexity 3.
  ModelInputs in = ValidRiver(2);
  in.SolidsConcentration[1][0] = 0;
  in.SolidsConcentration[2][0] = 0;
  EXPECT_TRUE(model::CheckUpstream(in).empty());
}

TEST(CheckDischarge, TheReachMustBeOneOfTheRiver) {
  const struct {
    int reach;
    bool accepted;
  } cases[] = {{1, true}, {3, true}, {0, false}, {4, false}, {40, false}, {-1, false}, {41, false}};
  // Reach 40 would fit the arrays but is refused, since this river has only three reaches. The
  // limit is the river's own count as well as the array size.
  for (const auto& c : cases) {
    ModelInputs in = ValidRiver(3);
    in.DischargeReach[2] = static_cast<std::int16_t>(c.reach);
    const Messages expected = c.accepted ? Messages{} : Messages{kDischargeReach};
    EXPECT_EQ(model::CheckDischarge(in, 2), expected) << "reach " << c.reach;
  }
  // A reach number above 40 never counts as valid, even with a count above 40.
  ModelInputs in = ValidRiver(3);
  // With a count of 45, reach 41 would pass a comparison with the count alone, so this case
  // depends on the separate limit of 40.
  in.ReachCount = 45;
  in.DischargeReach[1] = 41;
  EXPECT_EQ(model::CheckDischarge(in, 1), Messages{kDischargeReach});
  // A discharge number outside 1..40 is refused without reading any array.
  EXPECT_EQ(model::CheckDischarge(in, 0), Messages{kDischargeReach});
  EXPECT_EQ(model::CheckDischarge(in, 41), Messages{kDischargeReach});
}

TEST(CheckReach, GivesTheScreenMessagesInOrder) {
  // Setting everything to 0 shows the order at complexity 3: length, depth, velocity, settling,
  // bed depth. The two partition coefficients add no message because both being 0 is allowed.
  // Below complexity 3 only length and velocity are checked.
  auto zeroAll = [](ModelInputs& in) {
    in.ReachLength[2] = 0;
    in.Depth[1][2] = 0;
    in.Velocity[2] = 0;
    in.SettlingVelocity[2] = 0;
    in.PartitionCoefficient[1][2] = 0;
    in.PartitionCoefficient[2][2] = 0;
    in.Depth[2][2] = 0;
  };
  const struct {
    const char* name;
    int complexity;
    std::function<void(ModelInputs&)> change;
    Messages expected;
  } cases[] = {
      {"valid", 3, [](ModelInputs&) {}, {}},
      {"all zero", 3, zeroAll, {kLength, kDepth, kVelocity, kSettling, kBedDepth}},
      {"all zero, complexity 2", 2, zeroAll, {kLength, kVelocity}},
      {"all zero, complexity 1", 1, zeroAll, {kLength, kVelocity}},
      {"water P.C. without bed P.C.",
       3,
       [](ModelInputs& in) {
         // When one coefficient is 0 and the other is not, the message is that of the non-zero
         // one: water 0.5 with bed 0 gives the water message, and the reverse gives the bed
         // message.
         in.PartitionCoefficient[1][2] = 0.5;
         in.PartitionCoefficient[2][2] = 0;
       },
       {kWaterPC}},
      {"bed P.C. without water P.C.",
       3,
       [](ModelInputs& in) {
         in.PartitionCoefficient[1][2] = 0;
         in.PartitionCoefficient[2][2] = 0.5;
       },
       {kBedPC}},
      {"both P.C. 0",
       3,
       [](ModelInputs& in) {
         in.PartitionCoefficient[1][2] = 0;
         in.PartitionCoefficient[2][2] = 0;
       },
       {}},
      {"both P.C. negative",
       3,
       [](ModelInputs& in) {
         // Equal values are not enough: neither coefficient is 0 or positive here, so each gets
         // its own message.
         in.PartitionCoefficient[1][2] = -1;
         in.PartitionCoefficient[2][2] = -1;
       },
       {kWaterPC, kBedPC}},
      {"P.C. unchecked at complexity 2",
       2,
       [](ModelInputs& in) {
         in.PartitionCoefficient[1][2] = 0.5;
         in.PartitionCoefficient[2][2] = 0;
         in.SettlingVelocity[2] = 0;
       },
       {}},
      {"negative length and velocity not a number",
       3,
       [](ModelInputs& in) {
         in.ReachLength[2] = -2;
         in.Velocity[2] = kNaN;
       },
       {kLength, kVelocity}},
      {"velocity and bed depth",
       3,
       [](ModelInputs& in) {
         in.Velocity[2] = 0;
         in.Depth[2][2] = -0.1;
       },
       {kVelocity, kBedDepth}},
  };
  for (const auto& c : cases) {
    ModelInputs in = ValidRiver(c.complexity);
    c.change(in);
    EXPECT_EQ(model::CheckReach(in, 2), c.expected) << c.name;
    // Reach 1 stays valid in every case, so a message here would mean that the check read a reach
    // other than the one asked for.
    EXPECT_TRUE(model::CheckReach(in, 1).empty()) << c.name << ": reach 1 untouched";
  }
}

// ---------------------------------------------------------------------------
// What a run needs.

TEST(CheckRunnable, AcceptsAValidRiverAtEveryComplexity) {
  for (int complexity = 1; complexity <= 3; ++complexity) {
    const ModelInputs in = ValidRiver(complexity);
    EXPECT_TRUE(model::CheckRunnable(in).empty()) << "complexity " << complexity;
    EXPECT_TRUE(model::CheckInputsForRun(in).empty()) << "complexity " << complexity;
  }
}

// Run messages carry the place in front and the value in brackets. NaN in a value that must be
// positive gives the usual message for that value, while infinity gives the one about finite
// numbers. Where the complexity sets no lower limit, as for settling at complexity 2, NaN also
// gets the finite-number message. The discharge values of a reach are checked even if no discharge
// enters it, as in reach 2.
TEST(CheckRunnable, RefusesWhatAFileCanBring) {
  const struct {
    const char* name;
    int complexity;
    std::function<void(ModelInputs&)> change;
    Messages expected;
  } cases[] = {
      {"complexity 0 (a short file)",
       3,
       [](ModelInputs& in) { in.ModelComplexity = 0; },
       {"Model Complexity must be 1, 2 or 3 (0)"}},
      {"complexity 7",
       3,
       [](ModelInputs& in) { in.ModelComplexity = 7; },
       {"Model Complexity must be 1, 2 or 3 (7)"}},
      {"41 reaches", 3, [](ModelInputs& in) { in.ReachCount = 41; }, {kReachCount + " (41)"}},
      {"0 reaches",
       3,
       [](ModelInputs& in) { in.ReachCount = 0; },
       {kReachCount + " (0)", kTooMany + " (2 discharges, 0 reaches)"}},
      {"0 discharges", 3, [](ModelInputs& in) { in.DischargeCount = 0; }, {kNoDischarge + " (0)"}},
      {"a discharge into no reach",
       3,
       [](ModelInputs& in) { in.DischargeReach[1] = 0; },
       {"Discharge 1: " + kDischargeReach + " (0)"}},
      {"zero depth",
       3,
       [](ModelInputs& in) { in.Depth[1][2] = 0; },
       {"Reach 2: " + kDepth + " (0)"}},
      {"zero velocity at complexity 1",
       1,
       [](ModelInputs& in) { in.Velocity[3] = 0; },
       {"Reach 3: " + kVelocity + " (0)"}},
      {"velocity not a number",
       2,
       [](ModelInputs& in) { in.Velocity[1] = kNaN; },
       {"Reach 1: " + kVelocity + " (nan)"}},
      {"infinite velocity",
       3,
       [](ModelInputs& in) { in.Velocity[1] = kInf; },
       {"Reach 1: Velocity must be a finite number (inf)"}},
      {"zero settling velocity",
       3,
       [](ModelInputs& in) { in.SettlingVelocity[3] = 0; },
       {"Reach 3: " + kSettling + " (0)"}},
      {"zero bed depth",
       3,
       [](ModelInputs& in) { in.Depth[2][1] = 0; },
       {"Reach 1: " + kBedDepth + " (0)"}},
      {"zero bed solids in one reach",
       3,
       [](ModelInputs& in) { in.SolidsConcentration[2][2] = 0; },
       {"Reach 2: " + kBedSolids + " (0)"}},
      {"bed sorbs, water does not",
       3,
       [](ModelInputs& in) {
         in.PartitionCoefficient[1][2] = 0;
         in.PartitionCoefficient[2][2] = 0.5;
       },
       {"Reach 2: " + kBedPC + " (water 0, bed 0.5)"}},
      {"decay rate not a number",
       3,
       [](ModelInputs& in) { in.ParticulateDecayRate[2][3] = kNaN; },
       {"Reach 3: Bed Particulate Decay Rate must be a finite number (nan)"}},
      {"settling rate not a number at complexity 2",
       2,
       [](ModelInputs& in) { in.SettlingVelocity[1] = kNaN; },
       {"Reach 1: Sus. Solids Settling Rate must be a finite number (nan)"}},
      {"infinite deposition",
       3,
       [](ModelInputs& in) { in.AtmosphericDeposition[2] = -kInf; },
       {"Reach 2: Atmospheric Deposition must be a finite number (-inf)"}},
      {"no upstream flow", 3, [](ModelInputs& in) { in.Flow[0] = 0; }, {kFlow + " (0)"}},
      {"upstream toxicant not a number",
       1,
       [](ModelInputs& in) { in.TotalConcentration[1][0] = kNaN; },
       {"Upstream total toxicant concentration must be a finite number (nan)"}},
      {"river mile not a number",
       2,
       [](ModelInputs& in) { in.UpstreamRiverMile = kNaN; },
       {"Upstream River Mile must be a finite number (nan)"}},
      {"no upstream solids at complexity 3",
       3,
       [](ModelInputs& in) { in.SolidsConcentration[1][0] = 0; },
       {kSolids + " (0)"}},
      {"a discharge slot not a number",
       3,
       [](ModelInputs& in) { in.EffluentConcentration[1][2] = kNaN; },
       {"Reach 2: Discharge total toxicant must be a finite number (nan)"}},
      {"units factor from other units",
       3,
       [](ModelInputs& in) { in.UnitsFactor = 1000; },
       {"Units factor does not match the pollutant units \"ug/L\" (1000)"}},
      {"units factor never set",
       3,
       [](ModelInputs& in) { in.UnitsFactor = 0; },
       {"Units factor does not match the pollutant units \"ug/L\" (0)"}},
      {"several at once",
       3,
       [](ModelInputs& in) {
         // Nothing stops at the first fault: the upstream message comes first, then the reaches in
         // rising order.
         in.Flow[0] = 0;
         in.Velocity[1] = 0;
         in.Depth[2][3] = kNaN;
       },
       {kFlow + " (0)", "Reach 1: " + kVelocity + " (0)", "Reach 3: " + kBedDepth + " (nan)"}},
  };
  for (const auto& c : cases) {
    ModelInputs in = ValidRiver(c.complexity);
    c.change(in);
    EXPECT_EQ(model::CheckRunnable(in), c.expected) << c.name;
  }
}

TEST(CheckRunnable, PutsNoLimitOnTheLengthOfTheRiver) {
  // The profile coarsens its grid for a long river; nothing here refuses one.
  ModelInputs in = ValidRiver(3);
  in.ReachLength[2] = 5000;
  // The river is now 5 + 5000 + 6 = 5011 miles long and ends at mile 9.
  in.UpstreamRiverMile = 5020;
  EXPECT_TRUE(model::CheckInputsForRun(in).empty());
}

// Extreme but finite miles and lengths: a river whose stored points would
// share one river mile (so that reach boundaries vanish), or that needs more
// points than a profile holds, is refused, naming the value.
TEST(CheckRunnable, RefusesARiverWhoseMilesCannotBeToldApart) {
  // Below a first reach of 1e300 miles the river stands at mile 25 - 1e300, which a double holds
  // as -1e300. Taking off another 3.5 or 6 miles changes nothing, so reaches 2 and 3 would begin
  // and end at the same mile; they are the ones named, not the long reach.
  const struct {
    const char* name;
    std::function<void(ModelInputs&)> change;
    Messages expected;
  } cases[] = {
      {"upstream mile 1e308",
       [](ModelInputs& in) { in.UpstreamRiverMile = 1e308; },
       {"Upstream River Mile is too large to tell the profile's river miles apart "
        "(1e+308, spacing 0.05 miles)"}},
      {"upstream mile 1e12",
       [](ModelInputs& in) { in.UpstreamRiverMile = 1e12; },
       {"Upstream River Mile is too large to tell the profile's river miles apart "
        "(1e+12, spacing 0.05 miles)"}},
      {"a reach of 1e300 miles above short ones",
       [](ModelInputs& in) { in.ReachLength[1] = 1e300; },
       {"Reach 2: Reach Length is too short to tell its river miles apart "
        "(3.5 at river mile -1e+300)",
        "Reach 3: Reach Length is too short to tell its river miles apart "
        "(6 at river mile -1e+300)"}},
      {"a reach longer than metres can hold",
       [](ModelInputs& in) { in.ReachLength[3] = 1e308; },
       {"Reach 3: Reach Length is too long to compute (1e+308)"}},
      {"a river too long for the profile's points",
       [](ModelInputs& in) { in.ReachLength[3] = 1e303; },
       {"River is too long for the profile's 301 points (1e+303 miles, spacing 1e+300 miles)"}},
  };
  // The two longest rivers fail for different reasons. 1e308 miles, at about 1609 metres each,
  // overflows a double. 1e303 miles still fits in metres, but at the spacing of 1e300 miles it
  // takes about 1000 steps, far more than 301 points allow.
  for (const auto& c : cases) {
    ModelInputs in = ValidRiver(3);
    c.change(in);
    EXPECT_EQ(model::CheckRunnable(in), c.expected) << c.name;
  }
  // Large, but with miles that still differ at the spacing.
  ModelInputs far = ValidRiver(3);
  // Doubles near 1e6 lie about 1e-10 apart, far finer than the spacing of 0.05 miles. Near 1e12
  // they lie about 0.0001 apart and the mile is already refused, so the limit keeps a margin below
  // the spacing.
  far.UpstreamRiverMile = 1e6;
  EXPECT_TRUE(model::CheckRunnable(far).empty());
}

TEST(CheckRunnable, IgnoresValuesTheComplexityReplaces) {
  // Below complexity 3 the run replaces depth, bed and most rates by its own
  // values, so whatever the file holds there does not matter.
  for (int complexity = 1; complexity <= 2; ++complexity) {
    ModelInputs in = ValidRiver(complexity);
    for (int r = 1; r <= 3; ++r) {
      in.Depth[1][r] = 0;
      in.Depth[2][r] = kNaN;
      in.SolidsConcentration[2][r] = 0;
      in.PartitionCoefficient[2][r] = kNaN;
      // Settling velocity is not among these ignored values: NaN there is refused at complexity 2,
      // as RefusesWhatAFileCanBring expects.
      in.ResuspensionVelocity[r] = kInf;
    }
    EXPECT_TRUE(model::CheckRunnable(in).empty()) << "complexity " << complexity;
  }
}

TEST(CheckRunnable, RefusesARiverWhoseFlowVanishesBelowAWithdrawal) {
  ModelInputs in = ValidRiver(3);
  in.Flow[0] = 1;    // 28.3 L/s, and 197 L/s more from the discharge of reach 1
  // The balance is 28.3 + 197 - 438, about -213 L/s or -7.5 cfs. The withdrawal itself draws no
  // message; only the river flow left below it does.
  in.Flow[3] = -10;  // a withdrawal of 438 L/s
  const Messages got = model::CheckRunnable(in);
  // Stops the test here if the list is empty, since the lines below read got[0].
  ASSERT_EQ(got.size(), 1u);
  // rfind from position 0 is a test for a prefix. Together with the " cfs)" below it fixes the
  // wording and the unit but leaves the computed number open.
  EXPECT_EQ(got[0].rfind("Reach 3: River flow below the discharge must be greater than 0 (", 0), 0u)
      << got[0];
  EXPECT_NE(got[0].find(" cfs)"), std::string::npos) << got[0];
}

TEST(CheckRunnable, CountsOutsideTheArraysAreReportedAloneAndReadNothing) {
  ModelInputs in = ValidRiver(3);
  // The ends of the 16-bit range. Using either as a loop limit or an index would run far outside
  // arrays made for 40 reaches, so the counts must be judged before anything is read by them.
  in.ReachCount = 32767;
  in.DischargeCount = -32768;
  EXPECT_EQ(model::CheckRunnable(in),
            (Messages{kReachCount + " (32767)", kNoDischarge + " (-32768)"}));
  EXPECT_EQ(model::CheckInputsForRun(in),
            (Messages{kReachCount + " (32767)", kNoDischarge + " (-32768)"}));

  // 40 reaches are checked, all of them; discharges beyond 40 are not read.
  in = ValidRiver(3);
  in.ReachCount = 40;
  // One more than the reaches and than the discharge slots: the count is reported, and the 40
  // discharges that exist are still checked.
  in.DischargeCount = 41;
  for (int r = 1; r <= 40; ++r) {
    in.ReachLength[r] = 1;
    in.Depth[1][r] = in.Depth[2][r] = in.Velocity[r] = in.SettlingVelocity[r] = 1;
    in.SolidsConcentration[2][r] = 1;
    in.DischargeReach[r] = static_cast<std::int16_t>(r);
  }
  // The fault sits in the last reach, so a loop that ended one reach early would miss it.
  in.Velocity[40] = 0;
  EXPECT_EQ(model::CheckRunnable(in), (Messages{kTooMany + " (41 discharges, 40 reaches)",
                                                "Reach 40: " + kVelocity + " (0)"}));
}

TEST(CheckInputsForRun, ScreenOrderWithWhereAndValueAndNoRepeats) {
  // Faults are spread over every screen and the run checks. The expected order is run information,
  // upstream, discharges, reaches, then what only the run refuses; that is why reach 1 comes after
  // reach 3. Unknown units give just their own message, with none about the units factor.
  ModelInputs in = ValidRiver(3);
  in.ConcentrationUnits = "kg/L";
  in.Flow[0] = 0;
  in.DischargeReach[2] = 9;
  in.Velocity[2] = 0;
  in.PartitionCoefficient[2][3] = 0;  // water P.C. stays 0.02
  in.SolidsConcentration[2][1] = 0;   // bed solids of one reach: only a run check
  in.Depth[1][3] = kInf;              // positive, so only the run refuses it
  const Messages expected = {
      kUnits + " (\"kg/L\")",
      kFlow + " (0)",
      "Discharge 2: " + kDischargeReach + " (9)",
      "Reach 2: " + kVelocity + " (0)",
      "Reach 3: " + kWaterPC + " (water 0.02, bed 0)",
      "Reach 1: " + kBedSolids + " (0)",
      "Reach 3: Average Depth must be a finite number (inf)",
  };
  EXPECT_EQ(model::CheckInputsForRun(in), expected);
}

TEST(CheckInputsForRun, AScreenRefusalIsNotRepeatedByTheRunChecks) {
  ModelInputs in = ValidRiver(3);
  in.ReachCount = 0;
  in.DischargeCount = 0;
  // CheckRunnable has its own wording for a NaN mile, about finite numbers. Expecting only the
  // screen's message shows that a repeat is left out even when its text differs.
  in.UpstreamRiverMile = kNaN;  // refused by the screen; the run would refuse it too
  const Messages expected = {
      kReachCount + " (0)",
      kNoDischarge + " (0)",
      kMile + " (nan)",
  };
  EXPECT_EQ(model::CheckInputsForRun(in), expected);
}

}  // namespace
