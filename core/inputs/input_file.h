// The ".qm3" input file: one complete ModelInputs as plain text, one value per
// line in a fixed order (2859 lines, CRLF line ends).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/inputs/model_inputs.h"
#include "platform/file_error.h"

namespace inputs {

inline constexpr int kInputFileLines = 2859;
// The last line of the run information (Block 2): a file may end after it
// (the older, shorter form) but not before.
inline constexpr int kRunInformationEndLine = 1653;
// Input files are about 50 KB; anything above this is not read.
inline constexpr std::size_t kMaxInputFileBytes = 1 << 20;

// The whole file text for the inputs, byte for byte as it is written.
std::string FormatInputFile(const ModelInputs& inputs);

// A real in the file's 23-character form, rounded to 15 significant digits,
// e.g. " 0.00000000000000E+0000" or "-2.50000000000000E-0003". Values that
// are not finite are written " INF", "-INF" and " NAN", which the reader
// takes back.
std::string FormatFileReal(double value);

// Reads one number token the way the file reader does: optional sign, digits
// with an optional decimal point, optional exponent; or INF, INFINITY, NAN in
// any case with an optional sign. A decimal beyond a double's range gives the
// matching infinity (or zero when too small), except that the largest double
// as written (1.79769313486232E+0308) and anything up to it gives the largest
// double. False for anything else.
bool ParseFileReal(std::string_view token, double& value);

// Parses file text into `inputs`, assigning every field the file carries.
// Every value is read from its own line; lines end with CRLF or LF, or CR
// alone in a file without LF. A file may end after the run information (line
// 1653): the missing numbers read as 0, texts as empty and the flag as false,
// and `shortFileNotice` (when given) receives a message for the user saying
// so, e.g. "File ends at line 2000: comments blank, observed data 0,
// complexity 0"; it is cleared otherwise. After the last value only blank
// lines and a DOS end-of-file mark (Ctrl-Z) may follow.
// Errors (`line` is 1-based): 106 for a token that is not a number or a
// number line without one; 201 for an integer outside -32768..32767 or a count
// or reach number outside 0..40; 38 for a file that ends before the run
// information is complete (`line` the last line it has, 0 when empty); 107 for
// anything else after the last value. On a damaged file returns the error and
// `inputs` may be partly assigned: callers parse into a copy (see
// ReadInputFileInto).
std::optional<platform::FileError> ParseInputFile(std::string_view text, ModelInputs& inputs,
                                                  std::string* shortFileNotice = nullptr);

// Reads the file at `path` into `inputs`. The file is parsed into a copy, and
// `inputs` is replaced only when the whole file was read; on any error it is
// left exactly as it was and the error is returned. A file larger than
// kMaxInputFileBytes is refused (108) without being read whole.
// `shortFileNotice` as for ParseInputFile.
std::optional<platform::FileError> ReadInputFileInto(const std::filesystem::path& path,
                                                     ModelInputs& inputs,
                                                     std::string* shortFileNotice = nullptr);

// Writes the inputs to `path` through a temporary file in the same directory
// and a rename, so a failed write leaves any old file whole. A line break
// inside a text is written as a blank, so that it cannot shift the lines.
// An empty path does nothing (as does an empty path for ReadInputFileInto).
std::optional<platform::FileError> WriteInputFileTo(const std::filesystem::path& path,
                                                    const ModelInputs& inputs);

}  // namespace inputs
