/*
 * Binds NLopt's functions into one table on first use, which both public functions then consult.
 * The macro must precede the header, whose call-redirecting defines would otherwise rewrite the
 * member names below.
 */
#define QUELMA3_LOADING_LIBRARY
#include "platform/nlopt_library.h"

#include "platform/shared_library.h"

namespace platform {

namespace {

using Loaded = LoadedLibrary<NloptFunctions>;

const Loaded& Load() {
  // Initialised once, even when several threads make the first call together.
  static const Loaded loaded =
      LoadLibrary<NloptFunctions>("libnlopt.so.0", [](auto bind, NloptFunctions& f) {
        // A member added to NloptFunctions needs its own line here, or it stays nullptr.
        bind(f.nlopt_create, "nlopt_create");
        bind(f.nlopt_destroy, "nlopt_destroy");
        bind(f.nlopt_optimize, "nlopt_optimize");
        bind(f.nlopt_set_lower_bounds, "nlopt_set_lower_bounds");
        bind(f.nlopt_set_upper_bounds, "nlopt_set_upper_bounds");
        bind(f.nlopt_set_maxeval, "nlopt_set_maxeval");
        bind(f.nlopt_set_min_objective, "nlopt_set_min_objective");
        bind(f.nlopt_set_xtol_abs1, "nlopt_set_xtol_abs1");
        bind(f.nlopt_srand, "nlopt_srand");
        bind(f.nlopt_force_stop, "nlopt_force_stop");
      });
  return loaded;
}

}  // namespace

bool NloptAvailable(std::string* why) {
  return Load().Available(why);
}

const NloptFunctions& Nlopt() {
  return Load().Calls();
}

}  // namespace platform
