// Whole-file reads and all-or-nothing writes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_error.h"

namespace platform {

// Reads the whole file into `contents`. A file of more than `limit` bytes is
// refused (kFileTooLarge) without being read whole: a regular file by its
// size, anything else (a device, a pipe) once the limit is passed.
std::optional<FileError> ReadWholeFile(const std::filesystem::path& path, std::string& contents,
                                       std::size_t limit = static_cast<std::size_t>(-1));

// Writes `contents` to a new temporary file in the directory of `path`, flushes
// it to disk and renames it over `path`. On any failure the temporary file is
// removed, an existing file at `path` is left whole, and the error is returned.
// A device or pipe at `path` is written directly instead: without waiting for
// a FIFO to be opened for reading (one that no program reads is refused, with
// `noReader` set in the error), unless `readers` says to wait, as a command
// line run whose output another program is about to read does. A file the
// user may not write (read-only) is refused rather than replaced, with
// `readOnly` set in the error.
enum class FifoReaders { kRefuseWhenNone, kWaitForOne };
std::optional<FileError> WriteFileAtomically(const std::filesystem::path& path,
                                             std::string_view contents,
                                             FifoReaders readers = FifoReaders::kRefuseWhenNone);

// Creates `path` as an empty file if it does not exist (an existing file is
// left as it is).
std::optional<FileError> CreateEmptyFile(const std::filesystem::path& path);

// Removes `path` if it is still an empty regular file (one made by
// CreateEmptyFile for a write that then failed); anything else is left alone.
void RemoveEmptyFile(const std::filesystem::path& path);

}  // namespace platform
