// Driving a program in a real terminal for tests: a private tmux server,
// screen captures split into cells, and bounded waits.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace testing_support {

// The text quoted for a POSIX shell.
std::string Quote(const std::string& text);
// The shell command that starts the program under test with `arguments`,
// with `env` (settings for env(1)) in its environment, and when it ends shows
// "PROGRAM-ENDED-" and its exit status and stays a minute, so that a test can
// wait for the end and see the terminal the program left.
std::string ProgramCommand(const std::string& arguments, const std::string& env = "LANG=C.UTF-8");
// Runs a shell command and returns its standard output.
std::string Shell(const std::string& command);

// The characters of a UTF-8 row, one string per cell, padded to `width` cells.
std::vector<std::string> Cells(const std::string& row, std::size_t width = 80);
// Cells col..col+length-1 (1-based) of a row, joined.
std::string Span(const std::string& row, int col, int length);

// One tmux server of our own (its own socket, no configuration file), killed
// when the object goes, so a user's tmux is never touched.
class Tmux {
 public:
  Tmux();
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Ends this server and moves to a fresh one: a new session on the old
  // socket could reach the server while it is still going away.
  void Reset();
  // Starts `command` in a new window of the given size, in `directory` when
  // one is given.
  void Start(const std::string& command, int width = 80, int height = 25,
             const std::filesystem::path& directory = {});
  void Keys(const std::string& keys);
  void Resize(int width, int height);
  void KillServer();
  // The window's text, one string per row; with escapes, the SGR sequences too.
  // With escapes, blanks at the ends of rows are kept as far as anything was
  // written (rows cleared to their end leave no cells to capture).
  std::vector<std::string> Capture(bool escapes = false);
  std::string Display(const std::string& format);
  bool ScreenHas(const std::string& text);
  // Waits (at most 10 seconds) until some row of the window holds `text`.
  bool WaitForText(const std::string& text);

 private:
  std::string Base() const;
  std::string socket_;
};

}  // namespace testing_support
