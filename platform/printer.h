// Where printer ("PRN") output goes: a named file or device, the system's
// default printer through the print server, or a file the user is told about.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct PrinterDestination {
  // A file or device path (the --printer option); empty: the system's default
  // printer.
  std::string device;
  // Where the output is kept when no printer answers; empty: the current
  // directory.
  std::string fallbackDirectory;
};

struct PrintResult {
  bool ok = false;      // the bytes went to a printer or whole into a file
  std::string message;  // for the user: where they went, or why they did not
};

// Sends `bytes` as one raw job (the printer's own command stream, passed on
// unchanged). A named device is written whole, never through a shell. Without
// one the job goes to the print server's default destination; when no server
// answers, no default printer is set or the server refuses the job, the bytes
// are written into a new file "quelma3-print-NNN.out" in the fallback
// directory, and the message names it. Never throws.
PrintResult SendToPrinter(const PrinterDestination& dest, std::string_view bytes,
                          std::string_view jobTitle);

}  // namespace platform
