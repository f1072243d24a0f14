#include "screens/inputs/file_dialog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file_error.h"

namespace inputs {
namespace {

namespace keys = platform::keys;

constexpr std::size_t kListCapacity = 51;
constexpr int kRowsShown = 11;
constexpr int kFirstListRow = 12;
constexpr int kFileColumn = 8;
constexpr int kDirectoryColumn = 43;
constexpr int kListFieldWidth = 29;
constexpr int kNameColumn = 7;
constexpr int kNameRow = 7;
constexpr int kNameFieldWidth = 68;
constexpr int kAnswerColumn = 45;
constexpr const char* kAnyInputFile = "*.qm3";
constexpr const char* kHelpLine = "  Use PgUp / PgDn to Move       Press     when done";

enum Focus { kNameField = 0, kFileList = 1, kDirectoryList = 2 };

struct EntryList {
  std::vector<std::string> entries;
  int top = 0;     // index of the first entry shown
  int cursor = 0;  // highlighted row among the 11 shown

  int Count() const { return static_cast<int>(entries.size()); }
  bool Empty() const { return entries.empty(); }
  const std::string& Highlighted() const { return entries[static_cast<std::size_t>(top + cursor)]; }
  void Reset() {
    entries.clear();
    top = 0;
    cursor = 0;
  }
};

struct Dialog {
  Dialog(shell::Toolkit& toolkit, std::string& nameText, int dialogMode)
      : tk(toolkit), name(nameText), mode(dialogMode) {}

  shell::Toolkit& tk;
  std::string& name;
  int mode;
  EntryList files;
  EntryList directories;
  int focus = kNameField;
  bool redraw = true;
  bool createdEmpty = false;  // the name returned was created as an empty file
  // The last directory the dialog knew to be current: where to climb back up
  // from when the current directory is removed under the dialog's feet.
  std::string knownDirectory;

