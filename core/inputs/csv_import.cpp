/*
 * Turns CSV text into changes to a ModelInputs. ReadCsvRecords splits the text into records that
 * remember their line, ReadHeader maps the fields of the first record to indices in a list of
 * names, and the two importers use that map to place what ReadNumber makes of the later records.
 * In both lists index 0 is the column an import cannot do without, RiverMile or Reach. The
 * importers fill a copy and hand it over as their last step, after the checks that can still
 * refuse the text. The first problem found ends an import, while warnings go with one that
 * succeeds.
 */
#include "core/inputs/csv_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "core/inputs/input_table.h"
#include "core/inputs/observed_data.h"
#include "platform/number_chars.h"
#include "platform/printable.h"

namespace inputs {

namespace {

// Line ends are not blanks here: the skipping in ReadCsvRecords relies on this to stop at the end
// of a record.
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The result is a view into the caller's characters, so it must not outlive them. Text of blanks
// alone comes out empty.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters alone, whatever the locale; other bytes, those of UTF-8 letters included,
// pass through and must match exactly.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A field's text as a message shows it: quoted, control characters escaped,
// cut when long.
std::string Shown(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  // The cut comes before the escaping, so the 40 counts characters of the field and the escaped
  // text may be longer.
  std::string shown = platform::PrintableText(std::string(text.substr(0, kLongest)));
  if (text.size() > kLongest) shown += "...";
  return "\"" + shown + "\"";
}

// A line or column of 0 means that the problem has none, and Describe then leaves that part out.
CsvProblem ProblemAt(int line, int column, std::string message, std::string name = {}) {
  CsvProblem p;
  p.line = line;
  p.column = column;
  p.columnName = std::move(name);
  p.message = std::move(message);
  return p;
}

// kEmpty is kept apart from the failures because the importers treat it differently: an observed
// value becomes 0, a reach input keeps its value, and a missing reach number is a problem.
enum class NumberRead { kNumber, kEmpty, kNotANumber, kNotFinite, kTooSmall };

// A decimal number, with blanks around it and one leading "+" allowed, in the
// same notation in every locale.
NumberRead ReadNumber(std::string_view text, double& value) {
  // `value` is written on kNumber alone; with the other answers the caller's initial value stands,
  // and the observed import relies on this for its empty fields.
  text = Trimmed(text);
  if (text.empty()) return NumberRead::kEmpty;
  std::string_view digits = text;
  // std::from_chars takes no leading "+", so it is removed here. The sign check after it is needed
  // because "+-5" would otherwise be read as -5.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') {
      return NumberRead::kNotANumber;
    }
  }
  double v = 0;
  const auto [end, ec] = number_chars::FromChars(digits.data(), digits.data() + digits.size(), v);
  // The end must be reached as well: "12abc" converts to 12 but stops at the "a", and is refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    // from_chars answers a value beyond the range of a double with an error:
    // a number too large to be finite, or (a negative exponent) one too
    // close to 0 to be held.
    if (ec == std::errc::result_out_of_range && end == digits.data() + digits.size()) {
      // The sign of the exponent tells the two cases apart: "1e-400" has a "-" after the "e" and
      // gives kTooSmall, "1e400" has a digit there and gives kNotFinite.
      const std::size_t e = digits.find_first_of("eE");
      const bool tiny =
          e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
      return tiny ? NumberRead::kTooSmall : NumberRead::kNotFinite;
    }
    return NumberRead::kNotANumber;
  }
  // std::from_chars reads words such as "inf" and "nan" without an error, so success alone does
  // not show that the value is finite.
  if (!std::isfinite(v)) return NumberRead::kNotFinite;
  value = v;
  return NumberRead::kNumber;
}

// For the failures of ReadNumber; callers deal with kNumber and kEmpty first, since the default
// branch would call those "not a number" too.
std::string NumberProblem(NumberRead r, std::string_view text) {
  switch (r) {
    case NumberRead::kNotFinite:
      return Shown(text) + " is not a finite number";
    case NumberRead::kTooSmall:
      return Shown(text) + " is too close to 0 to be held; give 0 or a larger value";
    default:
      return Shown(text) + " is not a number";
  }
}

