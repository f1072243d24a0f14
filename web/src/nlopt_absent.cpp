// The browser build has no NLopt to load: automatic calibration answers with
// the reason, as it does where the library is not installed. Everything else
// of a calibration (its checks, the misfit, the scaling of groups) is the
// core's own.
#include <stdexcept>
#include <string>

#define QUELMA3_LOADING_LIBRARY
#include "platform/nlopt_library.h"

namespace platform {

namespace {
constexpr const char* kAbsent = "the browser build has no NLopt optimisers";
}

bool NloptAvailable(std::string* why) {
  if (why) *why = kAbsent;
  return false;
}

const NloptFunctions& Nlopt() {
  throw std::runtime_error(kAbsent);
}

}  // namespace platform
