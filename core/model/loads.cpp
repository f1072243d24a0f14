/*
 * Turns allowable discharge concentrations into daily mass loads, adds the upstream and
 * atmospheric loads, and writes the result as a text table. ComputeAllowableLoads drives it: it
 * solves for the concentrations, once or twice depending on the margin, then reads the units text
 * for a scale, then builds one load table per solution. FormatLoadTable takes that result and
 * prints either the table or the reason there is none. A load is a number, "no limit" or "none
 * meets it", and sums and differences carry the last two through instead of treating them as zero.
 */
#include "core/model/loads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core/model/number_text.h"
#include "platform/printable.h"

namespace model {

namespace {

using inputs::ModelInputs;

// One accepted unit of mass with its spellings. The units text selects the row and the row's
// factor is then compared with the one in the inputs.
struct MassUnit {
  char letter;        // of the upper-cased text: M, U, N, P
  const char* parts;  // the same scale as parts of water: PPM, ...
  const char* partsName;
  double factor;  // the units factor that goes with it
  // Also the source of the bare mass unit in notes: its first two characters, "mg" of "mg/L".
  const char* name;
};
// The PPM-style names can stand beside mass per litre because a litre of water weighs about a
// kilogram, so 1 mg in it is one part per million.
constexpr MassUnit kMassUnits[] = {{'M', "PPM", "parts per million", 1e3, "mg/L"},
                                   {'U', "PPB", "parts per billion", 1e6, "ug/L"},
                                   {'N', "PPT", "parts per trillion", 1e9, "ng/L"},
                                   {'P', "PPQ", "parts per quadrillion", 1e12, "pg/L"}};

// Upper case without blanks, the micro sign and the Greek mu read as U.
std::string Normalised(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t') continue;
    // Both characters are two bytes in UTF-8, so the next byte must exist before it is tested, and
    // it is skipped once matched.
    if (i + 1 < text.size() && ((c == 0xC2 && static_cast<unsigned char>(text[i + 1]) == 0xB5) ||
                                (c == 0xCE && static_cast<unsigned char>(text[i + 1]) == 0xBC))) {
      out += 'U';
      ++i;
      continue;
    }
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
  }
  // "mcg / L" arrives here as "MCG/L" and leaves as "UG/L". Without this it would start with M but
  // lack the G that the unit match needs.
  if (out.starts_with("MCG")) out.replace(0, 3, "UG");
  return out;
}

// Mass per day as concentration times volume times scale. At mg/L the scale is 1e-3 / 1e3 = 1e-6
// kg per litre, so 2 mg/L in 1,000,000 litres a day gives 2 kg/day.
double Kilograms(double concentration, double litresPerDay, const ConcentrationScale& scale) {
  return concentration * litresPerDay * scale.kilogramsPerLitre;
}

// Sets kilograms and pounds together, so the two figures of a numeric load cannot drift apart;
// sums are made in kilograms and passed through here again.
Load LimitedLoad(double kilograms) {
  Load l;
  l.kind = AllowanceKind::kLimited;
  l.kilogramsPerDay = kilograms;
  l.poundsPerDay = kilograms / kKilogramsPerPound;
  return l;
}

// Adds `part` to `sum`: a part that no concentration meets makes the sum so;
// otherwise one without a limit does.
void AddLoad(Load& sum, const Load& part, int discharge) {
  // "None meets it" is final: later parts change neither the kind nor the discharge named as its
  // cause.
  if (sum.kind == AllowanceKind::kNoneMeetsIt) return;
  if (part.kind == AllowanceKind::kLimited) {
    if (sum.kind == AllowanceKind::kLimited)
      sum = LimitedLoad(sum.kilogramsPerDay + part.kilogramsPerDay);
    return;
  }
  // The first discharge without a limit is the one remembered, but a later "none meets it"
  // replaces it. Adding 5 kg, no limit (discharge 2) and none (discharge 3) ends as none, naming
  // discharge 3.
  if (part.kind == AllowanceKind::kNoneMeetsIt || sum.kind == AllowanceKind::kLimited) {
    sum = Load{};
    sum.kind = part.kind;
    sum.discharge = discharge;
  }
}

// Subtracts only when both sides are numbers; otherwise the result has no figure, and "none meets
// it" on either side outranks "no limit".
Load Difference(const Load& a, const Load& b) {
  if (a.kind == AllowanceKind::kLimited && b.kind == AllowanceKind::kLimited) {
    return LimitedLoad(a.kilogramsPerDay - b.kilogramsPerDay);
  }
  Load l;
  l.kind = a.kind == AllowanceKind::kNoneMeetsIt || b.kind == AllowanceKind::kNoneMeetsIt
               ? AllowanceKind::kNoneMeetsIt
               : AllowanceKind::kNoLimit;
  l.discharge = a.kind != AllowanceKind::kLimited ? a.discharge : b.discharge;
  return l;
}

}  // namespace

