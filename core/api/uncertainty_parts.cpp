// An uncertainty analysis in parts: the runs of one plan computed anywhere,
// carried as bytes, merged in any order and finished into the answer that
// q3_uncertainty gives for the same arguments.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/handle.h"
#include "core/inputs/input_file.h"
#include "core/model/uncertainty.h"
#include "core/model/uncertainty_codec.h"
#include "core/model/worker_pool.h"
#include "quelma3/quelma3.h"

using namespace q3api;

struct q3_uncertainty_plan {
  model::UncertaintyPlan plan;
  // Names the analysis (inputs, standards and settings), so that parts of
  // another analysis are never merged into this one's.
  std::uint64_t analysis = 0;
};

struct q3_uncertainty_part {
  std::uint64_t analysis = 0;
  std::int64_t runs = 0;  // the plan's number of runs
  // The runs taken in, as sorted ranges [first, end) that do not touch.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  // The results of the runs named in ranges. The two must change together, because
  // q3_finish_uncertainty judges whether a part is complete by its ranges alone.
  model::UncertaintyPartial partial;
  // The bytes of the part, once asked for (a part is large: the length and
  // then the bytes are asked for in two calls).
  std::string bytes;
};

namespace {

// 64-bit FNV-1a.
class Fingerprint {
 public:
  void Add(std::string_view text) {
    for (unsigned char c : text) hash_ = (hash_ ^ c) * 0x100000001b3ULL;
  }
  // Takes the bytes in memory order, so machines of different byte order get different hashes for
  // one word.
  void Add(std::uint64_t word) {
    char bytes[8];
    std::memcpy(bytes, &word, 8);
    Add(std::string_view(bytes, 8));
  }
  // Hashes the bit pattern, not the value: 0.0 and -0.0 compare equal but count as different
  // settings.
  void Add(double value) { Add(std::bit_cast<std::uint64_t>(value)); }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// What is added, and in which order, fixes which saved parts a plan accepts: changing either makes
// parts saved earlier fail the comparison in q3_merge_uncertainty_parts and q3_finish_uncertainty.
// The number of threads is left out, so parts computed with different thread counts still merge.
std::uint64_t AnalysisOf(const inputs::ModelInputs& in, const model::UncertaintyOptions& o) {
  Fingerprint f;
  f.Add(inputs::FormatInputFile(in));
  for (const auto& row : in.Standards) {
    for (double v : row) f.Add(v);
  }
  f.Add(static_cast<std::uint64_t>(o.runs));
  f.Add(o.seed);
  f.Add(static_cast<std::uint64_t>(o.everyPoint));
  for (const model::UncertainGroup& g : o.vary) {
    f.Add(static_cast<std::uint64_t>(g.group));
    f.Add(g.cv);
  }
  return f.value();
}

void PutWord(std::string& out, std::uint64_t v) {
  char bytes[8];
  std::memcpy(bytes, &v, 8);
  out.append(bytes, 8);
}

// With fewer than 8 bytes left it changes neither in nor v, so reads can be chained with && and
// stop at the first one that fails.
bool TakeWord(std::string_view& in, std::uint64_t& v) {
  if (in.size() < 8) return false;
  std::memcpy(&v, in.data(), 8);
  in.remove_prefix(8);
  return true;
}

// The ranges of both parts, or false when they overlap.
bool MergedRanges(std::vector<std::pair<std::int64_t, std::int64_t>> a,
                  const std::vector<std::pair<std::int64_t, std::int64_t>>& b,
                  std::vector<std::pair<std::int64_t, std::int64_t>>& out) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  out.clear();
  // After sorting, comparing each range with the last one kept is enough. [0, 10) and [10, 20)
  // join into [0, 20); [0, 10) and [5, 15) are refused because 5 < 10, and so is the same range
  // given twice.
  for (const auto& r : a) {
    if (!out.empty() && r.first < out.back().second) return false;
    if (!out.empty() && r.first == out.back().second) {
      // Touching ranges must be joined: q3_finish_uncertainty looks for the single range [0,
      // runs), and q3_load_uncertainty_part refuses ranges that touch.
      out.back().second = r.second;
    } else {
      out.push_back(r);
    }
  }
  return true;
}

int WorkersFor(int threads, std::int64_t runs) {
  const int wanted = threads > 0 ? threads : model::DefaultWorkerCount();
  // No more workers than runs: 8 threads for 3 runs give 3 workers, for 1000 runs 8. std::clamp
  // needs wanted to be at least 1, so DefaultWorkerCount must not return 0.
  return static_cast<int>(std::clamp<std::int64_t>(runs, 1, wanted));
}

}  // namespace

