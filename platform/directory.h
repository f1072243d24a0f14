// Directory services: the current directory, existence tests, listings that
// match "*" / "?" patterns, and splitting a path as the user typed it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace platform {

// The process's current directory, in full; empty when it cannot be found
// (for instance when the directory has been removed).
std::string CurrentDirectory();
// Makes `path` the current directory; on failure returns the error and leaves
// the current directory as it was.
std::optional<FileError> ChangeDirectory(std::string_view path);

bool DirectoryExists(std::string_view path);
// True for an existing regular file (or a link to one); directories, devices
// and pipes are not files that the program reads or writes.
bool FileExists(std::string_view path);

// What an existing name is when it is neither a regular file nor a directory
// (links followed): "a FIFO", "a device" or "a socket"; nothing otherwise.
std::optional<std::string> SpecialFileKind(std::string_view path);

bool HasWildcards(std::string_view name);
// Whether `name` matches the pattern: "*" any run of characters, "?" any one
// character, letters compared without regard to case (so "*.qm3" lists
// "RIVER.QM3" too). A pattern ending in ".*" also matches names without an
// extension, so "*.*" matches every name.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Users may type "\" as well as "/" between directories.
std::string NormalizeSeparators(std::string_view path);
// The path to open for a name: the name itself when something of exactly
// that name exists (a file called "a\b.qm3" picked from a list), otherwise
// the name with its separators normalized.
std::string PathOnDisk(std::string_view name);

struct SplitName {
  std::string directory;  // up to and including the last separator; empty if none
  std::string name;       // without extension
  std::string extension;  // from the last "." of the final part, with the "."; may be empty
};
// Both "/" and "\" count as separators.
SplitName SplitPath(std::string_view path);

// Orders names as a user expects: without regard to case, ties broken by the
// exact characters so that the order never depends on the directory.
bool NameLess(std::string_view a, std::string_view b);

// Fills `names` with the regular files that match the last part of `pattern`,
// in the directory its directory part names (the current directory when it
// has none): names only, sorted with NameLess, at most `limit` of them (the
// first in that order). Hidden files (names beginning with ".") are listed
// only when the pattern itself begins with ".". On failure `names` is empty
// and the error is returned.
std::optional<FileError> ListMatchingFiles(std::string_view pattern, std::size_t limit,
                                           std::vector<std::string>& names);
// Fills `names` with the subdirectories of the current directory: ".." first
// (unless the current directory is the root), then the others sorted with
// NameLess, hidden ones and "." left out, at most `limit` names in all. On
// failure `names` is empty and the error is returned.
std::optional<FileError> ListSubdirectories(std::size_t limit, std::vector<std::string>& names);

}  // namespace platform