// Answers with either a scale or a problem. The whole normalised text must match, so "mg/L" and
// "ug per litre" pass while "mg/kg" is refused, although both begin with a known mass unit.
ConcentrationScaleAnswer ConcentrationScaleOf(std::string_view units, double unitsFactor) {
  ConcentrationScaleAnswer answer;
  const std::string text = Normalised(units);
  const MassUnit* found = nullptr;
  std::optional<std::string> note;
  for (const MassUnit& m : kMassUnits) {
    if (text == m.parts) {
      found = &m;
      note = std::string(m.parts) + " (" + m.partsName + " of water by mass) taken as " + m.name;
      break;
    }
    if (text.size() < 2 || text[0] != m.letter || text[1] != 'G') continue;
    const std::string_view rest = std::string_view(text).substr(2);
    // A mass with no volume, such as "ug", is read as per litre, and the note tells the reader of
    // that assumption.
    if (rest.empty()) {
      found = &m;
      note = std::string(m.name).substr(0, 2) + " taken as " + m.name;
      break;
    }
    for (std::string_view per :
         {"/L", "/LITER", "/LITRE", "/LITERS", "/LITRES", "PERL", "PERLITER", "PERLITRE"}) {
      if (rest == per) found = &m;
    }
    if (found) break;
  }
  const std::string shown = "\"" + platform::PrintableText(std::string(units)) + "\"";
  if (!found) {
    answer.problem = "the concentration units " + shown +
                     " are not a mass per litre (mg/L, ug/L, ng/L or pg/L, or ppm, ppb, ppt or "
                     "ppq of water), so no load can be computed from them";
    return answer;
  }
  // The text and the factor are separate inputs and must agree: "ug/L" with a factor of 1e3 would
  // put each load out by 1000. The exact comparison also refuses a factor that is not a number.
  if (unitsFactor != found->factor) {
    answer.problem = "the concentration units " + shown + " are " + found->name +
                     " but the units factor is " + ExactNumberText(unitsFactor) +
                     ", so the loads would be wrong by the ratio; correct the units";
    return answer;
  }
  ConcentrationScale scale;
  // A unit of concentration is a thousandth of the factor's mass unit (mg,
  // ug, ...) per litre; the factor counts those per gram.
  scale.kilogramsPerLitre = 1e-3 / found->factor;
  scale.unit = found->name;
  scale.note = note;
  answer.scale = scale;
  return answer;
}

