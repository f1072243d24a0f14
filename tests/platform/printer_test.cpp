// The printer destination: a named file or device, a real print server (a
// private cupsd started by the test), and the file kept when no printer answers.
#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;

// Bytes a printer stream really holds: escapes, NULs, every byte value, and
// more than one write's worth so that the job goes out in pieces.
std::string PrinterBytes() {
  std::string bytes = "\x1b@\x1b*\x27";
  bytes.push_back('\0');
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
  bytes += "\f";
  return bytes;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Runs a program (no shell) and returns its exit status, or -1.
int Run(const std::vector<std::string>& argv, pid_t* background = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (background) {
    *background = pid;
    return 0;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

// A private print server on a socket of its own, with one raw queue "q3test"
// (the default) whose device is a file. The device is a small backend that
// copies the job's bytes unchanged into that file: the scheduler's own
// "file:" device writes nothing for a raw job, which has no filters.
class PrivateCupsd {
 public:
  PrivateCupsd() {
    const char* cupsd = "/usr/sbin/cupsd";
    const char* lpadmin = "/usr/sbin/lpadmin";
    if (access(cupsd, X_OK) != 0 || access(lpadmin, X_OK) != 0) {
      why_ = "cupsd or lpadmin is not installed (Debian packages cups-daemon, cups-client)";
      return;
    }
    const bool root = geteuid() == 0;
    if (root && !getpwnam("lp")) {
      why_ = "there is no user lp for cupsd to run its backends as";
      return;
    }
    const fs::path server = dir_.path() / "server";
    const fs::path bin = dir_.path() / "bin";
    outDir_ = dir_.path() / "out";
    fs::create_directories(server / "spool");
    fs::create_directories(server / "cache");
    fs::create_directories(server / "state");
    fs::create_directories(server / "logs");
    fs::create_directories(bin / "backend");
    fs::create_directories(outDir_);
    fs::permissions(outDir_, fs::perms::all | fs::perms::sticky_bit);
    for (const char* sub : {"filter", "daemon", "notifier", "cgi-bin", "driver", "monitor"}) {
      std::error_code ec;
      fs::create_directory_symlink(fs::path("/usr/lib/cups") / sub, bin / sub, ec);
    }
    const fs::path backend = dir_.Write("bin/backend/capture",
                                        "#!/bin/sh\n"
                                        "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" "
                                        "\"Capture\"'; exit 0; fi\n"
                                        "out=\"${DEVICE_URI#capture:}\"\n"
                                        "if [ $# -ge 6 ]; then cat \"$6\" > \"$out.part\"; "
                                        "else cat > \"$out.part\"; fi\n"
                                        "mv \"$out.part\" \"$out\"\n");
    fs::permissions(backend, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    socket_ = (server / "cups.sock").string();
    dir_.Write("server/cupsd.conf",
               "Listen " + socket_ +
                   "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                   "</Policy>\n");
    std::string files =
        "FileDevice Yes\nServerRoot " + server.string() + "\nRequestRoot " +
        (server / "spool").string() + "\nTempDir " + (server / "spool").string() + "\nCacheDir " +
        (server / "cache").string() + "\nStateDir " + (server / "state").string() + "\nErrorLog " +
        (server / "logs/error_log").string() + "\nAccessLog " +
        (server / "logs/access_log").string() + "\nPageLog " + (server / "logs/page_log").string() +
        "\nServerBin " + bin.string() + "\nDataDir /usr/share/cups\n";
    if (root) files += "User lp\nGroup lp\nSystemGroup root\n";
    dir_.Write("server/cups-files.conf", files);

    if (Run({cupsd, "-f", "-c", (server / "cupsd.conf").string(), "-s",
             (server / "cups-files.conf").string()},
            &pid_) != 0) {
      why_ = "cupsd could not be started";
      return;
    }
    if (!WaitFor([&] { return fs::exists(socket_); }, std::chrono::seconds(10))) {
      why_ = "cupsd did not open its socket: " + ReadFile(server / "logs/error_log");
      return;
    }
    ScopedEnv env("CUPS_SERVER", socket_.c_str());
    if (Run({lpadmin, "-p", "q3test", "-E", "-v", "capture:" + Output().string(), "-m", "raw"}) !=
            0 ||
        Run({lpadmin, "-d", "q3test"}) != 0) {
      why_ = "lpadmin could not add the raw queue: " + ReadFile(server / "logs/error_log");
      return;
    }
    ready_ = true;
  }
  ~PrivateCupsd() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }
  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }
  const std::string& socket() const { return socket_; }
  fs::path Output() const { return outDir_ / "received.bin"; }

 private:
  TempDir dir_;
  fs::path outDir_;
  std::string socket_;
  std::string why_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(SendToPrinter, RawJobArrivesAtThePrintServerByteForByte) {
  PrivateCupsd cupsd;
  if (!cupsd.ready()) GTEST_SKIP() << "no private print server: " << cupsd.why();
  TempDir home;
  ScopedEnv server("CUPS_SERVER", cupsd.socket().c_str());
  ScopedEnv homeEnv("HOME", home.path().c_str());  // no user lpoptions
  ScopedEnv lpdest("LPDEST", nullptr);
  ScopedEnv printer("PRINTER", nullptr);

  const std::string bytes = PrinterBytes();
  platform::PrintResult result =
      platform::SendToPrinter({"", home.path().string()}, bytes, "QUELMA3 graph");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "Sent to printer q3test");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(cupsd.Output()); }, std::chrono::seconds(20)))
      << "the job never reached the queue's device";
  EXPECT_TRUE(ReadFile(cupsd.Output()) == bytes) << "the bytes that arrived differ";
  EXPECT_TRUE(fs::is_empty(home.path())) << "a printed job must not also leave a file";
}

