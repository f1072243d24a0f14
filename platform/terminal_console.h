// The real terminal, through ncursesw.
#pragma once

#include <memory>

#include "platform/console.h"

namespace platform {

// Opens the terminal for full-screen use. Only one may exist at a time. The
// terminal is restored when the object goes, at normal exit, on SIGINT,
// SIGTERM and SIGHUP, and on a fatal error.
std::unique_ptr<Console> OpenTerminalConsole();

}  // namespace platform
