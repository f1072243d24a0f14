// The browser build links NLopt itself (compiled from Debian's source of the
// version the program loads), so automatic calibration runs the same
// optimisers as the program; there is no library to load at run time.
#define QUELMA3_LOADING_LIBRARY
#include "platform/nlopt_library.h"

namespace platform {

// Every function the loader binds is named here; a function added there and
// not here would be a null pointer that calibration calls.
static_assert(sizeof(NloptFunctions) == 10 * sizeof(void (*)()),
              "NloptFunctions changed: link each of its functions below");

bool NloptAvailable(std::string* why) {
  if (why) why->clear();
  return true;
}

const NloptFunctions& Nlopt() {
  static const NloptFunctions linked = {
      .nlopt_create = &::nlopt_create,
      .nlopt_destroy = &::nlopt_destroy,
      .nlopt_optimize = &::nlopt_optimize,
      .nlopt_set_lower_bounds = &::nlopt_set_lower_bounds,
      .nlopt_set_upper_bounds = &::nlopt_set_upper_bounds,
      .nlopt_set_maxeval = &::nlopt_set_maxeval,
      .nlopt_set_min_objective = &::nlopt_set_min_objective,
      .nlopt_set_xtol_abs1 = &::nlopt_set_xtol_abs1,
      .nlopt_srand = &::nlopt_srand,
      .nlopt_force_stop = &::nlopt_force_stop,
  };
  return linked;
}

}  // namespace platform
