#include "core/model/allowable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "core/model/number_text.h"
#include "core/model/profile.h"
#include "core/model/simulation.h"
#include "core/model/units.h"

namespace model {

namespace {

using inputs::ModelInputs;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double Divisor(double limit) {
  return limit == 0 ? 1 : std::abs(limit);
}

// The discharges' concentration slots: the distinct reaches they enter, in
// the order of the first discharge into each.
std::vector<int> DischargeSlots(const ModelInputs& in) {
  std::vector<int> slots;
  const int reaches = inputs::ClampedReachCount(in);
  for (int d = 1; d <= inputs::ClampedDischargeCount(in); ++d) {
    const int r = in.DischargeReach[d];
    if (r < 1 || r > reaches) continue;
    if (std::find(slots.begin(), slots.end(), r) == slots.end()) slots.push_back(r);
  }
  return slots;
}

// Runs the working parameters and evaluates the stretch points; the first run
// also fixes the points, which every later run must repeat (the river's
// geometry does not change between them).
class Runner {
 public:
  Runner(const ModelInputs& in, const inputs::StandardsTable& standards)
      : standards_(standards),
        parameters_(std::make_unique<RunParameters>(RunParametersOf(in))),
        results_(std::make_unique<SimulationResults>()) {}

  RunParameters& parameters() { return *parameters_; }
  const std::vector<StretchPoint>& stretch() const { return stretch_; }
  const SimulationResults& results() const { return *results_; }
  int runs() const { return runs_; }

  // One run of the working inputs; false (with the reason in `problem`) when
  // it fails. `values` receives the water column's total toxicant at the
  // stretch points.
  bool Run(std::vector<double>& values, std::optional<std::string>& problem) {
    const int points = RunSimulation(*parameters_, *results_);
    ++runs_;
    if (points < 1 || points > kMaxProfilePoints) {
      problem = "a run stored " + std::to_string(points) + " profile points";
      return false;
    }
    if (points_ == 0) {
      points_ = points;
      stretch_ = StretchPoints(standards_, *results_, points);
    } else if (points != points_) {
      problem = "the runs of one river stored different numbers of profile points";
      return false;
    }
    values.resize(stretch_.size());
    for (std::size_t j = 0; j < stretch_.size(); ++j) {
      values[j] = ValueAt(stretch_[j], *results_);
      if (!std::isfinite(values[j])) {
        problem = "a run gave a total toxicant that is not a finite number (" +
                  ShortNumberText(values[j]) + " at river mile " +
                  ShortNumberText(stretch_[j].mile) + ")";
        return false;
      }
    }
    return true;
  }