TEST(SendToPrinter, WithoutAPrintServerTheOutputIsKeptInAFileTheUserIsTold) {
  TempDir dir;
  ScopedEnv server("CUPS_SERVER", (dir.path() / "no-such-server.sock").c_str());
  dir.Write("quelma3-print-001.out", "an earlier job");

  platform::PrintResult first = platform::SendToPrinter({"", dir.path().string()}, "page one", "");
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.message, "No print server answered; output written to quelma3-print-002.out");
  EXPECT_EQ(ReadFile(dir.path() / "quelma3-print-001.out"), "an earlier job");
  EXPECT_EQ(ReadFile(dir.path() / "quelma3-print-002.out"), "page one");

  platform::PrintResult second = platform::SendToPrinter({"", dir.path().string()}, "two", "");
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(ReadFile(dir.path() / "quelma3-print-003.out"), "two");
}

TEST(SendToPrinter, FallbackIntoADirectoryThatCannotBeWrittenFailsAndSaysSo) {
  TempDir dir;
  ScopedEnv server("CUPS_SERVER", (dir.path() / "no-such-server.sock").c_str());
  platform::PrintResult result =
      platform::SendToPrinter({"", (dir.path() / "missing").string()}, "x", "");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("No print server answered; File error"), std::string::npos)
      << result.message;
}

TEST(SendToPrinter, NamedDeviceIsWrittenWholeAndFailuresAreReported) {
  TempDir dir;
  const fs::path file = dir.path() / "report.out";
  const std::string bytes = PrinterBytes();
  platform::PrintResult result = platform::SendToPrinter({file.string(), ""}, bytes, "");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "Printer output written to " + file.string());
  EXPECT_TRUE(ReadFile(file) == bytes);

  EXPECT_TRUE(platform::SendToPrinter({"/dev/null", ""}, bytes, "").ok);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  platform::PrintResult missing =
      platform::SendToPrinter({(dir.path() / "nowhere" / "x").string(), ""}, bytes, "");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.message.rfind("Printer not written: File error", 0), 0u) << missing.message;

  platform::PrintResult directory = platform::SendToPrinter({dir.path().string(), ""}, bytes, "");
  EXPECT_FALSE(directory.ok);
}

}  // namespace
