// "Print Results": the results report on the printer, the profile table in a
// ".prn" file, or the whole report with its graphs as a PDF.
#pragma once

#include "core/model/results.h"
#include "screens/shell/app_state.h"
#include "screens/shell/toolkit.h"

namespace output {

inline constexpr const char* kPrintMenu = "Write to Printer or to File/Printer//File//PDF Report";

// Asks for the printer or a file. The printer form goes to the printer
// destination, which says where it went; the file form to the ".prn" file
// chosen in the file dialog (in mode 3, on a copy of the working directory);
// the PDF report (on the locale's paper) to a ".pdf" file chosen the same way.
// Both describe the inputs and the first block of the last completed run.
// A report that cannot be sent or written says why and is not claimed as
// printed. Without completed results it says so and returns.
void PrintResults(shell::Toolkit& tk, shell::AppFlags& flags,
                  const model::ResultBookkeeping& results);

}  // namespace output
