// What the command line's front ends share: asking whether an option was
// given, guarding the input files against being written over, writing an
// output whole or not at all, reading and checking an input file for a run,
// and the progress line of a long run on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "platform/file_error.h"

namespace CLI {
class Option;
}

namespace shell {

// True when the parser saw `option` on the command line.
bool Given(const CLI::Option* option);

// `text` without the blanks and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// A number in the value of an option, read by one rule for every option:
// blanks and tabs around it are ignored, it may begin with one "+" or "-",
// and it is written in decimal ("2.5e-3" for a real). Hexadecimal, "inf",
// "nan", an empty text and anything after the number are refused; a real
// must be finite ("-0" is 0), a whole number must fit its type. `value` is
// set only on success.
bool ParseOptionNumber(std::string_view text, double& value);
bool ParseOptionNumber(std::string_view text, int& value);
bool ParseOptionNumber(std::string_view text, std::uint64_t& value);

// Whether two paths name one existing file (through links, "..", another
// spelling); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Whether the output `option` `target` ("-": standard output) names `file`
// itself, which writing it would lose; if so, says so on `err`.
bool NamesTheInputFile(const std::string& file, const std::optional<std::string>& target,
                       const char* option, std::ostream& err);

// Flushes `out`, standard output: false, with a message on `err`, when it
// did not take everything (a full disk, a closed pipe), so that a run that
// lost its output never ends with success.
bool WrittenToOut(std::ostream& out, std::ostream& err);

// Writes `text` to `path` ("-": standard output) whole or not at all;
// false with a message on `err` when it fails. `what` names the output in
// the message ("the profiles").
bool WriteHeadlessOutput(const std::string& path, const std::string& text, const char* what,
                         std::ostream& out, std::ostream& err);

// The error of an input file that could not be read, with a hint when the
// missing name is a pattern.
void ReportReadError(const platform::FileError& error, std::ostream& err);

// Survey and reach data from CSV for a run of one file (--observed,
// --reaches), and where the merged inputs go (--out without --calibrate).
struct CsvImports {
  std::optional<std::string> observed;
  std::optional<std::string> reaches;
  std::optional<std::string> mergedOut;

  bool any() const { return observed || reaches; }
};

// `file` read over the default inputs for a run; nullptr when it cannot be
// read, with the file error on `err`. A short file is read with a warning.
// Then the CSVs of `imports` replace the observed data and reach parameters
// (a CSV that cannot be read or taken, named with its line and column, gives
// nullptr too), and with `imports.mergedOut` the merged inputs are checked as
// for a run and written there.
std::unique_ptr<inputs::ModelInputs> LoadForRun(const std::string& file, std::ostream& err,
                                                const CsvImports& imports = {});

// Whether `in` passes the checks of the input screens and what a run needs;
// if not, every problem on `err`, one a line, under a line naming `file`.
bool CheckForRun(const inputs::ModelInputs& in, const std::string& file, std::ostream& err);

// With --json: marks `json` as the document of `mode` ("run", "calibrate",
// "allowable", ...) for `files`, with the river of `in`. Does nothing when
// `json` is null.
void BeginJson(nlohmann::ordered_json* json, const char* mode,
               const std::vector<std::string>& files, const inputs::ModelInputs& in);

// A line on standard error that follows a long run, shown only when `err` is
// standard error and that is a terminal: rewritten in place at most ten times
// a second, and wiped when the run ends or the line goes out of scope.
class TerminalProgress {
 public:
  explicit TerminalProgress(std::ostream& err);
  // Wipes the line; so does SIGINT, SIGTERM or SIGHUP while the object
  // lives (the signal then ends the process as it would have).
  ~TerminalProgress();
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  bool shown() const { return shown_; }
  // True when the line may be redrawn now: a tenth of a second after the
  // last time, or at once when `last` (the run's final state).
  bool Due(bool last = false);
  // Shows `line` in place of the one before, blanking what is left of a
  // longer one.
  void Write(const std::string& line);
  void Clear();

 private:
  std::ostream& err_;
  bool shown_;
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace shell
