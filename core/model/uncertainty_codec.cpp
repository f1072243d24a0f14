#include "core/model/uncertainty_codec.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/model/streaming_percentile.h"

namespace model {

namespace {

// The first words of every partial: a mark that names the layout (and its
// version) and the byte order, so that bytes of another build or machine are
// refused.
constexpr std::uint64_t kPartialMark = 0x5133'5061'7274'0001ULL;
constexpr std::uint64_t kByteOrder = std::endian::native == std::endian::little ? 1 : 2;

void PutWord(std::string& out, std::uint64_t v) {
  char bytes[8];
  std::memcpy(bytes, &v, 8);
  out.append(bytes, 8);
}
void PutInt(std::string& out, std::int64_t v) {
  PutWord(out, static_cast<std::uint64_t>(v));
}
void PutReal(std::string& out, double v) {
  PutWord(out, std::bit_cast<std::uint64_t>(v));
}

// Reads words from the front of a byte string; once a read fails every later
// one fails too.
class Reader {
 public:
  explicit Reader(std::string_view& in) : in_(in) {}
  bool ok() const { return ok_; }
  std::uint64_t Word() {
    if (!ok_ || in_.size() < 8) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v;
    std::memcpy(&v, in_.data(), 8);
    in_.remove_prefix(8);
    return v;
  }
  std::int64_t Int() { return static_cast<std::int64_t>(Word()); }
  double Real() { return std::bit_cast<double>(Word()); }
  // A count of items of `bytesEach` bytes that the rest can hold.
  std::int64_t Count(std::size_t bytesEach) {
    const std::uint64_t n = Word();
    if (!ok_ || n > in_.size() / bytesEach) {
      ok_ = false;
      return 0;
    }
    return static_cast<std::int64_t>(n);
  }
  std::string Text() {
    const std::int64_t n = Count(1);
    if (!ok_) return {};
    std::string text(in_.substr(0, static_cast<std::size_t>(n)));
    in_.remove_prefix(static_cast<std::size_t>(n));
    return text;
  }
  void Refuse() { ok_ = false; }

 private:
  std::string_view& in_;
  bool ok_ = true;
};

}  // namespace

void StreamingPercentile::AppendBytes(std::string& out) const {
  PutReal(out, q_);
  PutInt(out, total_);
  PutWord(out, (keepsEverything_ ? 1u : 0u) | (lost_ ? 2u : 0u));
  PutReal(out, low_);
  PutReal(out, high_);
  PutInt(out, below_);
  PutInt(out, atLow_);
  PutInt(out, atHigh_);
  PutInt(out, above_);
  PutWord(out, narrowAt_);
  PutWord(out, inside_.size());
  for (double v : inside_) PutReal(out, v);
}

std::optional<StreamingPercentile> StreamingPercentile::FromBytes(std::string_view& in) {
  Reader r(in);
  const double q = r.Real();
  const std::int64_t total = r.Int();
  const std::uint64_t flags = r.Word();
  if (!r.ok() || !(q >= 0 && q <= 1) || total < 1 || flags > 3) return std::nullopt;
  StreamingPercentile t(q, total, (flags & 1) != 0);
  t.lost_ = (flags & 2) != 0;
  t.low_ = r.Real();
  t.high_ = r.Real();
  t.below_ = r.Int();
  t.atLow_ = r.Int();
  t.atHigh_ = r.Int();
  t.above_ = r.Int();
  t.narrowAt_ = static_cast<std::size_t>(r.Word());
  const std::int64_t held = r.Count(8);
  if (!r.ok() || std::isnan(t.low_) || std::isnan(t.high_) || !(t.low_ <= t.high_) ||
      t.below_ < 0 || t.atLow_ < 0 || t.atHigh_ < 0 || t.above_ < 0 || t.narrowAt_ == 0) {
    return std::nullopt;
  }
  // Every held value lies strictly inside the window, as Add keeps them.
  t.inside_.resize(static_cast<std::size_t>(held));
  for (double& v : t.inside_) {
    v = r.Real();
    if (!(v > t.low_ && v < t.high_)) return std::nullopt;
  }
  // Counts that add up beyond the sample cannot come from it.
  const std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 8;
  if (t.below_ > limit || t.atLow_ > limit || t.atHigh_ > limit || t.above_ > limit ||
      t.count() > total) {
    return std::nullopt;
  }
  return t;
}

void AppendUncertaintyPartial(const UncertaintyPartial& partial, std::string& out) {
  PutWord(out, kPartialMark);
  PutWord(out, kByteOrder);
  PutInt(out, partial.runs);
  PutInt(out, partial.failedRun);
  PutWord(out, partial.failure.size());
  out += partial.failure;
  PutWord(out, partial.runsExceeding.size());
  for (std::int64_t n : partial.runsExceeding) PutInt(out, n);
  PutWord(out, partial.trackers.size());
  for (const StreamingPercentile& t : partial.trackers) t.AppendBytes(out);
  PutWord(out, partial.everything.size());
  for (const std::vector<double>& values : partial.everything) {
    PutWord(out, values.size());
    for (double v : values) PutReal(out, v);
  }
}

std::optional<UncertaintyPartial> ReadUncertaintyPartial(std::string_view& in) {
  Reader r(in);
  if (r.Word() != kPartialMark || r.Word() != kByteOrder) return std::nullopt;
  UncertaintyPartial p;
  p.runs = r.Int();
  p.failedRun = r.Int();
  p.failure = r.Text();
  if (!r.ok() || p.runs < 0 || p.failedRun < -1) return std::nullopt;
  p.runsExceeding.resize(static_cast<std::size_t>(r.Count(8)));
  for (std::int64_t& n : p.runsExceeding) {
    n = r.Int();
    if (n < 0 || n > p.runs) r.Refuse();
  }
  // A tracker takes at least its 11 fixed words.
  const std::int64_t trackers = r.Count(88);
  if (!r.ok()) return std::nullopt;
  p.trackers.reserve(static_cast<std::size_t>(trackers));
  for (std::int64_t i = 0; i < trackers; ++i) {
    auto t = StreamingPercentile::FromBytes(in);
    // Every tracker of a partial has seen its runs, of one analysis.
    if (!t || t->count() != p.runs || (i > 0 && t->total() != p.trackers[0].total())) {
      return std::nullopt;
    }
    p.trackers.push_back(std::move(*t));
  }
  p.everything.resize(static_cast<std::size_t>(r.Count(8)));
  for (std::vector<double>& values : p.everything) {
    values.resize(static_cast<std::size_t>(r.Count(8)));
    for (double& v : values) v = r.Real();
    if (static_cast<std::int64_t>(values.size()) != p.runs) r.Refuse();
  }
  if (!r.ok()) return std::nullopt;
  return p;
}

}  // namespace model
