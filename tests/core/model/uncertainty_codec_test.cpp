/*
 * Sends partial results of an uncertainty analysis through their byte form and checks that nothing
 * is lost. A plan is computed in ranges of runs, each giving a partial that is written, read back,
 * merged out of order and finished into the answer of a single local run. Truncated or damaged
 * bytes must be refused by the reader. Percentiles are compared bit by bit, so even a last-digit
 * rounding difference counts.
 */
#include "core/model/uncertainty_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/streaming_percentile.h"
#include "core/model/uncertainty.h"
#include "core/model/worker_pool.h"
#include "tests/model_support.h"

namespace {

using testing_support::LoadFixture;
using testing_support::Overridden;

// Unlike ==, this tells -0.0 from 0.0 and accepts a NaN with the same bits.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::string Bytes(const model::UncertaintyPartial& p) {
  std::string out;
  model::AppendUncertaintyPartial(p, out);
  return out;
}

// The reader advances the view past what it consumes, so an empty view shows that no bytes were
// left over. On failure a default partial is returned, which avoids reading an empty optional once
// the failed expectation is recorded.
model::UncertaintyPartial Read(const std::string& bytes) {
  std::string_view in(bytes);
  auto p = model::ReadUncertaintyPartial(in);
  EXPECT_TRUE(p.has_value());
  EXPECT_TRUE(in.empty());
  return p ? std::move(*p) : model::UncertaintyPartial{};
}

struct Analysis {
  std::unique_ptr<inputs::ModelInputs> in;
  model::UncertaintyOptions options;
};

// Two standards are set, which gives the two exceedance counts the tests rely on. The fixed seed
// lets separately computed ranges belong to the same analysis as the local run.
Analysis FortyReaches(int runs) {
  Analysis a{Overridden(LoadFixture("forty_reaches.qm3")), {}};
  a.in->Standards[0][1] = 0.5;
  a.in->Standards[1][1] = a.in->UpstreamRiverMile;
  a.in->Standards[0][2] = 0.2;
  a.options.runs = runs;
  a.options.seed = 4242;
  a.options.vary = {{1, 0.3}, {4, 0.4}, {7, 0.5}};
  return a;
}

TEST(UncertaintyCodec, PartialsSentAsBytesMergeIntoTheLocalAnswer) {
  const Analysis a = FortyReaches(3000);
  const model::UncertaintyResult local = model::RunUncertainty(*a.in, a.options);
  ASSERT_FALSE(local.problem) << *local.problem;
  const model::UncertaintyPlan plan = model::PlanUncertainty(*a.in, a.options);
  model::WorkerPool pool(2);
  // Each range's partial goes through its bytes, as from another process.
  const std::int64_t cuts[] = {0, 1100, 1101, 2400, 3000};
  model::UncertaintyPartial merged;
  // Ranges are merged out of order into a default partial. They hold 1100, 1, 1299 and 600 runs;
  // range 1 starts at run 1100 and holds that run alone.
  for (int i : {3, 0, 2, 1}) {
    const std::string bytes =
        Bytes(model::ComputeUncertaintyRuns(plan, cuts[i], cuts[i + 1] - cuts[i], pool));
    model::MergeUncertaintyPartials(merged, Read(bytes));
  }
  // The merged partial once more through bytes.
  const model::UncertaintyResult r = model::FinishUncertainty(plan, Read(Bytes(merged)));
  ASSERT_FALSE(r.problem) << *r.problem;
  ASSERT_TRUE(r.unresolved.empty());
  ASSERT_EQ(r.points, local.points);
  for (int col = 1; col < model::kResultColumns; ++col) {
    for (std::size_t k = 0; k < model::kUncertaintyPercents.size(); ++k) {
      for (int p = 0; p < r.points; ++p) {
        const auto i = static_cast<std::size_t>(p);
        ASSERT_TRUE(SameBits(r.percentile[col][k][i], local.percentile[col][k][i]))
            << "column " << col << " percentile " << k << " point " << p;
      }
    }
  }
  ASSERT_EQ(r.exceedances.size(), 2u);
  for (std::size_t k = 0; k < r.exceedances.size(); ++k) {
    EXPECT_EQ(r.exceedances[k].runsExceeding, local.exceedances[k].runsExceeding);
  }
}

TEST(UncertaintyCodec, AKeptEverythingPartialAndAFailureComeBackWhole) {
  model::UncertaintyPartial p;
  p.runs = 3;
  // failedRun counts from 0 while the message counts from 1, so 2 goes with run 3.
  p.failedRun = 2;
  p.failure = "run 3 (group 1 x 12.5) failed: TotalBed inf at river mile 4";
  p.runsExceeding = {1, 3};
  p.everything = {{0.5, -0.0, 2}, {INFINITY, 1, 1}};
  const model::UncertaintyPartial back = Read(Bytes(p));
  EXPECT_EQ(back.runs, 3);
  EXPECT_EQ(back.failedRun, 2);
  EXPECT_EQ(back.failure, p.failure);
  EXPECT_EQ(back.runsExceeding, p.runsExceeding);
  ASSERT_EQ(back.everything.size(), 2u);
  // EXPECT_EQ would accept 0.0 here, so the sign is checked through the bits.
  EXPECT_TRUE(SameBits(back.everything[0][1], -0.0));
  EXPECT_EQ(back.everything[1][0], INFINITY);
}

TEST(UncertaintyCodec, BytesThatAreNotAWholePartialAreRefused) {
  const Analysis a = FortyReaches(400);
  const model::UncertaintyPlan plan = model::PlanUncertainty(*a.in, a.options);
  model::WorkerPool pool(1);
  const std::string bytes = Bytes(model::ComputeUncertaintyRuns(plan, 0, 400, pool));
  // Cut anywhere: at every byte of the first words, then here and there.
  for (std::size_t n = 0; n < bytes.size(); n += n < 200 ? 1 : bytes.size() / 50 + 1) {
    std::string_view in(bytes.data(), n);
    EXPECT_FALSE(model::ReadUncertaintyPartial(in).has_value()) << "cut at " << n;
  }
  // A word changed: the layout is mark, byte order, runs, failed run, the
  // failure's length (0) and text, the 2 exceedance counts, the tracker count,
  // then each tracker: q, total, flags, low, high, below, ...
  const std::size_t tracker = 72;
  // Offsets are in bytes and a word takes 8: from a tracker at 72, its low bound is the fourth
  // word, at 72 + 24 = 96. The partial has 400 runs, so 399 is one fewer than the trackers saw and
  // 401 one more than could exceed.
  for (const auto& [at, word] : std::vector<std::pair<std::size_t, std::uint64_t>>{
           {0, 7},                                                      // the mark
           {8, 3},                                                      // the byte order
           {16, 399},                                                   // runs no tracker has seen
           {48, 401},                                                   // more exceeding than runs
           {tracker + 8, 4000},                                         // one tracker's total
           {tracker + 24, std::bit_cast<std::uint64_t>(std::nan(""))},  // its low bound
           {tracker + 40, std::uint64_t{1} << 40},                      // values below its window
       }) {
    // Each case damages a fresh copy, so a refusal comes from that one word.
    std::string damaged = bytes;
    ASSERT_LT(at + 8, damaged.size());
    std::memcpy(damaged.data() + at, &word, 8);
    std::string_view in(damaged);
    EXPECT_FALSE(model::ReadUncertaintyPartial(in).has_value()) << "word at " << at;
  }
}

}  // namespace
