// The real terminal, through ncursesw.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/end_request.h"

namespace platform {

// Ending the program from outside while the terminal is open. Without a
// handler, SIGTERM, SIGHUP and SIGINT restore the terminal and end the
// program at once. With one, the signal is only noted; where the program
// next waits for a key, the handler runs in the program's ordinary flow (the
// screen still up) and returns a message for standard error, then the
// terminal is restored, the message written and the process ended by the
// signal. A second such signal while the first waits ends the program at
// once. Ctrl-C and Ctrl-\ typed at the terminal are keys, not signals.
using EndHandler = std::function<std::string(int signal)>;
void SetEndHandler(EndHandler handler);

// Opens the terminal for full-screen use. Only one may exist at a time. The
// terminal is restored when the object goes, at normal exit, on SIGINT,
// SIGTERM and SIGHUP, and on a fatal error.
std::unique_ptr<Console> OpenTerminalConsole();

}  // namespace platform
