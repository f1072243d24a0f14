/*
 * Checks the default values of the model inputs, the bounded text types and the clamped counts.
 * The defaults test puts other values in the fields, calls SetDefaultInputs and reads them back,
 * so a forgotten field still shows its filler and fails. The text tests compare what was stored
 * with a prefix of the source string, and the count test sends extreme stored numbers through both
 * clamping functions.
 */
#include "core/inputs/model_inputs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using inputs::ModelInputs;
using inputs::SetDefaultInputs;

// Every array and field set to something that is not its default.
void FillEverything(ModelInputs& m) {
  // Fills element 0 of each layer as well, because the checks on these arrays start at index 0.
  auto fill2 = [](inputs::TwoLayer& a, double v) {
    for (auto& layer : a) layer.fill(v);
  };
  for (auto* a : {&m.TotalConcentration, &m.DissolvedConcentration, &m.ParticulateConcentration,
                  &m.SolidsConcentration, &m.DissolvedFraction, &m.ParticulateFraction,
                  &m.PartitionCoefficient, &m.Depth, &m.DissolvedDecayRate, &m.ParticulateDecayRate,
                  &m.OverallDecayRate, &m.EffluentConcentration}) {
    fill2(*a, 1.5);
  }
  for (auto* a : {&m.SettlingVelocity, &m.ResuspensionVelocity, &m.BurialVelocity, &m.Reserved3,
                  &m.Reserved2, &m.Flow, &m.Velocity, &m.Reserved1, &m.DiffusiveExchange,
                  &m.AtmosphericDeposition, &m.VolatilizationRate, &m.ReachLength}) {
    a->fill(2.5);
  }
  // A filler proves a reset only where it differs from the default: 7 here against 40, or 1 for
  // ModelComplexity against 3. A new field needs a filler here and a check in the test.
  m.DischargeReach.fill(7);
  for (auto& t : m.DischargerName) t = "name";
  m.ReceivingStreamName = "stream";
  m.ModelComplexity = 1;
  m.DischargeCount = 5;
  m.ReachCount = 6;
  m.PollutantName = "Lead";
  m.ConcentrationUnits = "MG/L";
  m.UnitsFactor = 1e3;
  m.RunTitle = "title";
  m.PrinterType = "FX";
  m.GraphQuality = "LOW";
  m.UpstreamRiverMile = 9;
  for (auto& t : m.UpstreamComments) t = "c";
  for (auto& row : m.DischargeComments) {
    for (auto& t : row) t = "d";
  }
  for (auto& row : m.ReachComments) {
    for (auto& t : row) t = "r";
  }
  for (auto& column : m.ObservedData) column.fill(3.5);
  m.ProfilePointCount = 301;
  m.ProfileStepCount = 12;
  m.SensitivityPercent.fill(10);
  for (auto& row : m.Standards) row.fill(4.5);
  m.ResultsComplexity = 2;
}

TEST(SetDefaultInputs, GivesEveryFieldItsDefault) {
  // ReservedFlag must survive the call, so it is tried both ways: a reset to a fixed value would
  // pass in one round and fail in the other.
  for (bool flag : {false, true}) {
    ModelInputs m;
    FillEverything(m);
    m.ReservedFlag = flag;
    SetDefaultInputs(m);

    EXPECT_EQ(m.ReservedFlag, flag);  // left as it was
    EXPECT_EQ(m.SensitivityPercent[15], 10);
    for (int k = 1; k <= 14; ++k) EXPECT_EQ(m.SensitivityPercent[k], 0) << k;

    EXPECT_EQ(m.ReceivingStreamName, "");
    EXPECT_EQ(m.ModelComplexity, 3);
    EXPECT_EQ(m.ResultsComplexity, 3);
    EXPECT_EQ(m.DischargeCount, 0);
    EXPECT_EQ(m.ReachCount, 0);
    EXPECT_EQ(m.PollutantName, "Toxicant");
    EXPECT_EQ(m.ConcentrationUnits, "");
    EXPECT_EQ(m.UnitsFactor, 0);
    EXPECT_EQ(m.RunTitle, "");
    EXPECT_EQ(m.PrinterType, "NONE");
    EXPECT_EQ(m.GraphQuality, "NONE");
    EXPECT_EQ(m.UpstreamRiverMile, 0);
    EXPECT_EQ(m.ProfilePointCount, 0);
    EXPECT_EQ(m.ProfileStepCount, 0);

    for (int i = 0; i <= 40; ++i) {
      for (int layer = 1; layer <= 2; ++layer) {
        for (const auto* a :
             {&m.TotalConcentration, &m.DissolvedConcentration, &m.ParticulateConcentration,
              &m.SolidsConcentration, &m.DissolvedFraction, &m.ParticulateFraction,
              &m.PartitionCoefficient, &m.Depth, &m.DissolvedDecayRate, &m.ParticulateDecayRate,
              &m.OverallDecayRate, &m.EffluentConcentration}) {
          EXPECT_EQ((*a)[layer][i], 0) << "layer " << layer << " index " << i;
        }
      }
      for (const auto* a :
           {&m.SettlingVelocity, &m.ResuspensionVelocity, &m.BurialVelocity, &m.Reserved3,
            &m.Reserved2, &m.Flow, &m.Velocity, &m.Reserved1, &m.DiffusiveExchange,
            &m.AtmosphericDeposition, &m.VolatilizationRate, &m.ReachLength}) {
        EXPECT_EQ((*a)[i], 0) << "index " << i;
      }
      // An unused discharge points at reach 40, the last index of this loop, and not at 0.
      EXPECT_EQ(m.DischargeReach[i], 40) << i;
      EXPECT_EQ(m.DischargerName[i], "") << i;
    }
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(m.UpstreamComments[k], "");
    for (int r = 1; r <= 40; ++r) {
      for (int k = 1; k <= 5; ++k) EXPECT_EQ(m.DischargeComments[r][k], "");
      for (int k = 1; k <= 15; ++k) EXPECT_EQ(m.ReachComments[r][k], "");
    }
    for (int column = 0; column < 8; ++column) {
      for (int row = 1; row <= 50; ++row) EXPECT_EQ(m.ObservedData[column][row], 0);
    }
    for (const auto& row : m.Standards) {
      for (double v : row) EXPECT_EQ(v, 0);
    }
  }
}