  EntryList& List(int which) { return which == kFileList ? files : directories; }
  int Column(int which) const { return which == kFileList ? kFileColumn : kDirectoryColumn; }
};

std::string Cut(std::string_view text, std::size_t length) {
  return std::string(text.substr(0, std::min(text.size(), length)));
}

// A name as the console shows it, cut to `width` cells. The name itself (its
// bytes) is what the dialog keeps and returns; only its picture is converted,
// one cell per character, so that "Zürich.qm3" neither turns into line
// characters nor loses its end to the bytes of its accents.
std::string Shown(std::string_view name, std::size_t width) {
  return Cut(platform::Utf8ToCp437(name), width);
}

// Besides the characters a name begins with, "/" and "." start an entry: on
// this system an absolute path begins with "/" and a path to the parent with
// "..", and a typed path must not lose its first characters.
bool StartsEntry(int key, std::uint8_t ch) {
  if (key <= 32) return false;
  return ch == '*' || ch == '+' || ch == '-' || ch == '?' || ch == '_' || ch == '/' || ch == '.' ||
         (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

const shell::CharSet& NameCharacters() {
  static const shell::CharSet allowed = shell::MakeCharSet(
      "*+-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\\_");
  return allowed;
}

// ---- Drawing ---------------------------------------------------------------

void DrawNameField(Dialog& d, bool normal) {
  shell::WriteField(d.tk, Shown(d.name, kNameFieldWidth), kNameColumn, kNameRow, kNameFieldWidth,
                    normal);
}

// One of the 11 rows of a list; blank past its last entry.
void DrawEntry(Dialog& d, int which, int row, bool normal) {
  const EntryList& list = d.List(which);
  const int index = list.top + row;
  std::string text;
  if (index >= 0 && index < list.Count()) {
    text = Shown(list.entries[static_cast<std::size_t>(index)], kListFieldWidth);
  }
  shell::WriteField(d.tk, text, d.Column(which), kFirstListRow + row, kListFieldWidth, normal);
}

void DrawFocus(Dialog& d, bool normal) {
  if (d.focus == kNameField) {
    DrawNameField(d, normal);
  } else {
    DrawEntry(d, d.focus, d.List(d.focus).cursor, normal);
  }
}

void DrawLists(Dialog& d) {
  for (int row = 0; row < kRowsShown; ++row) {
    DrawEntry(d, kFileList, row, true);
    DrawEntry(d, kDirectoryList, row, true);
  }
  DrawFocus(d, false);
  if (d.focus != kNameField) DrawNameField(d, true);
}

void DrawScreen(Dialog& d) {
  shell::Toolkit& tk = d.tk;
  shell::ClearScreen(tk);
  tk.LineStyle = 1;
  shell::DrawBox(tk, 1, 1, 25, 79);
  tk.LineStyle = 2;
  shell::DrawBox(tk, 2, 33, 4, 47);
  shell::WriteAt(tk, 35, 3, "Select File");
  shell::DrawBox(tk, 6, 5, 8, 75);
  shell::DrawBox(tk, 9, 6, 23, 38);
  shell::WriteAt(tk, 16, 10, "File Name");
  shell::DrawBox(tk, 9, 42, 23, 74);
  shell::WriteAt(tk, 50, 10, "Change Directory");
  tk.LineStyle = 1;
  shell::DrawHorizontalLine(tk, 11, 6, 38);
  shell::DrawHorizontalLine(tk, 11, 42, 74);
  shell::WriteAt(tk, 10, 24, kHelpLine);
  shell::UseReverseColours(tk);
  shell::WriteAt(tk, 48, 24, "F10");
  shell::UseNormalColours(tk);
  d.redraw = true;
}

// A file or directory error: the message box, then the whole dialog again.
void ReportError(Dialog& d, const platform::FileError& error) {
  shell::ShowMessage(d.tk, platform::DescribeFileError(error));
  DrawScreen(d);
}

// ---- Directories and lists ---------------------------------------------------

// When the current directory has gone (removed while the dialog or the
// program was in it), moves to the nearest directory above the last known one
// that still exists, or to the root. Returns the directory that was lost.
std::optional<std::string> ClimbOutOfLostDirectory(Dialog& d) {
  if (!platform::CurrentDirectory().empty()) return std::nullopt;
  const std::string lost = d.knownDirectory;
  std::filesystem::path candidate(lost);
  while (candidate.is_absolute()) {
    if (!platform::ChangeDirectory(candidate.string())) break;
    if (candidate == candidate.parent_path()) break;
    candidate = candidate.parent_path();
  }
  if (platform::CurrentDirectory().empty()) platform::ChangeDirectory("/");
  d.knownDirectory = platform::CurrentDirectory();
  return lost;
}

void NoteCurrentDirectory(Dialog& d) {
  const std::string current = platform::CurrentDirectory();
  if (!current.empty()) d.knownDirectory = current;
}

// Makes `path` current; on failure shows the error and leaves the dialog in a
// directory that exists.
bool EnterDirectory(Dialog& d, const std::string& path) {
  if (auto error = platform::ChangeDirectory(path)) {
    ReportError(d, *error);
    ClimbOutOfLostDirectory(d);
    return false;
  }
  NoteCurrentDirectory(d);
  return true;
}

// Both lists afresh for the current directory, name as the file pattern.
void Refill(Dialog& d) {
  d.files.Reset();
  d.directories.Reset();
  d.focus = kNameField;
  d.redraw = true;

  if (auto lost = ClimbOutOfLostDirectory(d)) {
    ReportError(d, platform::FileError{platform::kPathNotFound, *lost, 0, ""});
  }
  // A pattern that still names another directory lists nothing here: the names
  // listed must be names in the current directory.
  if (platform::SplitPath(d.name).directory.empty() && !d.name.empty()) {
    std::vector<std::string> names;
    if (auto error =
            platform::ListMatchingFiles(d.name, std::numeric_limits<std::size_t>::max(), names)) {
      ReportError(d, *error);
    }
    for (auto& fileName : names) {
      if (d.files.entries.size() == kListCapacity) break;
      if (fileName.size() <= kMaxFileNameLength) d.files.entries.push_back(std::move(fileName));
    }
  }
  if (auto error = platform::ListSubdirectories(kListCapacity, d.directories.entries)) {
    ReportError(d, *error);
  }
}

// Goes into a directory that the user named and lists the input files there.
void OpenDirectory(Dialog& d, const std::string& path) {
  if (EnterDirectory(d, path)) d.name = kAnyInputFile;
  Refill(d);
}

// ---- Keys ---------------------------------------------------------------------

void MoveFocus(Dialog& d, bool forward) {
  DrawFocus(d, true);
  int next = d.focus;
  for (int step = 0; step < 3; ++step) {
    next = (next + (forward ? 1 : 2)) % 3;
    if (next == kNameField || !d.List(next).Empty()) break;
  }
  d.focus = next;
  if (d.focus != kNameField) {
    EntryList& list = d.List(d.focus);
    list.top = 0;
    list.cursor = 0;
    if (d.focus == kFileList) d.name = list.Highlighted();
  }
  d.redraw = true;
}

void MoveHighlight(Dialog& d, int delta) {
  if (d.focus == kNameField) return;
  EntryList& list = d.List(d.focus);
  if (list.Empty()) return;
  const int row = list.cursor + delta;
  const int index = list.top + row;
  if (row >= 0 && row < kRowsShown && index < list.Count()) {
    DrawEntry(d, d.focus, list.cursor, true);
    list.cursor = row;
    DrawEntry(d, d.focus, list.cursor, false);
  } else if (index >= 0 && index < list.Count()) {
    list.top += delta > 0 ? kRowsShown : -kRowsShown;
    list.top = std::max(std::min(list.top, list.Count() - kRowsShown), 0);
    list.cursor = index - list.top;
    d.redraw = true;
  }
  if (d.focus == kFileList) {
    d.name = list.Highlighted();
    DrawNameField(d, true);
  }
}

// Shows a yes/no question in the name field and reads the answer, echoing it.
// A long name gives way from its front, so that the question's end (the
// answers it takes) stays in the field.
bool AskYesNo(Dialog& d, std::string_view before, std::string_view name, std::string_view after) {
  const std::size_t room = kNameFieldWidth - before.size() - after.size();
  const std::string question = std::string(before) +
                               shell::ShortenFromLeft(platform::Utf8ToCp437(name), room) +
                               std::string(after);
  shell::WriteField(d.tk, question, kNameColumn, kNameRow, kNameFieldWidth, true);
  shell::ReadKeyCode(d.tk);
  shell::UseReverseColours(d.tk);
  shell::WriteAt(d.tk, kAnswerColumn, kNameRow, std::string(1, static_cast<char>(d.tk.LastChar)));
  shell::UseNormalColours(d.tk);
  return d.tk.LastKey == 'Y' || d.tk.LastKey == 'y';
}

// A typed pattern: if it names a directory in which files match, the dialog
// moves there and keeps only the pattern itself; then both lists afresh.
void ApplyPattern(Dialog& d) {
  const platform::SplitName parts = platform::SplitPath(d.name);
  if (!parts.directory.empty()) {
    std::vector<std::string> found;
    if (!platform::ListMatchingFiles(d.name, 1, found) && !found.empty() &&
        EnterDirectory(d, parts.directory)) {
      d.name = parts.name + parts.extension;
    }
  }
  Refill(d);
}

// A typed name without wildcards as it is spelled on disk: the name itself
// when that file exists, otherwise the one file in its directory whose name
// differs only in case (RIVER finds RIVER.QM3), otherwise the name unchanged.
std::string SpellingOnDisk(const std::string& name) {
  if (platform::FileExists(name)) return name;
  std::vector<std::string> found;
  if (platform::ListMatchingFiles(name, 2, found) || found.size() != 1) return name;
  return platform::SplitPath(name).directory + found.front();
}

// Enter or F10 on the name field. Returns the name to give back, if any.
std::optional<std::string> ConfirmName(Dialog& d) {
  d.name = platform::NormalizeSeparators(d.name);
  if (d.name.empty()) return std::nullopt;
  const platform::SplitName typed = platform::SplitPath(d.name);
  const std::string bareName = typed.name + typed.extension;

  if (bareName.empty()) {  // "DATA/": the user wants to go there
    if (platform::DirectoryExists(d.name)) {
      OpenDirectory(d, d.name);
    } else {
      ReportError(d, platform::FileError{platform::kPathNotFound, d.name, 0, ""});
    }
    return std::nullopt;
  }
  if (bareName.find_first_of("?*.") == std::string::npos) {
    const char* extension = d.mode == kChooseReportFile     ? ".prn"
                            : d.mode == kChooseDocumentFile ? ".pdf"
                                                            : ".qm3";
    d.name = Cut(d.name + extension, kMaxFileNameLength);
  }
  if (platform::HasWildcards(d.name)) {
    ApplyPattern(d);
    return std::nullopt;
  }
  d.name = SpellingOnDisk(d.name);
  // A name that is a directory is entered rather than taken for a file.
  if (platform::DirectoryExists(d.name)) {
    OpenDirectory(d, d.name);
    return std::nullopt;
  }
  // A FIFO or a device is no file to read inputs from, nor one to create: the
  // user learns what it is, and may write to it only when asked (another
  // program may be reading it).
  if (const std::optional<std::string> kind = platform::SpecialFileKind(d.name)) {
    if (d.mode == kChooseInputToRead) {
      shell::ShowMessage(d.tk, d.name + " is " + *kind + ", not an input file");
      DrawScreen(d);
      return std::nullopt;
    }
    if (AskYesNo(d, "", d.name, " is " + *kind + "; write to it (y,n) ?")) return d.name;
    DrawNameField(d, false);
    return std::nullopt;
  }
  const platform::SplitName parts = platform::SplitPath(d.name);
  const std::string fileName = parts.name + parts.extension;

  if (d.mode == kChooseInputToRead) {
    if (platform::FileExists(d.name)) {
      if (!parts.directory.empty()) {
        if (!EnterDirectory(d, parts.directory)) {
          Refill(d);
          return std::nullopt;
        }
        d.name = fileName;
      }
      return d.name;
    }
    if (!parts.directory.empty() && !platform::DirectoryExists(parts.directory)) {
      ReportError(d, platform::FileError{platform::kPathNotFound, parts.directory, 0, ""});
      return std::nullopt;
    }
    if (!AskYesNo(d, "Okay to Create File ", d.name, " (Y,N)")) return std::nullopt;
    // The new input set lives in the directory it was named in, so that its
    // name is a name in the working directory like every other.
    if (!parts.directory.empty()) {
      if (!EnterDirectory(d, parts.directory)) {
        Refill(d);
        return std::nullopt;
      }
      d.name = fileName;
    }
    d.name = "&" + d.name;
    return d.name;
  }

  if (platform::FileExists(d.name)) {
    if (AskYesNo(d, "Okay to Rewrite ", d.name, " (y,n) ?")) return d.name;
    DrawNameField(d, false);
    return std::nullopt;
  }
  if (auto error = platform::CreateEmptyFile(d.name)) {
    ReportError(d, *error);
    return std::nullopt;
  }
  d.createdEmpty = true;
  return d.name;
}

std::optional<std::string> Confirm(Dialog& d) {
  if (d.focus == kFileList) {
    if (d.files.Empty()) return std::nullopt;
    d.name = d.files.Highlighted();
    // A file picked from the list is overwritten only after the same question
    // a typed name gets.
    if (d.mode != kChooseInputToRead && !AskYesNo(d, "Okay to Rewrite ", d.name, " (y,n) ?")) {
      d.redraw = true;  // the name field and the highlighted entry as they were
      return std::nullopt;
    }
    // A leading "&" tells the caller to create a new input set: an existing
    // file whose name begins with one is named through the directory, so that
    // it is read rather than replaced by the defaults.
    if (d.mode == kChooseInputToRead && d.name.front() == '&') d.name = "./" + d.name;
    return d.name;
  }
  if (d.focus == kDirectoryList) {
    if (d.directories.Empty()) return std::nullopt;
    const std::string target = d.directories.Highlighted();
    OpenDirectory(d, target);
    return std::nullopt;
  }
  return ConfirmName(d);
}

std::string RunDialog(Dialog& d, std::string_view directory) {
  DrawScreen(d);
  if (!directory.empty()) {
    const std::string wanted = platform::NormalizeSeparators(directory);
    if (auto error = platform::ChangeDirectory(wanted)) {
      ReportError(d, *error);
      if (std::filesystem::path(wanted).is_absolute()) d.knownDirectory = wanted;
      ClimbOutOfLostDirectory(d);
    }
  }
  NoteCurrentDirectory(d);
  Refill(d);

  shell::Toolkit& tk = d.tk;
  while (true) {
    if (d.redraw) {
      DrawLists(d);
      d.redraw = false;
    }
    shell::ReadKeyCode(tk);
    if (StartsEntry(tk.LastKey, tk.LastChar)) {
      if (d.focus != kNameField) DrawFocus(d, true);
      d.focus = kNameField;
      shell::EditLine(tk, d.name, kNameColumn, kNameRow, kNameFieldWidth, NameCharacters());
    }
    switch (tk.LastKey) {
      case keys::kEnter:
      case keys::kF10:
        if (auto chosen = Confirm(d)) return *chosen;
        break;
      case keys::kEsc:
        return std::string();
      case keys::kTab:
      case keys::kPgDn:
        MoveFocus(d, true);
        break;
      case keys::kPgUp:
        MoveFocus(d, false);
        break;
      case keys::kUp:
      case keys::kLeft:
        MoveHighlight(d, -1);
        break;
      case keys::kDown:
      case keys::kRight:
        MoveHighlight(d, 1);
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string SelectFile(shell::Toolkit& tk, std::string_view directory, std::string& name, int mode,
                       std::string& workDirectory, bool* createdEmpty) {
  Dialog dialog(tk, name, mode);
  std::string chosen = RunDialog(dialog, directory);
  workDirectory = platform::CurrentDirectory();
  if (createdEmpty != nullptr) *createdEmpty = !chosen.empty() && dialog.createdEmpty;
  return chosen;
}

}  // namespace inputs