// Flow and concentration come from `in`, the allowable values from `answer`. Two totals are built
// side by side: `total` with each discharge at its own allowance, and `commonTotal` with the given
// loads multiplied by one factor.
LoadTable ComputeLoadTable(const ModelInputs& in, const AllocationAnswer& answer,
                           const ConcentrationScale& scale) {
  LoadTable t;
  t.scale = scale;
  // Index 0 holds the upstream flow in cfs, while the reach entries used below are in MGD, hence
  // the two different litre conversions.
  t.upstreamFlowCfs = in.Flow[0];
  t.upstreamConcentration = in.TotalConcentration[1][0];
  t.upstream = LimitedLoad(
      Kilograms(t.upstreamConcentration, t.upstreamFlowCfs * kLitresPerDayPerCfs, scale));
  // Deposition is counted in a mass a thousand times the concentration's.
  double deposited = 0;
  for (int r = 1; r <= inputs::ClampedReachCount(in); ++r) {
    deposited += in.AtmosphericDeposition[r] * in.ReachLength[r];
  }
  t.deposition = LimitedLoad(deposited * 1000 * scale.kilogramsPerLitre);
  t.total = LimitedLoad(t.upstream.kilogramsPerDay + t.deposition.kilogramsPerDay);
  t.commonFactor = answer.commonFactor;
  // The common total starts from upstream plus deposition, which the factor does not scale.
  t.commonTotal = t.total;
  bool commonDepends = false;

  for (const DischargeAllowance& da : answer.discharges) {
    DischargeLoad dl;
    dl.discharge = da.discharge;
    dl.reach = da.reach;
    // A reach outside the arrays is never used as an index; such a discharge gets an empty name
    // and zero flow.
    const bool valid = da.reach >= 0 && da.reach < inputs::kIndexCount;
    dl.name = valid ? in.DischargerName[da.reach].str() : std::string();
    dl.flowMgd = valid ? in.Flow[da.reach] : 0;
    dl.allowance = da.allowance;
    // Discharges in one reach share its single flow entry. With discharges 1, 2 and 3 all in reach
    // 4, both 2 and 3 point to 1.
    for (const DischargeLoad& earlier : t.discharges) {
      if (earlier.reach == da.reach) {
        dl.sameReachAs = earlier.sameReachAs ? earlier.sameReachAs : earlier.discharge;
        break;
      }
    }
    const double litres = dl.flowMgd * kLitresPerDayPerMgd;
    switch (da.allowance.kind) {
      case AllowanceKind::kLimited:
        dl.load = LimitedLoad(Kilograms(da.allowance.value, litres, scale));
        break;
      case AllowanceKind::kNoLimit:
        // Without flow any concentration carries no mass, so the load is 0; passing on "no limit"
        // would make the whole total unlimited.
        if (da.allowance.noFlow || dl.flowMgd == 0) {
          dl.load = LimitedLoad(0);
        } else {
          dl.load.kind = AllowanceKind::kNoLimit;
          dl.load.discharge = da.discharge;
        }
        break;
      case AllowanceKind::kNoneMeetsIt:
        dl.load.kind = AllowanceKind::kNoneMeetsIt;
        dl.load.discharge = da.discharge;
        break;
    }
    // Only the first discharge of a reach enters the totals, otherwise the shared flow would be
    // counted twice. The later ones still get their row.
    if (dl.sameReachAs == 0) {
      AddLoad(t.total, dl.load, da.discharge);
      const double givenLoad = Kilograms(da.given, litres, scale);
      // Remembers whether the factor has anything to act on; if all given loads are 0, even an
      // unlimited factor leaves the common total finite.
      if (givenLoad != 0) commonDepends = true;
      if (t.commonFactor.kind == AllowanceKind::kLimited) {
        AddLoad(t.commonTotal, LimitedLoad(t.commonFactor.value * givenLoad), da.discharge);
      }
    }
    t.discharges.push_back(dl);
  }
  // At 0 every discharge carries nothing, whatever the factor; otherwise a
  // factor without a limit leaves the total without one.
  if (t.commonFactor.kind == AllowanceKind::kNoneMeetsIt) {
    t.commonTotal = Load{};
    t.commonTotal.kind = AllowanceKind::kNoneMeetsIt;
  } else if (t.commonFactor.kind == AllowanceKind::kNoLimit && commonDepends) {
    t.commonTotal = Load{};
    t.commonTotal.kind = AllowanceKind::kNoLimit;
  }
  return t;
}

// Changes the inputs in place, so a second call would compound: 10 % twice leaves 0.81 of a
// standard, not 0.8.
void LowerStandards(ModelInputs& in, double percent) {
  for (int s = 1; s <= 3; ++s) in.Standards[0][s] *= 1 - percent / 100;
}

