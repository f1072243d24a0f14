// Runs the model from the command line, without the screens.
#pragma once

#include <iosfwd>
#include <string>

#include "platform/file_error.h"
#include "shell/command_line.h"

namespace shell {

// Performs the headless run the command line asks for. Returns the exit status:
// 0 success, 1 bad input or a failed run (messages on `err`). `out` receives
// what "-" names, and without --csv a short summary of the run (the river, the
// number of profile points, the head and end values of every reach).
int RunHeadless(const CommandLine& cmd, std::ostream& out, std::ostream& err);

// A file error in full, not cut to the width of a message box:
// "File error 106 (invalid numeric format) at line 38: river.qm3".
std::string FileErrorText(const platform::FileError& e);

}  // namespace shell
