// Helpers shared by the tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh directory under the system's temporary directory, removed (with
// everything in it) when the object goes. It also restores the current
// directory that was in force when it was made.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the directory and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& contents) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_cwd_;
};

// Runs `body` as an ordinary user, so that file permissions bind even when the
// tests run as the superuser: there it runs in a child process that has given
// up its privileges (user and group nobody), and gtest failures in the child
// are printed there and make this return false. `owned` paths are given to that
// user first. For other users `body` runs in this process.
bool RunUnprivileged(const std::function<void()>& body,
                     const std::vector<std::filesystem::path>& owned = {});

// The whole contents of a file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

// A river of the tests (tests/data/NAME) and an example river
// (examples/NAME) of the source tree.
std::filesystem::path Fixture(const std::string& name);
std::filesystem::path Example(const std::string& name);

// True when `part` occurs in `text`.
bool Contains(const std::string& text, const std::string& part);

// Polls `done` every 20 ms for at most `seconds`.
bool Eventually(const std::function<bool()>& done, double seconds = 10);

// The lines of `text`, without their "\n".
std::vector<std::string> Lines(const std::string& text);

// True when the environment variable CI is set (to anything but ""): the
// tests run in continuous integration, where every tool is meant to be there.
bool InContinuousIntegration();

// True when the shell finds `tool`; when it does not and the tests run in
// continuous integration, the current test fails (and goes on).
bool HaveTool(const std::string& tool);

}  // namespace testing_support

// For a test that cannot run because a tool it drives (tmux, an X server,
// cupsd, ...) is missing: skipped on a developer's machine, but a failure
// under CI, so that a run whose end-to-end tests never ran cannot pass.
// `message` may be a chain of `<<` operands.
#define QUELMA3_TOOL_MISSING(message)                                              \
  do {                                                                             \
    if (::testing_support::InContinuousIntegration()) {                            \
      GTEST_FAIL() << message << " (CI is set, so a missing tool fails the test)"; \
    }                                                                              \
    GTEST_SKIP() << message;                                                       \
  } while (false)
