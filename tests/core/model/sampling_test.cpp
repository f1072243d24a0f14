/*
 * Checks the sampling helpers against known values and statistical properties: the inverse normal
 * distribution, stratified sampling, lognormal factors, percentiles and the uniform random source.
 * Samples come back as one flat vector, run by run, so dimension k of run i sits at i * dims + k
 * and the tests pull columns out with that index. Fixed seeds make the random tests repeatable.
 */
#include "core/model/sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

TEST(InverseStandardNormal, GivesTheTabulatedQuantiles) {
  struct Case {
    double p, z;
  };
  const Case cases[] = {
      {0.5, 0},
      {0.975, 1.959963984540054},
      {0.95, 1.6448536269514722},
      {0.05, -1.6448536269514722},
      {0.8413447460685429, 1.0},
      {0.001, -3.090232306167813},
      {1e-10, -6.361340902404056},
      {1e-6, -4.753424308822899},
  };
  for (const Case& c : cases) {
    // The bound is relative for large quantiles but absolute near zero: a purely relative one
    // would demand an exact 0 at p = 0.5, while z = -6.36 is allowed about 1.3e-14.
    EXPECT_NEAR(model::InverseStandardNormal(c.p), c.z, 2e-15 * std::max(1.0, std::abs(c.z)))
        << c.p;
  }
}

TEST(InverseStandardNormal, InvertsTheDistributionFunctionIntoTheTails) {
  for (double p = 1e-300; p < 0.5; p *= 3.7) {
    const double z = model::InverseStandardNormal(p);
    // The tolerance scales with p, since a fixed one would accept a wrong answer at 1e-300.
    EXPECT_NEAR(model::StandardNormalCdf(z), p, 1e-12 * p) << p;
    // The upper tail mirrors the lower one (where 1 - p keeps enough digits).
    if (p > 1e-6) {
      EXPECT_NEAR(model::InverseStandardNormal(1 - p), -z, 1e-9) << p;
    }
  }
  for (double p = 0.5; p < 1; p += 0.0137) {
    EXPECT_NEAR(model::StandardNormalCdf(model::InverseStandardNormal(p)), p, 1e-15) << p;
  }
}

