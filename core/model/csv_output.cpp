#include "core/model/csv_output.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/editing/exact_decimal.h"

namespace model {

namespace {

void AppendNumber(std::string& out, double value) {
  char buf[64];
  out.append(buf, editing::WriteGeneral17(buf, value));
}

}  // namespace

std::string FormatCsvNumber(double value) {
  std::string out;
  AppendNumber(out, value);
  return out;
}

std::string FormatProfileCsv(const SimulationResults& results, int pointCount) {
  std::string out;
  // About 20 characters a value.
  out.reserve(200 + static_cast<std::size_t>(std::clamp(pointCount, 0, kMaxProfilePoints)) *
                        kResultColumns * 20);
  out += kProfileCsvHeader;
  out += '\n';
  AppendProfileCsvRows(out, results, pointCount, {});
  return out;
}

void AppendProfileCsvRows(std::string& out, const SimulationResults& results, int pointCount,
                          std::string_view prefix) {
  const int points = std::clamp(pointCount, 0, kMaxProfilePoints);
  // At most 25 characters a value (a sign, 17 digits, a point and an
  // exponent) and a comma or the line end after each.
  char line[kResultColumns * 26];
  for (int p = 0; p < points; ++p) {
    char* end = line;
    for (int col = 0; col < kResultColumns; ++col) {
      end = editing::WriteGeneral17(end, results.at(col, p));
      *end++ = ',';
    }
    end[-1] = '\n';
    out += prefix;
    out.append(line, end);
  }
}

}  // namespace model
