#include "app/command_support.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string_view>
#include <type_traits>

#include "core/inputs/input_file.h"
#include "core/model/input_checks.h"
#include "platform/atomic_file.h"
#include "platform/file_error.h"
#include "platform/printable.h"

namespace shell {

bool Given(const CLI::Option* option) {
  return option && option->count() > 0;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

namespace {

template <typename T>
bool ParseDecimal(std::string_view text, T& value) {
  text = TrimBlanks(text);
  // One sign at most: "+-5" is not a number, though the "-5" after the "+" is.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return false;
  }
  if (text.empty()) return false;
  T parsed{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if constexpr (std::is_floating_point_v<T>) {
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

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

bool NamesTheInputFile(const std::string& file, const std::optional<std::string>& target,
                       const char* option, std::ostream& err) {
  if (!target || *target == "-" || !SameFile(file, *target)) return false;
  err << "quelma3: " << option << " " << *target
      << " names the input file itself; choose another name\n";
  return true;
}

bool WrittenToOut(std::ostream& out, std::ostream& err) {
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
  if (const auto error = platform::WriteFileAtomically(path, text)) {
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

std::unique_ptr<inputs::ModelInputs> LoadForRun(const std::string& file, std::ostream& err) {
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  std::string shortFileNotice;
  if (const auto error = inputs::ReadInputFileInto(file, *in, &shortFileNotice)) {
    ReportReadError(*error, err);
    return nullptr;
  }
  if (!shortFileNotice.empty())
    err << "quelma3: warning: " << file << ": " << shortFileNotice << "\n";
  return in;
}

bool CheckForRun(const inputs::ModelInputs& in, const std::string& file, std::ostream& err) {
  const model::Messages messages = model::CheckInputsForRun(in);
  if (messages.empty()) return true;
  err << "quelma3: the inputs in " << file << " cannot be run:\n";
  for (const std::string& m : messages) err << platform::PrintableText(m) << "\n";
  return false;
}

TerminalProgress::TerminalProgress(std::ostream& err)
    : err_(err), shown_(&err == &std::cerr && isatty(2)) {}

bool TerminalProgress::Due(bool last) {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100) && !last) return false;
  last_ = now;
  return true;
}

void TerminalProgress::Write(const std::string& line) {
  err_ << "\r" << line;
  if (line.size() < width_) err_ << std::string(width_ - line.size(), ' ');
  err_ << std::flush;
  width_ = std::max(width_, line.size());
}

void TerminalProgress::Clear() {
  if (width_ == 0) return;
  err_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
  width_ = 0;
}

}  // namespace shell
