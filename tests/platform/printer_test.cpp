// The printer destination: a named file or device, a real print server (a
// private cupsd started by the test), and the file kept when no printer answers.
#include "platform/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/cups_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PrivateCupsd;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Bytes a printer stream really holds: escapes, NULs, every byte value, and
// more than one write's worth so that the job goes out in pieces.
std::string PrinterBytes() {
  std::string bytes = "\x1b@\x1b*\x27";
  // Appended on its own because a NUL inside the literal would end the string there.
  bytes.push_back('\0');
  // Since 7 is odd, 256 steps in a row run through all byte values. Adding i / 256 shifts the next
  // block by one (i = 0 gives 0, i = 256 gives 1), so a lost or swapped block changes the result.
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
  bytes += "\f";
  return bytes;
}

TEST(SendToPrinter, RawJobArrivesAtThePrintServerByteForByte) {
  PrivateCupsd cupsd;
  if (!cupsd.ready()) QUELMA3_TOOL_MISSING("no private print server: " << cupsd.why());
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
  ASSERT_TRUE(testing_support::Eventually([&] { return fs::exists(cupsd.Output()); }, 20))
      << "the job never reached the queue's device";
  EXPECT_TRUE(ReadFile(cupsd.Output()) == bytes) << "the bytes that arrived differ";
  EXPECT_TRUE(fs::is_empty(home.path())) << "a printed job must not also leave a file";
}

TEST(SendToPrinter, WithoutAPrintServerTheOutputIsKeptInAFileTheUserIsTold) {
  TempDir dir;
  // Names a socket that does not exist, which forces the fallback even on a machine with a working
  // print server.
  ScopedEnv server("CUPS_SERVER", (dir.path() / "no-such-server.sock").c_str());
  // Takes the first number, so the jobs below must move on to 002 and 003 and leave this file
  // untouched.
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
  // Checks the reason up to "File error" and leaves the error number and path after it open.
  EXPECT_NE(result.message.find("No print server answered; File error"), std::string::npos)
      << result.message;
}

// Without a fallback directory the file goes to the current one, and a
// failure there names that directory in full, not ".".
TEST(SendToPrinter, AFallbackIntoAReadOnlyCurrentDirectoryNamesItInFull) {
  TempDir dir;
  ScopedEnv server("CUPS_SERVER", (dir.path() / "no-such-server.sock").c_str());
  const fs::path here = dir.path() / "read-only";
  fs::create_directory(here);
  fs::permissions(here, fs::perms::owner_read | fs::perms::owner_exec);
  fs::current_path(here);
  // Root may write despite the permission bits, so the call has to run as an ordinary user for the
  // refusal to happen.
  const bool passed = testing_support::RunUnprivileged(
      [&] {
        platform::PrintResult result = platform::SendToPrinter({"", ""}, "x", "");
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "No print server answered; File error 5 (file access denied): " +
                                      (here / "quelma3-print-001.out").string());
      },
      {here});
  EXPECT_TRUE(passed) << "failed as an ordinary user";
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
  // The device must be written in place: creating a new file and renaming it over the name would
  // leave a regular file here.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  platform::PrintResult missing =
      platform::SendToPrinter({(dir.path() / "nowhere" / "x").string(), ""}, bytes, "");
  EXPECT_FALSE(missing.ok);
  // rfind with position 0 matches at the start alone, so this is a prefix test.
  EXPECT_EQ(missing.message.rfind("Printer not written: File error", 0), 0u) << missing.message;

  // A directory exists but cannot be opened for writing, a different failure from the missing
  // parent above.
  platform::PrintResult directory = platform::SendToPrinter({dir.path().string(), ""}, bytes, "");
  EXPECT_FALSE(directory.ok);
}

// A printer destination that is a FIFO nobody reads: refused at once, with
// the reason, instead of waiting for a reader that never comes.
TEST(SendToPrinter, AFifoThatNobodyReadsIsReportedAtOnce) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pfifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  std::atomic<bool> done{false};
  platform::PrintResult result;
  std::thread printing([&] {
    result = platform::SendToPrinter({fifo.string(), ""}, "page", "");
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool waited = !done;
  if (waited) {  // release the write so that the test ends
    const int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    printing.join();
    if (release >= 0) ::close(release);
  } else {
    printing.join();
  }
  EXPECT_FALSE(waited);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message,
            "Printer not written: File error 101 (disk write error, no program "
            "reads the FIFO): " +
                fifo.string());
}

}  // namespace
