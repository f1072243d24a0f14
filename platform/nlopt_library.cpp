#include <dlfcn.h>

#include <stdexcept>
#include <type_traits>

#define QUELMA3_LOADING_LIBRARY
#include "platform/nlopt_library.h"

namespace platform {

namespace {

struct Loaded {
  NloptFunctions functions;
  std::string problem;  // empty when every function was found
};

const Loaded& Load() {
  static const Loaded loaded = [] {
    Loaded l;
    void* handle = ::dlopen("libnlopt.so.0", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      l.problem = error != nullptr ? error : "libnlopt.so.0 cannot be loaded";
      return l;
    }
    const auto bind = [&](auto& fn, const char* symbol) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, symbol));
      if (fn == nullptr && l.problem.empty()) {
        l.problem = std::string("libnlopt.so.0 has no ") + symbol;
      }
    };
    bind(l.functions.nlopt_create, "nlopt_create");
    bind(l.functions.nlopt_destroy, "nlopt_destroy");
    bind(l.functions.nlopt_optimize, "nlopt_optimize");
    bind(l.functions.nlopt_set_lower_bounds, "nlopt_set_lower_bounds");
    bind(l.functions.nlopt_set_upper_bounds, "nlopt_set_upper_bounds");
    bind(l.functions.nlopt_set_maxeval, "nlopt_set_maxeval");
    bind(l.functions.nlopt_set_min_objective, "nlopt_set_min_objective");
    bind(l.functions.nlopt_set_xtol_abs1, "nlopt_set_xtol_abs1");
    bind(l.functions.nlopt_srand, "nlopt_srand");
    bind(l.functions.nlopt_force_stop, "nlopt_force_stop");
    return l;
  }();
  return loaded;
}

}  // namespace

bool NloptAvailable(std::string* why) {
  const Loaded& l = Load();
  if (why != nullptr) *why = l.problem;
  return l.problem.empty();
}

const NloptFunctions& Nlopt() {
  const Loaded& l = Load();
  if (!l.problem.empty()) throw std::runtime_error(l.problem);
  return l.functions;
}

}  // namespace platform
