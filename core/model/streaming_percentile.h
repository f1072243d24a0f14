// The exact percentile of a sample too large to hold, taken value by value.
//
// A tracker is made for one percentile of a sample whose size it is told in
// advance. It keeps only the values near the ranks that percentile needs (a
// window about the expected rank, some standard deviations of the rank wide)
// and counts the values below and above; the window narrows as values arrive.
// At the end it gives the very number Percentiles() gives over the whole
// sample, or says that it cannot: when the values did not arrive in a random
// order, the wanted ranks may have left the window, and the caller must then
// go over the sample again with a tracker that keeps everything.
//
// Trackers of parts of the same sample merge (in any order) into the tracker
// of the whole, so the parts may be taken on other threads or machines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

class StreamingPercentile {
 public:
  // The q-percentile (q in [0, 1], as Percentiles() takes it) of a sample of
  // `total` values (total >= 1). A tracker that `keepsEverything` never drops
  // a value and so always has its answer.
  StreamingPercentile(double q, std::int64_t total, bool keepsEverything = false);

  void Add(double value) {
    if (value < low_) {
      ++below_;
    } else if (value > high_) {
      ++above_;
    } else if (value == low_) {
      ++atLow_;
    } else if (value == high_) {
      ++atHigh_;
    } else {
      Keep(value);
    }
  }

  // Takes in the values another tracker of the same percentile and total has
  // seen.
  void Merge(const StreamingPercentile& other);

  // The values seen so far.
  std::int64_t count() const {
    return below_ + atLow_ + static_cast<std::int64_t>(inside_.size()) + atHigh_ + above_;
  }
  // The values held (for memory accounting).
  std::size_t held() const { return inside_.size(); }

  // The percentile once all `total` values are in; nullopt while values are
  // missing or when a rank it needs was dropped.
  std::optional<double> Value() const;

  double quantile() const { return q_; }
  std::int64_t total() const { return total_; }

  // The tracker as bytes appended to `out`, and a tracker read back from the
  // front of `in` (moved past it): nullopt for bytes that are not a whole,
  // consistent tracker. So trackers of other processes can be merged
  // (uncertainty_codec.h).
  void AppendBytes(std::string& out) const;
  static std::optional<StreamingPercentile> FromBytes(std::string_view& in);

 private:
  void Keep(double value);
  // Narrows the window to the ranks the answer may still need.
  void Narrow();
  // Sorts a held value (with its multiplicity) into the window [low_, high_].
  void Place(double value, std::int64_t times);
  // The value at rank r (from 0) of what has been seen, if it is known.
  std::optional<double> ValueAtRank(std::int64_t r, std::vector<double>& sorted) const;

  double q_;
  std::int64_t total_;
  bool keepsEverything_;
  bool lost_ = false;  // the window emptied in a merge: the answer is not known
  // Every value seen lies below low_, at low_, strictly inside (held), at
  // high_ or above high_; when low_ == high_ all equal ones count in atLow_.
  double low_;
  double high_;
  std::int64_t below_ = 0, atLow_ = 0, atHigh_ = 0, above_ = 0;
  std::vector<double> inside_;
  std::size_t narrowAt_;
};

}  // namespace model
