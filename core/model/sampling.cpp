#include "core/model/sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace model {

namespace {

constexpr double kTwoToMinus53 = 1.0 / 9007199254740992.0;

// The standard normal density.
double Density(double z) {
  return std::exp(-0.5 * z * z) / std::sqrt(2 * std::numbers::pi);
}

// A first guess at the lower-tail quantile z <= 0 with Phi(z) = q, q in
// (0, 0.5]: the rational approximation of Hastings, good to 4.5e-4.
double RoughLowerQuantile(double q) {
  const double t = std::sqrt(-2 * std::log(q));
  const double num = 2.515517 + t * (0.802853 + t * 0.010328);
  const double den = 1 + t * (1.432788 + t * (0.189269 + t * 0.001308));
  return -(t - num / den);
}

}  // namespace

UniformSource::UniformSource(std::uint64_t seed) : engine_(seed) {}

double UniformSource::Next() {
  return (static_cast<double>(engine_() >> 11) + 0.5) * kTwoToMinus53;
}

std::uint64_t UniformSource::Below(std::uint64_t bound) {
  if (bound <= 1) return 0;
  // Values below `threshold` would make some remainders more likely.
  const std::uint64_t threshold = (0 - bound) % bound;
  for (;;) {
    const std::uint64_t r = engine_();
    if (r >= threshold) return r % bound;
  }
}

double StandardNormalCdf(double z) {
  return 0.5 * std::erfc(-z / std::numbers::sqrt2);
}

double InverseStandardNormal(double p) {
  if (std::isnan(p) || p < 0 || p > 1) return std::numeric_limits<double>::quiet_NaN();
  if (p == 0) return -std::numeric_limits<double>::infinity();
  if (p == 1) return std::numeric_limits<double>::infinity();
  // Solve in the lower tail, where erfc keeps its relative accuracy; 1 - p is
  // exact for p >= 0.5.
  const bool upper = p > 0.5;
  const double q = upper ? 1 - p : p;
  double z = RoughLowerQuantile(q);
  // Halley's method converges cubically: from 4.5e-4, three steps reach the
  // rounding of the arithmetic.
  for (int i = 0; i < 3; ++i) {
    const double density = Density(z);
    if (!(density > 0)) break;
    const double e = (StandardNormalCdf(z) - q) / density;
    z -= e / (1 + 0.5 * z * e);
  }
  return upper ? -z : z;
}

double LognormalSigma(double cv) {
  return std::sqrt(std::log1p(cv * cv));
}

std::vector<double> LatinHypercube(int runs, int dimensions, std::uint64_t seed) {
  if (runs <= 0 || dimensions <= 0) return {};
  const auto n = static_cast<std::size_t>(runs);
  const auto d = static_cast<std::size_t>(dimensions);
  std::vector<double> sample(n * d);
  UniformSource source(seed);
  std::vector<std::uint64_t> stratum(n);
  for (std::size_t k = 0; k < d; ++k) {
    for (std::size_t i = 0; i < n; ++i) stratum[i] = i;
    // Fisher-Yates, drawn from the top.
    for (std::size_t i = n - 1; i > 0; --i) std::swap(stratum[i], stratum[source.Below(i + 1)]);
    for (std::size_t i = 0; i < n; ++i) {
      sample[i * d + k] =
          (static_cast<double>(stratum[i]) + source.Next()) / static_cast<double>(n);
    }
  }
  return sample;
}

std::vector<double> LognormalFactors(int runs, std::span<const double> cv, std::uint64_t seed) {
  std::vector<double> factors = LatinHypercube(runs, static_cast<int>(cv.size()), seed);
  const std::size_t d = cv.size();
  for (std::size_t i = 0; i < factors.size(); ++i) {
    factors[i] = std::exp(LognormalSigma(cv[i % d]) * InverseStandardNormal(factors[i]));
  }
  return factors;
}

double Percentile(std::span<double> values, double q) {
  const std::size_t n = values.size();
  if (n == 0 || std::isnan(q)) return std::numeric_limits<double>::quiet_NaN();
  q = std::clamp(q, 0.0, 1.0);
  const double h = static_cast<double>(n - 1) * q;
  const auto k = std::min(static_cast<std::size_t>(std::floor(h)), n - 1);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  const double low = values[k];
  const double fraction = h - static_cast<double>(k);
  if (k + 1 >= n || fraction == 0) return low;
  // After nth_element everything beyond k is at least x[k]; its least is x[k+1].
  const double high =
      *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(k) + 1, values.end());
  return low + fraction * (high - low);
}

namespace {

// Puts the order statistics `wanted` (ascending indices into [lo, hi)) in
// their places, choosing the middle one first so that each further
// selection works on a part of the range only.
void SelectOrderStatistics(std::span<double> v, std::size_t lo, std::size_t hi,
                           std::span<const std::size_t> wanted) {
  if (wanted.empty() || hi - lo < 2) return;
  const std::size_t mid = wanted.size() / 2;
  const std::size_t k = wanted[mid];
  std::nth_element(v.begin() + static_cast<std::ptrdiff_t>(lo),
                   v.begin() + static_cast<std::ptrdiff_t>(k),
                   v.begin() + static_cast<std::ptrdiff_t>(hi));
  SelectOrderStatistics(v, lo, k, wanted.first(mid));
  SelectOrderStatistics(v, k + 1, hi, wanted.subspan(mid + 1));
}

}  // namespace

void Percentiles(std::span<double> values, std::span<const double> qs, std::span<double> out) {
  const std::size_t n = values.size();
  if (n == 0) {
    for (std::size_t j = 0; j < qs.size() && j < out.size(); ++j) {
      out[j] = std::numeric_limits<double>::quiet_NaN();
    }
    return;
  }
  std::vector<std::size_t> wanted;
  std::vector<double> h(qs.size());
  for (std::size_t j = 0; j < qs.size(); ++j) {
    if (std::isnan(qs[j])) continue;
    h[j] = static_cast<double>(n - 1) * std::clamp(qs[j], 0.0, 1.0);
    const auto k = std::min(static_cast<std::size_t>(std::floor(h[j])), n - 1);
    wanted.push_back(k);
    if (k + 1 < n) wanted.push_back(k + 1);
  }
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  SelectOrderStatistics(values, 0, n, wanted);
  for (std::size_t j = 0; j < qs.size() && j < out.size(); ++j) {
    if (std::isnan(qs[j])) {
      out[j] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    const auto k = std::min(static_cast<std::size_t>(std::floor(h[j])), n - 1);
    const double fraction = h[j] - static_cast<double>(k);
    out[j] = (k + 1 >= n || fraction == 0) ? values[k]
                                           : values[k] + fraction * (values[k + 1] - values[k]);
  }
}

}  // namespace model
