/*
 * Gives tests their scratch directories, a way to run code without root's rights, and small
 * helpers for files, text, waiting and tool checks. A TempDir holds the files a test writes and
 * undoes its changes on destruction; paths inside it can be passed to RunUnprivileged, which hands
 * them over before it forks. HaveTool leans on InContinuousIntegration to decide whether a missing
 * tool is also a failure.
 */
#include "tests/test_support.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

TempDir::TempDir() {
  std::error_code ec;
  previous_cwd_ = std::filesystem::current_path(ec);
  static std::atomic<int> counter{0};
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The process id separates concurrent test processes and the counter separates objects within
    // one. A name already taken makes create_directory return false, and the next attempt draws a
    // new one.
    auto candidate = std::filesystem::temp_directory_path() /
                     ("quelma3-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) +
                      "-" + std::to_string(rd() % 100000));
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = std::filesystem::canonical(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Leaves the directory before deleting it, so the process does not end up in one that no longer
  // exists.
  if (!previous_cwd_.empty()) std::filesystem::current_path(previous_cwd_, ec);
  // Make read-only subdirectories writable again so they can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a directory only when incremented, so the added rights are in place
    // before it is read.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative,
                                     const std::string& contents) const {
  auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << contents;
  return file;
}

bool RunUnprivileged(const std::function<void()>& body,
                     const std::vector<std::filesystem::path>& owned) {
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNoGroup = 65534;
  if (geteuid() != 0) {
    body();
    return !::testing::Test::HasFailure();
  }
  for (const auto& path : owned) {
    // lchown changes a symbolic link itself, not its target. Only the listed paths change owner,
    // not what lies below them.
    if (lchown(path.c_str(), kNobody, kNoGroup) != 0) return false;
  }
  // Text still buffered at the fork would be printed by both processes.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // Groups go before the user id: once that is given up, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(2);
    }
    body();
    std::fflush(nullptr);
    // _exit skips destructors and exit handlers, so the child cannot delete the parent's TempDir.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child killed by a signal counts as a failure too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(QUELMA3_SOURCE_DIR) / "tests" / "data" / name;
}

std::filesystem::path Example(const std::string& name) {
  return std::filesystem::path(QUELMA3_SOURCE_DIR) / "examples" / name;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Eventually(const std::function<bool()>& done, double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Checked before the deadline, so the condition is tried at least once, even with 0 seconds.
    if (done()) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

bool HaveTool(const std::string& tool) {
  const bool found = std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
  if (!found && InContinuousIntegration()) {
    ADD_FAILURE() << tool << " is missing (scripts/setup.sh installs it)";
  }
  return found;
}

}  // namespace testing_support
