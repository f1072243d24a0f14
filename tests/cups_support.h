// A private print server for tests: cupsd on a socket of its own with one raw
// queue whose jobs arrive in a file, started and stopped by the test.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace testing_support {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Runs a program (no shell, output discarded) and returns its exit status, or
// -1; with `background`, starts it and gives its process id.
int RunQuietly(const std::vector<std::string>& argv, pid_t* background = nullptr);

// A private print server on a socket of its own, with one raw queue "q3test"
// (the default) whose device is a file. The device is a small backend that
// copies the job's bytes unchanged into that file: the scheduler's own
// "file:" device writes nothing for a raw job, which has no filters.
class PrivateCupsd {
 public:
  PrivateCupsd();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;
  bool ready() const { return ready_; }
  // Why the server could not be started (for GTEST_SKIP).
  const std::string& why() const { return why_; }
  const std::string& socket() const { return socket_; }
  // Where the last job's bytes arrive.
  std::filesystem::path Output() const { return outDir_ / "received.bin"; }

 private:
  TempDir dir_;
  std::filesystem::path outDir_;
  std::string socket_;
  std::string why_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace testing_support
