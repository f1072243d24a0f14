// A request from outside (a signal) to end the program, noted where the
// program cannot act on it and carried out where it next waits for a key.
#pragma once

#include <csignal>

namespace platform {

// The signal of a request to end the program that waits to be carried out;
// 0 for none. Only a signal handler sets it.
extern volatile std::sig_atomic_t g_pendingEndSignal;

// Whether a request to end the program waits: a wait for a key that the
// console does not see (a graph window's) gives up, so that the console's
// next wait carries it out.
inline bool EndRequested() {
  return g_pendingEndSignal != 0;
}

}  // namespace platform
