// Survey and reach data read from CSV text: the observed river data (one row
// per station, the columns named as the profile CSV names them) and the reach
// parameters (one row per reach, the inputs by their names). A CSV is read
// whole before anything is changed: a problem leaves the inputs as they were
// and names the line and the column where it lies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inputs/input_table.h"
#include "core/inputs/model_inputs.h"

namespace inputs {

// Where a CSV is wrong, and how.
struct CsvProblem {
  int line = 0;            // 1.. the line of the text; 0 when it is no one line's
  int column = 0;          // 1.. the field of the line; 0 for the whole line
  std::string columnName;  // the header's name of that column, where it has one
  std::string message;
  // "line 5, column 3 (TotalWater): "abc" is not a number"
  std::string Describe() const;
};

// One field as the text holds it: unquoted fields without the blanks around
// them, quoted ones with their quotes taken off and doubled quotes made one.
struct CsvField {
  std::string text;
  bool quoted = false;
  int line = 0;  // where the field begins
};
struct CsvRecord {
  int line = 0;  // where the record begins
  std::vector<CsvField> fields;
};
struct CsvRecords {
  std::vector<CsvRecord> records;  // blank lines left out
  std::optional<CsvProblem> problem;
};

// The records of a CSV text: fields separated by commas, records by line
// ends (LF, CR LF or CR), a field in double quotes may hold commas, quotes
// (doubled) and line ends. A UTF-8 byte order mark at the start is skipped.
CsvRecords ReadCsvRecords(std::string_view text);

struct CsvImportResult {
  std::optional<CsvProblem> problem;  // set: nothing was changed
  std::vector<std::string> warnings;  // what a reader should know of what was taken
  int rows = 0;                       // the rows taken
};

// Replaces the observed river data of `in` with the CSV's: a header naming
// RiverMile and any of the other columns (any order, names in any case), then
// one row per station, at most 50. Columns not named, and rows beyond the
// CSV's, are 0 (an empty cell); so is an empty field. The derived columns are
// then derived for every row as the observed-data screen derives them (at
// complexities 2 and 3 ParticulateWater from TotalWater and DissolvedWater,
// at complexity 3 ParticulateBed from TotalBed, DissolvedBed and the bed
// solids).
CsvImportResult ImportObservedCsv(std::string_view text, ModelInputs& in);

// The reach inputs a CSV may name: the inputs of the reach screen by their
// names in the input table (core/inputs/input_table.h), a two-layer one
// alone for its water-column value or with its layer.
// ReachLength, Depth (the water column's; Depth[1] too), Depth[2] (the active
// bed's), Velocity, ParticulateDecayRate and DissolvedDecayRate ([1], [2]),
// VolatilizationRate, SettlingVelocity, ResuspensionVelocity,
// PartitionCoefficient ([1], [2]), DiffusiveExchange, AtmosphericDeposition.
std::vector<std::string> ReachInputNames();

// Replaces reach parameters of `in` with the CSV's: a header naming Reach
// and reach inputs (ReachInputNames, in any case), then a row per reach
// changed, each reach 1..ReachCount at most once. Reaches not listed, inputs
// not named and empty fields keep their values.
CsvImportResult ImportReachesCsv(std::string_view text, ModelInputs& in);

}  // namespace inputs