 private:
  const inputs::StandardsTable& standards_;
  std::unique_ptr<RunParameters> parameters_;
  std::unique_ptr<SimulationResults> results_;
  std::vector<StretchPoint> stretch_;
  int points_ = 0;
  int runs_ = 0;
};

// The limit on one concentration c >= 0 from constraints rest_j + b_j c <=
// limit_j. A response b_j <= 0 means the constraint does not depend on c (a
// discharge never lowers the river's toxicant; a tiny negative b is the
// rounding of a subtraction).
Allowance Limit(const std::vector<StretchPoint>& stretch, const std::vector<double>& rest,
                const std::vector<double>& response) {
  Allowance a;
  // Even at 0?
  int worst = -1;
  double worstExcess = 0;
  for (std::size_t j = 0; j < stretch.size(); ++j) {
    const double excess = rest[j] - stretch[j].limit;
    if (excess > 0 && (worst < 0 || excess / Divisor(stretch[j].limit) > worstExcess)) {
      worst = static_cast<int>(j);
      worstExcess = excess / Divisor(stretch[j].limit);
    }
  }
  if (worst >= 0) {
    a.kind = AllowanceKind::kNoneMeetsIt;
    a.standard = stretch[worst].standard;
    a.mile = stretch[worst].mile;
    a.excess = rest[worst] - stretch[worst].limit;
    return a;
  }
  double upper = kInfinity;
  int binding = -1;
  for (std::size_t j = 0; j < stretch.size(); ++j) {
    if (!(response[j] > 0)) continue;
    const double c = (stretch[j].limit - rest[j]) / response[j];
    if (c < upper) {
      upper = c;
      binding = static_cast<int>(j);
    }
  }
  if (binding < 0) {
    a.kind = AllowanceKind::kNoLimit;
    return a;
  }
  a.kind = AllowanceKind::kLimited;
  a.value = std::max(upper, 0.0);
  a.standard = stretch[binding].standard;
  a.mile = stretch[binding].mile;
  return a;
}

// Checks a limited answer by running at it (`setValue` puts a value into the
// working inputs): the largest relative excess over the standards must be 0
// within the tolerance. Superposition may land a rounding above the standard;
// the value is then lowered by a few units in its last place until the run
// stays at or below it, so that the answer keeps the standard in the model's
// own arithmetic.
// `response` is the rise of each stretch point per unit of the value, from
// which the first lowering is sized.
template <typename SetValue>
bool Verify(Runner& runner, Allowance& a, const std::string& what, SetValue&& setValue,
            const std::vector<double>& response, std::optional<std::string>& problem) {
  constexpr int kLoweringSteps = 16;
  std::vector<double> values;
  LargestExcess e;
  double step = std::abs(a.value) * std::numeric_limits<double>::epsilon();
  for (int k = 0;; ++k) {
    setValue(a.value);
    if (!runner.Run(values, problem)) return false;
    e = LargestRelativeExcess(runner.stretch(), runner.results());
    if (!(e.relative > 0) || a.value == 0 || k == kLoweringSteps) break;
    const StretchPoint& worst = runner.stretch()[e.index];
    const double rise = response[e.index];
    if (k == 0 && rise > 0) step = std::max(step, (values[e.index] - worst.limit) / rise);
    a.value = std::max(a.value - step, 0.0);
    step *= 2;
  }
  a.verifiedExcess = e.relative;
  if (e.index < 0 || std::abs(e.relative) > kAllowableVerifyTolerance) {
    const StretchPoint* s = e.index >= 0 ? &runner.stretch()[e.index] : nullptr;
    problem = what + " (" + ShortNumberText(a.value) + ") was not confirmed by a run at it: " +
              (s ? "the largest excess over the standards is " + ShortNumberText(e.relative) +
                       " of standard " + std::to_string(s->standard) + " at river mile " +
                       ShortNumberText(s->mile)
                 : std::string("no standard applies"));
    return false;
  }
  return true;
}

}  // namespace

std::vector<StretchPoint> StretchPoints(const ModelInputs& in, const SimulationResults& results,
                                        int points) {
  return StretchPoints(in.Standards, results, points);
}

std::vector<StretchPoint> StretchPoints(const inputs::StandardsTable& standards,
                                        const SimulationResults& results, int points) {
  std::vector<StretchPoint> out;
  points = std::clamp(points, 0, kMaxProfilePoints);
  if (points == 0) return out;
  auto mile = [&](int p) { return results.at(kRiverMile, p); };
  const double top = std::max(mile(0), mile(points - 1));
  const double bottom = std::min(mile(0), mile(points - 1));
  for (int s = 1; s <= 3; ++s) {
    const double limit = standards[0][s];
    if (limit == 0) continue;
    const double from = standards[1][s];
    const double to = standards[2][s];
    const double hi = std::min(std::max(from, to), top);
    const double lo = std::max(std::min(from, to), bottom);
    if (!(lo <= hi)) continue;  // off the river (or not a number)
    auto add = [&](double m, int p, int q, double w) {
      StretchPoint sp;
      sp.standard = s;
      sp.limit = limit;
      sp.mile = m;
      sp.point = p;
      sp.nextPoint = q;
      sp.weight = w;
      out.push_back(sp);
    };
    // An end of the stretch between two points, unless a point lies on it.
    auto addEnd = [&](double e) {
      for (int p = 0; p < points; ++p) {
        if (mile(p) == e) return;
      }
      for (int p = 0; p + 1 < points; ++p) {
        const double a = mile(p), b = mile(p + 1);
        if ((a > e && e > b) || (a < e && e < b)) {
          add(e, p, p + 1, (e - b) / (a - b));
          return;
        }
      }
    };
    // In profile order, with the upstream end first.
    const bool downstream = mile(0) >= mile(points - 1);
    addEnd(downstream ? hi : lo);
    for (int p = 0; p < points; ++p) {
      if (mile(p) >= lo && mile(p) <= hi) add(mile(p), p, p, 1);
    }
    if (hi != lo) addEnd(downstream ? lo : hi);
  }
  return out;
}

double ValueAt(const StretchPoint& s, const SimulationResults& results, int column) {
  const double a = results.at(column, s.point);
  if (s.nextPoint == s.point) return a;
  return s.weight * a + (1 - s.weight) * results.at(column, s.nextPoint);
}

LargestExcess LargestRelativeExcess(const std::vector<StretchPoint>& stretch,
                                    const SimulationResults& results) {
  LargestExcess e;
  e.relative = -kInfinity;
  for (std::size_t j = 0; j < stretch.size(); ++j) {
    const double r = (ValueAt(stretch[j], results) - stretch[j].limit) / Divisor(stretch[j].limit);
    if (e.index < 0 || r > e.relative) {
      e.relative = r;
      e.index = static_cast<int>(j);
    }
  }
  return e;
}

AllocationAnswer ComputeAllowableConcentrations(const ModelInputs& in) {
  return ComputeAllowableConcentrations(in, in.Standards);
}

AllocationAnswer ComputeAllowableConcentrations(const ModelInputs& in,
                                                const inputs::StandardsTable& standards) {
  AllocationAnswer answer;
  Runner runner(in, standards);
  RunParameters& work = runner.parameters();
  const std::vector<int> slots = DischargeSlots(in);
  const int reaches = inputs::ClampedReachCount(in);
  auto finish = [&]() -> AllocationAnswer& {
    answer.runs = runner.runs();
    return answer;
  };

  std::vector<double> given(slots.size());
  for (std::size_t k = 0; k < slots.size(); ++k) {
    given[k] = in.EffluentConcentration[kWater][slots[k]];
    if (!std::isfinite(given[k])) {
      answer.problem = "the concentration of the discharge into reach " + std::to_string(slots[k]) +
                       " is not a finite number";
      return finish();
    }
  }
  auto setSlots = [&](double upstream, auto&& concentrationOf) {
    work.TotalConcentration[kWater][0] = upstream;
    for (std::size_t k = 0; k < slots.size(); ++k) {
      work.EffluentConcentration[kWater][slots[k]] = concentrationOf(k);
    }
  };
  const double upstream = in.TotalConcentration[kWater][0];

  // The river without its discharges' toxicant: the upstream water and the
  // atmospheric deposition.
  std::vector<double> base;
  setSlots(upstream, [](std::size_t) { return 0.0; });
  if (!runner.Run(base, answer.problem)) return finish();
  const std::vector<StretchPoint>& stretch = runner.stretch();
  const std::size_t J = stretch.size();

  // The deposition alone, which the unit responses contain too; exactly 0
  // where no reach has deposition.
  bool deposition = false;
  for (int r = 1; r <= reaches; ++r) deposition = deposition || work.AtmosphericDeposition[r] != 0;
  std::vector<double> depositionOnly(J, 0.0);
  if (deposition) {
    setSlots(0, [](std::size_t) { return 0.0; });
    if (!runner.Run(depositionOnly, answer.problem)) return finish();
  }

  // The unit responses, at a unit of the size of the concentrations involved
  // so that subtracting the deposition loses no digits that matter.
  double unit = std::max(1.0, std::abs(upstream));
  for (double g : given) unit = std::max(unit, std::abs(g));
  for (const StretchPoint& s : stretch) unit = std::max(unit, std::abs(s.limit));
  std::vector<std::vector<double>> response(slots.size(), std::vector<double>(J, 0.0));
  std::vector<double> values;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    // Without flow a discharge mixes nothing into the river.
    if (in.Flow[slots[k]] == 0 || J == 0) continue;
    setSlots(0, [&](std::size_t i) { return i == k ? unit : 0.0; });
    if (!runner.Run(values, answer.problem)) return finish();
    for (std::size_t j = 0; j < J; ++j) response[k][j] = (values[j] - depositionOnly[j]) / unit;
  }

