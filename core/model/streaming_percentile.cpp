#include "core/model/streaming_percentile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace model {

namespace {

// How many standard deviations of the rank the window reaches either side of
// the expected rank, and how many ranks more. At six standard deviations a
// sample in random order leaves the window about once in a billion.
constexpr double kWindowSigmas = 6;
constexpr double kWindowMargin = 8;
// Values held before the first narrowing.
constexpr std::size_t kFewestHeld = 256;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

StreamingPercentile::StreamingPercentile(double q, std::int64_t total, bool keepsEverything)
    : q_(std::clamp(q, 0.0, 1.0)),
      total_(std::max<std::int64_t>(total, 1)),
      keepsEverything_(keepsEverything),
      low_(-kInfinity),
      high_(kInfinity),
      narrowAt_(kFewestHeld) {}

void StreamingPercentile::Keep(double value) {
  if (std::isnan(value)) {
    // NaN sorts above every number (it cannot come from a checked run).
    ++above_;
    return;
  }
  inside_.push_back(value);
  if (!keepsEverything_ && inside_.size() >= narrowAt_) Narrow();
}

void StreamingPercentile::Place(double value, std::int64_t times) {
  if (times <= 0) return;
  if (value < low_) {
    below_ += times;
  } else if (value > high_) {
    above_ += times;
  } else if (value == low_) {
    atLow_ += times;
  } else if (value == high_) {
    atHigh_ += times;
  } else {
    inside_.insert(inside_.end(), static_cast<std::size_t>(times), value);
  }
}

void StreamingPercentile::Narrow() {
  const std::int64_t n = count();
  if (n == 0) return;
  // The ranks the answer needs in the whole sample...
  const double h = static_cast<double>(total_ - 1) * q_;
  const auto k = std::min(static_cast<std::int64_t>(std::floor(h)), total_ - 1);
  const std::int64_t kNext = std::min(k + 1, total_ - 1);
  // ... and where they lie among the n values seen: the count of seen values
  // below a given value of the whole sample is hypergeometric.
  const double seen = static_cast<double>(n) / static_cast<double>(total_);
  const double p = (static_cast<double>(k) + 0.5) / static_cast<double>(total_);
  const double sd = std::sqrt(static_cast<double>(n) * p * (1 - p) * (1 - seen));
  const double reach = kWindowSigmas * sd + kWindowMargin;
  const double from = std::floor(static_cast<double>(k) * seen - reach);
  const double to = std::ceil(static_cast<double>(kNext) * seen + reach);

  // The bounds move in only where the rank is known and not an end of what
  // has been seen (the least and the greatest value may still be passed).
  const std::int64_t firstHeld = below_ + atLow_;
  const auto held = static_cast<std::int64_t>(inside_.size());
  double low = low_, high = high_;
  if (from > 0 && from < static_cast<double>(n - 1)) {
    const auto r = static_cast<std::int64_t>(from);
    if (r >= firstHeld && r < firstHeld + held) {
      auto at = inside_.begin() + (r - firstHeld);
      std::nth_element(inside_.begin(), at, inside_.end());
      low = *at;
    } else if (r >= firstHeld + held && r < firstHeld + held + atHigh_) {
      low = high_;
    }
  }
  if (to > 0 && to < static_cast<double>(n - 1)) {
    const auto r = static_cast<std::int64_t>(to);
    if (r >= firstHeld && r < firstHeld + held) {
      auto at = inside_.begin() + (r - firstHeld);
      std::nth_element(inside_.begin(), at, inside_.end());
      high = *at;
    } else if (r >= below_ && r < firstHeld) {
      high = low_;
    }
  }
  if (low != low_ || high != high_) {
    std::vector<double> values;
    values.swap(inside_);
    const double oldLow = low_, oldHigh = high_;
    const std::int64_t oldAtLow = atLow_, oldAtHigh = atHigh_;
    low_ = low;
    high_ = high;
    atLow_ = atHigh_ = 0;
    Place(oldLow, oldAtLow);
    Place(oldHigh, oldAtHigh);
    for (double v : values) Place(v, 1);
    if (inside_.capacity() < values.size()) {
      // Keep the larger buffer for the values still to come.
      values.assign(inside_.begin(), inside_.end());
      inside_.swap(values);
    }
  }
  narrowAt_ = inside_.size() + std::max(inside_.size() / 2, kFewestHeld);
  if (inside_.capacity() > 2 * narrowAt_) inside_.shrink_to_fit();
}

void StreamingPercentile::Merge(const StreamingPercentile& other) {
  lost_ = lost_ || other.lost_;
  keepsEverything_ = keepsEverything_ && other.keepsEverything_;
  const double low = std::max(low_, other.low_);
  const double high = std::min(high_, other.high_);
  if (low > high) {
    // The two windows have nothing in common: neither knows the values the
    // other dropped where the answer lies.
    lost_ = true;
    below_ += other.count();
    return;
  }
  std::vector<double> values;
  values.swap(inside_);
  const double oldLow = low_, oldHigh = high_;
  const std::int64_t oldAtLow = atLow_, oldAtHigh = atHigh_;
  low_ = low;
  high_ = high;
  atLow_ = atHigh_ = 0;
  below_ += other.below_;
  above_ += other.above_;
  inside_.reserve(values.size() + other.inside_.size());
  Place(oldLow, oldAtLow);
  Place(oldHigh, oldAtHigh);
  for (double v : values) Place(v, 1);
  Place(other.low_, other.atLow_);
  Place(other.high_, other.atHigh_);
  for (double v : other.inside_) Place(v, 1);
  if (!keepsEverything_) Narrow();
}

std::optional<double> StreamingPercentile::Value() const {
  if (lost_ || count() != total_) return std::nullopt;
  const std::int64_t n = total_;
  const double h = static_cast<double>(n - 1) * q_;
  const auto k = std::min(static_cast<std::int64_t>(std::floor(h)), n - 1);
  const double fraction = h - static_cast<double>(k);
  const bool both = !(k + 1 >= n || fraction == 0);

  // The held values with ranks k (and k + 1) in their places.
  std::vector<double> held(inside_);
  const std::int64_t firstHeld = below_ + atLow_;
  const auto at = [&](std::int64_t r) -> std::optional<double> {
    if (r < below_) return std::nullopt;
    if (r < firstHeld) return low_;
    if (r < firstHeld + static_cast<std::int64_t>(held.size())) {
      auto it = held.begin() + (r - firstHeld);
      std::nth_element(held.begin(), it, held.end());
      return *it;
    }
    if (r < firstHeld + static_cast<std::int64_t>(held.size()) + atHigh_) return high_;
    if (keepsEverything_) return std::numeric_limits<double>::quiet_NaN();  // NaNs above
    return std::nullopt;
  };
  const std::optional<double> low = at(k);
  if (!low) return std::nullopt;
  if (!both) return *low;
  const std::optional<double> next = at(k + 1);
  if (!next) return std::nullopt;
  return *low + fraction * (*next - *low);
}

}  // namespace model