TEST(BoundedText, CutsLongTextAndKeepsBlanks) {
  const std::string hundred(100, 'x');
  // Strings of exactly 80 and 25 characters must come through whole at their own limit. Blanks
  // count: two, then abc, then two gives 7.
  const struct {
    std::string in;
    std::size_t size80;
    std::size_t size25;
  } cases[] = {{"", 0, 0},
               {"  abc  ", 7, 7},
               {hundred, 80, 25},
               {std::string(80, 'y'), 80, 25},
               {std::string(25, 'z'), 25, 25}};
  for (const auto& c : cases) {
    // One text is built from the string and the other assigned after default construction, so both
    // routes have to apply the limit.
    inputs::Text80 t80 = c.in;
    inputs::Text25 t25;
    t25 = c.in;
    EXPECT_EQ(t80.size(), c.size80);
    EXPECT_EQ(t25.size(), c.size25);
    EXPECT_EQ(t80.str(), c.in.substr(0, c.size80));
    EXPECT_EQ(t25.str(), c.in.substr(0, c.size25));
  }
  // A null character pointer becomes an empty text.
  const char* none = nullptr;
  inputs::Text80 from_null = none;
  EXPECT_TRUE(from_null.empty());
  EXPECT_TRUE(from_null == "");
  EXPECT_TRUE(inputs::Text25("abc") == std::string("abc"));
}

// The cut never leaves half a UTF-8 character at the end of a text; bytes
// that are not UTF-8 are cut where the limit falls.
TEST(BoundedText, CutsAtACharacterBoundary) {
  const std::string a79(79, 'a'), a78(78, 'a'), a77(77, 'a');
  // Whether to step back can depend on bytes past the limit. With 79 letters and a two-byte
  // character the lead byte is the 80th, so 79 bytes stay. A three-byte lead with one continuation
  // byte and then an x is not UTF-8, so 80 stay. The letters b and bc are separate operands
  // because they are hex digits and would be read into the escape before them.
  const struct {
    const char* name;
    std::string in;
    std::size_t size80;
  } cases[] = {
      {"two-byte character across the cut", a79 + "\xC3\xA9", 79},
      {"two-byte character that fits", a78 + "\xC3\xA9" + "b", 80},
      {"three bytes, one before the cut", a79 + "\xE2\x82\xAC", 79},
      {"three bytes, two before the cut", a78 + "\xE2\x82\xAC", 78},
      {"three bytes that fit", a77 + "\xE2\x82\xAC" + "x", 80},
      {"four bytes across the cut", a77 + "\xF0\x9F\x98\x80", 77},
      {"a character after the cut", std::string(80, 'a') + "\xC3\xA9", 80},
      {"Latin-1 byte at the limit", a79 + "\xE9" + "bc", 80},
      {"stray continuation bytes", a79 + "\x80\x80", 80},
      {"three-byte lead broken after the cut", a79 + "\xE2\xA9" + "x", 80},
      {"lead byte without its continuation", a78 + "\xE2\x82" + "x", 80},
  };
  for (const auto& c : cases) {
    const inputs::Text80 t = c.in;
    EXPECT_EQ(t.size(), c.size80) << c.name;
    EXPECT_EQ(t.str(), c.in.substr(0, c.size80)) << c.name;
  }
  // A comment (25) the same way.
  const inputs::Text25 comment = std::string(24, 'c') + "\xC3\xA9";
  // The source has 26 bytes; a plain cut at 25 would keep the lead byte alone, so the text ends at
  // 24.
  EXPECT_EQ(comment.str(), std::string(24, 'c'));
}

TEST(ModelInputs, ClampedCountsNeverLeaveTheArrays) {
  ModelInputs m;
  // Tries both ends of the 16-bit range and the edge between 40 and 41. Negative counts become 0
  // and larger ones 40, so a loop up to the clamped count stays within index 40.
  const struct {
    std::int16_t stored;
    int clamped;
  } cases[] = {{-5, 0}, {0, 0}, {17, 17}, {40, 40}, {41, 40}, {32767, 40}, {-32768, 0}};
  for (const auto& c : cases) {
    m.ReachCount = c.stored;
    m.DischargeCount = c.stored;
    EXPECT_EQ(inputs::ClampedReachCount(m), c.clamped) << c.stored;
    EXPECT_EQ(inputs::ClampedDischargeCount(m), c.clamped) << c.stored;
  }
}

}  // namespace
