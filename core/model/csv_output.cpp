#include "core/model/csv_output.h"

#include <algorithm>
#include <charconv>

namespace model {

namespace {

void AppendNumber(std::string& out, double value) {
  char buf[64];
  const auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 17);
  out.append(buf, ec == std::errc() ? end : buf);
}

}  // namespace

std::string FormatCsvNumber(double value) {
  std::string out;
  AppendNumber(out, value);
  return out;
}

std::string FormatProfileCsv(const SimulationResults& results, int pointCount) {
  const int points = std::clamp(pointCount, 0, kMaxProfilePoints);
  std::string out;
  // About 24 characters a value.
  out.reserve(200 + static_cast<std::size_t>(points) * kResultColumns * 24);
  out += kProfileCsvHeader;
  out += '\n';
  for (int p = 0; p < points; ++p) {
    for (int col = 0; col < kResultColumns; ++col) {
      if (col > 0) out += ',';
      AppendNumber(out, results.at(col, p));
    }
    out += '\n';
  }
  return out;
}

}  // namespace model