int q3_plan_uncertainty(q3_handle* h, int runs, const int* groups, const double* cv, int n,
                        uint64_t seed, q3_uncertainty_plan** out) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!out) return Fail(h, Q3_ERR_ARGUMENT, "no place for the plan");
  *out = nullptr;
  return Guarded(h, [&] {
    model::UncertaintyOptions options;
    std::unique_ptr<inputs::ModelInputs> in;
    if (const int code = PrepareUncertainty(h, runs, groups, cv, n, seed, 0, options, in))
      return code;
    auto plan = std::make_unique<q3_uncertainty_plan>();
    plan->plan = model::PlanUncertainty(*in, options);
    // The plan is still owned by the unique_ptr here, so it is freed on this return and *out stays
    // null.
    if (plan->plan.problem) return Fail(h, Q3_ERR_RUN, *plan->plan.problem);
    plan->analysis = AnalysisOf(*in, options);
    *out = plan.release();
    return Succeed(h);
  });
}

void q3_free_uncertainty_plan(q3_uncertainty_plan* plan) {
  delete plan;
}

int q3_uncertainty_runs(q3_handle* h, const q3_uncertainty_plan* plan, int64_t first, int64_t count,
                        int threads, q3_uncertainty_part** out) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!plan || !out) return Fail(h, Q3_ERR_ARGUMENT, "no plan, or no place for the part");
  *out = nullptr;
  const std::int64_t runs = plan->plan.options.runs;
  // first counts from 0 and the last run must fit: of 1000 runs, first 900 with count 100 passes
  // (900 <= 1000 - 100) and first 901 does not.
  if (first < 0 || count < 1 || first > runs - count) {
    return Fail(h, Q3_ERR_ARGUMENT,
                "Runs " + std::to_string(first + 1) + " to " + std::to_string(first + count) +
                    " are not runs of the analysis (1 to " + std::to_string(runs) + ")");
  }
  return Guarded(h, [&] {
    auto part = std::make_unique<q3_uncertainty_part>();
    part->analysis = plan->analysis;
    part->runs = runs;
    part->ranges = {{first, first + count}};
    model::WorkerPool pool(WorkersFor(threads, count));
    part->partial = model::ComputeUncertaintyRuns(plan->plan, first, count, pool);
    *out = part.release();
    return Succeed(h);
  });
}

int q3_merge_uncertainty_parts(q3_handle* h, q3_uncertainty_part* into,
                               const q3_uncertainty_part* from) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!into || !from || into == from) return Fail(h, Q3_ERR_ARGUMENT, "two parts are needed");
  if (into->analysis != from->analysis || into->runs != from->runs) {
    return Fail(h, Q3_ERR_ARGUMENT, "The parts are of different analyses");
  }
  // Built aside and checked before anything in into changes, so a refused merge leaves both parts
  // as they were.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  if (!MergedRanges(into->ranges, from->ranges, ranges)) {
    return Fail(h, Q3_ERR_ARGUMENT, "The parts hold some of the same runs");
  }
  return Guarded(h, [&] {
    model::MergeUncertaintyPartials(into->partial, from->partial);
    into->ranges = std::move(ranges);
    // The cached bytes describe the part before the merge; if kept, they would be handed out by
    // the next q3_save_uncertainty_part.
    into->bytes.clear();
    return Succeed(h);
  });
}

// Meant for two calls: a null buffer with size 0 gives the length alone, then a buffer of at least
// that size receives the bytes. The first call builds the cache in the part, so calls on one part
// must not run at the same time.
int q3_save_uncertainty_part(q3_handle* h, const q3_uncertainty_part* part, char* buffer,
                             size_t size, size_t* length) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!part) return Fail(h, Q3_ERR_ARGUMENT, "no part");
  return Guarded(h, [&] {
    auto* p = const_cast<q3_uncertainty_part*>(part);  // the cache of its bytes only
    if (p->bytes.empty()) {
      std::string& out = p->bytes;
      // q3_load_uncertainty_part reads in this order: fingerprint, number of runs, number of
      // ranges, two words a range, then the partial up to the end. One range makes 40 bytes before
      // the partial.
      PutWord(out, p->analysis);
      PutWord(out, static_cast<std::uint64_t>(p->runs));
      PutWord(out, p->ranges.size());
      for (const auto& [a, b] : p->ranges) {
        PutWord(out, static_cast<std::uint64_t>(a));
        PutWord(out, static_cast<std::uint64_t>(b));
      }
      model::AppendUncertaintyPartial(p->partial, out);
    }
    if (length) *length = p->bytes.size();
    if (!buffer && size == 0) return Succeed(h);
    if (!buffer || size < p->bytes.size()) {
      return Fail(h, Q3_ERR_BUFFER, "The part takes " + std::to_string(p->bytes.size()) + " bytes");
    }
    std::memcpy(buffer, p->bytes.data(), p->bytes.size());
    return Succeed(h);
  });
}

