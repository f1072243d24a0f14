/*
 * Checks the CSV reader and the two imports built on it, one for observed data and one for reach
 * inputs. An import changes the inputs passed to it and returns either a problem with its line and
 * column or the number of rows taken, with warnings where they apply. The tests start from a small
 * three-reach river, import CSV text and look at the arrays. A refused CSV must leave the inputs
 * as they were, even when good rows come before the bad one.
 */
#include "core/inputs/csv_import.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/inputs/model_inputs.h"

namespace {

using inputs::CsvImportResult;
using inputs::ModelInputs;

TEST(CsvRecords, QuotedFieldsHoldCommasQuotesAndLineEnds) {
  const inputs::CsvRecords csv = inputs::ReadCsvRecords(
      "\xEF\xBB\xBF"
      "a, b ,\"c,d\"\r\n"
      "\r\n"
      "\"say \"\"hi\"\"\",\"two\nlines\",\r\n"
      "  \n"
      "x,\"\",3\r"
      "last,row,end");
  ASSERT_FALSE(csv.problem) << csv.problem->Describe();
  ASSERT_EQ(csv.records.size(), 4u);
  const auto& r0 = csv.records[0];
  EXPECT_EQ(r0.line, 1);
  ASSERT_EQ(r0.fields.size(), 3u);
  EXPECT_EQ(r0.fields[0].text, "a");
  // Blanks around an unquoted field are dropped.
  EXPECT_EQ(r0.fields[1].text, "b");
  EXPECT_EQ(r0.fields[2].text, "c,d");
  EXPECT_TRUE(r0.fields[2].quoted);
  const auto& r1 = csv.records[1];
  EXPECT_EQ(r1.line, 3);
  ASSERT_EQ(r1.fields.size(), 3u);
  EXPECT_EQ(r1.fields[0].text, "say \"hi\"");
  EXPECT_EQ(r1.fields[1].text, "two\nlines");
  // The comma at the end of the line opens a third field, which is empty.
  EXPECT_EQ(r1.fields[2].text, "");
  // The line end inside the quotes counts: the next record is on line 6.
  EXPECT_EQ(csv.records[2].line, 6);
  EXPECT_EQ(csv.records[2].fields[1].text, "");
  // The flag is what separates a quoted empty field from one with nothing in it.
  EXPECT_TRUE(csv.records[2].fields[1].quoted);
  EXPECT_EQ(csv.records[3].line, 7);  // after a lone CR
  EXPECT_EQ(csv.records[3].fields[2].text, "end");
}

TEST(CsvRecords, MalformedQuotesAreNamedByLineAndColumn) {
  // The column in a message is the number of the field, not of the character. The expected strings
  // are only the beginning of the message.
  const struct {
    const char* text;
    const char* described;
  } cases[] = {
      {"a,b\n1,\"open\n2,3\n", "line 2, column 2: a field that opens with a quote is not closed"},
      {"a,b\n1,\"x\"y\n", "line 2, column 2: text after the closing quote"},
      {"a,b\n1,x\"y\"\n", "line 2, column 2: a quote inside a field that does not begin"},
  };
  for (const auto& c : cases) {
    const inputs::CsvRecords csv = inputs::ReadCsvRecords(c.text);
    ASSERT_TRUE(csv.problem) << c.text;
    EXPECT_TRUE(csv.problem->Describe().starts_with(c.described)) << csv.problem->Describe();
  }
}

// Returns fresh inputs owned by the caller, so a case cannot see the changes of another. Three
// reaches bound the reach numbers an import may name, and the solids value of 2000 is the divisor
// for the derived bed value at complexity 3.
std::unique_ptr<ModelInputs> River(int complexity) {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  in->ModelComplexity = static_cast<std::int16_t>(complexity);
  in->ConcentrationUnits = "ug/L";
  in->UnitsFactor = 1e6;
  in->ReachCount = 3;
  in->SolidsConcentration[2][1] = 2000;
  for (int r = 1; r <= 3; ++r) {
    in->Velocity[r] = 1;
    in->Depth[1][r] = 2;
    in->Depth[2][r] = 0.1;
  }
  // Observations that an import replaces.
  in->ObservedData[0][7] = 3;
  in->ObservedData[1][7] = 9;
  return in;
}

TEST(ObservedCsv, ReplacesTheObservedDataAndDerivesAsTheScreenDoes) {
  // Row 1 has totals of 10 and 5 and dissolved values of 4 and 1. Complexity 3 thus derives 6 for
  // the water and 4 / 2000 = 0.002 for the bed, complexity 2 derives the water value alone, and
  // complexity 1 leaves both at 0.
  const struct {
    int complexity;
    double particulateWater;  // row 1
    double particulateBed;
  } cases[] = {
      {3, 10 - 4, (5 - 1) / 2000.0},  // ug units: (total - dissolved) / bed solids
      {2, 10 - 4, 0},
      {1, 0, 0},  // nothing derived, and the CSV names neither
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.complexity);
    auto in = River(c.complexity);
    // The header is in another order than the array and in mixed case, so columns have to be found
    // by name and without regard to case.
    const CsvImportResult r = inputs::ImportObservedCsv(
        "suspendedsolids,RiverMile,TotalWater,DissolvedWater,TotalBed,DissolvedBed\n"
        "12,19.5,10,4,5,1\n"
        " 8 , \"18.25\" ,2.5e-1,,+3,\n",
        *in);
    ASSERT_FALSE(r.problem) << r.problem->Describe();
    EXPECT_EQ(r.rows, 2);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(in->ObservedData[0][1], 19.5);
    EXPECT_EQ(in->ObservedData[1][1], 10);
    EXPECT_EQ(in->ObservedData[2][1], 5);
    EXPECT_EQ(in->ObservedData[3][1], 4);
    EXPECT_EQ(in->ObservedData[4][1], 1);
    EXPECT_EQ(in->ObservedData[7][1], 12);
    // Derived values come out of floating-point arithmetic, so a difference in the last bits is
    // allowed; the values read directly must match exactly.
    EXPECT_DOUBLE_EQ(in->ObservedData[5][1], c.particulateWater);
    EXPECT_DOUBLE_EQ(in->ObservedData[6][1], c.particulateBed);
    EXPECT_EQ(in->ObservedData[0][2], 18.25);
    EXPECT_EQ(in->ObservedData[1][2], 0.25);
    EXPECT_EQ(in->ObservedData[3][2], 0);  // an empty field is an empty cell
    EXPECT_EQ(in->ObservedData[2][2], 3);
    // The rows the CSV does not have are empty.
    EXPECT_EQ(in->ObservedData[0][7], 0);
    // The starting inputs held 3 and 9 in row 7, so zeros here show that old rows are cleared and
    // not merged.
    EXPECT_EQ(in->ObservedData[1][7], 0);
  }
}

