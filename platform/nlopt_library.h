// The optimiser library of automatic calibration (NLopt), loaded when first used instead of at
// every start, so that a run which does not need it starts without it (and without the libraries it
// needs in turn).
//
// A file that calls it includes the library's headers and then this one:
// each call keeps its name and its type and goes through the loaded library.
// Include it after every other header.
#pragma once

#include <nlopt.h>

#include <string>

namespace platform {

struct NloptFunctions {
  decltype(&::nlopt_create) nlopt_create = nullptr;
  decltype(&::nlopt_destroy) nlopt_destroy = nullptr;
  decltype(&::nlopt_optimize) nlopt_optimize = nullptr;
  decltype(&::nlopt_set_lower_bounds) nlopt_set_lower_bounds = nullptr;
  decltype(&::nlopt_set_upper_bounds) nlopt_set_upper_bounds = nullptr;
  decltype(&::nlopt_set_maxeval) nlopt_set_maxeval = nullptr;
  decltype(&::nlopt_set_min_objective) nlopt_set_min_objective = nullptr;
  decltype(&::nlopt_set_xtol_abs1) nlopt_set_xtol_abs1 = nullptr;
  decltype(&::nlopt_srand) nlopt_srand = nullptr;
  decltype(&::nlopt_force_stop) nlopt_force_stop = nullptr;
};

// Loads libnlopt.so.0 once; false, with the reason in `why`, when it cannot be.
bool NloptAvailable(std::string* why = nullptr);

// The functions; throws std::runtime_error, saying why, when the library
// cannot be loaded.
const NloptFunctions& Nlopt();

}  // namespace platform

// The calls, sent through the loaded library (not in the loader itself).
#ifndef QUELMA3_LOADING_LIBRARY
// clang-format off
#define nlopt_create (::platform::Nlopt().nlopt_create)
#define nlopt_destroy (::platform::Nlopt().nlopt_destroy)
#define nlopt_optimize (::platform::Nlopt().nlopt_optimize)
#define nlopt_set_lower_bounds (::platform::Nlopt().nlopt_set_lower_bounds)
#define nlopt_set_upper_bounds (::platform::Nlopt().nlopt_set_upper_bounds)
#define nlopt_set_maxeval (::platform::Nlopt().nlopt_set_maxeval)
#define nlopt_set_min_objective (::platform::Nlopt().nlopt_set_min_objective)
#define nlopt_set_xtol_abs1 (::platform::Nlopt().nlopt_set_xtol_abs1)
#define nlopt_srand (::platform::Nlopt().nlopt_srand)
#define nlopt_force_stop (::platform::Nlopt().nlopt_force_stop)
// clang-format on
#endif
