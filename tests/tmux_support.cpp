/*
 * Runs a program in a detached tmux session by building shell commands and passing them to popen.
 * The Tmux methods put Base() in front, which names the object's socket, so they reach one server
 * until Reset picks another name; Start has to come before keys or captures. Shell hands back
 * output but no exit status, so tests judge the outcome from the screen.
 */
#include "tests/tmux_support.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "tests/test_support.h"

namespace testing_support {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes them, adds an escaped quote
      // and reopens: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ProgramCommand(const std::string& arguments, const std::string& env) {
  std::string program = Quote(QUELMA3_BINARY);
  if (!arguments.empty()) program += " " + arguments;
  // The script is quoted as a whole, so $? is expanded by the inner sh after the program ends. The
  // arguments go in as raw shell text; the caller quotes them.
  return "env " + env + " sh -c " + Quote(program + "; echo PROGRAM-ENDED-$?; sleep 60");
}

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::vector<std::string> Cells(const std::string& row, std::size_t width) {
  std::vector<std::string> cells;
  for (std::size_t i = 0; i < row.size();) {
    const unsigned char c = static_cast<unsigned char>(row[i]);
    // The lead byte gives the length: 0xE2 starts a three-byte character, which becomes one cell.
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    cells.push_back(row.substr(i, len));
    i += len;
  }
  // Only pads; a longer row keeps all its cells.
  if (cells.size() < width) cells.resize(width, " ");
  return cells;
}

std::string Span(const std::string& row, int col, int length) {
  const auto cells = Cells(row);
  std::string text;
  // Span(row, 3, 2) reads cells[2] and cells[3]; the range must end within the padded row.
  for (int c = col; c < col + length; ++c) text += cells[c - 1];
  return text;
}

namespace {
std::string NewSocketName() {
  static int serial = 0;
  return "q3-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
}
}  // namespace

Tmux::Tmux() : socket_(NewSocketName()) {}
Tmux::~Tmux() {
  KillServer();
}

void Tmux::Reset() {
  KillServer();
  socket_ = NewSocketName();
}

void Tmux::Start(const std::string& command, int width, int height,
                 const std::filesystem::path& directory) {
  std::string start =
      Base() + " new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height);
  if (!directory.empty()) start += " -c " + Quote(directory.string());
  // With -d this does not wait for the command to finish or draw, so follow it with WaitForText.
  Shell(start + " " + Quote(command));
}

void Tmux::Keys(const std::string& keys) {
  // Left unquoted so that several keys, such as "C-a Enter", arrive as separate arguments.
  Shell(Base() + " send-keys " + keys);
}

void Tmux::Resize(int width, int height) {
  Shell(Base() + " resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
}

void Tmux::KillServer() {
  Shell(Base() + " kill-server 2>/dev/null");
}

std::vector<std::string> Tmux::Capture(bool escapes) {
  return Lines(Shell(Base() + " capture-pane -p" + (escapes ? " -e -N" : "")));
}

std::string Tmux::Display(const std::string& format) {
  std::string value = Shell(Base() + " display -p " + Quote(format));
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

bool Tmux::ScreenHas(const std::string& text) {
  for (const auto& row : Capture()) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

bool Tmux::WaitForText(const std::string& text) {
  return Eventually([&] { return ScreenHas(text); });
}

// -u: the captures come back as UTF-8 whatever this process's locale.
std::string Tmux::Base() const {
  return "env -u TMUX tmux -u -L " + socket_ + " -f /dev/null";
}

}  // namespace testing_support
