/*
 * Pairs each usable observation of a profile with the model value at the same river mile and
 * reduces the pairs to goodness-of-fit statistics, then writes these as text.
 * ComputeAllFitStatistics picks the profiles by complexity and calls ComputeFitStatistics for
 * each; that sorts the observation rows into used and left out, locates the used ones with
 * LocateMile and ValueAt, and hands the pairs to Summarise. The formatters only read the finished
 * statistics, so an undefined value must already be nullopt, or have n at 0, when it reaches them.
 * No state is kept between calls.
 */
#include "core/model/fit_statistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/model/csv_output.h"
#include "platform/number_chars.h"

namespace model {

namespace {

// Indexed by profile number, so element 0 is only a filler.
constexpr const char* kProfileNames[kFitProfiles + 1] = {"",
                                                         "TotalWater",
                                                         "TotalBed",
                                                         "DissolvedWater",
                                                         "DissolvedBed",
                                                         "ParticulateWater",
                                                         "ParticulateBed",
                                                         "SuspendedSolids"};

// Where a river mile falls on the profile: the value is v[j] + t (v[j+1] - v[j]).
struct MilePosition {
  // Index of the profile point at or upstream of the mile.
  int j = 0;
  // Fraction of the way from point j to point j+1; 0 means the value of point j itself, and j+1 is
  // then not read.
  double t = 0;
};

std::optional<MilePosition> LocateMile(const SimulationResults& results, int pointCount,
                                       double mile) {
  const int points = std::clamp(pointCount, 0, kMaxProfilePoints);
  // A NaN mile would make the comparisons below meaningless, and with no points there is no
  // miles[0] of this run to compare with.
  if (points == 0 || !std::isfinite(mile)) return std::nullopt;
  const auto& miles = results.column[kRiverMile];
  // River miles fall downstream: on the river means last <= mile <= first.
  if (!(mile <= miles[0] && mile >= miles[points - 1])) return std::nullopt;
  // j: the last point at or above the mile, so that at a reach boundary (two
  // points with one mile) the point downstream of it, after mixing, is taken.
  const auto end = miles.begin() + points;
  // The binary search relies on miles that never rise downstream. With miles 10, 8, 8, 6 and mile
  // 8 it stops at index 3, so j is 2, the second of the two points at 8.
  const auto below = std::partition_point(miles.begin(), end, [&](double m) { return m >= mile; });
  // Cannot be -1: the range check above ensured that miles[0] >= mile.
  const int j = static_cast<int>(below - miles.begin()) - 1;
  if (miles[j] == mile || j + 1 >= points) return MilePosition{j, 0};
  // The divisor is above 0, because miles[j+1] < mile <= miles[j]. With miles 10, 8, 8, 6 and mile
  // 7, j is 2 and t is (8 - 7) / (8 - 6) = 0.5.
  return MilePosition{j, (miles[j] - mile) / (miles[j] - miles[j + 1])};
}

double ValueAt(const SimulationResults& results, int column, const MilePosition& pos) {
  const double v0 = results.at(column, pos.j);
  // Returning early keeps the last point from reading the column beyond the computed points.
  if (pos.t == 0) return v0;
  return v0 + pos.t * (results.at(column, pos.j + 1) - v0);
}

// The statistics of n pairs (observed o, modelled m).
void Summarise(const double* o, const double* m, int n, FitStatistics& s) {
  s.n = n;
  // The means and errors keep their initial 0 and the optional statistics stay nullopt.
  if (n == 0) return;
  double sumO = 0, sumM = 0;
  for (int i = 0; i < n; ++i) {
    sumO += o[i];
    sumM += m[i];
  }
  s.meanObserved = sumO / n;
  s.meanModelled = sumM / n;
  // The second pass needs the finished means. Observed 2, 4 against modelled 3, 5 gives sse 2, sxx
  // 2, syy 2 and sxy 2, hence bias 1, RMSE 1, NSE 0 and R2 1.
  double sumDiff = 0, sse = 0, sxx = 0, syy = 0, sxy = 0;
  // Equality is tested on the values themselves, since a rounded mean can leave a tiny sxx above 0
  // for equal observations: three times 0.1 has a computed mean slightly above 0.1.
  bool allObservedEqual = true, allModelledEqual = true;
  for (int i = 0; i < n; ++i) {
    const double d = m[i] - o[i];
    sumDiff += d;
    sse += d * d;
    const double dx = o[i] - s.meanObserved;
    const double dy = m[i] - s.meanModelled;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
    allObservedEqual = allObservedEqual && o[i] == o[0];
    allModelledEqual = allModelledEqual && m[i] == m[0];
  }
  s.bias = sumDiff / n;
  s.rmse = std::sqrt(sse / n);
  // Observations of opposite sign can cancel to a sum of 0 even when none of them is 0.
  if (sumO != 0) s.percentBias = 100 * sumDiff / sumO;
  // The test of sxx is still needed: squares of very small differences can underflow to 0, and NSE
  // divides by sxx.
  if (n >= 2 && !allObservedEqual && sxx > 0) {
    s.observedVariance = sxx / n;
    s.nse = 1 - sse / sxx;
    // Multiplying two ratios avoids forming sxy * sxy and sxx * syy, which could overflow or
    // underflow.
    if (!allModelledEqual && syy > 0) s.r2 = (sxy / sxx) * (sxy / syy);
  }
}

std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Rows(int count) {
  return std::to_string(count) + (count == 1 ? " row" : " rows");
}

}  // namespace

const char* FitProfileName(int profile) {
  // Any other number gives an empty string, not a null pointer, so the result can be appended to a
  // string as it is.
  return profile >= 1 && profile <= kFitProfiles ? kProfileNames[profile] : "";
}

bool ProfileComputedAt(int profile, int complexity) {
  switch (profile) {
    case 1:
      return complexity >= 1 && complexity <= 3;
    case 3:
    case 5:
    case 7:
      return complexity == 2 || complexity == 3;
    case 2:
    case 4:
    case 6:
      return complexity == 3;
    default:
      return false;
  }
}

std::optional<double> ModelValueAtMile(const SimulationResults& results, int pointCount, int column,
                                       double mile) {
  if (column < 0 || column >= kResultColumns) return std::nullopt;
  const auto pos = LocateMile(results, pointCount, mile);
  if (!pos) return std::nullopt;
  return ValueAt(results, column, *pos);
}

FitStatistics ComputeFitStatistics(const inputs::ModelInputs& in, const SimulationResults& results,
                                   int pointCount, int profile) {
  FitStatistics s;
  s.profile = profile;
  if (profile < 1 || profile > kFitProfiles) return s;
  const auto& miles = in.ObservedData[0];
  const auto& values = in.ObservedData[profile];
  // Each row adds at most one pair, so these arrays cannot overflow.
  double o[inputs::kObservedRows], m[inputs::kObservedRows];
  int n = 0;
  bool ended = false;
  for (int row = 1; row <= inputs::kObservedRows; ++row) {
    // Tested before blank values are skipped, so a row with mile 0 and no observation also ends
    // the list. Miles 12, 0, 5 with values 3, 0, 4 use the first row, ignore the second and count
    // the third in afterZeroMile.
    ended = ended || miles[row] == 0;
    const double value = values[row];
    if (value == 0) continue;  // no observation
    // The order of the tests puts each row in exactly one count, which rows() depends on.
    if (ended) {
      ++s.afterZeroMile;
    } else if (!std::isfinite(value) || !std::isfinite(miles[row])) {
      ++s.notFinite;
    } else if (const auto pos = LocateMile(results, pointCount, miles[row])) {
      o[n] = value;
      m[n] = ValueAt(results, profile, *pos);
      ++n;
    } else {
      ++s.offRiver;
    }
  }
  Summarise(o, m, n, s);
  return s;
}

FitTable ComputeAllFitStatistics(const inputs::ModelInputs& in, const SimulationResults& results,
                                 int pointCount, int complexity) {
  FitTable table;
  for (int p = 1; p <= kFitProfiles; ++p) {
    if (!ProfileComputedAt(p, complexity)) continue;
    FitStatistics s = ComputeFitStatistics(in, results, pointCount, p);
    // Tests rows(), not n, so a profile whose observations were all left out keeps its entry and
    // the table can say why.
    if (s.rows() > 0) table[p] = s;
  }
  return table;
}

std::string FormatFitValue(const std::optional<double>& value) {
  if (!value) return "-";
  char buf[64];
  const auto [end, ec] =
      number_chars::ToChars(buf, buf + sizeof buf, *value, std::chars_format::general, 6);
  return ec == std::errc() ? std::string(buf, end) : std::string("-");
}

std::string FormatFitTable(const FitTable& table) {
  // The longest profile names have 16 characters, so 17 leaves a blank after them.
  auto name = [](const std::string& text) {
    return text.size() >= 17 ? text : text + std::string(17 - text.size(), ' ');
  };
  // Every column starts with a blank, so that even the widest numbers
  // ("-1.23457e+07") stay apart.
  auto cell = [](const std::string& text, std::size_t width) { return " " + Padded(text, width); };
  std::string out = name("Profile") + Padded("n", 3) + cell("Bias", 12) + cell("Bias (%)", 12) +
                    cell("RMSE", 12) + cell("NSE", 12) + cell("R2", 12) + "\n";
  std::string notes;
  for (int p = 1; p <= kFitProfiles; ++p) {
    if (!table[p]) continue;
    const FitStatistics& s = *table[p];
    // Bias and RMSE are plain numbers that stay 0 without pairs; printed as they are, they would
    // look like a perfect fit, so they become "-".
    const bool any = s.n > 0;
    out += name(FitProfileName(p));
    out += Padded(std::to_string(s.n), 3);
    out += cell(FormatFitValue(any ? std::optional(s.bias) : std::nullopt), 12);
    out += cell(FormatFitValue(s.percentBias), 12);
    out += cell(FormatFitValue(any ? std::optional(s.rmse) : std::nullopt), 12);
    out += cell(FormatFitValue(s.nse), 12);
    out += cell(FormatFitValue(s.r2), 12);
    out += '\n';
    std::string reasons;
    // Builds notes such as "TotalWater: left out 1 row off the computed river, 2 rows not a finite
    // number"; counts of 0 add nothing.
    auto reason = [&](int count, const char* why) {
      if (count == 0) return;
      if (!reasons.empty()) reasons += ", ";
      reasons += Rows(count) + " " + why;
    };
    reason(s.offRiver, "off the computed river");
    reason(s.afterZeroMile, "at or after the first river mile 0");
    reason(s.notFinite, "not a finite number");
    if (!reasons.empty()) notes += std::string(FitProfileName(p)) + ": left out " + reasons + "\n";
  }
  return notes.empty() ? out : out + "\n" + notes;
}

std::vector<std::string> FitSummaryLines(const std::optional<FitStatistics>& stats) {
  if (!stats || stats->rows() == 0) return {"No observed data for this profile"};
  const FitStatistics& s = *stats;
  const bool any = s.n > 0;
  auto line = [](const char* label, const std::string& value) {
    std::string text = label;
    // Pads the label so the values line up, but would cut one longer than 20 characters; the
    // longest here, "After river mile 0", has 18.
    text.resize(20, ' ');
    return text + value;
  };
  std::vector<std::string> lines = {
      line("Observations", std::to_string(s.n)),
      line("Mean observed", FormatFitValue(any ? std::optional(s.meanObserved) : std::nullopt)),
      line("Mean modelled", FormatFitValue(any ? std::optional(s.meanModelled) : std::nullopt)),
      line("Bias", FormatFitValue(any ? std::optional(s.bias) : std::nullopt)),
      line("Percent bias", FormatFitValue(s.percentBias)),
      line("RMSE", FormatFitValue(any ? std::optional(s.rmse) : std::nullopt)),
      line("NSE", FormatFitValue(s.nse)),
      line("R2", FormatFitValue(s.r2)),
  };
  // Counts of left-out rows appear only when above 0, so the list has from 8 to 11 lines.
  if (s.offRiver > 0) lines.push_back(line("Off the river", std::to_string(s.offRiver)));
  if (s.afterZeroMile > 0)
    lines.push_back(line("After river mile 0", std::to_string(s.afterZeroMile)));
  if (s.notFinite > 0) lines.push_back(line("Not a number", std::to_string(s.notFinite)));
  return lines;
}

std::string FormatFitCsv(const FitTable& table) {
  std::string out =
      "Profile,N,MeanObserved,MeanModelled,Bias,PercentBias,RMSE,NSE,R2,OffRiver,AfterZeroMile,"
      "NotFinite\n";
  // Writes its own comma first, so the calls below must follow the header's column order.
  auto number = [&](const std::optional<double>& v) {
    out += ',';
    out += v ? FormatCsvNumber(*v) : std::string("-");
  };
  for (int p = 1; p <= kFitProfiles; ++p) {
    if (!table[p]) continue;
    const FitStatistics& s = *table[p];
    const bool any = s.n > 0;
    out += FitProfileName(p);
    out += ',' + std::to_string(s.n);
    number(any ? std::optional(s.meanObserved) : std::nullopt);
    number(any ? std::optional(s.meanModelled) : std::nullopt);
    number(any ? std::optional(s.bias) : std::nullopt);
    number(s.percentBias);
    number(any ? std::optional(s.rmse) : std::nullopt);
    number(s.nse);
    number(s.r2);
    out += ',' + std::to_string(s.offRiver) + ',' + std::to_string(s.afterZeroMile) + ',' +
           std::to_string(s.notFinite) + '\n';
  }
  return out;
}

}  // namespace model
