// The application's state for the interactive program: the flags of the main
// menu, the remembered directory and file name, and the records every screen
// shares.
#pragma once

#include <string>

#include "inputs/model_inputs.h"
#include "model/results.h"
#include "platform/printer.h"

namespace shell {

struct AppFlags {
  inputs::Text80 InputFileName;  // without directory; "*.qm3" when none is chosen
  // Where input files are listed, read and written. Held in full (up to 255
  // characters) so that a deep directory is remembered as it is.
  inputs::BoundedText<255> WorkDirectory;
  inputs::BoundedText<255> StartDirectory;  // the current directory at program start
  bool InputsLoaded = false;
  bool ResultsValid = false;
  bool InputsChanged = false;
  bool MultipleRunsDone = false;
  bool StartupInProgress = false;
  int MainMenuChoice = 1;
  // Where printer output goes (--printer names a file or device).
  platform::PrinterDestination Printer;
};

}  // namespace shell