// The header: for each field, the index it names in `names` (compared in
// any case), or a problem for an empty, unknown or repeated name.
std::optional<CsvProblem> ReadHeader(const CsvRecord& header, const std::vector<std::string>& names,
                                     const std::string& known, std::vector<int>& indexOf) {
  // indexOf runs parallel to the header's fields: indexOf[c] is the index in `names` of field c.
  // It is complete only when no problem is returned.
  indexOf.clear();
  for (std::size_t c = 0; c < header.fields.size(); ++c) {
    const std::string name(Trimmed(header.fields[c].text));
    const int column = static_cast<int>(c) + 1;
    if (name.empty()) {
      return ProblemAt(header.line, column, "a column without a name; the columns are " + known);
    }
    int found = -1;
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (Upper(name) == Upper(names[k])) found = static_cast<int>(k);
    }
    if (found < 0) {
      return ProblemAt(header.line, column,
                       "unknown column " + Shown(name) + "; the columns are " + known);
    }
    // Each earlier field has either pushed its index or ended the function, so indexOf holds
    // exactly c entries here and e stays in range.
    for (std::size_t e = 0; e < c; ++e) {
      if (indexOf[e] == found) {
        return ProblemAt(header.line, column,
                         "the column " + names[static_cast<std::size_t>(found)] +
                             " is named twice (also in column " + std::to_string(e + 1) + ")",
                         names[static_cast<std::size_t>(found)]);
      }
    }
    indexOf.push_back(found);
  }
  return std::nullopt;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The last name is joined by " and ", the ones before it by commas: three names give "A, B and
    // C", two give "A and B", and one stands alone.
    text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
  }
  return text;
}

// Short and long rows are both refused. The importers rely on this when they use a row's field
// position to index columnOf, which has one entry per header field.
std::optional<CsvProblem> CheckFieldCount(const CsvRecord& row, const CsvRecord& header) {
  if (row.fields.size() == header.fields.size()) return std::nullopt;
  return ProblemAt(row.line, 0,
                   std::to_string(row.fields.size()) +
                       (row.fields.size() == 1 ? " field where the header has "
                                               : " fields where the header has ") +
                       std::to_string(header.fields.size()));
}

// "lines 3, 5 and 9" (at most five, then how many more).
std::string LinesText(const std::vector<int>& lines) {
  constexpr std::size_t kShown = 5;
  std::string text = lines.size() == 1 ? "line " : "lines ";
  for (std::size_t k = 0; k < std::min(lines.size(), kShown); ++k) {
    if (k > 0) text += (k + 1 == lines.size() ? " and " : ", ");
    text += std::to_string(lines[k]);
  }
  if (lines.size() > kShown) text += " and " + std::to_string(lines.size() - kShown) + " more";
  return text;
}

// The tolerance is relative to the larger magnitude, so that rounding in the CSV's decimals is not
// reported. For 2.5 against 2.5000000001 the difference is 1e-10 and the limit 2.5e-9: no
// difference. Two zeros are equal, since 0 > 0 is false; a zero against any other finite value
// differs.
bool Differ(double given, double derived) {
  return std::abs(given - derived) > 1e-9 * std::max(std::abs(given), std::abs(derived));
}

// The inputs of the reach screen, by their names in the input table. A
// two-layer input is named alone for its water-column value, or with its
// layer: "Depth", "Depth[1]", "Depth[2]".
struct ReachInput {
  std::string name;  // as a CSV header names it
  const InputDescription* input;
  int layer;  // 1 or 2 for a two-layer input, 0 for the others
};
const std::vector<ReachInput>& ReachInputs() {
  // Built on the first call and then kept. The order of the list matters: a header index refers to
  // a place in it. It stores the pointers FindInput gives, so those descriptions must last as long
  // as the list.
  static const std::vector<ReachInput> inputs = [] {
    static constexpr const char* kReachScreen[] = {"ReachLength",
                                                   "Depth",
                                                   "Velocity",
                                                   "ParticulateDecayRate",
                                                   "DissolvedDecayRate",
                                                   "VolatilizationRate",
                                                   "SettlingVelocity",
                                                   "ResuspensionVelocity",
                                                   "PartitionCoefficient",
                                                   "DiffusiveExchange",
                                                   "AtmosphericDeposition"};
    std::vector<ReachInput> list;
    for (const char* name : kReachScreen) {
      const InputDescription* d = FindInput(name);
      // A name that the table lacks, or whose input is not a real number, gets no column; a CSV
      // that names it is then refused as having an unknown column.
      if (d == nullptr || d->real == nullptr) continue;
      if (d->IsTwoLayer()) {
        // The plain name and "[1]" are two entries for the same value, which is why
        // ImportReachesCsv compares input and layer as well as names.
        list.push_back({name, d, 1});
        list.push_back({std::string(name) + "[1]", d, 1});
        list.push_back({std::string(name) + "[2]", d, 2});
      } else {
        list.push_back({name, d, 0});
      }
    }
    return list;
  }();
  return inputs;
}

}  // namespace