  // Each discharge with the others as given: rest = base + the others'
  // responses, from sums over the slots before and after it.
  std::vector<std::vector<double>> after(slots.size() + 1, std::vector<double>(J, 0.0));
  for (std::size_t k = slots.size(); k-- > 0;) {
    for (std::size_t j = 0; j < J; ++j) after[k][j] = after[k + 1][j] + response[k][j] * given[k];
  }
  std::vector<double> before(J, 0.0);
  std::vector<Allowance> perSlot(slots.size());
  std::vector<double> rest(J);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    for (std::size_t j = 0; j < J; ++j) rest[j] = base[j] + before[j] + after[k + 1][j];
    perSlot[k] = Limit(stretch, rest, response[k]);
    perSlot[k].noFlow = perSlot[k].kind == AllowanceKind::kNoLimit && in.Flow[slots[k]] == 0;
    for (std::size_t j = 0; j < J; ++j) before[j] += response[k][j] * given[k];
  }

  // Every discharge at f times its concentration.
  std::vector<double> total(J);
  for (std::size_t j = 0; j < J; ++j) total[j] = after[0][j];
  answer.commonFactor = Limit(stretch, base, total);

  // One run at each answer.
  for (std::size_t k = 0; k < slots.size(); ++k) {
    if (perSlot[k].kind != AllowanceKind::kLimited) continue;
    const auto setValue = [&](double value) {
      setSlots(upstream, [&](std::size_t i) { return i == k ? value : given[i]; });
    };
    if (!Verify(
            runner, perSlot[k],
            "The allowable concentration of the discharge into reach " + std::to_string(slots[k]),
            setValue, response[k], answer.problem)) {
      return finish();
    }
  }
  if (answer.commonFactor.kind == AllowanceKind::kLimited) {
    const auto setFactor = [&](double f) {
      setSlots(upstream, [&](std::size_t i) { return f * given[i]; });
    };
    if (!Verify(runner, answer.commonFactor, "The common factor", setFactor, total,
                answer.problem)) {
      return finish();
    }
  }

  for (int d = 1; d <= inputs::ClampedDischargeCount(in); ++d) {
    DischargeAllowance da;
    da.discharge = d;
    da.reach = in.DischargeReach[d];
    const auto it = std::find(slots.begin(), slots.end(), da.reach);
    if (it == slots.end()) continue;
    const auto k = static_cast<std::size_t>(it - slots.begin());
    da.given = given[k];
    da.allowance = perSlot[k];
    answer.discharges.push_back(da);
  }
  return finish();
}

}  // namespace model
