// Runs the model from the command line, without the screens.
#pragma once

#include <iosfwd>
#include <string>

#include "app/command_line.h"

namespace shell {

// Performs the headless run the command line asks for. Returns the exit status:
// 0 success, 1 bad input or a failed run (messages on `err`). `out` receives
// what "-" names, and without --csv a short summary of the run (the river, the
// number of profile points, the head and end values of every reach).
int RunHeadless(const CommandLine& cmd, std::ostream& out, std::ostream& err);

}  // namespace shell
