#include "core/model/streaming_percentile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/model/sampling.h"

namespace {

using model::StreamingPercentile;

double Selected(std::vector<double> values, double q) {
  double out = 0;
  const double qs[] = {q};
  model::Percentiles(values, qs, std::span<double>(&out, 1));
  return out;
}

struct Sample {
  const char* name;
  std::vector<double> values;
};

std::vector<Sample> Samples() {
  std::mt19937_64 engine(12345);
  std::normal_distribution<double> normal(3, 0.5);
  std::vector<Sample> samples;
  std::vector<double> v(200000);
  for (double& x : v) x = std::exp(normal(engine));
  samples.push_back({"lognormal", v});
  // Few distinct values: long runs of ties at the wanted ranks.
  for (double& x : v) x = std::round(normal(engine) * 2) / 2;
  samples.push_back({"ties", v});
  std::fill(v.begin(), v.end(), 0.25);
  samples.push_back({"constant", v});
  // Infinities and signed zeros among ordinary numbers.
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = i % 97 == 0 ? INFINITY : i % 89 == 0 ? -INFINITY : i % 3 == 0 ? 0.0 : normal(engine);
  }
  samples.push_back({"infinities", v});
  samples.push_back({"one value", {7.5}});
  samples.push_back({"two values", {2, 1}});
  return samples;
}

TEST(StreamingPercentile, GivesExactlyThePercentileOfTheWholeSampleInRandomOrder) {
  for (const Sample& sample : Samples()) {
    for (double q : {0.0, 0.05, 0.5, 0.95, 1.0, 0.3333}) {
      SCOPED_TRACE(std::string(sample.name) + " q " + std::to_string(q));
      const auto n = static_cast<std::int64_t>(sample.values.size());
      StreamingPercentile whole(q, n);
      for (double x : sample.values) whole.Add(x);
      ASSERT_TRUE(whole.Value().has_value());
      const double want = Selected(sample.values, q);
      EXPECT_EQ(*whole.Value(), want);
      // Far fewer values are held than seen.
      if (n > 10000) {
        EXPECT_LT(whole.held(), static_cast<std::size_t>(n / 20));
      }
      // Parts of the sample merged in another order give the same.
      std::vector<StreamingPercentile> parts(3, StreamingPercentile(q, n));
      for (std::size_t i = 0; i < sample.values.size(); ++i) {
        parts[i * 3 / sample.values.size()].Add(sample.values[i]);
      }
      StreamingPercentile merged = parts[2];
      merged.Merge(parts[0]);
      if (n >= 3) {
        EXPECT_FALSE(merged.Value().has_value());  // a part is missing
      }
      merged.Merge(parts[1]);
      ASSERT_TRUE(merged.Value().has_value());
      EXPECT_EQ(*merged.Value(), want);
    }
  }
}

TEST(StreamingPercentile, NeverGivesAWrongAnswerWhenTheOrderIsNotRandom) {
  std::vector<double> v(50000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) * 0.001;
  for (const bool descending : {false, true}) {
    std::vector<double> order = v;
    if (descending) std::reverse(order.begin(), order.end());
    for (double q : {0.05, 0.5, 0.95}) {
      StreamingPercentile t(q, static_cast<std::int64_t>(order.size()));
      for (double x : order) t.Add(x);
      // Sorted input drives the wanted ranks out of the window: the tracker
      // must say so rather than answer.
      EXPECT_FALSE(t.Value().has_value()) << "descending " << descending << " q " << q;
    }
  }
  // Parts whose windows share nothing cannot be merged into an answer.
  StreamingPercentile low(0.5, 20000), high(0.5, 20000);
  for (int i = 0; i < 10000; ++i) {
    low.Add(i);
    high.Add(100000 + i);
  }
  low.Merge(high);
  EXPECT_EQ(low.count(), 20000);
  EXPECT_FALSE(low.Value().has_value());
}

}  // namespace