int q3_load_uncertainty_part(q3_handle* h, const char* bytes, size_t length,
                             q3_uncertainty_part** out) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!out || (!bytes && length > 0)) return Fail(h, Q3_ERR_ARGUMENT, "no bytes, or no place");
  *out = nullptr;
  return Guarded(h, [&] {
    std::string_view in(bytes ? bytes : "", length);
    auto part = std::make_unique<q3_uncertainty_part>();
    std::uint64_t runs = 0, ranges = 0;
    // Each word is read only if the one before it was there. A range takes 16 bytes, so a count
    // above in.size() / 16 cannot be true: 40 bytes left allow 2 at the most. This also bounds the
    // loop below.
    bool ok = TakeWord(in, part->analysis) && TakeWord(in, runs) && TakeWord(in, ranges) &&
              runs >= 1 && runs <= static_cast<std::uint64_t>(model::kMaxUncertaintyRuns) &&
              ranges <= in.size() / 16;
    part->runs = static_cast<std::int64_t>(runs);
    std::int64_t taken = 0;
    for (std::uint64_t i = 0; ok && i < ranges; ++i) {
      std::uint64_t a = 0, b = 0;
      // Each range must hold a run, end within the runs and start after the end of the one before.
      // A start equal to that end is refused too, since MergedRanges would have joined the two.
      ok = TakeWord(in, a) && TakeWord(in, b) && a < b && b <= runs &&
           (part->ranges.empty() || static_cast<std::int64_t>(a) > part->ranges.back().second);
      if (ok) {
        part->ranges.emplace_back(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
        taken += static_cast<std::int64_t>(b - a);
      }
    }
    if (ok) {
      auto partial = model::ReadUncertaintyPartial(in);
      // A part that stopped at a failed run holds fewer runs than its ranges.
      ok = partial && in.empty() && !part->ranges.empty() &&
           (partial->runs == taken || (partial->failedRun >= 0 && partial->runs < taken));
      if (ok) part->partial = std::move(*partial);
    }
    if (!ok) return Fail(h, Q3_ERR_ARGUMENT, "The bytes are not a part of an analysis");
    *out = part.release();
    return Succeed(h);
  });
}

void q3_free_uncertainty_part(q3_uncertainty_part* part) {
  delete part;
}

int q3_finish_uncertainty(q3_handle* h, const q3_uncertainty_plan* plan,
                          const q3_uncertainty_part* all, int threads) {
  if (!h) return Q3_ERR_ARGUMENT;
  if (!plan || !all) return Fail(h, Q3_ERR_ARGUMENT, "no plan, or no part");
  if (all->analysis != plan->analysis) {
    return Fail(h, Q3_ERR_ARGUMENT, "The part is of another analysis");
  }
  const std::int64_t runs = plan->plan.options.runs;
  // Only the part of every run has the answer, or names the failed run that
  // the analysis in one piece would name (the first by run number).
  if (all->ranges.size() != 1 || all->ranges[0].first != 0 || all->ranges[0].second != runs) {
    return Fail(h, Q3_ERR_ARGUMENT, "The part does not hold every run of the analysis");
  }
  return Guarded(h, [&] {
    const auto started = std::chrono::steady_clock::now();
    ForgetResults(h);
    model::UncertaintyResult result = model::FinishUncertainty(plan->plan, all->partial);
    if (!result.problem && !result.unresolved.empty()) {
      // Some wanted rank left its window: the runs once more here, keeping
      // every value of those series (a share of them at a time, so that
      // memory stays bounded), as the analysis on one machine does.
      model::WorkerPool pool(WorkersFor(threads, runs));
      // 33554432 values a pass, divided by the runs: 10000 runs allow 3355 series, so 5000
      // unresolved ones take passes of 3355 and 1645. At least 1, or more than 33554432 runs would
      // give a step of 0 and the loop would not end.
      const std::size_t perPass =
          std::max<std::size_t>(1, (std::size_t{32} << 20) / static_cast<std::size_t>(runs));
      const std::vector<model::UncertaintySeries> unresolved = result.unresolved;
      for (std::size_t from = 0; from < unresolved.size(); from += perPass) {
        const auto begin = unresolved.begin() + static_cast<std::ptrdiff_t>(from);
        const std::vector<model::UncertaintySeries> share(
            begin,
            begin + static_cast<std::ptrdiff_t>(std::min(perPass, unresolved.size() - from)));
        // The repeat is made for this share of the series only, but goes over all the runs, since
        // a percentile ranks the values of every run.
        const model::UncertaintyPlan repeat = model::RepeatPlan(plan->plan, share);
        const model::UncertaintyPartial again =
            model::ComputeUncertaintyRuns(repeat, 0, runs, pool);
        const model::UncertaintyResult filled =
            model::FinishUncertainty(plan->plan, all->partial, &again, &repeat);
        // A failed pass ends the call: filled, with its problem, is kept in place of result.
        if (filled.problem)
          return KeepUncertainty(h, filled, plan->plan.options, *plan->plan.in, 0);
        // Copies only the series of this share; the other unresolved ones were not repeated in
        // this pass.
        for (const model::UncertaintySeries& s : share) {
          for (std::size_t k = 0; k < model::kUncertaintyPercents.size(); ++k) {
            const auto p = static_cast<std::size_t>(s.point);
            result.percentile[s.column][k][p] = filled.percentile[s.column][k][p];
          }
        }
        result.repeatedRuns += runs;
      }
      result.unresolved.clear();
    }
    // The time covers the finish and the repeats in this call, not computing or merging the parts.
    return KeepUncertainty(
        h, std::move(result), plan->plan.options, *plan->plan.in,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  });
}