// A column is expected to come with a line, since its text starts with a comma. With neither, the
// message stands alone.
std::string CsvProblem::Describe() const {
  std::string where;
  if (line > 0) where = "line " + std::to_string(line);
  if (column > 0) {
    where += ", column " + std::to_string(column);
    if (!columnName.empty()) where += " (" + columnName + ")";
  }
  return where.empty() ? message : where + ": " + message;
}

// `pos` is where the next field or line starts and `line` the number of the line it is on; both
// must advance together for messages to point to the right place. When `problem` is set, `records`
// may hold the records before it, so callers check the problem first.
CsvRecords ReadCsvRecords(std::string_view text) {
  CsvRecords out;
  std::size_t pos = 0;
  int line = 1;
  // Left in place, the three bytes of the mark would become part of the first column's name, and
  // the header would be refused.
  if (text.starts_with("\xEF\xBB\xBF")) pos = 3;
  const std::size_t n = text.size();
  // The end of the text counts as a line end, so the last record needs no line break after it.
  auto atLineEnd = [&](std::size_t p) { return p >= n || text[p] == '\n' || text[p] == '\r'; };
  // Past one line end at `p`, counting it.
  auto skipLineEnd = [&](std::size_t& p) {
    if (p >= n) return;
    // CR LF is passed as one line end; counted as two, it would put later line numbers too high.
    if (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n') ++p;
    ++p;
    ++line;
  };
  while (pos < n) {
    // A blank line is no record.
    std::size_t p = pos;
    while (p < n && IsBlank(text[p])) ++p;
    // A line of commas is not blank: it becomes a record of empty fields.
    if (atLineEnd(p)) {
      pos = p;
      skipLineEnd(pos);
      continue;
    }
    CsvRecord record;
    record.line = line;
    for (;;) {
      CsvField field;
      field.line = line;
      const int column = static_cast<int>(record.fields.size()) + 1;
      std::size_t q = pos;
      while (q < n && IsBlank(text[q])) ++q;
      // A quote opens a quoted field also when blanks stand before it; those blanks are dropped,
      // while blanks inside the quotes are kept.
      if (q < n && text[q] == '"') {
        field.quoted = true;
        ++q;
        for (;;) {
          // Reported on the line where the field opens: the search for the closing quote has run
          // to the end of the text, far from the mistake.
          if (q >= n) {
            out.problem = ProblemAt(field.line, column,
                                    "a field that opens with a quote is not closed by one");
            return out;
          }
          const char c = text[q];
          if (c == '"') {
            // Two quotes stand for one and do not close the field: "a ""b""" in quotes gives a
            // "b". This test must come before the closing one.
            if (q + 1 < n && text[q + 1] == '"') {
              field.text += '"';
              q += 2;
              continue;
            }
            ++q;
            break;
          }
          // Line breaks inside quotes belong to the text but still count as lines. The CR of a CR
          // LF is passed over here because the LF after it does the counting.
          if (c == '\n' || (c == '\r' && !(q + 1 < n && text[q + 1] == '\n'))) ++line;
          field.text += c;
          ++q;
        }
        while (q < n && IsBlank(text[q])) ++q;
        // After the closing quote only blanks, a comma or a line end may follow; anything else
        // would be lost without notice.
        if (q < n && text[q] != ',' && !atLineEnd(q)) {
          out.problem = ProblemAt(line, column,
                                  "text after the closing quote of a field; quote the whole "
                                  "field and double the quotes inside it");
          return out;
        }
      } else {
        const std::size_t start = q;
        while (q < n && text[q] != ',' && !atLineEnd(q)) {
          if (text[q] == '"') {
            out.problem = ProblemAt(line, column,
                                    "a quote inside a field that does not begin with one; "
                                    "quote the whole field and double the quotes inside it");
            return out;
          }
          ++q;
        }
        // Leading blanks are already skipped, so this removes the trailing ones. The field may be
        // empty, as between two commas.
        field.text = std::string(Trimmed(text.substr(start, q - start)));
      }
      record.fields.push_back(std::move(field));
      pos = q;
      // A comma promises one more field, even at the end of a line: "1,2," gives three fields, the
      // last one empty.
      if (pos < n && text[pos] == ',') {
        ++pos;
        continue;
      }
      skipLineEnd(pos);
      break;
    }
    out.records.push_back(std::move(record));
  }
  return out;
}

CsvImportResult ImportObservedCsv(std::string_view text, ModelInputs& in) {
  CsvImportResult result;
  const CsvRecords csv = ReadCsvRecords(text);
  if (csv.problem) {
    result.problem = csv.problem;
    return result;
  }
  const std::vector<std::string> names(std::begin(kObservedColumnNames),
                                       std::end(kObservedColumnNames));
  const std::string known = Joined(names);
  if (csv.records.empty()) {
    result.problem = ProblemAt(1, 0,
                               "the CSV is empty; its first line names the columns, " + known +
                                   " (RiverMile and any of the others)");
    return result;
  }
  const CsvRecord& header = csv.records[0];
  std::vector<int> columnOf;
  if (auto p = ReadHeader(header, names, known, columnOf)) {
    result.problem = p;
    return result;
  }
  // Index 0 is RiverMile, the one column this import requires.
  if (std::find(columnOf.begin(), columnOf.end(), 0) == columnOf.end()) {
    result.problem = ProblemAt(
        header.line, 0, "the header names no RiverMile column (the columns are " + known + ")");
    return result;
  }
  // Does not wrap below zero, since an empty list of records has returned above. Record 0 is the
  // header, so record k is row k.
  const std::size_t rows = csv.records.size() - 1;
  if (rows > static_cast<std::size_t>(kObservedRows)) {
    // Records 1 to kObservedRows fit, so the record after them is the first one too many, and its
    // line is the one named.
    result.problem = ProblemAt(csv.records[kObservedRows + 1].line, 0,
                               "more than " + std::to_string(kObservedRows) +
                                   " rows of observations; the observed data hold " +
                                   std::to_string(kObservedRows) + " (one row per station)");
    return result;
  }
  auto has = [&](int column) {
    return std::find(columnOf.begin(), columnOf.end(), column) != columnOf.end();
  };
  // At complexity 3 the bed's observations are kept per mass of bed solids.
  if (in.ModelComplexity == 3 && (has(2) || has(4)) && !(in.SolidsConcentration[2][1] > 0)) {
    result.problem = ProblemAt(
        0, 0,
        "the bed observations (TotalBed, DissolvedBed) are kept per mass of bed solids at model "
        "complexity 3, and the input file has no bed solids concentration above 0; set the "
        "upstream parameters first");
    return result;
  }

  auto work = std::make_unique<ModelInputs>(in);
  // Old observations go first, so that columns the header does not name and rows past the end of
  // the CSV end up as 0.
  for (auto& column : work->ObservedData) column.fill(0);
  std::vector<int> mileZero;
  for (std::size_t k = 1; k <= rows; ++k) {
    const CsvRecord& row = csv.records[k];
    if (auto p = CheckFieldCount(row, header)) {
      result.problem = p;
      return result;
    }
    // The observed data count their rows from 1, as the records after the header do, so k serves
    // for both.
    const int r = static_cast<int>(k);
    for (std::size_t c = 0; c < row.fields.size(); ++c) {
      double v = 0;
      const NumberRead read = ReadNumber(row.fields[c].text, v);
      if (read != NumberRead::kNumber && read != NumberRead::kEmpty) {
        result.problem = ProblemAt(row.fields[c].line, static_cast<int>(c) + 1,
                                   NumberProblem(read, row.fields[c].text),
                                   names[static_cast<std::size_t>(columnOf[c])]);
        return result;
      }
      work->ObservedData[static_cast<std::size_t>(columnOf[c])][static_cast<std::size_t>(r)] = v;
    }
    // An empty river mile field was stored as 0 and is listed here as well.
    if (work->ObservedData[0][static_cast<std::size_t>(r)] == 0) mileZero.push_back(row.line);
  }
  // The values the CSV gives for the derived columns, to compare with what
  // the derivation makes of them.
  const auto given = work->ObservedData;
  // Runs over all the rows, not just those of the CSV, and must follow the copy above, since it
  // can overwrite the values to be compared.
  for (int r = 1; r <= kObservedRows; ++r) DeriveObservedParticulate(*work, r);
  // Columns 5 and 6 are ParticulateWater and ParticulateBed. Only one that the header names and
  // that the current complexity derives can differ from its CSV value. An empty field counts as a
  // given 0, so it is reported where the derived value is not 0.
  for (const int column : {5, 6}) {
    if (!has(column)) continue;
    const bool derived = column == 5 ? (in.ModelComplexity == 2 || in.ModelComplexity == 3)
                                     : in.ModelComplexity == 3;
    if (!derived) continue;
    std::vector<int> lines;
    for (std::size_t k = 1; k <= rows; ++k) {
      if (Differ(given[static_cast<std::size_t>(column)][k],
                 work->ObservedData[static_cast<std::size_t>(column)][k])) {
        lines.push_back(csv.records[k].line);
      }
    }
    if (lines.empty()) continue;
    result.warnings.push_back(
        std::string(names[static_cast<std::size_t>(column)]) + " is derived at model complexity " +
        std::to_string(in.ModelComplexity) +
        (column == 5 ? " as TotalWater minus DissolvedWater"
                     : " from TotalBed, DissolvedBed and the bed solids") +
        ", as the observed-data screen derives it; the CSV's values differ on " + LinesText(lines) +
        " and were replaced");
  }
  if (!mileZero.empty()) {
    result.warnings.push_back(
        "a river mile of 0 (" + LinesText(mileZero) +
        ") stands for an empty row of the observed data: the report lists only the rows before "
        "the first such row");
  }
  // Only the observed data are handed over; other fields of the copy are dropped with it.
  in.ObservedData = work->ObservedData;
  result.rows = static_cast<int>(rows);
  return result;
}

std::vector<std::string> ReachInputNames() {
  std::vector<std::string> names;
  for (const ReachInput& r : ReachInputs()) names.push_back(r.name);
  return names;
}

CsvImportResult ImportReachesCsv(std::string_view text, ModelInputs& in) {
  CsvImportResult result;
  const CsvRecords csv = ReadCsvRecords(text);
  if (csv.problem) {
    result.problem = csv.problem;
    return result;
  }
  const std::vector<ReachInput>& reachInputs = ReachInputs();
  // "Reach" takes index 0, which shifts the inputs by one: header index i means reachInputs[i -
  // 1]. Index 0 must therefore be kept out of that lookup.
  std::vector<std::string> names = {"Reach"};
  for (const ReachInput& r : reachInputs) names.push_back(r.name);
  const std::string known = Joined(names);
  if (csv.records.empty()) {
    result.problem = ProblemAt(1, 0,
                               "the CSV is empty; its first line names the columns, Reach "
                               "and the reach inputs (" +
                                   known + ")");
    return result;
  }
  const CsvRecord& header = csv.records[0];
  std::vector<int> columnOf;
  if (auto p = ReadHeader(header, names, known, columnOf)) {
    result.problem = p;
    return result;
  }
  const auto reachColumn = std::find(columnOf.begin(), columnOf.end(), 0);
  if (reachColumn == columnOf.end()) {
    result.problem = ProblemAt(header.line, 0,
                               "the header names no Reach column (the columns are " + known + ")");
    return result;
  }
  // Two names of one input ("Depth" and "Depth[1]") in one header.
  for (std::size_t c = 0; c < columnOf.size(); ++c) {
    // ReadHeader has refused the same name given twice; what is left are different names for one
    // value, which would otherwise let the later column overwrite the earlier one.
    for (std::size_t e = 0; e < c; ++e) {
      if (columnOf[c] == 0 || columnOf[e] == 0) continue;
      const ReachInput& a = reachInputs[static_cast<std::size_t>(columnOf[c] - 1)];
      const ReachInput& b = reachInputs[static_cast<std::size_t>(columnOf[e] - 1)];
      if (a.input == b.input && a.layer == b.layer) {
        result.problem = ProblemAt(header.line, static_cast<int>(c) + 1,
                                   a.name + " names the input of column " + std::to_string(e + 1) +
                                       " (" + b.name + ") again",
                                   a.name);
        return result;
      }
    }
  }
  const std::size_t reachIndex = static_cast<std::size_t>(reachColumn - columnOf.begin());
  const int reaches = ClampedReachCount(in);
  // A CSV with a header alone passes even without reaches, and changes nothing.
  if (reaches < 1 && csv.records.size() > 1) {
    result.problem = ProblemAt(csv.records[1].line, static_cast<int>(reachIndex) + 1,
                               "the input file has no reaches to set", "Reach");
    return result;
  }
  auto work = std::make_unique<ModelInputs>(in);
  // Indexed by reach number; 0 means not seen yet, which works because lines count from 1. The
  // reach count must stay below kIndexCount.
  std::vector<int> lineOfReach(kIndexCount, 0);
  for (std::size_t k = 1; k < csv.records.size(); ++k) {
    const CsvRecord& row = csv.records[k];
    if (auto p = CheckFieldCount(row, header)) {
      result.problem = p;
      return result;
    }
    const CsvField& reachField = row.fields[reachIndex];
    const int reachCol = static_cast<int>(reachIndex) + 1;
    double number = 0;
    const NumberRead read = ReadNumber(reachField.text, number);
    if (read == NumberRead::kEmpty) {
      result.problem = ProblemAt(reachField.line, reachCol, "no reach number", "Reach");
      return result;
    }
    // The test is on the value, not the spelling: "2.0" and "+2" name reach 2, while 2.5 is
    // refused.
    if (read != NumberRead::kNumber || number != std::floor(number)) {
      result.problem =
          ProblemAt(reachField.line, reachCol,
                    Shown(reachField.text) + " is not a reach number (a whole number 1 to " +
                        std::to_string(reaches) + ")",
                    "Reach");
      return result;
    }
    // Must come before the cast to int: a value such as 1e300 is whole but does not fit an int,
    // and converting it would be undefined.
    if (number < 1 || number > reaches) {
      result.problem = ProblemAt(
          reachField.line, reachCol,
          "reach " + std::string(Trimmed(reachField.text)) +
              " does not exist; the input file has " +
              (reaches == 1 ? std::string("reach 1") : "reaches 1 to " + std::to_string(reaches)),
          "Reach");
      return result;
    }
    const int reach = static_cast<int>(number);
    if (lineOfReach[static_cast<std::size_t>(reach)] != 0) {
      result.problem =
          ProblemAt(reachField.line, reachCol,
                    "reach " + std::to_string(reach) + " is given twice (also on line " +
                        std::to_string(lineOfReach[static_cast<std::size_t>(reach)]) + ")",
                    "Reach");
      return result;
    }
    lineOfReach[static_cast<std::size_t>(reach)] = row.line;
    for (std::size_t c = 0; c < row.fields.size(); ++c) {
      // The reach column has index 0, and the lookup below would turn that into -1.
      if (c == reachIndex) continue;
      const ReachInput& input = reachInputs[static_cast<std::size_t>(columnOf[c] - 1)];
      double v = 0;
      const NumberRead r = ReadNumber(row.fields[c].text, v);
      if (r == NumberRead::kEmpty) continue;
      if (r != NumberRead::kNumber) {
        result.problem = ProblemAt(row.fields[c].line, static_cast<int>(c) + 1,
                                   NumberProblem(r, row.fields[c].text), input.name);
        return result;
      }
      // `real` gives a reference into the copy, so this assignment sets the value for the layer
      // and reach; the layer is 0 for an input without layers.
      input.input->real(*work, input.layer, reach) = v;
    }
    // Counts a row even when its input fields are all empty and it changes nothing.
    ++result.rows;
  }
  in = *work;
  return result;
}

}  // namespace inputs
