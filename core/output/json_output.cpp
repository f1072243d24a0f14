/*
 * Turns the results of the run modes into JSON values; the numbers come from the model's
 * structures, apart from the few percentages, lowered standards and bound flags worked out here.
 * Small helpers do the leaves: Number and Optional map what JSON cannot hold to null, and LoadJson
 * and AllowanceJson choose their keys by the kind of answer. The larger builders nest them, so
 * CalibrationJson calls FitJson twice, and AllowableLoadsJson reaches LoadJson both directly and
 * through LoadTableJson. The JSON type keeps insertion order, so the order of the assignments is
 * the order of the keys in the output.
 */
#include "core/output/json_output.h"

#include <algorithm>
#include <cmath>

#include "core/model/sensitivity.h"

namespace output {

namespace {

using json = nlohmann::ordered_json;

// A number, or null where it is not a finite one (JSON has no inf or nan).
json Number(double v) {
  return std::isfinite(v) ? json(v) : json(nullptr);
}

// A missing value and a present one that is infinite or NaN both become null, so a reader of the
// JSON cannot tell them apart.
json Optional(const std::optional<double>& v) {
  return v ? Number(*v) : json(nullptr);
}

// These words are part of the output format, so changing one breaks whoever reads the JSON. The
// empty string after the switch is reached only by a value outside the three kinds.
const char* KindName(model::AllowanceKind kind) {
  switch (kind) {
    case model::AllowanceKind::kLimited:
      return "limited";
    case model::AllowanceKind::kNoLimit:
      return "no limit";
    case model::AllowanceKind::kNoneMeetsIt:
      return "none";
  }
  return "";
}

// A limited load gives its weight per day in both units. The other kinds have no weight; they name
// a discharge instead, and only when its number is above 0, so an object may hold nothing but
// "kind".
json LoadJson(const model::Load& l) {
  json j = {{"kind", KindName(l.kind)}};
  if (l.kind == model::AllowanceKind::kLimited) {
    j["kgPerDay"] = Number(l.kilogramsPerDay);
    j["lbPerDay"] = Number(l.poundsPerDay);
  } else if (l.discharge > 0) {
    j["discharge"] = l.discharge;
  }
  return j;
}

// Makes one row per discharge and then the totals for the river. AllowanceJson is defined further
// down and is known here through the header.
json LoadTableJson(const model::LoadTable& t) {
  json discharges = json::array();
  for (const model::DischargeLoad& d : t.discharges) {
    json row = {{"discharge", d.discharge},
                {"reach", d.reach},
                {"name", d.name},
                {"flowMgd", Number(d.flowMgd)},
                {"allowable", AllowanceJson(d.allowance)},
                {"load", LoadJson(d.load)}};
    // 0 means that no other discharge is referred to, and the key is then left out rather than
    // written as 0.
    if (d.sameReachAs) row["sameReachAs"] = d.sameReachAs;
    discharges.push_back(row);
  }
  // The JSON library reads a braced list as an object when each element is a pair that starts with
  // a string, and as an array otherwise. A changed brace here can silently turn an object into an
  // array.
  return {{"unit", t.scale.unit},
          {"discharges", discharges},
          {"upstream",
           {{"flowCfs", Number(t.upstreamFlowCfs)},
            {"concentration", Number(t.upstreamConcentration)},
            {"load", LoadJson(t.upstream)}}},
          {"deposition", LoadJson(t.deposition)},
          {"total", LoadJson(t.total)},
          {"commonFactor", AllowanceJson(t.commonFactor)},
          {"commonTotal", LoadJson(t.commonTotal)}};
}

}  // namespace

json InputsJson(const inputs::ModelInputs& in) {
  return {{"receivingStream", in.ReceivingStreamName.str()},
          {"runTitle", in.RunTitle.str()},
          {"pollutant", in.PollutantName.str()},
          {"units", in.ConcentrationUnits.str()},
          {"complexity", in.ModelComplexity},
          {"reaches", in.ReachCount},
          {"discharges", in.DischargeCount}};
}

// Finds the reaches from the profile itself, not from the inputs' reach count, so the two can
// differ. With river miles 10, 8, 8, 5 the third point repeats the second: the first reach is
// closed at 10 to 8, and the last call adds 8 to 5.
json RunSummaryJson(const inputs::ModelInputs& in, const model::SimulationResults& results,
                    int points) {
  // Keeps the indexes below within the stored profile. A count of 0 or less returns just the
  // "points" key, since there is no first or last point to read.
  points = std::clamp(points, 0, model::kMaxProfilePoints);
  json j = {{"points", points}};
  if (points == 0) return j;
  j["fromMile"] = Number(results.at(model::kRiverMile, 0));
  j["toMile"] = Number(results.at(model::kRiverMile, points - 1));
  // Consecutive points at one river mile mark a reach boundary.
  json reaches = json::array();
  int head = 0;
  const bool bed = in.ModelComplexity == 3;
  // Reads head by reference, so a reach must be added before head moves on to the next one. The
  // reach number comes from how many are already in the array, counted from 1.
  auto addReach = [&](int end) {
    json r = {{"reach", static_cast<int>(reaches.size()) + 1},
              {"headMile", Number(results.at(model::kRiverMile, head))},
              {"endMile", Number(results.at(model::kRiverMile, end))},
              {"totalWaterAtHead", Number(results.at(model::kTotalWater, head))},
              {"totalWaterAtEnd", Number(results.at(model::kTotalWater, end))}};
    if (bed) r["totalBedAtEnd"] = Number(results.at(model::kTotalBed, end));
    reaches.push_back(r);
  };
  for (int p = 1; p < points; ++p) {
    // The comparison is exact: a boundary counts only if both points store the identical river
    // mile.
    if (results.at(model::kRiverMile, p) == results.at(model::kRiverMile, p - 1)) {
      addReach(p - 1);
      head = p;
    }
  }
  // The last reach has no repeated mile after it, so it is closed here. With a single point, this
  // gives one reach whose head and end are the same.
  addReach(points - 1);
  j["reaches"] = reaches;
  return j;
}

// Result blocks are numbered from 1 while names start at 0, so set k takes names[k - 1]. The loop
// stops at the smaller of the number of names and the number of blocks there is room for.
json SetsJson(const model::ResultBookkeeping& results, const std::vector<std::string>& names) {
  json sets = json::array();
  const int first = results.BlockPointCount[1];
  // The count is tested first so that first - 1 cannot be -1. Without a first set the base is 0,
  // which makes each change below null.
  const double baseEnd = first > 0 && results.ResultBlocks[1]
                             ? results.ResultBlocks[1]->at(model::kTotalWater, first - 1)
                             : 0;
  for (std::size_t k = 1; k <= names.size() && k <= model::kMaxResultBlocks; ++k) {
    const model::SimulationResults* b = results.ResultBlocks[k].get();
    const int points = results.BlockPointCount[k];
    json s = {{"set", k}, {"name", names[k - 1]}, {"points", points}};
    // A set with no block or no points keeps its number, name and count, and goes without the
    // other keys.
    if (b && points > 0) {
      const double end = b->at(model::kTotalWater, points - 1);
      s["fromMile"] = Number(b->at(model::kRiverMile, 0));
      s["toMile"] = Number(b->at(model::kRiverMile, points - 1));
      s["totalWaterAtEnd"] = Number(end);
      // Set 1 is the base and has no change of its own, and a base of 0 would divide by zero; both
      // give null. A base of 2 and an end of 2.5 give 100 * 0.5 / 2 = 25.
      s["changeFromSet1Percent"] =
          k > 1 && baseEnd != 0 ? Number(100 * (end - baseEnd) / baseEnd) : json(nullptr);
    }
    sets.push_back(s);
  }
  return sets;
}

// The table is indexed from 1, and profiles without statistics are skipped, so a row is known by
// its "profile" name and not by its position.
json FitJson(const model::FitTable& table) {
  json profiles = json::array();
  for (int p = 1; p <= model::kFitProfiles; ++p) {
    if (!table[p]) continue;
    const model::FitStatistics& s = *table[p];
    // Unless n is above 0 the bias, the error and the means have nothing behind them, so they are
    // written as null instead of whatever the fields hold.
    const bool any = s.n > 0;
    profiles.push_back({{"profile", model::FitProfileName(p)},
                        {"n", s.n},
                        {"bias", any ? Number(s.bias) : json(nullptr)},
                        {"percentBias", Optional(s.percentBias)},
                        {"rmse", any ? Number(s.rmse) : json(nullptr)},
                        {"nse", Optional(s.nse)},
                        {"r2", Optional(s.r2)},
                        {"meanObserved", any ? Number(s.meanObserved) : json(nullptr)},
                        {"meanModelled", any ? Number(s.meanModelled) : json(nullptr)},
                        {"rowsOffRiver", s.offRiver},
                        {"rowsAfterZeroMile", s.afterZeroMile},
                        {"rowsNotFinite", s.notFinite}});
  }
  return profiles;
}

json StandardChecksJson(const std::vector<model::StandardCheck>& checks) {
  json standards = json::array();
  for (const model::StandardCheck& c : checks) {
    json stretches = json::array();
    for (const model::Exceedance& e : c.stretches) {
      stretches.push_back({{"fromMile", Number(e.fromMile)}, {"toMile", Number(e.toMile)}});
    }
    json s = {{"standard", c.standard},         {"value", Number(c.value)},
              {"fromMile", Number(c.fromMile)}, {"toMile", Number(c.toMile)},
              {"onRiver", c.onRiver},           {"exceeded", c.exceeded},
              {"exceededFrom", stretches}};
    // Off the river there is no highest value to report, so these two keys are absent; test
    // "onRiver" before reading them.
    if (c.onRiver) {
      s["highest"] = Number(c.highest);
      s["highestMile"] = Number(c.highestMile);
    }
    standards.push_back(s);
  }
  return standards;
}

// The keys depend on the kind, so a reader has to look at "kind" first.
json AllowanceJson(const model::Allowance& a) {
  json j = {{"kind", KindName(a.kind)}};
  switch (a.kind) {
    case model::AllowanceKind::kLimited:
      j["value"] = Number(a.value);
      j["standard"] = a.standard;
      j["mile"] = Number(a.mile);
      break;
    case model::AllowanceKind::kNoLimit:
      // Separates a discharge that has no flow from one that has no limit for another reason.
      j["noFlow"] = a.noFlow;
      break;
    case model::AllowanceKind::kNoneMeetsIt:
      j["standard"] = a.standard;
      j["mile"] = Number(a.mile);
      j["excess"] = Number(a.excess);
      break;
  }
  return j;
}

json AllowableLoadsJson(const inputs::ModelInputs& in, const model::AllowableLoads& loads) {
  json standards = json::array();
  for (int s = 1; s <= 3; ++s) {
    // A value of 0 marks an unused standard. The number s is kept, so with the second unused the
    // array holds standards 1 and 3.
    if (in.Standards[0][s] == 0) continue;
    json st = {{"standard", s},
               {"value", Number(in.Standards[0][s])},
               {"fromMile", Number(in.Standards[1][s])},
               {"toMile", Number(in.Standards[2][s])}};
    if (loads.marginPercent) {
      // The margin is a percentage taken off the standard: 0.4 with a margin of 10 gives 0.4 * 0.9
      // = 0.36.
      st["loweredValue"] = Number(in.Standards[0][s] * (1 - *loads.marginPercent / 100));
    }
    standards.push_back(st);
  }
  json discharges = json::array();
  for (const model::DischargeAllowance& d : loads.answer.discharges) {
    // Names are stored by reach, so the reach is checked before it is used as an index; one out of
    // range gives an empty name.
    const bool valid = d.reach >= 0 && d.reach < inputs::kIndexCount;
    discharges.push_back({{"discharge", d.discharge},
                          {"reach", d.reach},
                          {"name", valid ? in.DischargerName[d.reach].str() : std::string()},
                          {"given", Number(d.given)},
                          {"allowable", AllowanceJson(d.allowance)}});
  }
  json j = {{"standards", standards},
            {"marginPercent", loads.marginPercent ? Number(*loads.marginPercent) : json(nullptr)},
            {"runs", loads.runs},
            {"discharges", discharges},
            {"commonFactor", AllowanceJson(loads.answer.commonFactor)}};
  // Either the load table is given or "loads" is null with the problem beside it. The units note
  // is put inside the "loads" object, so it has to follow the assignment that creates that object.
  if (loads.loads) {
    j["loads"] = LoadTableJson(*loads.loads);
    if (loads.loads->scale.note) j["loads"]["unitsNote"] = *loads.loads->scale.note;
  } else {
    j["loads"] = nullptr;
    j["loadsProblem"] = loads.unitsProblem.value_or("");
  }
  // "fullStandards" and "margin" are written together, so a reader finds both keys or neither.
  if (loads.fullLoads) {
    j["fullStandards"] = {{"total", LoadJson(loads.fullLoads->total)},
                          {"commonTotal", LoadJson(loads.fullLoads->commonTotal)}};
    j["margin"] = {{"total", LoadJson(loads.margin)},
                   {"commonTotal", LoadJson(loads.commonMargin)}};
  }
  return j;
}

// groups and result.multipliers run in parallel, and the loop ends with the shorter of the two.
json CalibrationJson(const inputs::ModelInputs& in, const std::vector<int>& groups,
                     double lowerBound, double upperBound, const model::CalibrationResult& result) {
  json g = json::array();
  for (std::size_t k = 0; k < groups.size() && k < result.multipliers.size(); ++k) {
    const double m = result.multipliers[k];
    // The bound flags allow a relative tolerance of one millionth, because a search may stop just
    // short of a bound. With bounds of 0.1 and 10, a multiplier up to 0.1000001 is at the lower
    // one and from 9.99999 at the upper one.
    g.push_back({{"group", groups[k]},
                 {"label", model::GroupLabelAt(groups[k], in.ModelComplexity)},
                 {"multiplier", Number(m)},
                 {"atLowerBound", m <= lowerBound * (1 + 1e-6)},
                 {"atUpperBound", m >= upperBound * (1 - 1e-6)}});
  }
  json profiles = json::array();
  for (int p : result.profiles) profiles.push_back(model::FitProfileName(p));
  return {{"complexity", in.ModelComplexity},
          {"bounds", {Number(lowerBound), Number(upperBound)}},
          {"groups", g},
          {"objective",
           {{"profiles", profiles},
            {"before", Number(result.objectiveBefore)},
            {"after", Number(result.objectiveAfter)}}},
          {"fitBefore", FitJson(result.before)},
          {"fitAfter", FitJson(result.after)},
          {"runs", result.runs},
          {"threads", result.threads},
          {"seed", result.seed},
          {"starts", result.starts}};
}

json UncertaintyJson(const inputs::ModelInputs& in, const model::UncertaintyOptions& options,
                     const model::UncertaintyResult& r) {
  json vary = json::array();
  for (const model::UncertainGroup& g : options.vary) {
    vary.push_back({{"group", g.group},
                    {"label", model::GroupLabelAt(g.group, in.ModelComplexity)},
                    {"cv", Number(g.cv)}});
  }
  json exceedances = json::array();
  for (const model::StandardExceedance& e : r.exceedances) {
    json x = {{"standard", e.standard},
              {"value", Number(e.value)},
              {"fromMile", Number(e.fromMile)},
              {"toMile", Number(e.toMile)},
              {"onRiver", e.onRiver}};
    // The counts and probabilities mean something only where the stretch lies on the river;
    // elsewhere these keys are left out.
    if (e.onRiver) {
      x["runsExceeding"] = e.runsExceeding;
      x["probability"] = Number(e.probability);
      x["standardError"] = Number(e.standardError);
      x["upperBound95"] = Optional(e.upperBound95);
      x["lowerBound95"] = Optional(e.lowerBound95);
    }
    exceedances.push_back(x);
  }
  json j = {{"runs", r.runs},
            {"seed", options.seed},
            {"sampling", "Latin hypercube"},
            {"vary", vary},
            {"exceedances", exceedances}};
  // Percentiles are indexed by column, then by 0, 1 or 2 for the 5th, 50th and 95th, then by
  // point. The last point is the downstream end; without a baseline or points the "downstream" key
  // is absent.
  if (r.baseline && r.points > 0) {
    const int last = r.points - 1;
    const auto at = static_cast<std::size_t>(last);
    j["downstream"] = {{"mile", Number(r.baseline->at(model::kRiverMile, last))},
                       {"baseline", Number(r.baseline->at(model::kTotalWater, last))},
                       {"p5", Number(r.percentile[model::kTotalWater][0][at])},
                       {"p50", Number(r.percentile[model::kTotalWater][1][at])},
                       {"p95", Number(r.percentile[model::kTotalWater][2][at])}};
  }
  return j;
}

}  // namespace output
