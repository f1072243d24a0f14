// The statistics of an uncertainty analysis: Latin hypercube samples of
// lognormal factors, and percentiles of a sample.
//
// Every number here comes from one seeded generator whose output the C++
// standard fixes (std::mt19937_64), turned into uniforms, permutations and
// normal deviates by this file's own code, so that a seed gives the same
// samples with every compiler and standard library.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace model {

// Uniform deviates from one seeded generator.
class UniformSource {
 public:
  explicit UniformSource(std::uint64_t seed);
  // The next value as a uniform deviate in the open interval (0, 1): the
  // midpoint of one of 2^53 equal cells, so never 0 or 1.
  double Next();
  // A whole number in 0 .. bound - 1, every one equally likely (bound >= 1).
  std::uint64_t Below(std::uint64_t bound);

 private:
  std::mt19937_64 engine_;
};

// The standard normal distribution function, and its inverse for p in (0, 1)
// (-inf at 0, +inf at 1, NaN outside), accurate to a few units in the last
// place.
double StandardNormalCdf(double z);
double InverseStandardNormal(double p);

// The sigma of the logarithm of a lognormal factor with median 1 and the
// given coefficient of variation: sqrt(ln(1 + cv^2)).
double LognormalSigma(double cv);

// A Latin hypercube sample of `runs` points in `dimensions` dimensions: in
// each dimension the unit interval is cut into `runs` equal strata, every
// stratum holds exactly one run (a random permutation per dimension), and the
// run lies uniformly at random within its stratum. Element [run * dimensions
// + k] is run's coordinate in dimension k, in (0, 1).
std::vector<double> LatinHypercube(int runs, int dimensions, std::uint64_t seed);

// Lognormal factors with median 1 and the coefficients of variation `cv` (one
// per dimension), from a Latin hypercube sample; the same layout.
std::vector<double> LognormalFactors(int runs, std::span<const double> cv, std::uint64_t seed);

// The q-quantile (q in [0, 1]) of `values` by linear interpolation between
// order statistics: with the values sorted x[0] <= ... <= x[n-1] and h =
// (n - 1) q, x[floor h] + (h - floor h) (x[floor h + 1] - x[floor h]).
// Reorders `values`; NaN for an empty sample.
double Percentile(std::span<double> values, double q);

// Several quantiles of one sample at once, by the same rule, for less work
// than one Percentile call each: out[j] is the qs[j]-quantile. Reorders
// `values`; NaN for an empty sample.
void Percentiles(std::span<double> values, std::span<const double> qs, std::span<double> out);

}  // namespace model
