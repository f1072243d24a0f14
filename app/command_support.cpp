/*
 * Turns option text into numbers, loads and checks a run's inputs, writes its results and shows
 * its progress on a terminal. Failures are reported as messages on the error stream the caller
 * passes in, and the caller learns of them through a false or null result. Inputs are built up in
 * layers: defaults, the input file, then the CSV imports, after which the merged inputs may be
 * written out. The progress line shares its width with a signal handler through file-level
 * variables, which describe one line at a time.
 */
#include "app/command_support.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string_view>
#include <type_traits>

#include "core/inputs/csv_import.h"
#include "core/inputs/input_file.h"
#include "core/model/input_checks.h"
#include "core/output/json_output.h"
#include "platform/atomic_file.h"
#include "platform/file_error.h"
#include "platform/printable.h"
#include "platform/standard_streams.h"

namespace shell {

// The result is a view into the caller's text, so it lives no longer than that text. Only spaces
// and tabs go; a newline stays.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

namespace {

// Takes the whole text as one number or fails, leaving `value` untouched on failure. " +12 " gives
// 12; "1.5" read as an int stops at the point and fails.
template <typename T>
bool ParseDecimal(std::string_view text, T& value) {
  text = TrimBlanks(text);
  // One sign at most: "+-5" is not a number, though the "-5" after the "+" is.
  if (text.starts_with('+')) {
    // std::from_chars does not accept a leading plus, so it is removed here.
    text.remove_prefix(1);
    if (text.starts_with('-')) return false;
  }
  if (text.empty()) return false;
  T parsed{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // Overflow shows in `ec`, trailing characters in `end`: "12abc" parses 12 but stops short of the
  // end.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // std::from_chars also reads "inf" and "nan", which are not usable option values.
    if (!std::isfinite(parsed)) return false;
    if (parsed == 0) parsed = 0;  // "-0" is 0, not a negative zero shown as "-0"
  }
  value = parsed;
  return true;
}

}  // namespace

bool ParseOptionNumber(std::string_view text, double& value) {
  return ParseDecimal(text, value);
}

bool ParseOptionNumber(std::string_view text, int& value) {
  return ParseDecimal(text, value);
}

bool ParseOptionNumber(std::string_view text, std::uint64_t& value) {
  return ParseDecimal(text, value);
}

// Compares the files themselves, so links and different spellings of one path match. An error,
// such as an output that does not exist yet, counts as not the same.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// True means a conflict was found and already reported, so the caller must stop. No target, or "-"
// for standard output, cannot conflict.
bool NamesTheInputFile(const std::string& file, const std::optional<std::string>& target,
                       const char* option, std::ostream& err) {
  if (!target || *target == "-" || !SameFile(file, *target)) return false;
  err << "quelma3: " << option << " " << *target
      << " names the input file itself; choose another name\n";
  return true;
}

bool WrittenToOut(std::ostream& out, std::ostream& err) {
  // Buffered output can fail as late as the flush, so the stream's state is tested only after it.
  out.flush();
  if (out) return true;
  err << "quelma3: cannot write to standard output\n";
  return false;
}

bool WriteHeadlessOutput(const std::string& path, const std::string& text, const char* what,
                         std::ostream& out, std::ostream& err) {
  if (path == "-") {
    out << text;
    out.flush();
    if (!out) {
      err << "quelma3: cannot write " << what << " to standard output\n";
      return false;
    }
    return true;
  }
  if (const auto error =
          platform::WriteFileAtomically(path, text, platform::FifoReaders::kWaitForOne)) {
    // The verb follows the last letter of `what`: "results" takes "were", "report" takes "was".
    err << "quelma3: " << what << (std::string_view(what).ends_with('s') ? " were" : " was")
        << " not written: " << platform::DescribeFileErrorInFull(*error) << "\n";
    return false;
  }
  return true;
}

void ReportReadError(const platform::FileError& error, std::ostream& err) {
  err << "quelma3: " << platform::DescribeFileErrorInFull(error) << "\n";
  // The interactive program takes a pattern; a headless run reads files.
  if (error.number == platform::kFileNotFound &&
      error.path.find_first_of("*?") != std::string::npos) {
    err << "quelma3: --run reads the files named, not a pattern: leave the pattern unquoted so "
           "that the shell expands it\n";
  }
}

namespace {

// A survey of 50 rows or a table of 40 reaches is a few kilobytes; a file
// far larger is not one.
constexpr std::size_t kLargestCsv = std::size_t{16} << 20;

// The CSV `path` of `option` read and taken into `in` by `import`; false,
// with the message on `err`, when it cannot be.
template <typename Import>
bool TakeCsv(const std::string& option, const std::string& path, inputs::ModelInputs& in,
             Import import, std::ostream& err) {
  std::string text;
  if (const auto error = platform::ReadWholeFile(path, text, kLargestCsv)) {
    err << "quelma3: " << option << " " << platform::PrintableText(path) << ": "
        << platform::DescribeFileErrorInFull(*error) << "\n";
    return false;
  }
  // A problem rejects the file and ends the load; warnings are passed on and the load continues.
  const inputs::CsvImportResult result = import(text, in);
  if (result.problem) {
    err << "quelma3: " << platform::PrintableText(path) << ": " << result.problem->Describe()
        << "; nothing was taken from it\n";
    return false;
  }
  for (const std::string& w : result.warnings) {
    err << "quelma3: warning: " << platform::PrintableText(path) << ": " << w << "\n";
  }
  return true;
}

}  // namespace

// Returns the inputs ready for use, or null once any step has failed and been reported. Without a
// merged output the inputs are not checked here; CheckForRun does that.
std::unique_ptr<inputs::ModelInputs> LoadForRun(const std::string& file, std::ostream& err,
                                                const CsvImports& imports) {
  auto in = std::make_unique<inputs::ModelInputs>();
  // Defaults go in first, so a value the reader does not set keeps its default.
  inputs::SetDefaultInputs(*in);
  std::string shortFileNotice;
  if (const auto error = inputs::ReadInputFileInto(file, *in, &shortFileNotice)) {
    ReportReadError(*error, err);
    return nullptr;
  }
  if (!shortFileNotice.empty())
    err << "quelma3: warning: " << file << ": " << shortFileNotice << "\n";
  // The reaches first: the observed bed data are kept per mass of the bed
  // solids, which they do not change, but their checks read the file's.
  if (imports.reaches &&
      !TakeCsv("--reaches", *imports.reaches, *in, inputs::ImportReachesCsv, err)) {
    return nullptr;
  }
  if (imports.observed &&
      !TakeCsv("--observed", *imports.observed, *in, inputs::ImportObservedCsv, err)) {
    return nullptr;
  }
  if (imports.mergedOut) {
    const std::string& out = *imports.mergedOut;
    // The merged file must not replace any of its own sources. An option that was not given holds
    // no name and is skipped.
    for (const auto& [option, source] :
         {std::pair{"--run", std::optional<std::string>(file)},
          std::pair{"--observed", imports.observed}, std::pair{"--reaches", imports.reaches}}) {
      if (source && SameFile(*source, out)) {
        err << "quelma3: --out " << out << " names the " << option
            << " file itself; choose another name for the merged inputs\n";
        return nullptr;
      }
    }
    // Checked before writing, so inputs that cannot be run never reach the output file.
    const model::Messages messages = model::CheckInputsForRun(*in);
    if (!messages.empty()) {
      err << "quelma3: the merged inputs cannot be run, so they were not written:\n";
      for (const std::string& m : messages) err << platform::PrintableText(m) << "\n";
      return nullptr;
    }
    if (const auto error = inputs::WriteInputFileTo(out, *in)) {
      err << "quelma3: the merged inputs were not written: "
          << platform::DescribeFileErrorInFull(*error) << "\n";
      return nullptr;
    }
    // The notice goes to the error stream, which keeps it out of results sent to standard output.
    err << "quelma3: the inputs of " << file << " with the CSV data were written to " << out
        << "\n";
  }
  return in;
}

bool CheckForRun(const inputs::ModelInputs& in, const std::string& file, std::ostream& err) {
  const model::Messages messages = model::CheckInputsForRun(in);
  if (messages.empty()) return true;
  err << "quelma3: the inputs in " << file << " cannot be run:\n";
  for (const std::string& m : messages) err << platform::PrintableText(m) << "\n";
  return false;
}

namespace {

// Wiping the progress line when a signal ends the run: the handler has only
// write and sigaction, so what it writes is ready beforehand, the blanks here
// and the width of the line shown.
constexpr int kWipeSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kWipeSignalCount = std::size(kWipeSignals);
// Caps what the handler wipes: of a longer line it blanks the first 512 columns.
constexpr std::size_t kMaxWipe = 512;
char g_wipeBlanks[kMaxWipe];
// A type that a handler may read while the program writes it. Zero means no line is showing.
volatile sig_atomic_t g_wipeWidth = 0;
// An entry is meaningful only while the same index in g_wipeInstalled is true.
struct sigaction g_wipePrevious[kWipeSignalCount];
bool g_wipeInstalled[kWipeSignalCount] = {};

// Continues after a partial write or an interruption and gives up on any other error, since a
// handler has nowhere to report it.
void WriteToStandardError(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDERR_FILENO, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void WipeOnSignal(int sig) {
  const int saved = errno;
  const auto width = static_cast<std::size_t>(g_wipeWidth);
  if (width > 0) {
    WriteToStandardError("\r", 1);
    WriteToStandardError(g_wipeBlanks, width);
    WriteToStandardError("\r", 1);
  }
  // The signal's own action, then the signal again: the process ends as it
  // would have without the line (a shell sees 128 + the signal).
  for (std::size_t i = 0; i < kWipeSignalCount; ++i) {
    if (kWipeSignals[i] == sig && g_wipeInstalled[i]) sigaction(sig, &g_wipePrevious[i], nullptr);
  }
  // The writes above may have changed errno, and the interrupted code may go on if the restored
  // action returns.
  errno = saved;
  raise(sig);
}

void InstallWipeHandlers() {
  std::fill(std::begin(g_wipeBlanks), std::end(g_wipeBlanks), ' ');
  for (std::size_t i = 0; i < kWipeSignalCount; ++i) {
    // Installing twice would save WipeOnSignal as its own previous action, and raising the signal
    // again would then never reach the original one.
    if (g_wipeInstalled[i]) continue;
    struct sigaction previous;
    if (sigaction(kWipeSignals[i], nullptr, &previous) != 0) continue;
    // A signal ignored (nohup) stays ignored.
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = WipeOnSignal;
    // Leaves the signal unblocked inside its handler, so the raise there takes effect at once.
    action.sa_flags = SA_NODEFER;
    sigemptyset(&action.sa_mask);
    g_wipeInstalled[i] = sigaction(kWipeSignals[i], &action, &g_wipePrevious[i]) == 0;
  }
}

// Clearing each flag lets a later progress line install the handlers afresh.
void RemoveWipeHandlers() {
  for (std::size_t i = 0; i < kWipeSignalCount; ++i) {
    if (g_wipeInstalled[i]) sigaction(kWipeSignals[i], &g_wipePrevious[i], nullptr);
    g_wipeInstalled[i] = false;
  }
}

}  // namespace

// Null means no JSON was asked for. The object keeps insertion order, so these keys lead the
// output if it starts empty. One file gives a "file" string, any other number a "files" array.
void BeginJson(nlohmann::ordered_json* json, const char* mode,
               const std::vector<std::string>& files, const inputs::ModelInputs& in) {
  if (!json) return;
  (*json)["mode"] = mode;
  if (files.size() == 1) {
    (*json)["file"] = files[0];
  } else {
    (*json)["files"] = files;
  }
  (*json)["inputs"] = output::InputsJson(in);
}

// The handler writes straight to descriptor 2, so it is installed only when `err` is that stream
// and it is a terminal.
TerminalProgress::TerminalProgress(std::ostream& err)
    : err_(err), shown_(&err == &platform::StandardError() && isatty(2)) {
  if (shown_) InstallWipeHandlers();
}

TerminalProgress::~TerminalProgress() {
  // The line is wiped while the handlers are still in place, so a signal in between still finds
  // them.
  Clear();
  if (shown_) RemoveWipeHandlers();
}

// Lets an update through at least 100 ms after the last accepted one; `last` always passes. After
// one at 0 ms, calls at 40 and 90 are refused and one at 110 is accepted.
bool TerminalProgress::Due(bool last) {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100) && !last) return false;
  last_ = now;
  return true;
}

// The width grows to the longest line since the last Clear, and shorter lines are padded to it: 15
// characters after 20 get 5 blanks, which cover the old tail.
void TerminalProgress::Write(const std::string& line) {
  // The width is known to the signal handler before the line shows.
  width_ = std::max(width_, line.size());
  if (shown_) g_wipeWidth = static_cast<sig_atomic_t>(std::min(width_, kMaxWipe));
  err_ << "\r" << line;
  if (line.size() < width_) err_ << std::string(width_ - line.size(), ' ');
  err_ << std::flush;
}

// Does nothing when no line was written, so repeated calls are harmless.
void TerminalProgress::Clear() {
  if (width_ == 0) return;
  err_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
  width_ = 0;
  // Reset only after the blanks are out, so a signal during the wipe still clears the line.
  if (shown_) g_wipeWidth = 0;
}

}  // namespace shell
