/*
 * Runs the simulation for several input files in turn and shows their results together. The chosen
 * files live in flags.MultiRun, numbered from 1, where entries up to MultiRunFileCount are real
 * choices and the next one is filled by F1. Each accepted key changes that list and the screen is
 * redrawn from it; F10 turns it into paths for RunMultipleFiles. The flags for the current file
 * and directory change after a successful run, so a failed one leaves them alone.
 */
#include "screens/model/multiple_runs_screen.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/multiple_runs.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "screens/inputs/file_dialog.h"
#include "screens/model/run_menu.h"

namespace model {
namespace {

namespace keys = platform::keys;
// Stands in entry 1 while the count is 0, so that the box has a line to show; it is not a file
// name.
constexpr const char* kNoneSelected = "None Selected";
// Fills entries that hold no chosen file and is the pattern the file dialog starts with.
constexpr const char* kAnyInputFile = "*.qm3";

// The box is as wide as its title, or wider for a long file name, so that no
// name runs over its frame; a name too long even for the widest box keeps its
// end (the part that tells files apart).
void DrawFileList(shell::Toolkit& tk, const shell::MultiRunFileList& list) {
  constexpr int kWidestField = 72;  // the box then spans columns 2..78
  shell::ClearScreen(tk);
  shell::SetCursorHidden(tk, true);
  const std::string title = "FILES CHOSEN:  (" + std::to_string(kMaxMultiRunFiles) + " max)";
  // An empty list still takes one line, for the text in entry 1.
  const int m = list.MultiRunFileCount == 0 ? 1 : list.MultiRunFileCount;
  std::vector<std::string> names;
  int length = static_cast<int>(title.size());
  for (int k = 1; k <= m; ++k) {
    // Converted before shortening, because code page 437 has one byte per character: from here on
    // the size of a name is its width on screen.
    names.push_back(shell::ShortenFromLeft(platform::Utf8ToCp437(list.MultiRunFiles[k].Name.str()),
                                           kWidestField));
    length = std::max(length, static_cast<int>(names.back().size()));
  }
  // The title alone has 23 characters, giving w = 12: the frame runs from column 28 to 54 and the
  // text from 30 to 52, with a blank on either side.
  const int w = length / 2 + 1;
  shell::UseNormalColours(tk);
  tk.LineStyle = 2;
  shell::DrawBox(tk, 8, 40 - w, m + 11, w + 42);
  shell::DrawBox(tk, 10, 40 - w, m + 11, w + 42);
  shell::WriteField(tk, title, 42 - w, 9, length, true);
  for (int k = 1; k <= m; ++k) {
    shell::WriteField(tk, names[static_cast<std::size_t>(k - 1)], 42 - w, 10 + k, length, true);
  }
  tk.LineStyle = 1;
  shell::DrawHorizontalLine(tk, 25, 1, 79);
  shell::WriteField(tk, "   - To Add File      - To Delete File      - To Run Simulation", 10, 25,
                    30, true);
  // The key names go into the gaps left in the legend, so they have to be written after it.
  shell::WriteField(tk, "F1", 10, 25, 2, false);
  shell::WriteField(tk, "F2", 29, 25, 2, false);
  shell::WriteField(tk, "F10", 50, 25, 3, false);
}

void SetUpList(const inputs::ModelInputs&, shell::AppFlags& flags) {
  shell::MultiRunFileList& list = flags.MultiRun;
  const std::string directory =
      flags.WorkDirectory.empty() ? platform::CurrentDirectory() : flags.WorkDirectory.str();
  // Every entry gets a directory, not just the first, because F1 opens the dialog in the directory
  // of the entry it is about to fill.
  for (auto& entry : list.MultiRunFiles) {
    entry.Name = kAnyInputFile;
    entry.Directory = directory;
  }
  // A name with "*" is a pattern and not a loaded file, so it must not count as the first choice.
  if (flags.InputsLoaded && !flags.InputFileName.empty() &&
      flags.InputFileName.str().find('*') == std::string::npos) {
    list.MultiRunFiles[1].Name = flags.InputFileName;
    list.MultiRunFileCount = 1;
  } else {
    list.MultiRunFiles[1].Name = kNoneSelected;
    list.MultiRunFileCount = 0;
  }
}

// The file of an entry: its name in the directory the dialog chose it in.
std::string EntryPath(const shell::MultiRunFile& entry) {
  std::filesystem::path path(entry.Name.str());
  // An absolute name is used as it stands. Otherwise "a.qm3" chosen in "/data" gives
  // "/data/a.qm3", which does not depend on the directory current when the run starts.
  if (path.is_absolute() || entry.Directory.empty()) return path.string();
  return (std::filesystem::path(entry.Directory.str()) / path).string();
}

void ShowOutcome(shell::Toolkit& tk, const MultipleRunOutcome& outcome) {
  using Status = MultipleRunOutcome::Status;
  switch (outcome.status) {
    case Status::kDone:
      return;
    case Status::kNoMemory:
      shell::ShowMessage(tk, kNotEnoughMemory);
      return;
    case Status::kFileError:
      // Relies on the outcome carrying a file error whenever it has this status.
      shell::ShowMessage(tk, platform::DescribeFileError(*outcome.fileError));
      return;
    case Status::kNotComparable:
      shell::ShowMessage(tk, kNotComparable);
      return;
    case Status::kNotRunnable:
    case Status::kBadResults:
      shell::ShowMessage(tk, "File " + std::to_string(outcome.file) + " cannot be run: " +
                                 (outcome.problems.empty() ? "" : outcome.problems[0]));
      return;
  }
}

}  // namespace

bool RunMultipleSimulations(shell::Toolkit& tk, inputs::ModelInputs& in, shell::AppFlags& flags,
                            ResultBookkeeping& results, const output::GraphDevices* devices) {
  shell::MultiRunFileList& list = flags.MultiRun;
  // While MultipleRunsDone is unset the list is rebuilt from the current input file; this code
  // reads the flag but does not set it.
  if (!flags.MultipleRunsDone) SetUpList(in, flags);

  for (;;) {
    DrawFileList(tk, list);
    tk.console->Flush();
    int key = 0;
    do {
      shell::ReadKeyCode(tk);
      key = tk.LastKey;
    } while (key != keys::kF10 && key != keys::kEsc && key != keys::kF1 && key != keys::kF2);
    if (key == keys::kEsc) return false;
    if (key == keys::kF10) break;
    if (key == keys::kF2 && list.MultiRunFileCount > 0) {
      // Entries are dropped from the end, so the chosen ones stay without gaps. The directory is
      // kept, and the next F1 starts there.
      list.MultiRunFiles[list.MultiRunFileCount].Name = kAnyInputFile;
      --list.MultiRunFileCount;
      if (list.MultiRunFileCount == 0) list.MultiRunFiles[1].Name = kNoneSelected;
    }
    // With 11 files chosen, F1 just redraws the list.
    if (key == keys::kF1 && list.MultiRunFileCount < kMaxMultiRunFiles) {
      shell::MultiRunFile& e = list.MultiRunFiles[list.MultiRunFileCount + 1];
      e.Name = kAnyInputFile;
      std::string name = kAnyInputFile;
      std::string directory;
      const std::string start =
          e.Directory.empty() ? platform::CurrentDirectory() : e.Directory.str();
      const std::string chosen =
          inputs::SelectFile(tk, start, name, inputs::kChooseInputToRead, directory);
      // A name marked for creation names no file to run.
      if (!chosen.empty() && !name.empty() && name.front() != '&') {
        e.Name = name;
        e.Directory = directory;
        // The entry becomes part of the list here, after name and directory are both set.
        ++list.MultiRunFileCount;
      } else {
        e.Name = kAnyInputFile;
      }
    }
  }
  if (list.MultiRunFileCount == 0) return false;

  std::vector<MultipleRunFile> files;
  for (int k = 1; k <= list.MultiRunFileCount; ++k) {
    // The path opens the file, while the bare name is what the progress window gets to show.
    files.push_back({EntryPath(list.MultiRunFiles[k]), list.MultiRunFiles[k].Name.str()});
  }
  const MultipleRunOutcome outcome = RunMultipleFiles(
      files, in, results,
      [&tk](int, const std::string& name) {
        shell::ShowStatusWindow(tk, "Analyzing file ", name, "", true);
        tk.console->Flush();
      },
      [&tk](int reach, int reachCount) {
        shell::ShowStatusWindow(tk, "", ProgressText(reach, reachCount), false);
        tk.console->Flush();
      });
  // Returns before the flags are changed, so they still describe the inputs that were loaded
  // before.
  if (!outcome.ok()) {
    ShowOutcome(tk, outcome);
    return false;
  }
  // The last file's inputs are loaded: its name and directory are where a
  // later save goes.
  const shell::MultiRunFile& last = list.MultiRunFiles[list.MultiRunFileCount];
  flags.InputFileName = last.Name;
  if (!last.Directory.empty() && !platform::ChangeDirectory(last.Directory.str())) {
    flags.WorkDirectory = last.Directory;
  }
  shell::ShowStatusWindow(tk, "Graphing Results", "Loading Graphics Information From Disk", false);
  // Returns at once when there are no graph devices; the run still counts as completed.
  ShowRunGraphs(tk, in, results, kMultipleRun, devices);
  return true;
}

}  // namespace model
