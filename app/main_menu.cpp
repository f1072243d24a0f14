#include "app/main_menu.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "core/inputs/input_file.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/graphics_screen.h"
#include "screens/editing/input_screens.h"
#include "screens/inputs/file_dialog.h"
#include "screens/model/multiple_runs_screen.h"
#include "screens/model/run_menu.h"
#include "screens/output/graph_viewer.h"
#include "screens/output/print_results.h"
#include "screens/output/tabular_viewer.h"
#include "screens/shell/input_file_screens.h"

namespace shell {
namespace {

constexpr const char* kMemoryFileName = "Quelma3.fil";
// Two lines of at most a path each; anything far larger is not that file.
constexpr std::size_t kMaxMemoryFileBytes = 64 * 1024;
constexpr const char* kAnyInputFile = "*.qm3";
constexpr const char* kBannerHeading = "Q U E L M A 3     V E R S I O N  2.0";
constexpr const char* kMainMenu =
    "QUELMA3 MAIN MENU/Read Inputs From File/Save Inputs To File/Enter \\ Modify Model Inputs//"
    "Run Single Simulation/Run Multiple Simulations//View Tabular Output/View Graphics Output/"
    "Print Results//Quit";

enum MainMenuItem {
  kReadInputs = 1,
  kSaveInputs = 2,
  kModifyInputs = 3,
  kRunSingle = 4,
  kRunMultiple = 5,
  kViewTable = 6,
  kViewGraphs = 7,
  kPrintResults = 8,
  kQuit = 9,
};

// A directory the dialog can open: an empty remembered directory means the
// current one.
std::string DialogDirectory(const AppFlags& flags) {
  if (flags.WorkDirectory.empty()) return platform::CurrentDirectory();
  return flags.WorkDirectory.str();
}

// Reads the file named by InputFileName if it names an existing file without
// wildcards; otherwise (or when the file is damaged) falls back to "*.qm3".
void LoadRememberedFile(Session& s) {
  const std::string name = s.flags.InputFileName.str();
  if (!name.empty() && !platform::HasWildcards(name) && platform::FileExists(name) &&
      ReadInputFile(s.tk, s.flags.StartupInProgress, s.inputs, name)) {
    s.flags.InputsLoaded = true;
    return;
  }
  s.flags.InputFileName = kAnyInputFile;
}

// The two lines of the memory file, with either line end.
bool ReadMemoryFile(Session& s, std::string& directory, std::string& fileName) {
  std::string contents;
  if (auto error = platform::ReadWholeFile(kMemoryFileName, contents, kMaxMemoryFileBytes)) {
    ShowMessage(s.tk, platform::DescribeFileError(*error));
    return false;
  }
  auto nextLine = [&contents, pos = std::size_t{0}]() mutable {
    if (pos >= contents.size()) return std::string();
    std::size_t end = contents.find('\n', pos);
    if (end == std::string::npos) end = contents.size();
    std::string line = contents.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  directory = nextLine();
  fileName = nextLine();
  return true;
}

// A file name as the save prompt shows it. The prompt is the menu's title,
// and a title wider than 71 columns (with its leading blank) puts the menu box
// and its [1]/[2] answers off the screen: a longer name keeps its end, which
// tells files apart best, behind "...". A "/" would end the title and turn
// the rest of the name into menu items, so the separator is shown as "\".
std::string NameForPrompt(std::string_view fileName) {
  constexpr std::size_t kMaxShown = 54;  // 71 less " Save Changes to "
  // One cell per character of a name in UTF-8.
  std::string name = platform::Utf8ToCp437(fileName);
  std::replace(name.begin(), name.end(), '/', '\\');
  return ShortenFromLeft(name, kMaxShown);
}

// Where the inputs in memory belong: their file name, the directory text and
// the current directory, in which a save writes the name.
struct InputsPlace {
  std::string name;
  std::string workDirectory;
  std::string current;
};

InputsPlace PlaceOf(const Session& s) {
  return {s.flags.InputFileName.str(), s.flags.WorkDirectory.str(), platform::CurrentDirectory()};
}

// Puts back the place of the inputs after a dialog that was cancelled or whose
// file could not be used, so that every later save goes where they came from
// and never to a file the user did not choose.
void RestorePlace(Session& s, const InputsPlace& place) {
  s.flags.InputFileName = place.name;
  s.flags.WorkDirectory = place.workDirectory;
  if (place.current.empty() || place.current == platform::CurrentDirectory()) return;
  if (auto error = platform::ChangeDirectory(place.current)) {
    ShowMessage(s.tk, platform::DescribeFileError(*error));
  }
}

void ReadInputsFromFile(Session& s) {
  const InputsPlace before = PlaceOf(s);
  std::string name = kAnyInputFile;
  std::string workDirectory;
  const std::string chosen = inputs::SelectFile(s.tk, DialogDirectory(s.flags), name,
                                                inputs::kChooseInputToRead, workDirectory);
  s.flags.WorkDirectory = workDirectory;
  s.flags.InputFileName = name;
  if (chosen.empty()) {
    RestorePlace(s, before);
    return;
  }
  if (!name.empty() && name.front() == '&') {
    const std::string newName = name.substr(1);
    const std::string directory = s.flags.WorkDirectory.str();
    inputs::SetDefaultInputs(s.inputs);
    s.flags.InputFileName = newName;
    s.flags.WorkDirectory = directory;
  } else if (!ReadInputFile(s.tk, false, s.inputs, name)) {
    // The inputs in memory are still those of the previous file.
    RestorePlace(s, before);
    return;
  }
  s.flags.InputsLoaded = true;
  s.flags.ResultsValid = false;
  s.flags.InputsChanged = false;
  s.flags.AllocationChangedInputs = false;
}

void SaveInputsToFile(Session& s) {
  const InputsPlace before = PlaceOf(s);
  std::string name = s.flags.InputFileName.str();
  std::string workDirectory;
  bool createdEmpty = false;
  const std::string chosen =
      inputs::SelectFile(s.tk, DialogDirectory(s.flags), name, inputs::kChooseInputToSave,
                         workDirectory, &createdEmpty);
  if (chosen.empty()) {
    RestorePlace(s, before);
    return;
  }
  s.flags.WorkDirectory = workDirectory;
  s.flags.InputFileName = name;
  if (WriteInputFile(s.tk, s.inputs, s.flags.InputFileName)) {
    s.flags.InputsChanged = false;
    s.flags.AllocationChangedInputs = false;
    return;
  }
  // Nothing was saved: the empty file made for the new name goes again, and
  // the inputs stay where they came from.
  if (createdEmpty) platform::RemoveEmptyFile(platform::PathOnDisk(name));
  RestorePlace(s, before);
}

// The screen drivers and the printer the graph viewer uses.
output::GraphDevices GraphDevicesOf(Session& s) {
  return {s.graphicsDrivers, &s.flags.Printer};
}

// Item 5. Every file it reads replaces the inputs, so changed inputs are
// offered for saving first; leaving that question with Esc (or a save that
// fails) runs nothing, so that the changes are not lost.
void RunMultipleFromMenu(Session& s) {
  AppFlags& f = s.flags;
  int answer = 0;
  if (f.InputsChanged) {
    answer = OfferToSaveChanges(s);
    if (answer == -1) return;
    f.InputsChanged = false;
  }
  const output::GraphDevices devices = GraphDevicesOf(s);
  const bool ran = model::RunMultipleSimulations(s.tk, s.inputs, f, s.results, &devices);
  f.MultipleRunsDone = true;
  f.ResultsValid = true;
  // Without a completed run the inputs are still the ones not saved.
  if (!ran && answer == 2) f.InputsChanged = true;
  if (ran) f.AllocationChangedInputs = false;  // the inputs are now a file's
}

void ViewGraphs(Session& s) {
  if (!model::ResultsAvailable(s.results)) {
    ShowMessage(s.tk, "No results to show: the last run did not complete");
    return;
  }
  const output::GraphDevices devices = GraphDevicesOf(s);
  model::ShowRunGraphs(s.tk, s.inputs, s.results, s.results.ResultsRunType, &devices);
}

}  // namespace

bool RunStartup(Session& s, const std::optional<std::string>& argument) {
  AppFlags& f = s.flags;
  if (s.graphicsDrivers != nullptr && !platform::RegisterScreenDrivers(*s.graphicsDrivers)) {
    ShowMessage(s.tk, "Can not register Graphics Drivers");
    return false;
  }
  f.StartupInProgress = true;
  ShowStatusWindow(s.tk, kBannerHeading, "", true);
  s.tk.console->Flush();

  inputs::SetDefaultInputs(s.inputs);
  f.InputFileName.clear();
  f.WorkDirectory.clear();

  f.StartDirectory = platform::CurrentDirectory();
  f.ResultsValid = false;
  f.InputsLoaded = false;

  if (argument) {
    const std::string typed =
        platform::NormalizeSeparators(inputs::BoundedText<kMaxPathLength>(*argument).str());
    const platform::SplitName parts = platform::SplitPath(typed);
    if (!parts.directory.empty() && platform::DirectoryExists(parts.directory) &&
        !platform::ChangeDirectory(parts.directory)) {
      f.WorkDirectory = platform::CurrentDirectory();
    } else {
      f.WorkDirectory = f.StartDirectory.str();
    }
    f.InputFileName = parts.name + parts.extension;
    LoadRememberedFile(s);
  } else if (!platform::FileExists(kMemoryFileName)) {
    f.WorkDirectory = f.StartDirectory.str();
    f.InputFileName = kAnyInputFile;
  } else {
    std::string directory;
    std::string fileName;
    if (ReadMemoryFile(s, directory, fileName)) {
      const std::string before = f.WorkDirectory.str();
      f.WorkDirectory = directory;
      f.InputFileName = fileName;
      if (!f.WorkDirectory.empty() && platform::DirectoryExists(f.WorkDirectory.str())) {
        if (auto error = platform::ChangeDirectory(f.WorkDirectory.str())) {
          ShowMessage(s.tk, platform::DescribeFileError(*error));
          f.WorkDirectory = before;
        }
      } else {
        f.WorkDirectory = before;
      }
      LoadRememberedFile(s);
    } else {
      f.WorkDirectory = f.StartDirectory.str();
      f.InputFileName = kAnyInputFile;
    }
  }

  f.InputsChanged = false;
  f.AllocationChangedInputs = false;
  f.MultipleRunsDone = false;
  s.results.ResultsRunType = 0;
  s.results.ResultBlocksUsed = 0;
  s.results.SensitivityBlocksUsed = 0;
  f.StartupInProgress = false;
  f.MainMenuChoice = 1;
  return true;
}

int OfferToSaveChanges(Session& s) {
  if (s.flags.InputFileName.str().find('*') != std::string::npos) {
    s.flags.InputFileName = "TEMP.QM3";
  }
  int answer = 1;
  SelectFromMenu(s.tk, answer,
                 "Save Changes to " + NameForPrompt(s.flags.InputFileName.str()) + "/YES//NO");
  if (answer == 1 && !WriteInputFile(s.tk, s.inputs, s.flags.InputFileName)) {
    // The inputs were not saved: answer as if the prompt had been left, so
    // that no caller goes on as though they were safe.
    return -1;
  }
  if (answer == 1) s.flags.AllocationChangedInputs = false;
  return answer;
}

void RunMainMenu(Session& s) {
  AppFlags& f = s.flags;
  while (f.MainMenuChoice != kQuit) {
    SelectFromMenu(s.tk, f.MainMenuChoice, kMainMenu);
    switch (f.MainMenuChoice) {
      case kReadInputs:
        ReadInputsFromFile(s);
        break;
      case kSaveInputs:
        SaveInputsToFile(s);
        break;
      case kModifyInputs:
        // Changed from the first screen on, so that the program ended while
        // the screens are open still keeps what they stored.
        f.InputsChanged = true;
        editing::EditModelInputs(s.tk, s.inputs);
        break;
      case kRunSingle:
        if (f.InputsLoaded) {
          const output::GraphDevices devices = GraphDevicesOf(s);
          model::ShowRunMenu(s.tk, s.inputs, s.results, f.InputFileName.str(), &devices,
                             &f.AllocationChangedInputs);
          f.ResultsValid = true;
        }
        break;
      case kRunMultiple:
        RunMultipleFromMenu(s);
        break;
      case kViewTable:
        if (f.ResultsValid) output::ShowTabularOutput(s.tk, s.inputs, s.results);
        break;
      case kViewGraphs:
        if (f.ResultsValid) ViewGraphs(s);
        break;
      case kPrintResults:
        if (f.ResultsValid) output::PrintResults(s.tk, f, s.results);
        break;
      case kQuit:
      case -1: {
        int answer = 1;
        if (f.InputsChanged) answer = OfferToSaveChanges(s);
        f.MainMenuChoice = answer == -1 ? 1 : kQuit;
        break;
      }
      default:
        break;
    }
  }
}

std::string SaveInputsBeforeEnd(Session& s, int signal) {
  if (!s.flags.InputsChanged && !s.flags.AllocationChangedInputs) return "";
  const char* what = strsignal(signal);
  const std::string lead =
      std::string("quelma3: ended by ") + (what != nullptr ? what : "a signal") + "; ";
  std::string base = s.flags.InputFileName.str();
  if (base.empty() || platform::HasWildcards(base)) base = "TEMP.QM3";
  for (int n = 0; n <= 99; ++n) {
    const std::string name = base + ".save" + (n == 0 ? "" : "." + std::to_string(n));
    const std::filesystem::path path = std::filesystem::absolute(platform::PathOnDisk(name));
    // The name is taken first, so that no existing file is ever replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      platform::FileError error;
      error.number =
          platform::FileErrorNumberFor(std::error_code(errno, std::generic_category()), true);
      error.path = path.string();
      return lead +
             "the unsaved inputs could not be saved: " + platform::DescribeFileErrorInFull(error);
    }
    ::close(fd);
    if (auto error = inputs::WriteInputFileTo(path, s.inputs)) {
      platform::RemoveEmptyFile(path);
      return lead +
             "the unsaved inputs could not be saved: " + platform::DescribeFileErrorInFull(*error);
    }
    return lead + "the unsaved inputs were written to " + path.string();
  }
  return lead + "the unsaved inputs could not be saved: no free name beside " + base;
}

void RunExit(Session& s) {
  if (auto error = platform::ChangeDirectory(s.flags.StartDirectory.str())) {
    ShowMessage(s.tk, platform::DescribeFileError(*error));
  } else {
    // CRLF line ends, like the program's other text files.
    const std::string memory =
        s.flags.WorkDirectory.str() + "\r\n" + s.flags.InputFileName.str() + "\r\n";
    if (auto error = platform::WriteFileAtomically(kMemoryFileName, memory)) {
      ShowMessage(s.tk, platform::DescribeFileError(*error));
    }
  }
  model::FreeResultBlocks(s.results);
  ClearScreen(s.tk);
  SetCursorHidden(s.tk, false);
  s.tk.console->Flush();
}

}  // namespace shell
