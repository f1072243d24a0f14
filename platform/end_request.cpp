/*
 * Gives the signal flag its single definition, zero before any handler runs.
 */
#include "platform/end_request.h"

namespace platform {

volatile std::sig_atomic_t g_pendingEndSignal = 0;

}  // namespace platform
