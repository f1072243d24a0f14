// --report OUT.pdf | OUT.html: the run the command line asks for, made as it
// would be without the report (its outputs written, its results printed),
// and then the whole of it as a report.
#pragma once

#include <iosfwd>

#include "app/command_line.h"

namespace shell {

// Returns the exit status: that of the run when it fails (no report is
// written then, but for an allocation whose answer is that a standard cannot
// be met: its report is written and the status stays 1), else 0, or 1 when
// the report cannot be made or written.
int RunReport(const CommandLine& cmd, std::ostream& out, std::ostream& err);

}  // namespace shell
