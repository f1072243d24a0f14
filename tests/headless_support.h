// Helpers for the tests of the command line and the headless runs: the
// arguments parsed as the program parses them, and a headless run in the
// process, with what they print captured.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "platform/standard_streams.h"
#include "tests/test_support.h"

namespace testing_support {

// Standard output and standard error captured while the object lives.
class Captured {
 public:
  Captured()
      : oldOut_(platform::StandardOutput().rdbuf(out_.rdbuf())),
        oldErr_(platform::StandardError().rdbuf(err_.rdbuf())) {}
  ~Captured() {
    platform::StandardOutput().rdbuf(oldOut_);
    platform::StandardError().rdbuf(oldErr_);
  }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }

 private:
  std::ostringstream out_, err_;
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
};

struct Parsed {
  shell::CommandLine cmd;
  std::string out, err;  // what the parser printed
};

// `args` (without the program's name) parsed by the program's parser.
inline Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "quelma3");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Captured capture;
  shell::CommandLine cmd = shell::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  return {cmd, capture.out(), capture.err()};
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// `args` parsed and, when they ask for a headless run, run in the process.
// Otherwise the parser's exit status and its messages.
inline Outcome Headless(const std::vector<std::string>& args) {
  const Parsed p = Parse(args);
  Outcome run;
  if (p.cmd.action != shell::CommandLine::Action::kHeadless) {
    run.status = p.cmd.exitStatus;
    run.err = p.err;
    return run;
  }
  std::ostringstream out, err;
  run.status = shell::RunHeadless(p.cmd, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Checks that the parser refuses `args` as a usage error (exit status 2) with
// a message that contains `says`; returns what it printed for further checks.
inline Parsed ExpectUsageError(const std::vector<std::string>& args, const std::string& says) {
  const Parsed p = Parse(args);
  std::string name;
  for (const auto& a : args) name += a + " ";
  EXPECT_EQ(p.cmd.action, shell::CommandLine::Action::kExit) << name;
  EXPECT_EQ(p.cmd.exitStatus, 2) << name;
  EXPECT_TRUE(Contains(p.err, says)) << name << "\n" << p.err;
  return p;
}

}  // namespace testing_support