TEST(InverseStandardNormal, EndsAndOutsideTheInterval) {
  EXPECT_EQ(model::InverseStandardNormal(0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(model::InverseStandardNormal(1), std::numeric_limits<double>::infinity());
  // NaN never compares equal, even to itself, so these use isnan where the infinities above can
  // use EXPECT_EQ.
  EXPECT_TRUE(std::isnan(model::InverseStandardNormal(-0.1)));
  EXPECT_TRUE(std::isnan(model::InverseStandardNormal(1.5)));
  EXPECT_TRUE(std::isnan(model::InverseStandardNormal(std::nan(""))));
}

TEST(LatinHypercube, EveryStratumOfEveryDimensionHoldsOneRun) {
  for (int runs : {1, 2, 7, 1000}) {
    const int dims = 3;
    const std::vector<double> s = model::LatinHypercube(runs, dims, 20261222);
    ASSERT_EQ(s.size(), static_cast<std::size_t>(runs * dims));
    for (int k = 0; k < dims; ++k) {
      std::vector<int> count(runs, 0);
      for (int i = 0; i < runs; ++i) {
        const double u = s[i * dims + k];
        // These asserts also guard the index below: u = 1 would count into slot runs, one past the
        // end.
        ASSERT_GT(u, 0);
        ASSERT_LT(u, 1);
        // Scaling by runs and truncating gives the stratum: with 7 runs, u = 0.37 becomes 2.59 and
        // falls in stratum 2.
        ++count[static_cast<int>(u * runs)];
      }
      EXPECT_TRUE(std::all_of(count.begin(), count.end(), [](int c) { return c == 1; }))
          << runs << " runs, dimension " << k;
    }
  }
}

TEST(LatinHypercube, DimensionsAreShuffledIndependently) {
  const int runs = 2000, dims = 3;
  const std::vector<double> s = model::LatinHypercube(runs, dims, 7);
  for (int a = 0; a < dims; ++a) {
    for (int b = a + 1; b < dims; ++b) {
      double sab = 0;
      for (int i = 0; i < runs; ++i) sab += (s[i * dims + a] - 0.5) * (s[i * dims + b] - 0.5);
      // The mean 0.5 and variance 1/12 of a uniform value are used as known. With 2000 runs the
      // result has a standard deviation of about 0.022.
      const double correlation = sab / runs / (1.0 / 12);
      // Independent permutations: about N(0, 1/runs), so well under 0.1.
      EXPECT_LT(std::abs(correlation), 0.1) << a << "," << b;
    }
  }
}

TEST(LatinHypercube, TheSeedDecides) {
  EXPECT_EQ(model::LatinHypercube(50, 2, 99), model::LatinHypercube(50, 2, 99));
  EXPECT_NE(model::LatinHypercube(50, 2, 99), model::LatinHypercube(50, 2, 100));
}

TEST(LognormalFactors, HaveMedianOneAndTheGivenCoefficientOfVariation) {
  const std::vector<double> cv = {0.1, 0.5, 1.5};
  const int runs = 20000;
  const std::vector<double> f = model::LognormalFactors(runs, cv, 3);
  for (std::size_t k = 0; k < cv.size(); ++k) {
    SCOPED_TRACE(cv[k]);
    std::vector<double> x(runs), logs(runs);
    for (int i = 0; i < runs; ++i) {
      x[i] = f[i * cv.size() + k];
      ASSERT_GT(x[i], 0);
      logs[i] = std::log(x[i]);
    }
    // A lognormal factor's coefficient of variation is sqrt(exp(sigma^2) - 1); solved for sigma,
    // cv = 0.5 gives sqrt(ln 1.25), about 0.472.
    const double sigma = std::sqrt(std::log(1 + cv[k] * cv[k]));
    EXPECT_DOUBLE_EQ(model::LognormalSigma(cv[k]), sigma);
    // Stratified: the median's order statistics lie in the middle strata.
    const double median = model::Percentile(x, 0.5);
    EXPECT_NEAR(std::log(median), 0, sigma * 2.0 / runs / 0.39);
    const double meanLog = std::accumulate(logs.begin(), logs.end(), 0.0) / runs;
    double ss = 0;
    for (double l : logs) ss += (l - meanLog) * (l - meanLog);
    EXPECT_NEAR(meanLog, 0, 1e-3 * sigma);
    EXPECT_NEAR(std::sqrt(ss / (runs - 1)), sigma, 5e-3 * sigma);
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / runs;
    double sx = 0;
    for (double v : x) sx += (v - mean) * (v - mean);
    // With median 1 the mean exceeds 1: cv = 1.5 gives sqrt(3.25), about 1.80. The bounds here are
    // wider than for the logs because a few large factors weigh heavily in both moments.
    EXPECT_NEAR(mean, std::exp(sigma * sigma / 2), 0.02 * mean);
    EXPECT_NEAR(std::sqrt(sx / (runs - 1)) / mean, cv[k], 0.05 * cv[k]);
  }
}

TEST(Percentile, InterpolatesLinearlyBetweenOrderStatistics) {
  struct Case {
    std::vector<double> values;
    double q, expected;
  };
  const std::vector<double> ten = {7, 2, 10, 4, 1, 9, 3, 8, 6, 5};
  // The position in the sorted values is q * (n - 1). For ten values and q = 0.05 that is 0.45, so
  // the answer lies 0.45 of the way from 1 to 2.
  const Case cases[] = {
      {{1, 2, 3, 4}, 0.5, 2.5}, {{4, 3, 2, 1}, 0, 1},   {{4, 3, 2, 1}, 1, 4},
      {{10}, 0.05, 10},         {{3, 1, 2}, 0.25, 1.5}, {ten, 0.05, 1.45},
      {ten, 0.95, 9.55},        {ten, 0.5, 5.5},        {{2, 2, 2, 5}, 0.5, 2},
  };
  for (const Case& c : cases) {
    std::vector<double> v = c.values;
    EXPECT_DOUBLE_EQ(model::Percentile(v, c.q), c.expected) << c.q;
  }
  std::vector<double> empty;
  EXPECT_TRUE(std::isnan(model::Percentile(empty, 0.5)));
}

TEST(Percentiles, GiveWhatPercentileGivesForEachQuantile) {
  model::UniformSource source(17);
  for (int n : {1, 2, 3, 20, 999, 1000}) {
    std::vector<double> sample(n);
    // Ties included: values on a coarse grid.
    for (double& v : sample) v = std::floor(source.Next() * 50);
    const std::vector<double> qs = {0, 0.05, 0.05, 0.5, 0.95, 0.999, 1};
    std::vector<double> out(qs.size());
    std::vector<double> work = sample;
    model::Percentiles(work, qs, out);
    for (std::size_t j = 0; j < qs.size(); ++j) {
      std::vector<double> one = sample;
      EXPECT_EQ(out[j], model::Percentile(one, qs[j])) << n << " " << qs[j];
    }
  }
}

TEST(UniformSource, DrawsWholeNumbersBelowTheBoundEvenly) {
  model::UniformSource source(5);
  std::vector<int> count(6, 0);
  for (int i = 0; i < 60000; ++i) ++count[source.Below(6)];
  // A count has a standard deviation of about 91, so 500 is more than five of them.
  for (int c : count) EXPECT_NEAR(c, 10000, 500);
  EXPECT_EQ(source.Below(1), 0u);
}

}  // namespace
