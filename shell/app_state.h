// The application's state for the interactive program: the flags of the main
// menu, the remembered directory and file name, and the records every screen
// shares.
#pragma once

#include <array>
#include <string>

#include "inputs/model_inputs.h"
#include "model/results.h"
#include "platform/printer.h"

namespace shell {

// The files of a multiple simulation, kept for the whole program:
// MultiRunFiles[1..11], MultiRunFileCount of them in use.
struct MultiRunFile {
  inputs::Text80 Name = "*.qm3";
  inputs::BoundedText<255> Directory;
};
struct MultiRunFileList {
  std::array<MultiRunFile, 12> MultiRunFiles{};
  int MultiRunFileCount = 0;
};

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
  MultiRunFileList MultiRun;  // set up by the first multiple simulation
};

}  // namespace shell
