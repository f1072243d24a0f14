// The application's state for the interactive program: the flags of the main
// menu, the remembered directory and file name, and the records every screen
// shares.
#pragma once

#include <array>
#include <string>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"
#include "platform/printer.h"
#include "screens/inputs/file_dialog.h"

namespace shell {

// The longest path the system takes (PATH_MAX on Linux).
inline constexpr std::size_t kMaxPathLength = 4096;

// The files of a multiple simulation, kept for the whole program:
// MultiRunFiles[1..11], MultiRunFileCount of them in use.
struct MultiRunFile {
  inputs::BoundedText<inputs::kMaxFileNameLength> Name = "*.qm3";
  inputs::BoundedText<kMaxPathLength> Directory;
};
struct MultiRunFileList {
  std::array<MultiRunFile, 12> MultiRunFiles{};
  int MultiRunFileCount = 0;
};

struct AppFlags {
  // without directory; "*.qm3" when none is chosen
  inputs::BoundedText<inputs::kMaxFileNameLength> InputFileName;
  // Where input files are listed, read and written. Held in full, so that a
  // deep directory is remembered as it is: a cut one would name another
  // directory, or none, and a save would go elsewhere.
  inputs::BoundedText<kMaxPathLength> WorkDirectory;
  // the current directory at program start
  inputs::BoundedText<kMaxPathLength> StartDirectory;
  bool InputsLoaded = false;
  bool ResultsValid = false;
  bool InputsChanged = false;
  // The waste load allocation has stored discharge concentrations since the
  // inputs were last read or saved. Not a reason to offer a save (an
  // allocation is a trial, and only the input screens' edits ask), but the
  // inputs saved when the program is ended from outside keep them.
  bool AllocationChangedInputs = false;
  bool MultipleRunsDone = false;
  bool StartupInProgress = false;
  int MainMenuChoice = 1;
  // Where printer output goes (--printer names a file or device).
  platform::PrinterDestination Printer;
  MultiRunFileList MultiRun;  // set up by the first multiple simulation
};

}  // namespace shell
