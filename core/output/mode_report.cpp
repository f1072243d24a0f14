/*
 * Writes the text summary of each run mode to a stream, and assembles the printed or HTML report
 * around such text. BaselineResults and CalibrationResults simulate the inputs and fill the
 * numbered result sets, and PercentilesOf turns the Monte Carlo percentiles into profiles that can
 * be drawn. MakeReportContent then gathers inputs, results, band and view, and adds the summary
 * already printed as a last section; RenderReport makes the file's contents from that. Result sets
 * are numbered from 1, with the baseline in set 1, and the set summary and the percentile section
 * both rely on it. The content holds pointers to its sources, which must therefore outlive the
 * rendering.
 */
#include "core/output/mode_report.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "core/model/allocation.h"
#include "core/model/allowable.h"
#include "core/model/fit_statistics.h"
#include "core/model/number_text.h"
#include "core/model/profile.h"
#include "core/model/simulation.h"
#include "core/output/report.h"
#include "platform/printable.h"
#include "platform/vector_page.h"

namespace output {

namespace {

using inputs::ModelInputs;
using model::ExactNumberText;
using model::ShortNumberText;
using model::SignificantText;

// One reach of the profile: its first and last stored point.
struct ReachSpan {
  int head = 0;
  int end = 0;
};

// Consecutive points with the same river mile mark a reach boundary (the end
// of one reach and the head of the next).
std::vector<ReachSpan> ReachSpans(const model::SimulationResults& results, int points) {
  std::vector<ReachSpan> spans;
  if (points <= 0) return spans;
  // Opening a span first means spans.back() is valid throughout the loop. River miles 10, 8, 8, 5
  // give the spans 0 to 1 and 2 to 3.
  spans.push_back({0, 0});
  for (int p = 1; p < points; ++p) {
    if (results.at(model::kRiverMile, p) == results.at(model::kRiverMile, p - 1)) {
      spans.back().end = p - 1;
      spans.push_back({p, p});
    }
  }
  // No repeated mile follows the last reach, so its end is set after the loop.
  spans.back().end = points - 1;
  return spans;
}

// "1: 0.4 ug/L from river mile 48.6 to 2.2"
std::string StandardLine(const ModelInputs& in, int s) {
  // The first index of Standards picks the field (0 the value, 1 and 2 the river miles it runs
  // from and to), and the second picks the standard, from 1.
  return std::to_string(s) + ": " + ShortNumberText(in.Standards[0][s]) + " " +
         platform::PrintableText(in.ConcentrationUnits.str()) + " from river mile " +
         ShortNumberText(in.Standards[1][s]) + " to " + ShortNumberText(in.Standards[2][s]);
}

// "standard 1 (0.4 ug/L)"
std::string StandardText(const ModelInputs& in, int s) {
  return "standard " + std::to_string(s) + " (" + ShortNumberText(in.Standards[0][s]) + " " +
         platform::PrintableText(in.ConcentrationUnits.str()) + ")";
}

// Gives text such as "Discharge 2 (North Plant), reach 5", without the brackets when the name is
// empty. The name is looked up by reach and not by discharge number, so da.reach must be a valid
// index.
std::string DischargeText(const ModelInputs& in, const model::DischargeAllowance& da) {
  std::string text = "Discharge " + std::to_string(da.discharge);
  const std::string name = platform::PrintableText(in.DischargerName[da.reach].str());
  if (!name.empty()) text += " (" + name + ")";
  return text + ", reach " + std::to_string(da.reach);
}

std::string StandardLine(const model::StandardCheck& c, const ModelInputs& in, double upMile,
                         double downMile) {
  std::string line = "Standard " + std::to_string(c.standard) + ": " + ShortNumberText(c.value) +
                     " " + platform::PrintableText(in.ConcentrationUnits.str()) +
                     " from river mile " + ShortNumberText(c.fromMile) + " to " +
                     ShortNumberText(c.toMile) + ": ";
  // Returns early because a stretch off the river has no highest value to add at the end; the
  // river's own miles are shown instead, so the user can see the mismatch.
  if (!c.onRiver) {
    return line + "no part of the stretch lies on the river (river miles " +
           ShortNumberText(upMile) + " to " + ShortNumberText(downMile) + ")";
  }
  if (!c.exceeded) {
    line += "not exceeded";
  } else {
    line += "exceeded from river mile ";
    for (std::size_t k = 0; k < c.stretches.size(); ++k) {
      if (k > 0) line += ", and from ";
      line += ShortNumberText(c.stretches[k].fromMile) + " to " +
              ShortNumberText(c.stretches[k].toMile);
    }
  }
  return line + " (highest " + ShortNumberText(c.highest) + " at river mile " +
         ShortNumberText(c.highestMile) + ")";
}

// Text that already fills the width is returned whole, never cut. The test is also needed because
// the sizes are unsigned, and width - text.size() would wrap to a huge count.
std::string PadRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

// Reads the first and the last point directly, so points must be at least 1.
void WriteRunSummary(std::ostream& out, const std::string& file, const inputs::ModelInputs& in,
                     const model::SimulationResults& results, int points) {
  out << "QUELMA3 calibration / verification run of " << file << "\n";
  if (!in.ReceivingStreamName.empty())
    out << "Receiving stream: " << platform::PrintableText(in.ReceivingStreamName) << "\n";
  if (!in.RunTitle.empty()) out << "Run title: " << platform::PrintableText(in.RunTitle) << "\n";
  out << "Pollutant: " << platform::PrintableText(in.PollutantName) << " ("
      << platform::PrintableText(in.ConcentrationUnits) << "), model complexity "
      << in.ModelComplexity << "\n";
  out << in.ReachCount << (in.ReachCount == 1 ? " reach, " : " reaches, ") << in.DischargeCount
      << (in.DischargeCount == 1 ? " discharge, " : " discharges, ") << points
      << " profile points from river mile " << ShortNumberText(results.at(model::kRiverMile, 0))
      << " to " << ShortNumberText(results.at(model::kRiverMile, points - 1)) << "\n\n";

  const bool bed = in.ModelComplexity == 3;
  const std::vector<ReachSpan> spans = ReachSpans(results, points);
  // The rows are numbered by span, which is right only if the profile shows as many reaches as the
  // inputs have. On a mismatch the numbers could name the wrong reach, so the table gives way to a
  // message.
  if (static_cast<int>(spans.size()) == in.ReachCount) {
    out << "Reach  Head mile   End mile  Total water at head  Total water at end";
    if (bed) out << "  Total bed at end";
    out << "\n";
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const ReachSpan& s = spans[i];
      // The widths 5, 11, 11, 21, 20 and 18 are those of the headings above with the blanks before
      // them; change a heading and its width together.
      out << RightJustified(std::to_string(i + 1), 5)
          << RightJustified(ShortNumberText(results.at(model::kRiverMile, s.head)), 11)
          << RightJustified(ShortNumberText(results.at(model::kRiverMile, s.end)), 11)
          << RightJustified(ShortNumberText(results.at(model::kTotalWater, s.head)), 21)
          << RightJustified(ShortNumberText(results.at(model::kTotalWater, s.end)), 20);
      if (bed) out << RightJustified(ShortNumberText(results.at(model::kTotalBed, s.end)), 18);
      out << "\n";
    }
    out << "\n";
  } else {
    // The table needs every reach's head and end; say why it is missing.
    out << "No reach table: the profile's river miles show " << spans.size()
        << (spans.size() == 1 ? " reach" : " reaches") << " for the " << in.ReachCount
        << " of the inputs.\n\n";
  }
  // MakeReportContent drops this line from reports by its opening words, "Use --csv OUT", so a new
  // wording here needs the same change there.
  out << "Use --csv OUT to write every profile point (\"-\" for standard output).\n";
}

// One line per set: where the profile starts and ends, and how its last value
// compares with the first set's.
void WriteSetSummary(std::ostream& s, const model::ResultBookkeeping& results,
                     const std::vector<std::string>& names) {
  // Each set from 1 to names.size() must have a block with at least one point, since the blocks
  // are dereferenced and their last points read without a test.
  const model::SimulationResults& base = *results.ResultBlocks[1];
  const int basePoints = results.BlockPointCount[1];
  const double baseEnd = base.at(model::kTotalWater, basePoints - 1);
  s << "Set  Points  From mile  To mile  Total water at end  Change from set 1  Name\n";
  for (std::size_t k = 1; k <= names.size(); ++k) {
    const model::SimulationResults& b = *results.ResultBlocks[k];
    const int points = results.BlockPointCount[k];
    const double end = b.at(model::kTotalWater, points - 1);
    std::string change = "-";
    // A dash stands for set 1 itself and for a base of 0, where a percentage is undefined. A base
    // of 2 and an end of 2.5 print as "25 %".
    if (k > 1 && baseEnd != 0) change = ShortNumberText(100 * (end - baseEnd) / baseEnd) + " %";
    s << RightJustified(std::to_string(k), 3) << RightJustified(std::to_string(points), 8)
      << RightJustified(ShortNumberText(b.at(model::kRiverMile, 0)), 11)
      << RightJustified(ShortNumberText(b.at(model::kRiverMile, points - 1)), 9)
      << RightJustified(ShortNumberText(end), 20) << RightJustified(change, 19) << "  "
      << platform::PrintableText(names[k - 1]) << "\n";
  }
}

// The file names serve as the names of the sets, in the same order as the result blocks.
void WriteMultipleSummary(std::ostream& s, const model::ResultBookkeeping& results,
                          const std::vector<std::string>& files) {
  s << "QUELMA3 multiple simulation of " << files.size() << " files\n\n";
  WriteSetSummary(s, results, files);
}

void WriteSensitivitySummary(std::ostream& s, const std::string& file,
                             const model::ResultBookkeeping& results,
                             const std::vector<std::string>& names) {
  s << "QUELMA3 sensitivity analysis of " << file << ": " << names.size()
    << (names.size() == 1 ? " set" : " sets") << "\n\n";
  WriteSetSummary(s, results, names);
}

// Lists the discharges with their concentrations and then checks the standards against the profile
// in block. points must be at least 1 when there are standards, because the river's first and last
// miles are read for each line.
void WriteAllocationSummary(std::ostream& s, const std::string& file, const ModelInputs& in,
                            const model::SimulationResults& block, int points) {
  s << "QUELMA3 waste load allocation run of " << file << "\n";
  const int count = inputs::ClampedDischargeCount(in);
  for (int d = 1; d <= count; ++d) {
    // DischargeReach maps the discharge number to its reach, and the name is stored under the
    // reach.
    s << "Discharge " << d << " ("
      << platform::PrintableText(in.DischargerName[in.DischargeReach[d]].str())
      << "): " << ShortNumberText(model::DischargeConcentration(in, d)) << " "
      << platform::PrintableText(in.ConcentrationUnits.str()) << "\n";
  }
  const std::vector<model::StandardCheck> checks = model::CheckStandards(in, block, points);
  if (checks.empty()) s << "No standards were given (--standard VALUE[,FROM,TO]).\n";
  for (const model::StandardCheck& c : checks) {
    s << StandardLine(c, in, block.at(model::kRiverMile, 0),
                      block.at(model::kRiverMile, points - 1))
      << "\n";
  }
}

// Returns false when some discharge, or the common factor, has no value that meets the standards.
// The whole summary is written either way; the reason for each such failure goes to err as well,
// so it is seen even when out is sent to a file.
bool WriteAllowableSummary(std::ostream& out, std::ostream& err, const std::string& file,
                           const ModelInputs& in, const model::AllowableLoads& loads) {
  const model::AllocationAnswer& answer = loads.answer;
  const std::string units = platform::PrintableText(in.ConcentrationUnits.str());
  out << "QUELMA3 allowable concentrations for " << file << " (" << loads.runs << " model runs)\n";
  for (int s = 1; s <= 3; ++s) {
    // A value of 0 marks an unused standard; the others keep their own numbers.
    if (in.Standards[0][s] == 0) continue;
    out << "Standard " << StandardLine(in, s);
    if (loads.marginPercent) {
      // Shows the value the allowable concentrations really have to keep: 0.4 with a margin of 10
      // percent is 0.4 * 0.9 = 0.36.
      out << " (" << ShortNumberText(in.Standards[0][s] * (1 - *loads.marginPercent / 100)) << " "
          << units << " with the margin of safety)";
    }
    out << "\n";
  }
  if (loads.marginPercent) {
    out << "Margin of safety: " << ShortNumberText(*loads.marginPercent)
        << " %; the allowable values below keep every standard lowered by it\n";
  }
  out << "\n";
  bool unmet = false;
  for (const model::DischargeAllowance& da : answer.discharges) {
    const model::Allowance& a = da.allowance;
    out << DischargeText(in, da) << ": given " << ShortNumberText(da.given) << " " << units << "; ";
    switch (a.kind) {
      case model::AllowanceKind::kLimited:
        out << "allowable " << ExactNumberText(a.value) << " " << units << ", binding standard "
            << a.standard << " at river mile " << ShortNumberText(a.mile) << "\n";
        break;
      case model::AllowanceKind::kNoLimit:
        // There are two reasons for having no limit, and noFlow tells which one applies.
        out << (a.noFlow ? "no limit: it has no flow\n"
                         : "no limit: it enters below every stretch of the standards\n");
        break;
      case model::AllowanceKind::kNoneMeetsIt:
        // Noted here and returned at the end, so the remaining discharges are still reported.
        unmet = true;
        out << "none: standard " << a.standard << " is exceeded at river mile "
            << ShortNumberText(a.mile) << " (by " << ShortNumberText(a.excess) << " " << units
            << ") even with this discharge at 0\n";
        err << "quelma3: " << DischargeText(in, da) << ": no concentration of 0 or more meets "
            << StandardText(in, a.standard) << ": the upstream water or the other discharges "
            << "alone exceed it at river mile " << ShortNumberText(a.mile) << "\n";
        break;
    }
  }
  const model::Allowance& f = answer.commonFactor;
  out << "\nCommon factor: ";
  switch (f.kind) {
    case model::AllowanceKind::kLimited:
      out << ExactNumberText(f.value) << " (every discharge at " << ShortNumberText(f.value)
          << " times its concentration), binding standard " << f.standard << " at river mile "
          << ShortNumberText(f.mile) << "\n";
      break;
    case model::AllowanceKind::kNoLimit: {
      // A factor scales nothing when every discharge is at 0: that, not the
      // stretches, is why it has no limit then.
      bool allZero = in.DischargeCount > 0;
      // The loop stops below kIndexCount and passes over reaches out of range, so bad indexes are
      // not read. One discharge with a concentration other than 0 is enough to clear the flag;
      // with no discharges it starts out false and the second message is printed.
      for (int d = 1; d <= in.DischargeCount && d < inputs::kIndexCount; ++d) {
        const int reach = in.DischargeReach[d];
        if (reach >= 0 && reach < inputs::kIndexCount && in.EffluentConcentration[1][reach] != 0) {
          allZero = false;
        }
      }
      out << (allZero ? "no limit: every discharge is at 0, which no factor changes\n"
                      : "no limit: no stretch of the standards depends on the discharges\n");
      break;
    }
    case model::AllowanceKind::kNoneMeetsIt:
      // With every discharge at 0 only the upstream water is left, so no factor could help.
      unmet = true;
      out << "none: standard " << f.standard << " is exceeded at river mile "
          << ShortNumberText(f.mile) << " (by " << ShortNumberText(f.excess) << " " << units
          << ") with every discharge at 0\n";
      err << "quelma3: no factor of 0 or more meets " << StandardText(in, f.standard)
          << ": the upstream water alone exceeds it at river mile " << ShortNumberText(f.mile)
          << "\n";
      break;
  }
  out << "\n" << model::FormatLoadTable(loads);
  // Missing loads are only a warning: the concentrations still stand, and the return value does
  // not change.
  if (loads.unitsProblem) err << "quelma3: warning: no loads: " << *loads.unitsProblem << "\n";
  return !unmet;
}

// Needs a baseline and at least one point, as the downstream line at the end reads the last point
// of both the baseline and the percentiles.
void WriteUncertaintySummary(std::ostream& s, const std::string& file, const ModelInputs& in,
                             const model::UncertaintyOptions& options,
                             const model::UncertaintyResult& r, double seconds, bool csvWritten) {
  const std::string units = platform::PrintableText(in.ConcentrationUnits.str());
  s << "QUELMA3 uncertainty analysis of " << file << ": " << r.runs
    << (r.runs == 1 ? " run" : " runs") << " (Latin hypercube), seed " << options.seed << ", "
    << ShortNumberText(seconds) << " s on " << r.threads
    << (r.threads == 1 ? " thread" : " threads") << "\n";
  s << "Varied (lognormal factors, median 1):";
  for (std::size_t k = 0; k < options.vary.size(); ++k) {
    const model::UncertainGroup& g = options.vary[k];
    // The comma goes before each group but the first, giving " group 3 ... CV 0.5, group 5 ... CV
    // 0.2".
    s << (k > 0 ? "," : "") << " group " << g.group << " "
      << model::GroupLabelAt(g.group, in.ModelComplexity) << " CV " << ShortNumberText(g.cv);
  }
  s << "\n";
  for (const model::StandardExceedance& e : r.exceedances) {
    s << "Standard " << StandardLine(in, e.standard) << ": ";
    // Without a part on the river there is no probability to print, so the line ends here.
    if (!e.onRiver) {
      s << "no part of the stretch lies on the river\n";
      continue;
    }
    s << "exceeded in " << e.runsExceeding << " of " << r.runs << " runs, probability "
      << ShortNumberText(e.probability);
    // A standard error says little when none or all of the runs exceed, as it is then 0. The rule
    // of three gives a bound instead: no exceedance in 1000 runs puts the probability below about
    // 3 / 1000 = 0.003 with 95 % confidence, and 1000 of 1000 puts it above about 0.997.
    if (e.upperBound95) {
      s << " (one-sided 95 % upper bound " << ShortNumberText(*e.upperBound95) << ", 3/N)\n";
    } else if (e.lowerBound95) {
      s << " (one-sided 95 % lower bound " << ShortNumberText(*e.lowerBound95) << ", 1 - 3/N)\n";
    } else {
      s << " (standard error " << ShortNumberText(e.standardError) << ")\n";
    }
  }
  // The last point is the downstream end. The middle index of percentile is 0 for the 5th, 1 for
  // the median and 2 for the 95th.
  const int last = r.points - 1;
  s << "Total water toxicant at the downstream end (river mile "
    << ShortNumberText(r.baseline->at(model::kRiverMile, last)) << "): baseline "
    << ShortNumberText(r.baseline->at(model::kTotalWater, last)) << ", 5th percentile "
    << ShortNumberText(r.percentile[model::kTotalWater][0][last]) << ", median "
    << ShortNumberText(r.percentile[model::kTotalWater][1][last]) << ", 95th percentile "
    << ShortNumberText(r.percentile[model::kTotalWater][2][last]) << " " << units << "\n";
  // The advice is pointless once the file has been written. Its opening words are matched in
  // MakeReportContent, which leaves the line out of reports.
  if (!csvWritten) s << "Use --csv OUT for the percentile bands at every profile point.\n";
}

// settings.groups and result.multipliers run in parallel, and there must be a multiplier for each
// group, since the loop is bounded by the groups alone.
void WriteCalibrationSummary(std::ostream& out, const std::string& inputFile, const ModelInputs& in,
                             const model::CalibrationSettings& settings,
                             const model::CalibrationResult& result, double seconds) {
  const int complexity = in.ModelComplexity;
  out << "Calibration of " << inputFile << " (model complexity " << complexity
      << "), multipliers between " << SignificantText(settings.lowerBound, 6) << " and "
      << SignificantText(settings.upperBound, 6) << "\n\n";
  out << "Group  Parameter                                 Multiplier\n";
  for (std::size_t k = 0; k < settings.groups.size(); ++k) {
    const double m = result.multipliers[k];
    out << RightJustified(std::to_string(settings.groups[k]), 5) << "  "
        << PadRight(model::GroupLabelAt(settings.groups[k], complexity), 40)
        << RightJustified(SignificantText(m, 7), 12);
    // A multiplier held at a bound may want wider bounds.
    if (m <= settings.lowerBound * (1 + 1e-6)) out << "  (at the lower bound)";
    // The tolerance of one millionth is the one CalibrationJson uses, so text and JSON agree on
    // which multipliers are at a bound. If the two bounds coincide, both notes appear.
    if (m >= settings.upperBound * (1 - 1e-6)) out << "  (at the upper bound)";
    out << "\n";
  }
  std::string profiles;
  for (int p : result.profiles)
    profiles += (profiles.empty() ? "" : ", ") + std::string(model::FitProfileName(p));
  // NSE is 1 for a perfect fit, so the objective falls towards 0 as the fit improves. Two profiles
  // with NSE 0.8 and 0.9 give 0.2 + 0.1 = 0.3.
  out << "\nObjective, the sum of 1 - NSE over " << profiles << ": "
      << SignificantText(result.objectiveBefore, 6) << " before, "
      << SignificantText(result.objectiveAfter, 6) << " after\n";
  out << "\nFit before:\n" << model::FormatFitTable(result.before);
  out << "\nFit after:\n" << model::FormatFitTable(result.after);
  out << "\nModel runs: " << result.runs << " on " << result.threads
      << (result.threads == 1 ? " thread" : " threads") << ", " << SignificantText(seconds, 3)
      << " s\n";
  out << "Search: " << result.starts << " starts from seed " << result.seed
      << " (the same seed gives the same multipliers on any number of threads)\n";
}

// Without a title the view keeps its default title settings; an empty title that is given still
// switches to the user's title. The axis flag is stored the other way round, as distance by reach.
GraphViewState FigureView(const std::optional<std::string>& title, bool mileAxis, bool grid) {
  GraphViewState view;
  if (title) {
    view.TitleMode = true;
    view.UserTitle = *title;
  }
  view.DistanceByReach = !mileAxis;
  view.Grid = grid;
  return view;
}

// Simulates the inputs and stores the profile as set 1. r and in.ResultsComplexity are written
// only after the point count has been checked, so a run that stored no profile leaves r as it was
// and explains itself in error.
bool BaselineResults(ModelInputs& in, int runType, model::ResultBookkeeping& r,
                     std::string& error) {
  auto block = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(in, *block);
  // Later code reads the points from 0 to points - 1, so a count outside the capacity of a block
  // must not get through.
  if (points < 1 || points > model::kMaxProfilePoints) {
    error = "the run stored no profile";
    return false;
  }
  // Records the complexity the stored results were made with, which can differ from
  // ModelComplexity once the inputs are edited.
  in.ResultsComplexity = in.ModelComplexity;
  // Ownership moves to the bookkeeping; block is empty after this line.
  r.ResultBlocks[1] = std::move(block);
  r.BlockPointCount[1] = r.ProfilePointCount = points;
  r.ResultBlocksUsed = r.SensitivityBlocksUsed = 1;
  r.ResultsRunType = runType;
  r.RunCompleted = true;
  return true;
}

// Builds two sets to compare: the inputs as given in set 1, and the same inputs with the
// multipliers applied in set 2. If the second run fails, r still holds the baseline, marked as a
// calibration run.
bool CalibrationResults(ModelInputs& in, const model::CalibrationSettings& settings,
                        const model::CalibrationResult& result, model::ResultBookkeeping& r,
                        std::string& error) {
  if (!BaselineResults(in, model::kCalibrationRun, r, error)) return false;
  // The multipliers go into a copy, so the caller's inputs stay uncalibrated. The copy is taken
  // after the baseline run and so carries the ResultsComplexity set there.
  auto calibrated = std::make_unique<ModelInputs>(in);
  model::ApplyMultipliers(*calibrated, settings.groups, result.multipliers);
  auto block = std::make_unique<model::SimulationResults>();
  const int points = model::SimulateInputs(*calibrated, *block);
  if (points < 1 || points > model::kMaxProfilePoints) {
    error = "the calibrated run stored no profile";
    return false;
  }
  r.ResultBlocks[2] = std::move(block);
  r.BlockPointCount[2] = points;
  r.ResultBlocksUsed = r.SensitivityBlocksUsed = 2;
  // Replaces the run type that BaselineResults set, so the two sets are treated as a multiple
  // simulation; the names below then label them in place of file names.
  r.ResultsRunType = model::kMultipleRun;
  r.RunFileNames[1] = "Before calibration";
  r.RunFileNames[2] = "After calibration";
  return true;
}

// Turns the percentile arrays into three profiles of the same form as a simulated one, so they can
// be used wherever a profile is expected. r.baseline is needed for the river miles.
PercentileProfiles PercentilesOf(const model::UncertaintyResult& r) {
  PercentileProfiles p;
  p.points = r.points;
  // The order has to match the middle index of r.percentile (0 lower, 1 median, 2 upper), because
  // k is used for both.
  std::unique_ptr<model::SimulationResults>* const profiles[] = {&p.lower, &p.median, &p.upper};
  for (std::size_t k = 0; k < 3; ++k) {
    auto profile = std::make_unique<model::SimulationResults>();
    for (int col = 1; col < model::kResultColumns; ++col) {
      for (int i = 0; i < r.points; ++i) {
        profile->at(col, i) = r.percentile[col][k][static_cast<std::size_t>(i)];
      }
    }
    // Positions are not random results, so the miles are taken from the baseline. This comes after
    // the column loop so that nothing there can overwrite them.
    for (int i = 0; i < r.points; ++i) {
      profile->at(model::kRiverMile, i) = r.baseline->at(model::kRiverMile, i);
    }
    *profiles[k] = std::move(profile);
  }
  return p;
}

// A plain run leaves the switch and shares the last heading with any value not listed.
std::string ModeHeading(RunMode mode) {
  switch (mode) {
    case RunMode::kCalibration:
      return "AUTOMATIC CALIBRATION (multipliers, fit before and after):";
    case RunMode::kAllowable:
      return "ALLOWABLE CONCENTRATIONS AND LOADS:";
    case RunMode::kUncertainty:
      return "UNCERTAINTY ANALYSIS (exceedance probabilities):";
    case RunMode::kSensitivity:
      return "SENSITIVITY ANALYSIS:";
    case RunMode::kMultiple:
      return "MULTIPLE SIMULATION:";
    case RunMode::kAllocation:
      return "WASTE LOAD ALLOCATION (exceedances of the standards):";
    case RunMode::kRun:
      break;
  }
  return "RUN SUMMARY:";
}

// The content points at in, results and band rather than copying them, and band in turn points
// into mode.percentiles. The band is a parameter so that it lives with the caller; all of them
// must stay in place until the report is rendered.
ReportContent MakeReportContent(const ModelInputs& in, const model::ResultBookkeeping& results,
                                const std::string& fileName, const ModeReport& mode,
                                ProfileBand& band) {
  ReportContent content;
  content.inputs = &in;
  content.results = &results;
  content.fileName = fileName;
  content.runDate = mode.runDate;
  const PercentileProfiles* p = mode.percentiles;
  // The shaded band needs only the two outer profiles. Without them band is left untouched and
  // content.band is not set.
  if (p && p->lower && p->upper) {
    band = ProfileBand{p->lower.get(), p->upper.get(), p->points};
    content.band = &band;
  }
  content.view = mode.view;
  // The report's graphs are figures: below the plot, only a title given.
  content.view.TitleMode = true;
  // The run type comes from the stored results and overrides the one in the given view, so the
  // graphs match the data.
  content.view.RunType = results.ResultsRunType;
  content.oneColour = mode.mono;
  // StandardSections is handed the content itself, so the fields above have to be filled in before
  // this call.
  content.sections = StandardSections(content);
  // Unlike the band, this section also needs the median, and set 1 as the baseline to compare
  // with.
  if (p && p->lower && p->median && p->upper && results.ResultBlocks[1]) {
    content.sections.push_back(PercentileSection(in, *results.ResultBlocks[1], *p->lower,
                                                 *p->median, *p->upper, p->points));
  }
  std::vector<std::string> lines;
  std::istringstream printed(mode.printed);
  for (std::string line; std::getline(printed, line);) {
    // getline splits at the line feed only, so text with CRLF endings would keep a carriage return
    // on each line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The summary's advice on the command line has no place on paper.
    if (line.starts_with("Use --csv OUT") || line.starts_with("Use --out FILE.qm3")) continue;
    // Blank lines inside the text are kept. Those at the end are removed below: a run summary ends
    // with a blank line and the advice, and dropping the advice leaves the blank one last.
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // If nothing is left after the filtering, the section is omitted instead of printing a heading
  // with no text.
  if (!lines.empty()) content.sections.push_back({ModeHeading(mode.mode), lines});
  return content;
}

// Gives the local time to the minute. localtime_r fills the caller's own structure, so no static
// buffer is shared between threads, and the 16 characters of this format fit well within the 32.
std::string ReportDateNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// Returns the finished document as a string; the renderer called gets error to report a failure.
// HTML has no pages, so paper is ignored there.
std::optional<std::string> RenderReport(const ReportContent& content, bool html,
                                        std::optional<Paper> paper, std::string& error) {
  if (html) return RenderReportHtml(content, error);
  // A paper size that was asked for wins; otherwise the locale decides between Letter and A4.
  const Paper on = paper ? *paper : platform::LocalePaperIsLetter() ? Paper::kLetter : Paper::kA4;
  return RenderReportPdf(content, on, error);
}

}  // namespace output
