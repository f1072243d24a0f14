#include "core/model/input_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "core/editing/cell_text.h"
#include "core/model/number_text.h"
#include "core/model/profile.h"
#include "core/model/units.h"
#include "platform/printable.h"

namespace model {

namespace {

using inputs::ModelInputs;

// One refused value: the field it concerns (its address in the inputs, so that
// two checks of the same field can be told apart from checks of different
// ones), the message, where it belongs ("Reach 3: ") and the value as text.
// Where a refused value belongs: a reach, a discharge, or the run as a
// whole. Its text ("Reach 3: ") is made only for a message, since the checks
// run before every run and nearly all values pass.
struct Place {
  const char* kind = nullptr;  // "Reach", "Discharge"; nullptr for none
  int number = 0;
};
constexpr Place kNowhere{};

std::string PrefixOf(Place place) {
  if (!place.kind) return {};
  return std::string(place.kind) + " " + std::to_string(place.number) + ": ";
}

struct Fault {
  const void* field = nullptr;
  std::string text;
  Place where;
  std::string value;
};
using Faults = std::vector<Fault>;

Messages Texts(const Faults& faults) {
  Messages out;
  out.reserve(faults.size());
  for (const Fault& f : faults) out.push_back(f.text);
  return out;
}

std::string Decorated(const Fault& f) {
  return PrefixOf(f.where) + f.text + " (" + f.value + ")";
}

// A text from the inputs in a message: quoted, and with its control
// characters escaped, since a file can bring any bytes and the message may go
// to a terminal.
std::string QuotedText(std::string_view text) {
  return '"' + platform::PrintableText(text) + '"';
}

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The complexity the screens work with: the run information screen shows
// anything but 2 or 3 as 1.
int ScreenComplexity(const ModelInputs& in) {
  return in.ModelComplexity == 3 ? 3 : (in.ModelComplexity == 2 ? 2 : 1);
}

// With a reach count outside 1..40 the count's message says what is wrong;
// checking every discharge and reach against it would only bury that.
int CheckedReachCount(const ModelInputs& in) {
  return in.ReachCount >= 1 && in.ReachCount <= inputs::kMaxReaches ? in.ReachCount : 0;
}
int CheckedDischargeCount(const ModelInputs& in) {
  return CheckedReachCount(in) > 0 ? inputs::ClampedDischargeCount(in) : 0;
}

bool IsValidComplexity(const ModelInputs& in) {
  return in.ModelComplexity >= 1 && in.ModelComplexity <= 3;
}

Place ReachPrefix(int r) {
  return {"Reach", r};
}
Place DischargePrefix(int d) {
  return {"Discharge", d};
}

Faults RunInformationFaults(const ModelInputs& in) {
  Faults faults;
  if (!UnitsFactorFor(in.ConcentrationUnits)) {
    faults.push_back(
        {&in.ConcentrationUnits, kUnitsMessage, kNowhere, QuotedText(in.ConcentrationUnits)});
  }
  if (!NormalizePrinterType(in.PrinterType)) {
    faults.push_back({&in.PrinterType, kPrinterMessage, kNowhere, QuotedText(in.PrinterType)});
  }
  if (!NormalizeGraphQuality(in.GraphQuality)) {
    faults.push_back({&in.GraphQuality, kQualityMessage, kNowhere, QuotedText(in.GraphQuality)});
  }
  if (in.ReachCount > inputs::kMaxReaches || in.ReachCount < 1) {
    faults.push_back({&in.ReachCount, kReachCountMessage, kNowhere, std::to_string(in.ReachCount)});
  }
  if (in.DischargeCount > in.ReachCount) {
    faults.push_back({&in.DischargeCount, kTooManyDischargesMessage, kNowhere,
                      std::to_string(in.DischargeCount) + " discharges, " +
                          std::to_string(in.ReachCount) + " reaches"});
  }
  if (in.DischargeCount < 1) {
    faults.push_back(
        {&in.DischargeCount, kNoDischargeMessage, kNowhere, std::to_string(in.DischargeCount)});
  }
  return faults;
}

// A value the screen requires to be greater than 0.
void RequirePositive(Faults& faults, const double& v, const char* message, Place where) {
  if (!(v > 0)) faults.push_back({&v, message, where, ExactNumberText(v)});
}

Faults UpstreamFaults(const ModelInputs& in) {
  Faults faults;
  const double& bedSolids = in.SolidsConcentration[kBed][0];
  const double& riverMile = in.UpstreamRiverMile;
  const double& flow = in.Flow[0];
  const double& solids = in.SolidsConcentration[kWater][0];
  switch (ScreenComplexity(in)) {
    case 3:
      RequirePositive(faults, bedSolids, kBedSolidsMessage, kNowhere);
      RequirePositive(faults, riverMile, kRiverMileMessage, kNowhere);
      RequirePositive(faults, flow, kUpstreamFlowMessage, kNowhere);
      RequirePositive(faults, solids, kSuspendedSolidsMessage, kNowhere);
      break;
    case 2:
      RequirePositive(faults, riverMile, kRiverMileMessage, kNowhere);
      RequirePositive(faults, flow, kUpstreamFlowMessage, kNowhere);
      break;
    default:
      RequirePositive(faults, flow, kUpstreamFlowMessage, kNowhere);
      RequirePositive(faults, riverMile, kRiverMileMessage, kNowhere);
      break;
  }
  return faults;
}

bool DischargeReachValid(const ModelInputs& in, int d) {
  if (d < 1 || d > inputs::kMaxDischarges) return false;
  const int v = in.DischargeReach[d];
  return v >= 1 && v <= in.ReachCount && v <= inputs::kMaxReaches;
}

Faults DischargeFaults(const ModelInputs& in, int d) {
  Faults faults;
  if (d < 1 || d > inputs::kMaxDischarges) {
    faults.push_back({nullptr, kDischargeReachMessage, DischargePrefix(d), "no such discharge"});
  } else if (!DischargeReachValid(in, d)) {
    faults.push_back({&in.DischargeReach[d], kDischargeReachMessage, DischargePrefix(d),
                      std::to_string(in.DischargeReach[d])});
  }
  return faults;
}

// The partition coefficients at complexity 3: both 0, or both positive.
void RequirePartitionPair(Faults& faults, const ModelInputs& in, int r, Place where) {
  const double& kw = in.PartitionCoefficient[kWater][r];
  const double& kb = in.PartitionCoefficient[kBed][r];
  // The text of the pair is built only for a fault: the checks run before
  // every run, and most pairs pass.
  auto pair = [&] { return "water " + ExactNumberText(kw) + ", bed " + ExactNumberText(kb); };
  if (!(kb > 0) && kw != 0) faults.push_back({&kw, kWaterPartitionMessage, where, pair()});
  if (!(kw > 0) && kb != 0) faults.push_back({&kb, kBedPartitionMessage, where, pair()});
}

Faults ReachFaults(const ModelInputs& in, int r) {
  Faults faults;
  const Place where = ReachPrefix(r);
  if (r < 1 || r > inputs::kMaxReaches) {
    faults.push_back({nullptr, "Reach number must be from 1 to 40", where, std::to_string(r)});
    return faults;
  }
  const bool full = ScreenComplexity(in) == 3;
  RequirePositive(faults, in.ReachLength[r], kLengthMessage, where);
  if (full) RequirePositive(faults, in.Depth[kWater][r], kDepthMessage, where);
  RequirePositive(faults, in.Velocity[r], kVelocityMessage, where);
  if (full) {
    RequirePositive(faults, in.SettlingVelocity[r], kSettlingMessage, where);
    RequirePartitionPair(faults, in, r, where);
    RequirePositive(faults, in.Depth[kBed][r], kBedDepthMessage, where);
  }
  return faults;
}

// --- What a run needs -------------------------------------------------------

// A value the run reads: it must be finite.
void RequireFinite(Faults& faults, const double& v, std::string_view label, Place where) {
  if (!std::isfinite(v)) {
    faults.push_back(
        {&v, std::string(label) + " must be a finite number", where, ExactNumberText(v)});
  }
}

// A value the run divides by: positive (in the screen's words) and finite.
void RequirePositiveFinite(Faults& faults, const double& v, const char* message,
                           std::string_view label, Place where) {
  if (!(v > 0)) {
    faults.push_back({&v, message, where, ExactNumberText(v)});
  } else {
    RequireFinite(faults, v, label, where);
  }
}

void RiverMileFaults(const ModelInputs& in, Faults& faults);

Faults RunnableFaults(const ModelInputs& in) {
  Faults faults;
  const bool complexityValid = IsValidComplexity(in);
  const int c = in.ModelComplexity;
  if (!complexityValid) {
    faults.push_back(
        {&in.ModelComplexity, kComplexityMessage, kNowhere, std::to_string(in.ModelComplexity)});
  }

  // Counts: the same rules as the run information screen.
  for (Fault& f : RunInformationFaults(in)) {
    if (f.field == &in.ReachCount || f.field == &in.DischargeCount) faults.push_back(std::move(f));
  }
  for (int d = 1; d <= CheckedDischargeCount(in); ++d) {
    for (Fault& f : DischargeFaults(in, d)) faults.push_back(std::move(f));
  }

  // The units factor scales the bed results; it must be the one the units
  // text names, or the results would be labelled with the wrong unit.
  if (const auto factor = UnitsFactorFor(in.ConcentrationUnits)) {
    if (in.UnitsFactor != *factor) {
      faults.push_back(
          {&in.UnitsFactor,
           "Units factor does not match the pollutant units " + QuotedText(in.ConcentrationUnits),
           kNowhere, ExactNumberText(in.UnitsFactor)});
    }
  } else {
    RequireFinite(faults, in.UnitsFactor, "Units factor", kNowhere);
  }

  // Upstream boundary. Mixing divides by the flow.
  RequirePositiveFinite(faults, in.Flow[0], kUpstreamFlowMessage, "Upstream Flow", kNowhere);
  RequireFinite(faults, in.TotalConcentration[kWater][0], "Upstream total toxicant concentration",
                kNowhere);
  RequireFinite(faults, in.UpstreamRiverMile, "Upstream River Mile", kNowhere);
  if (complexityValid && c == 3) {
    // The bed toxicant is computed per unit of suspended solids.
    RequirePositiveFinite(faults, in.SolidsConcentration[kWater][0], kSuspendedSolidsMessage,
                          "Upstream suspended solids", kNowhere);
  } else if (complexityValid && c == 2) {
    RequireFinite(faults, in.SolidsConcentration[kWater][0], "Upstream suspended solids", kNowhere);
  }

  const int reaches = CheckedReachCount(in);
  double flow = kLitresPerSecondPerCfs * in.Flow[0];  // L/s leaving the reach above
  bool flowsKnown = std::isfinite(flow) && flow > 0;
  for (int r = 1; r <= reaches; ++r) {
    const Place where = ReachPrefix(r);
    RequirePositiveFinite(faults, in.ReachLength[r], kLengthMessage, "Length", where);
    if (complexityValid) {
      if (c == 3) {
        RequirePositiveFinite(faults, in.Depth[kWater][r], kDepthMessage, "Average Depth", where);
      }
      RequirePositiveFinite(faults, in.Velocity[r], kVelocityMessage, "Velocity", where);
      if (c == 3) {
        RequireFinite(faults, in.ParticulateDecayRate[kWater][r],
                      "Water Col. Particulate Decay rate", where);
      }
      RequireFinite(faults, in.DissolvedDecayRate[kWater][r],
                    c == 3 ? "Water Col. Dissolved Decay rate"
                           : (c == 2 ? "Dissolved Decay rate" : "Total Loss rate"),
                    where);
      if (c == 3) {
        RequireFinite(faults, in.VolatilizationRate[r], "Volatilization", where);
        RequireFinite(faults, in.ParticulateDecayRate[kBed][r], "Bed Particulate Decay Rate",
                      where);
        RequireFinite(faults, in.DissolvedDecayRate[kBed][r], "Bed Dissolved Decay Rate", where);
        RequirePositiveFinite(faults, in.SettlingVelocity[r], kSettlingMessage,
                              "Sus. Solids Settling Velocity", where);
        RequireFinite(faults, in.ResuspensionVelocity[r], "Bed Solids Resuspension Velocity",
                      where);
        const std::size_t before = faults.size();
        RequirePartitionPair(faults, in, r, where);
        if (faults.size() == before) {
          RequireFinite(faults, in.PartitionCoefficient[kWater][r],
                        "Water Col. Partition Coefficient", where);
          RequireFinite(faults, in.PartitionCoefficient[kBed][r], "Bed Partition Coefficient",
                        where);
        }
        RequirePositiveFinite(faults, in.Depth[kBed][r], kBedDepthMessage, "Active Bed Depth",
                              where);
        RequireFinite(faults, in.DiffusiveExchange[r], "Diffusive Exchange Coefficient", where);
        RequireFinite(faults, in.AtmosphericDeposition[r], "Atmospheric Deposition", where);
        // The upstream screen copies its bed solids to every reach; a file may
        // hold other values, and the run divides by each reach's own.
        RequirePositiveFinite(faults, in.SolidsConcentration[kBed][r], kBedSolidsMessage,
                              "Bed solids", where);
      } else if (c == 2) {
        RequireFinite(faults, in.SettlingVelocity[r], "Sus. Solids Settling Rate", where);
        RequireFinite(faults, in.PartitionCoefficient[kWater][r], "Partition Coefficient", where);
      }
    }
    // The discharge slot of this reach is mixed in at its head, whether or
    // not a discharge names the reach.
    RequireFinite(faults, in.Flow[r], "Discharge Flow", where);
    RequireFinite(faults, in.EffluentConcentration[kWater][r], "Discharge total toxicant", where);
    if (complexityValid && c >= 2) {
      RequireFinite(faults, in.SolidsConcentration[kWater][r], "Discharge suspended solids", where);
    }
    if (flowsKnown && std::isfinite(in.Flow[r])) {
      flow += kLitresPerSecondPerMgd * in.Flow[r];
      if (!(flow > 0)) {
        faults.push_back({&in.Flow[r], "River flow below the discharge must be greater than 0",
                          where, ExactNumberText(flow / kLitresPerSecondPerCfs) + " cfs"});
        flowsKnown = false;
      }
    } else {
      flowsKnown = false;
    }
  }
  RiverMileFaults(in, faults);
  return faults;
}

// The smallest step between stored points, relative to the size of their
// river miles, at which the miles still tell the points apart with room to
// spare (a double holds about 16 digits; the grid itself rounds at 1e-10).
constexpr double kMileResolution = 1e-9;

// Miles and lengths so large that the profile's points would share a river
// mile (reach boundaries then vanish from the output), or so long that the
// points would not fit the profile. Only for a river whose counts, lengths and
// upstream mile passed the other checks.
void RiverMileFaults(const ModelInputs& in, Faults& faults) {
  const int reaches = CheckedReachCount(in);
  if (reaches == 0 || !std::isfinite(in.UpstreamRiverMile)) return;
  for (int r = 1; r <= reaches; ++r) {
    if (!(in.ReachLength[r] > 0) || !std::isfinite(in.ReachLength[r])) return;
  }
  bool computable = true;
  for (int r = 1; r <= reaches; ++r) {
    if (!std::isfinite(in.ReachLength[r] * kMetresPerMile)) {
      faults.push_back({&in.ReachLength[r], "Reach Length is too long to compute", ReachPrefix(r),
                        ExactNumberText(in.ReachLength[r])});
      computable = false;
    }
  }
  if (!computable) return;

  const double spacing = ChoosePointSpacing(in);
  if (CountProfilePoints(in, spacing) > kMaxProfilePoints) {
    double total = 0;
    for (int r = 1; r <= reaches; ++r) total += in.ReachLength[r];
    faults.push_back(
        {&in.ReachLength[1],
         "River is too long for the profile's " + std::to_string(kMaxProfilePoints) + " points",
         kNowhere,
         ExactNumberText(total) + " miles, spacing " + ShortNumberText(spacing) + " miles"});
    return;
  }
  if (spacing < kMileResolution * std::abs(in.UpstreamRiverMile)) {
    faults.push_back({&in.UpstreamRiverMile,
                      "Upstream River Mile is too large to tell the profile's river miles apart",
                      kNowhere,
                      ExactNumberText(in.UpstreamRiverMile) + ", spacing " +
                          ExactNumberText(spacing) + " miles"});
    return;
  }
  // The miles of ReachHeadRiverMile, with the lengths summed from upstream
  // in the same order, once for the whole river.
  double above = 0;
  for (int r = 1; r <= reaches; ++r) {
    const double head = in.UpstreamRiverMile - above;
    above += in.ReachLength[r];
    const double end = in.UpstreamRiverMile - above;
    const double size = std::max(std::abs(head), std::abs(end));
    if (std::min(spacing, in.ReachLength[r]) >= kMileResolution * size) continue;
    const double far = std::abs(end) > std::abs(head) ? end : head;
    if (in.ReachLength[r] < spacing) {
      faults.push_back(
          {&in.ReachLength[r], "Reach Length is too short to tell its river miles apart",
           ReachPrefix(r),
           ExactNumberText(in.ReachLength[r]) + " at river mile " + ExactNumberText(far)});
    } else {
      faults.push_back(
          {&in.ReachLength[r],
           "River miles of the reach cannot be told apart at the profile's spacing", ReachPrefix(r),
           "spacing " + ExactNumberText(spacing) + " miles at river mile " + ExactNumberText(far)});
    }
  }
}

}  // namespace

std::optional<double> UnitsFactorFor(std::string_view units) {
  struct Row {
    const char* a;
    const char* b;
    double factor;
  };
  static constexpr Row kRows[] = {
      {"MG", "PPM", 1e3}, {"UG", "PPB", 1e6}, {"NG", "PPT", 1e9}, {"PG", "PPQ", 1e12}};
  const std::string upper = editing::UpperCaseText(units);
  for (const Row& row : kRows) {
    if (Contains(upper, row.a) || Contains(upper, row.b)) return row.factor;
  }
  return std::nullopt;
}

std::optional<std::string> NormalizePrinterType(std::string_view text) {
  static constexpr const char* kFx = "EPSON FX, (9 pin)";
  static constexpr const char* kLq = "EPSON LQ, (24 pin)";
  static constexpr const char* kLj = "HEWLETT PACKARD LASERJET";
  static constexpr const char* kNone = "NONE";
  for (const char* name : {kFx, kLq, kLj, kNone}) {
    if (text == name) return std::string(name);
  }
  const std::string upper = editing::UpperCaseText(text);
  if (Contains(upper, "NO")) return kNone;
  if (Contains(upper, "LJ") || Contains(upper, "LASER") || Contains(upper, "HP")) return kLj;
  if (Contains(upper, "LQ") || Contains(upper, "24")) return kLq;
  if (Contains(upper, "FX") || Contains(upper, "9")) return kFx;
  return std::nullopt;
}

std::optional<std::string> NormalizeGraphQuality(std::string_view text) {
  for (const char* word : {"LOW", "MEDIUM", "HIGH", "NONE"}) {
    if (text == word) return std::string(word);
  }
  const std::string upper = editing::UpperCaseText(text);
  if (Contains(upper, "LO")) return "LOW";
  if (Contains(upper, "MED")) return "MEDIUM";
  if (Contains(upper, "HI")) return "HIGH";
  if (Contains(upper, "NO")) return "NONE";
  return std::nullopt;
}

Messages CheckRunInformation(const ModelInputs& in) {
  return Texts(RunInformationFaults(in));
}

Messages CheckUpstream(const ModelInputs& in) {
  return Texts(UpstreamFaults(in));
}

Messages CheckDischarge(const ModelInputs& in, int d) {
  return Texts(DischargeFaults(in, d));
}

Messages CheckReach(const ModelInputs& in, int r) {
  return Texts(ReachFaults(in, r));
}

Messages CheckRunnable(const ModelInputs& in) {
  Messages out;
  for (const Fault& f : RunnableFaults(in)) out.push_back(Decorated(f));
  return out;
}

Messages CheckInputsForRun(const ModelInputs& in) {
  Faults screens = RunInformationFaults(in);
  for (Fault& f : UpstreamFaults(in)) screens.push_back(std::move(f));
  for (int d = 1; d <= CheckedDischargeCount(in); ++d) {
    for (Fault& f : DischargeFaults(in, d)) screens.push_back(std::move(f));
  }
  for (int r = 1; r <= CheckedReachCount(in); ++r) {
    for (Fault& f : ReachFaults(in, r)) screens.push_back(std::move(f));
  }

  Messages out;
  std::unordered_set<const void*> reported;
  for (const Fault& f : screens) {
    out.push_back(Decorated(f));
    if (f.field) reported.insert(f.field);
  }
  for (const Fault& f : RunnableFaults(in)) {
    if (f.field && reported.count(f.field)) continue;
    out.push_back(Decorated(f));
  }
  return out;
}

namespace {

// The screen message for a value of `check` that is not greater than 0.
const char* PositiveMessage(const inputs::InputDescription& d, int layer) {
  const std::string_view name = d.name;
  if (name == "ReachLength") return kLengthMessage;
  if (name == "Velocity") return kVelocityMessage;
  if (name == "SettlingVelocity") return kSettlingMessage;
  if (name == "Depth") return layer == kBed ? kBedDepthMessage : kDepthMessage;
  if (name == "UpstreamRiverMile") return kRiverMileMessage;
  if (name == "Flow") return kUpstreamFlowMessage;
  if (name == "SolidsConcentration")
    return layer == kBed ? kBedSolidsMessage : kSuspendedSolidsMessage;
  return "The value must be greater than 0.";
}

}  // namespace

std::optional<std::string> CheckInputValue(const ModelInputs& in, const inputs::InputDescription& d,
                                           int layer, int index, double value) {
  using inputs::ValueCheck;
  if (!std::isfinite(value)) return std::string(d.name) + " must be a finite number";
  if (d.type == inputs::InputType::kInteger || d.type == inputs::InputType::kFlag) {
    if (value != std::floor(value)) return std::string(d.name) + " must be a whole number";
    if (value < -32768 || value > 32767) return std::string(kWholeNumberRangeMessage);
    if (d.type == inputs::InputType::kFlag && value != 0 && value != 1)
      return std::string(d.name) + " must be 0 or 1";
  }
  const bool full = ScreenComplexity(in) == 3;
  switch (d.CheckOf(layer)) {
    case ValueCheck::kNone:
      break;
    case ValueCheck::kPositiveReachFull:
      if (!full) break;
      [[fallthrough]];
    case ValueCheck::kPositiveReach:
      if (index >= 1 && !(value > 0)) return std::string(PositiveMessage(d, layer));
      break;
    case ValueCheck::kPositiveUpstreamFull:
      if (!full) break;
      [[fallthrough]];
    case ValueCheck::kPositiveUpstream:
      if (index == 0 && !(value > 0)) return std::string(PositiveMessage(d, layer));
      break;
    case ValueCheck::kComplexity:
      if (value < 1 || value > 3) return std::string(kComplexityMessage);
      break;
    case ValueCheck::kReachCount:
      if (value < 1 || value > inputs::kMaxReaches) return std::string(kReachCountMessage);
      break;
    case ValueCheck::kDischargeCount:
      if (value < 1) return std::string(kNoDischargeMessage);
      if (value > inputs::kMaxDischarges)
        return std::string("Number of Discharges may not exceed 40");
      break;
    case ValueCheck::kDischargeReach:
      if (index >= 1 && (value < 1 || value > inputs::kMaxReaches))
        return std::string(kDischargeReachMessage);
      break;
    case ValueCheck::kUnits:
    case ValueCheck::kPrinter:
    case ValueCheck::kQuality:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> CheckInputText(const inputs::InputDescription& d, std::string_view text,
                                          std::string& stored) {
  using inputs::ValueCheck;
  if (text.find_first_of("\r\n") != std::string_view::npos)
    return std::string(d.name) + " must be one line of text";
  stored.assign(text.substr(0, static_cast<std::size_t>(d.maxLength)));
  switch (d.CheckOf(0)) {
    case ValueCheck::kUnits:
      if (!UnitsFactorFor(stored)) return std::string(kUnitsMessage);
      break;
    case ValueCheck::kPrinter:
      if (auto name = NormalizePrinterType(stored)) {
        stored = *name;
      } else {
        return std::string(kPrinterMessage);
      }
      break;
    case ValueCheck::kQuality:
      if (auto word = NormalizeGraphQuality(stored)) {
        stored = *word;
      } else {
        return std::string(kQualityMessage);
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace model
