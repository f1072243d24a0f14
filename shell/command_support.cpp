/*
 * Helps a command without screens to deliver its text and show progress. Text goes to a stream or,
 * atomically, to a file, and a failure is reported on the error stream. TerminalProgress redraws
 * one line in place, with width_ shared by Write, which pads to it, and Clear, which wipes that
 * many columns and resets it.
 */
#include "shell/command_support.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <ostream>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/file_error.h"

namespace shell {

bool Given(const CLI::Option* option) {
  return option && option->count() > 0;
}

bool WriteHeadlessOutput(const std::string& path, const std::string& text, const char* what,
                         std::ostream& out, std::ostream& err) {
  if (path == "-") {
    out << text;
    // The flush comes before the test because a failed write of buffered text may only show then.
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

// A stream other than std::cerr never counts as shown, even when descriptor 2 is a terminal.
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
  // Blanks cover the tail of a longer earlier line: after 30 characters, a line of 20 gets 10
  // blanks.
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
