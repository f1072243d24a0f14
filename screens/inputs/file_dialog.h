// The full-screen dialog through which the user names a file: a name field, the
// files that match the current pattern and the subdirectories.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "screens/shell/toolkit.h"

namespace inputs {

// The longest file name the dialog lists and returns (NAME_MAX on Linux, in
// bytes: a name in UTF-8 takes up to four for a character). A caller keeps the
// name in a text that long, so that no name is cut into another.
inline constexpr std::size_t kMaxFileNameLength = 255;

enum FileDialogMode : int {
  kChooseInputToRead = 1,   // ".qm3" added; a missing file may be created ("&" prefix)
  kChooseInputToSave = 2,   // ".qm3" added; asks before rewriting
  kChooseReportFile = 3,    // ".prn" added; asks before rewriting
  kChooseDocumentFile = 4,  // ".pdf" added; asks before rewriting
};

// Makes `directory` current, runs the dialog, and returns the chosen name, or
// an empty text when the user leaves with Esc. `name` is edited in place and
// holds the chosen (or last typed or highlighted) name; in mode 1 a leading
// "&" marks a file to be newly created. On every return `workDirectory`
// receives the then current directory in full. In modes 2 and 3 a new name is
// created as an empty file before the dialog returns; `createdEmpty`, when
// given, tells whether that happened, so that a caller whose write then fails
// can remove the empty file again.
std::string SelectFile(shell::Toolkit& tk, std::string_view directory, std::string& name, int mode,
                       std::string& workDirectory, bool* createdEmpty = nullptr);

}  // namespace inputs
