// The progress line of the long command-line runs, on a real terminal: the
// program runs on a pseudo-terminal, is ended by a signal while the line
// shows, and the terminal must be left without it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/printable.h"
#include "tests/test_support.h"

namespace {

using testing_support::Fixture;

struct Ended {
  std::string terminal;  // every byte the program wrote to the terminal
  bool sawLine = false;
  int signal = 0;  // the signal that ended it, 0 when it exited
};

// Runs the program with `args` on a pseudo-terminal, and once `line` has
// shown, sends it `sig`.
Ended RunAndSignal(const std::vector<std::string>& args, const std::string& line, int sig) {
  Ended ended;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return ended;
  }
  if (pid == 0) {
    std::vector<char*> argv;
    std::string program = QUELMA3_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool sent = false;
  for (;;) {
    if (!sent && ended.terminal.find(line) != std::string::npos) {
      ended.sawLine = true;
      kill(pid, sig);
      sent = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "the program did not end";
      break;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has gone and closed the terminal
    ended.terminal.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

// The end of what the terminal received, readable.
std::string Tail(const std::string& terminal) {
  const std::size_t keep = 300;
  return platform::PrintableText(terminal.size() > keep ? terminal.substr(terminal.size() - keep)
                                                        : terminal);
}

// What the terminal's last line shows at the end: carriage returns go back to
// its start and the characters after them overwrite it.
std::string LastLineShown(const std::string& terminal) {
  const std::size_t start = terminal.rfind('\n');
  std::string shown;
  std::size_t column = 0;
  for (std::size_t i = start == std::string::npos ? 0 : start + 1; i < terminal.size(); ++i) {
    const char c = terminal[i];
    if (c == '\r') {
      column = 0;
      continue;
    }
    if (column < shown.size()) {
      shown[column] = c;
    } else {
      shown.push_back(c);
    }
    ++column;
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

TEST(ProgressLine, IsWipedWhenASignalEndsTheRun) {
  const std::string river = Fixture("mill_creek_deposition.qm3");
  const struct {
    const char* mode;
    std::vector<std::string> args;
    const char* line;
  } modes[] = {
      {"uncertainty",
       {"--run", river, "--uncertainty", "10000000", "--vary", "1=0.1", "--threads", "1"},
       "Model runs ["},
      {"calibration",
       {"--run", river, "--calibrate", "1,2,3,4,5,6,7,8,9,10,11,12,13,14", "--threads", "1"},
       "Calibrating: "},
  };
  for (const auto& m : modes) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(m.mode) + ", signal " + std::to_string(sig));
      const Ended ended = RunAndSignal(m.args, m.line, sig);
      ASSERT_TRUE(ended.sawLine) << Tail(ended.terminal);
      // Ended by the signal, as it would have been without the line.
      EXPECT_EQ(ended.signal, sig);
      EXPECT_EQ(LastLineShown(ended.terminal), "") << Tail(ended.terminal);
    }
  }
}

}  // namespace
