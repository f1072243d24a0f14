// Writes, as C++ source, the argument of every exp, expm1 and log1p call that
// one run of the benchmarks' 40-reach river (no deposition) makes, in the
// order made. Linked with --wrap for the three functions, so that every call
// from the model passes through the recorders below; engine_floor_bench then
// times exactly these calls alone, without any recorder in its way.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/forty_reach_river.h"
#include "core/model/profile.h"
#include "core/model/run_parameters.h"
#include "core/model/simulation.h"

namespace {
bool recording = false;
std::vector<double> expArgs, expm1Args, log1pArgs;
}  // namespace

extern "C" {
double __real_exp(double);
double __real_expm1(double);
double __real_log1p(double);
double __wrap_exp(double x) {
  if (recording) expArgs.push_back(x);
  return __real_exp(x);
}
double __wrap_expm1(double x) {
  if (recording) expm1Args.push_back(x);
  return __real_expm1(x);
}
double __wrap_log1p(double x) {
  if (recording) log1pArgs.push_back(x);
  return __real_log1p(x);
}
}

namespace {
bool Write(std::FILE* f, const char* name, const std::vector<double>& v) {
  std::fprintf(f, "inline constexpr double %s[] = {\n", name);
  for (double x : v) std::fprintf(f, "    %a,\n", x);
  // An empty array is not C++: a lone 0 stands for none, counted out below.
  if (v.empty()) std::fprintf(f, "    0,\n");
  std::fprintf(f, "};\ninline constexpr int %sCount = %zu;\n", name, v.size());
  return !std::ferror(f);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  const auto in = bench_rivers::FortyReachRiver(false);
  const auto p = std::make_unique<model::RunParameters>(model::RunParametersOf(*in));
  auto results = std::make_unique<model::SimulationResults>();
  recording = true;
  model::RunSimulation(*p, *results);
  recording = false;
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok =
      std::fprintf(
          f, "// Written by engine_libm_calls: the libm calls of one run.\n#pragma once\n") > 0;
  ok = Write(f, "kRunExpArguments", expArgs) && ok;
  ok = Write(f, "kRunExpm1Arguments", expm1Args) && ok;
  ok = Write(f, "kRunLog1pArguments", log1pArgs) && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  std::printf("%zu exp, %zu expm1, %zu log1p\n", expArgs.size(), expm1Args.size(),
              log1pArgs.size());
  return 0;
}
