// The checks of the input screens as functions of the inputs, so that the
// screens, the run menu and the headless runner refuse the same things with
// the same words. Each returns the messages in the order the screen shows them;
// an empty list means the inputs pass.
#pragma once

#include <string>
#include <vector>

#include "inputs/model_inputs.h"

namespace model {

using Messages = std::vector<std::string>;

Messages CheckRunInformation(const inputs::ModelInputs& in);
Messages CheckUpstream(const inputs::ModelInputs& in);
// Discharge d (1..DischargeCount).
Messages CheckDischarge(const inputs::ModelInputs& in, int d);
// Reach r (1..ReachCount).
Messages CheckReach(const inputs::ModelInputs& in, int r);

// Everything a run needs beyond the screens' checks (values that only a file
// can bring in: a complexity other than 1..3, values that are not finite, ...),
// each message naming the reach and the value.
Messages CheckRunnable(const inputs::ModelInputs& in);

// All of the above in screen order: run information, upstream, each
// discharge, each reach, then CheckRunnable.
Messages CheckInputsForRun(const inputs::ModelInputs& in);

}  // namespace model