AllowableLoads ComputeAllowableLoads(const ModelInputs& in, std::optional<double> marginPercent) {
  AllowableLoads out;
  out.marginPercent = marginPercent;
  // Written as a negated range so that a margin that is not a number is refused too. At 100 the
  // standards would become 0.
  if (marginPercent && !(*marginPercent >= 0 && *marginPercent < 100)) {
    out.problem =
        "the margin of safety must be a percentage from 0 up to (not including) 100, not " +
        ShortNumberText(*marginPercent);
    return out;
  }
  if (marginPercent) {
    // The lowering is done on a copy because `in` must keep its full standards for the second
    // solution.
    auto lowered = std::make_unique<ModelInputs>(in);
    LowerStandards(*lowered, *marginPercent);
    out.answer = ComputeAllowableConcentrations(*lowered);
    out.fullAnswer = ComputeAllowableConcentrations(in);
    out.runs = out.answer.runs + out.fullAnswer->runs;
    // With a margin both solutions must succeed; the problem of the lowered one is reported first.
    out.problem = out.answer.problem ? out.answer.problem : out.fullAnswer->problem;
  } else {
    out.answer = ComputeAllowableConcentrations(in);
    out.runs = out.answer.runs;
    out.problem = out.answer.problem;
  }
  if (out.problem) return out;
  const ConcentrationScaleAnswer scale =
      ConcentrationScaleOf(in.ConcentrationUnits.str(), in.UnitsFactor);
  if (!scale.scale) {
    // Kept apart from `problem`: the allowable concentrations in `answer` remain usable, only
    // their loads are missing.
    out.unitsProblem = scale.problem;
    return out;
  }
  // The unlowered inputs serve both tables, since lowering touches only the standards and the
  // loads do not read them.
  out.loads = ComputeLoadTable(in, out.answer, *scale.scale);
  if (out.fullAnswer) {
    out.fullLoads = ComputeLoadTable(in, *out.fullAnswer, *scale.scale);
    // The margin is what the lowered standards give up: full total 50 and lowered total 45 kg/day
    // leave 5.
    out.margin = Difference(out.fullLoads->total, out.loads->total);
    out.commonMargin = Difference(out.fullLoads->commonTotal, out.loads->commonTotal);
  }
  return out;
}

