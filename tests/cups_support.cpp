/*
 * Runs a cupsd of its own out of a temporary directory, adds a raw queue, and stops it again. The
 * constructor writes the backend script and both configuration files, launches the daemon through
 * RunQuietly, waits for its socket, and then runs lpadmin while ScopedEnv points CUPS_SERVER at
 * that socket. Each early return fills why_ and leaves ready_ false, so ready() must be checked
 * before the queue is used.
 */
#include "tests/cups_support.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

// POSIX leaves this declaration to the program. RunQuietly hands it to its children, so they see
// what ScopedEnv has set.
extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

// A null value removes the variable. The old value is copied first because setenv may invalidate
// the pointer getenv returned.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

// An empty old_ means the variable was not set before, so it is removed rather than set to an
// empty text.
ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// argv[0] must be a path to the program, since posix_spawn does not search PATH. With background
// the caller takes over the process and must wait for it.
int RunQuietly(const std::vector<std::string>& argv, pid_t* background) {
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
  // A child ended by a signal has no exit status and counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PrivateCupsd::PrivateCupsd() {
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
  // Mode 1777 lets the backend create and rename files here when cupsd runs it as lp.
  fs::permissions(outDir_, fs::perms::all | fs::perms::sticky_bit);
  for (const char* sub : {"filter", "daemon", "notifier", "cgi-bin", "driver", "monitor"}) {
    std::error_code ec;
    fs::create_directory_symlink(fs::path("/usr/lib/cups") / sub, bin / sub, ec);
  }
  // CUPS passes the job's file as the sixth argument, or the job on standard input. Writing to
  // .part and renaming keeps a test that waits for the output file from reading half a job.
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

  // -f keeps cupsd in the foreground, so pid_ is the daemon itself and the destructor can stop it.
  if (RunQuietly({cupsd, "-f", "-c", (server / "cupsd.conf").string(), "-s",
                  (server / "cups-files.conf").string()},
                 &pid_) != 0) {
    why_ = "cupsd could not be started";
    return;
  }
  if (!Eventually([&] { return fs::exists(socket_); }, 10)) {
    why_ = "cupsd did not open its socket: " + ReadFile(server / "logs/error_log");
    return;
  }
  ScopedEnv env("CUPS_SERVER", socket_.c_str());
  // -E after -p enables the queue and makes it accept jobs; before -p it would ask for encryption.
  if (RunQuietly({lpadmin, "-p", "q3test", "-E", "-v", "capture:" + Output().string(), "-m",
                  "raw"}) != 0 ||
      RunQuietly({lpadmin, "-d", "q3test"}) != 0) {
    why_ = "lpadmin could not add the raw queue: " + ReadFile(server / "logs/error_log");
    return;
  }
  ready_ = true;
}

PrivateCupsd::~PrivateCupsd() {
  // Without this check, kill with pid -1 would signal every process the user may reach. The wait
  // lets the daemon end before dir_ is destroyed, which happens after this body.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

}  // namespace testing_support
