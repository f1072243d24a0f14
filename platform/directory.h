// Directory services: the current directory, existence tests, listings that
// match "*" / "?" patterns, and splitting a path as the user typed it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace platform {

// The process's current directory, in full.
std::string CurrentDirectory();
// Makes `path` the current directory; on failure returns the error and leaves
// the current directory as it was.
std::optional<FileError> ChangeDirectory(std::string_view path);

bool DirectoryExists(std::string_view path);
// True for an existing file that is not a directory.
bool FileExists(std::string_view path);

bool HasWildcards(std::string_view name);
// Whether `name` matches the pattern: "*" any run of characters, "?" any one
// character, letters compared without regard to case (so "*.qm3" lists
// "RIVER.QM3" too).
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Users may type "\" as well as "/" between directories.
std::string NormalizeSeparators(std::string_view path);

struct SplitName {
  std::string directory;  // up to and including the last separator; empty if none
  std::string name;       // without extension
  std::string extension;  // from the last "." of the final part, with the "."; may be empty
};
SplitName SplitPath(std::string_view path);

// Names of the normal files of the current directory that match `pattern`,
// sorted as a user expects (without regard to case), at most `limit` of them.
std::vector<std::string> ListMatchingFiles(std::string_view pattern, std::size_t limit);
// Names of the subdirectories of the current directory, ".." first (when the
// directory has a parent) and "." left out, sorted, at most `limit` of them.
std::vector<std::string> ListSubdirectories(std::size_t limit);

}  // namespace platform