TEST(ObservedCsv, GivenDerivedColumnsAreKeptOnlyWhereTheComplexityDoesNotDeriveThem) {
  const std::string text =
      "RiverMile,TotalWater,DissolvedWater,ParticulateWater\n"
      "10,5,2,3\n"
      "9,5,2,2.5\n"
      "0,1,1,0\n";
  auto c1 = River(1);
  CsvImportResult r = inputs::ImportObservedCsv(text, *c1);
  ASSERT_FALSE(r.problem);
  EXPECT_EQ(c1->ObservedData[5][2], 2.5);  // complexity 1 derives nothing
  auto c2 = River(2);
  r = inputs::ImportObservedCsv(text, *c2);
  ASSERT_FALSE(r.problem);
  EXPECT_EQ(c2->ObservedData[5][2], 3);
  // Stops here if the count differs, since the next checks index both warnings.
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_NE(r.warnings[0].find("ParticulateWater is derived at model complexity 2"),
            std::string::npos)
      << r.warnings[0];
  EXPECT_NE(r.warnings[0].find("differ on line 3 and were replaced"), std::string::npos)
      << r.warnings[0];
  // A river mile of 0 draws a warning, but the import still succeeds.
  EXPECT_NE(r.warnings[1].find("a river mile of 0 (line 4)"), std::string::npos) << r.warnings[1];
}