namespace {

std::string Number(double v) {
  return SignificantText(v, 6);
}

std::string LoadCell(const Load& l, bool pounds) {
  switch (l.kind) {
    case AllowanceKind::kLimited:
      return Number(pounds ? l.poundsPerDay : l.kilogramsPerDay);
    case AllowanceKind::kNoLimit:
      return "no limit";
    case AllowanceKind::kNoneMeetsIt:
      return "none";
  }
  return "";
}

std::string AllowanceCell(const Allowance& a) {
  switch (a.kind) {
    case AllowanceKind::kLimited:
      return Number(a.value);
    case AllowanceKind::kNoLimit:
      return "no limit";
    case AllowanceKind::kNoneMeetsIt:
      return "none";
  }
  return "";
}

using Row = std::array<std::string, 5>;

// Takes the widest cell of each column first, so the padding subtractions below cannot go under
// zero. The first column is aligned left, the others right, two blanks apart.
std::string Table(const std::vector<Row>& rows) {
  std::array<std::size_t, 5> width{};
  for (const Row& r : rows) {
    for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
  }
  std::string text;
  for (const Row& r : rows) {
    std::string line = r[0] + std::string(width[0] - r[0].size(), ' ');
    for (std::size_t c = 1; c < r.size(); ++c) {
      line += "  " + std::string(width[c] - r[c].size(), ' ') + r[c];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

// For loads that are not a number. A discharge of 0 means that no single discharge is the cause,
// which is how an unmet common factor gets its own wording.
std::string WhyNot(const Load& l) {
  if (l.kind == AllowanceKind::kNoneMeetsIt) {
    return l.discharge ? "none: discharge " + std::to_string(l.discharge) + " has no allowable load"
                       : "none: no factor meets the standards";
  }
  return l.discharge ? "no limit: discharge " + std::to_string(l.discharge) + " has none"
                     : "no limit";
}

std::string LoadSentence(const Load& l) {
  if (l.kind != AllowanceKind::kLimited) return WhyNot(l);
  return Number(l.kilogramsPerDay) + " kg/day (" + Number(l.poundsPerDay) + " lb/day)";
}

}  // namespace

std::string FormatLoadTable(const AllowableLoads& loads) {
  // Without a table the text is one line with the reason, the units problem taking precedence over
  // the solver's.
  if (!loads.loads) {
    return "Loads: not computed: " + loads.unitsProblem.value_or(loads.problem.value_or("")) + "\n";
  }
  const LoadTable& t = *loads.loads;
  std::string text =
      "Allowable loads: each discharge at its allowable concentration, the others "
      "as given";
  if (loads.marginPercent) {
    text += ", against the standards lowered by " + Number(*loads.marginPercent) + " %";
  }
  text += "\n";
  std::vector<Row> rows;
  rows.push_back(
      {"Source", "Flow", "Concentration (" + t.scale.unit + ")", "Load (kg/day)", "Load (lb/day)"});
  for (const DischargeLoad& d : t.discharges) {
    std::string label = "Discharge " + std::to_string(d.discharge);
    const std::string name = platform::PrintableText(d.name);
    if (!name.empty()) label += " " + name;
    Row r{label, Number(d.flowMgd) + " MGD", AllowanceCell(d.allowance), LoadCell(d.load, false),
          LoadCell(d.load, true)};
    // The load cells refer to the discharge already counted, so that adding up the column by hand
    // still gives the total.
    if (d.sameReachAs) {
      r[0] += " (reach " + std::to_string(d.reach) + ", as discharge " +
              std::to_string(d.sameReachAs) + ")";
      r[3] = r[4] = "in " + std::to_string(d.sameReachAs);
    }
    rows.push_back(r);
  }
  rows.push_back({"Upstream", Number(t.upstreamFlowCfs) + " cfs", Number(t.upstreamConcentration),
                  LoadCell(t.upstream, false), LoadCell(t.upstream, true)});
  if (t.deposition.kilogramsPerDay != 0) {
    rows.push_back({"Atmospheric deposition", "", "", LoadCell(t.deposition, false),
                    LoadCell(t.deposition, true)});
  }
  rows.push_back({"Total", "", "", LoadCell(t.total, false), LoadCell(t.total, true)});
  if (loads.fullLoads) {
    const LoadTable& f = *loads.fullLoads;
    rows.push_back(
        {"Total at the full standards", "", "", LoadCell(f.total, false), LoadCell(f.total, true)});
    // Reading the margin percentage here relies on full loads existing only when a margin was
    // given, as ComputeAllowableLoads ensures.
    rows.push_back({"Margin of safety (" + Number(*loads.marginPercent) + " %)", "", "",
                    LoadCell(loads.margin, false), LoadCell(loads.margin, true)});
  }
  text += Table(rows);
  if (t.scale.note) text += "Units: " + *t.scale.note + ".\n";
  // The explanation is printed once, for the first shared reach found; the rows mark the others.
  for (const DischargeLoad& d : t.discharges) {
    if (d.sameReachAs) {
      text += "Discharge " + std::to_string(d.discharge) + " enters reach " +
              std::to_string(d.reach) + " with discharge " + std::to_string(d.sameReachAs) +
              ": they share one flow and concentration, counted once.\n";
      break;
    }
  }
  if (t.discharges.size() > 1) {
    text +=
        "Each allowable load assumes the other discharges as given; at their allowable loads "
        "together they may exceed a standard.\n";
  }
  // The factor's figure appears only when it has one; otherwise the load sentence says why there
  // is no number.
  text += "All discharges at the common factor";
  if (t.commonFactor.kind == AllowanceKind::kLimited) text += " " + Number(t.commonFactor.value);
  text += " together: total " + LoadSentence(t.commonTotal);
  if (loads.fullLoads) {
    text += "; at the full standards " + LoadSentence(loads.fullLoads->commonTotal) +
            ", a margin of " + LoadSentence(loads.commonMargin);
  }
  text += ".\n";
  return text;
}

}  // namespace model
