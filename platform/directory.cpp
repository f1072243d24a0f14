/*
 * Wraps std::filesystem for listings, existence tests and path splitting, using its error_code
 * overloads so that a failure comes back as a FileError, an empty value or false. A listing clears
 * its result, reads the directory entry by entry, filters by type and name, and only then sorts
 * and cuts to the limit. The pattern matcher and the sort order share one case folding, which
 * knows ASCII letters only. The one lasting state is the process's current directory, which
 * relative paths and both listings depend on.
 */
#include "platform/directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Bytes from 0x80 up pass through unchanged, so "Ü" and "ü" count as different letters. The
// unsigned result makes such bytes sort after ASCII in NameLess.
unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// The bytes of the character that starts name[at]: names are kept in UTF-8,
// and "?" stands for one character as the user sees it, not for one byte of
// "ü". A byte that does not start a whole UTF-8 character is one character.
std::size_t CharacterLength(std::string_view name, std::size_t at) {
  const auto lead = static_cast<unsigned char>(name[at]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xC2 && lead <= 0xDF ? 2
                                                            : 1;
  // A sequence cut off by the end of the name counts as one byte, which also keeps the loop below
  // inside the string.
  if (name.size() - at < length) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(name[at + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// "*" and "?" over the whole name, letters folded. One remembered star is
// enough: a later star only ever needs the text after it, so the match is
// linear in practice and never worse than name length times pattern length.
bool WildcardMatch(std::string_view name, std::string_view pattern) {
  std::size_t n = 0;
  std::size_t p = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t starName = 0;
  // The star is tested first, so a "*" in the pattern is a wildcard even where the name holds a
  // literal "*". With "*.qm3" against "ab.qm3", "." fails on "a" and on "b", each time falling
  // back to the star, and then matches from position 2.
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      starName = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      n += CharacterLength(name, n);
      ++p;
    } else if (p < pattern.size() && Fold(pattern[p]) == Fold(name[n])) {
      ++n;
      ++p;
    } else if (starAt != std::string_view::npos) {
      // On a mismatch the remembered star takes in one more byte of the name, and the pattern
      // resumes just after the star.
      p = starAt + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over here, other than stars, has nothing to match: "a?" does not match "a".
  return p == pattern.size();
}

FileError DirectoryError(std::string_view path, const std::error_code& code) {
  FileError error;
  error.path = std::string(path);
  error.number = FileErrorNumberFor(code, false);
  // A directory that is not there is a missing path, not a missing file.
  if (code == std::errc::no_such_file_or_directory) error.number = kPathNotFound;
  return error;
}

// Sorts `names` with NameLess and keeps the first `limit` of them.
void SortAndLimit(std::vector<std::string>& names, std::size_t limit) {
  const auto less = [](const std::string& a, const std::string& b) { return NameLess(a, b); };
  if (names.size() > limit) {
    // Only the first `limit` places end up sorted; the rest are in no particular order and are
    // dropped by the resize.
    std::partial_sort(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(limit),
                      names.end(), less);
    names.resize(limit);
  } else {
    std::sort(names.begin(), names.end(), less);
  }
}

}  // namespace

std::string CurrentDirectory() {
  std::error_code ec;
  fs::path path = fs::current_path(ec);
  if (ec) return std::string();
  return path.string();
}

std::optional<FileError> ChangeDirectory(std::string_view path) {
  if (path.empty()) {
    return DirectoryError(path, std::make_error_code(std::errc::no_such_file_or_directory));
  }
  std::error_code ec;
  fs::current_path(fs::path(path), ec);
  if (ec) return DirectoryError(path, ec);
  return std::nullopt;
}

bool DirectoryExists(std::string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  // An error while looking, such as a parent directory that may not be searched, also gives false.
  return fs::is_directory(fs::path(path), ec);
}

bool FileExists(std::string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

std::optional<std::string> SpecialFileKind(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  switch (fs::status(fs::path(path), ec).type()) {
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::character:
    case fs::file_type::block:
      return "a device";
    case fs::file_type::socket:
      return "a socket";
    default:
      return std::nullopt;
  }
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (WildcardMatch(name, pattern)) return true;
  // "RIVER.*" and "*.*" are meant to take names without any extension too.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    // "RIVER.*" fails on "RIVER" above for want of a dot, so it is tried again as "RIVER"; "*.*"
    // becomes "*".
    return WildcardMatch(name, pattern.substr(0, pattern.size() - 2));
  }
  return false;
}

std::string NormalizeSeparators(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string PathOnDisk(std::string_view name) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as existing under its
  // exact name. `ec` is read after the call has set it.
  if (!name.empty() && fs::symlink_status(fs::path(name), ec).type() != fs::file_type::not_found &&
      !ec) {
    return std::string(name);
  }
  return NormalizeSeparators(name);
}

SplitName SplitPath(std::string_view path) {
  SplitName parts;
  std::size_t lastSeparator = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsSeparator(path[i])) lastSeparator = i;
  }
  std::string_view last = path;
  if (lastSeparator != std::string_view::npos) {
    parts.directory = std::string(path.substr(0, lastSeparator + 1));
    last = path.substr(lastSeparator + 1);
  }
  // "d\a.b.qm3" splits into "d\", "a.b" and ".qm3", while ".qm3" alone has an empty name and is
  // all extension. The three parts joined always give the path back.
  const std::size_t dot = last.rfind('.');
  if (last == "." || last == ".." || dot == std::string_view::npos) {
    parts.name = std::string(last);
  } else {
    parts.name = std::string(last.substr(0, dot));
    parts.extension = std::string(last.substr(dot));
  }
  return parts;
}

bool NameLess(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char fa = Fold(a[i]);
    const unsigned char fb = Fold(b[i]);
    if (fa != fb) return fa < fb;
  }
  // With equal folded prefixes the shorter name goes first. Only names of equal length that differ
  // in case reach the exact comparison, where "A" comes before "a".
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::optional<FileError> ListMatchingFiles(std::string_view pattern, std::size_t limit,
                                           std::vector<std::string>& names) {
  names.clear();
  const SplitName parts = SplitPath(pattern);
  const std::string wanted = parts.name + parts.extension;
  const bool showHidden = !wanted.empty() && wanted.front() == '.';
  const fs::path directory =
      parts.directory.empty() ? fs::path(".") : fs::path(NormalizeSeparators(parts.directory));
  const std::string shownPath = parts.directory.empty() ? CurrentDirectory() : parts.directory;

  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) return DirectoryError(shownPath, ec);
  for (const fs::directory_iterator end; it != end;) {
    const std::string fileName = it->path().filename().string();
    // Kept apart from `ec`, so an entry whose type cannot be read is left out without ending the
    // listing.
    std::error_code typeError;
    if ((showHidden || fileName.front() != '.') && it->is_regular_file(typeError) &&
        MatchesPattern(fileName, wanted)) {
      names.push_back(fileName);
    }
    // The error must be checked before the loop condition: a failed increment leaves the end
    // iterator, and a partial list would pass for a complete one.
    it.increment(ec);
    if (ec) {
      names.clear();
      return DirectoryError(shownPath, ec);
    }
  }
  SortAndLimit(names, limit);
  return std::nullopt;
}

std::optional<FileError> ListSubdirectories(std::size_t limit, std::vector<std::string>& names) {
  names.clear();
  const std::string current = CurrentDirectory();
  std::error_code ec;
  fs::directory_iterator it(fs::path("."), ec);
  if (ec) return DirectoryError(current, ec);
  for (const fs::directory_iterator end; it != end;) {
    const std::string entryName = it->path().filename().string();
    std::error_code typeError;
    if (entryName.front() != '.' && it->is_directory(typeError)) names.push_back(entryName);
    it.increment(ec);
    if (ec) {
      names.clear();
      return DirectoryError(current, ec);
    }
  }
  const bool hasParent = current != "/";
  // Must come before the subtraction below, where 0 - 1 would wrap to a huge limit.
  if (limit == 0) {
    names.clear();
    return std::nullopt;
  }
  // ".." takes one of the places: a limit of 10 leaves 9 for subdirectories. It is inserted after
  // sorting because a name such as "!x" would otherwise sort ahead of it.
  SortAndLimit(names, hasParent ? limit - 1 : limit);
  if (hasParent) names.insert(names.begin(), "..");
  return std::nullopt;
}

}  // namespace platform