TEST(ObservedCsv, BadCsvsAreRefusedWithTheLineAndColumnAndChangeNothing) {
  std::string fiftyOne = "RiverMile,TotalWater\n";
  for (int i = 1; i <= 51; ++i) fiftyOne += std::to_string(60 - i) + ",1\n";
  const struct {
    std::string text;
    const char* described;
  } cases[] = {
      {"", "line 1: the CSV is empty"},
      {"TotalWater,DissolvedWater\n1,2\n", "line 1: the header names no RiverMile column"},
      {"RiverMile,Totalwater,Depth\n", "line 1, column 3: unknown column \"Depth\""},
      {"RiverMile,TotalWater,totalwater\n",
       "line 1, column 3 (TotalWater): the column TotalWater is named twice (also in column 2)"},
      {"RiverMile,,TotalWater\n", "line 1, column 2: a column without a name"},
      {"RiverMile,TotalWater\n10,1\n9,abc\n",
       "line 3, column 2 (TotalWater): \"abc\" is not a number"},
      {"RiverMile,TotalWater\n10,1\n9,\"1,5\"\n",
       "line 3, column 2 (TotalWater): \"1,5\" is not a number"},
      {"RiverMile,TotalWater\n10,1\n9,0x10\n", "line 3, column 2 (TotalWater): \"0x10\""},
      {"RiverMile,TotalWater\nnan,1\n", "line 2, column 1 (RiverMile): \"nan\" is not a finite"},
      {"RiverMile,TotalWater\n1e999,1\n",
       "line 2, column 1 (RiverMile): \"1e999\" is not a finite"},
      {"RiverMile,TotalWater\n1,1e-999\n",
       "line 2, column 2 (TotalWater): \"1e-999\" is too close to 0 to be held"},
      {"RiverMile,TotalWater\n10,1\n9\n", "line 3: 1 field where the header has 2"},
      {"RiverMile,TotalWater\n10,1,2\n", "line 2: 3 fields where the header has 2"},
      {fiftyOne, "line 52: more than 50 rows of observations"},
  };
  for (const auto& c : cases) {
    auto in = River(3);
    // A copy of the observed array is enough, as that is what the test compares after the refusal.
    const auto before = in->ObservedData;
    const CsvImportResult r = inputs::ImportObservedCsv(c.text, *in);
    ASSERT_TRUE(r.problem) << c.text;
    EXPECT_TRUE(r.problem->Describe().starts_with(c.described)) << r.problem->Describe();
    EXPECT_EQ(in->ObservedData, before);
  }
  // Fifty rows are the most, and fit.
  auto in = River(3);
  // Earlier rows such as "19,1" also contain this text; rfind takes the last match, which is the
  // whole fifty-first row, and the cut leaves fifty.
  const std::string fifty = fiftyOne.substr(0, fiftyOne.rfind("9,1\n"));
  const CsvImportResult r = inputs::ImportObservedCsv(fifty, *in);
  ASSERT_FALSE(r.problem) << r.problem->Describe();
  EXPECT_EQ(r.rows, 50);
  // The fiftieth row has river mile 60 - 50 = 10.
  EXPECT_EQ(in->ObservedData[0][50], 10);
}

TEST(ObservedCsv, BedObservationsAtComplexityThreeNeedTheBedSolids) {
  auto in = River(3);
  // With total and dissolved bed values at complexity 3, the derived bed value divides by this
  // entry, so 0 leaves nothing to divide by.
  in->SolidsConcentration[2][1] = 0;
  CsvImportResult r = inputs::ImportObservedCsv("RiverMile,TotalBed\n3,1\n", *in);
  ASSERT_TRUE(r.problem);
  EXPECT_NE(r.problem->Describe().find("set the upstream parameters first"), std::string::npos);
  // Without bed columns the survey is taken.
  r = inputs::ImportObservedCsv("RiverMile,TotalWater\n3,1\n", *in);
  // The same inputs still lack the bed solids; leaving out the bed column is what lets this import
  // pass.
  EXPECT_FALSE(r.problem);
}

TEST(ReachesCsv, ReplacesTheNamedInputsOfTheListedReaches) {
  auto in = River(3);
  // "depth" without an index means layer 1, and Depth[2] is the second layer. Reach need not be
  // the first column, and the rows need not cover the whole river.
  const CsvImportResult r = inputs::ImportReachesCsv(
      "Velocity,Reach,depth,Depth[2],PartitionCoefficient[2],AtmosphericDeposition\n"
      "1.5,2,3.25,,0.05,\n"
      "\"0.75\",3,,0.2,,40\n",
      *in);
  ASSERT_FALSE(r.problem) << r.problem->Describe();
  EXPECT_EQ(r.rows, 2);
  EXPECT_EQ(in->Velocity[1], 1);  // reach 1 is not listed
  EXPECT_EQ(in->Velocity[2], 1.5);
  EXPECT_EQ(in->Velocity[3], 0.75);
  EXPECT_EQ(in->Depth[1][2], 3.25);
  // An empty field keeps the old value here, while in the observed data it becomes 0.
  EXPECT_EQ(in->Depth[1][3], 2);  // empty: kept
  EXPECT_EQ(in->Depth[2][2], 0.1);
  EXPECT_EQ(in->Depth[2][3], 0.2);
  EXPECT_EQ(in->PartitionCoefficient[2][2], 0.05);
  // Naming layer 2 of an input leaves its layer 1 alone.
  EXPECT_EQ(in->PartitionCoefficient[1][2], 0);
  EXPECT_EQ(in->AtmosphericDeposition[3], 40);
}

TEST(ReachesCsv, BadCsvsAreRefusedWithTheLineAndColumnAndChangeNothing) {
  // In the case that gives reach 1 twice, the row for reach 2 is valid and comes first. Its
  // velocity of 2 would replace the starting 1 if rows were stored as they are read.
  const struct {
    const char* text;
    const char* described;
  } cases[] = {
      {"Velocity\n1\n", "line 1: the header names no Reach column"},
      {"Reach,Speed\n", "line 1, column 2: unknown column \"Speed\""},
      {"Reach,Depth,Depth[1]\n",
       "line 1, column 3 (Depth[1]): Depth[1] names the input of "
       "column 2 (Depth) again"},
      {"Reach,Velocity\n4,1\n",
       "line 2, column 1 (Reach): reach 4 does not exist; the input "
       "file has reaches 1 to 3"},
      {"Reach,Velocity\n0,1\n", "line 2, column 1 (Reach): reach 0 does not exist"},
      {"Reach,Velocity\n1.5,1\n", "line 2, column 1 (Reach): \"1.5\" is not a reach number"},
      {"Reach,Velocity\n,1\n", "line 2, column 1 (Reach): no reach number"},
      {"Reach,Velocity\n1,1\n2,2\n1,3\n",
       "line 4, column 1 (Reach): reach 1 is given twice (also on line 2)"},
      {"Reach,Velocity\n1,fast\n", "line 2, column 2 (Velocity): \"fast\" is not a number"},
      {"Reach,Velocity\n1,1,\n", "line 2: 3 fields where the header has 2"},
  };
  for (const auto& c : cases) {
    auto in = River(3);
    // The copy is taken before the import, as the import writes into the same object.
    const auto before = std::make_unique<ModelInputs>(*in);
    const CsvImportResult r = inputs::ImportReachesCsv(c.text, *in);
    ASSERT_TRUE(r.problem) << c.text;
    EXPECT_TRUE(r.problem->Describe().starts_with(c.described)) << r.problem->Describe();
    EXPECT_EQ(in->Velocity, before->Velocity);
    EXPECT_EQ(in->Depth, before->Depth);
  }
}

}  // namespace
