#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::CreateEmptyFile;
using platform::ReadWholeFile;
using platform::WriteFileAtomically;
using testing_support::ReadFile;
using testing_support::TempDir;

// Names in a directory, to show that no temporary file was left behind.
std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFileAtomically, CreatesAndReplacesWithExactBytes) {
  TempDir dir;
  const fs::path file = dir.path() / "RIVER.QM3";
  const std::string first("line one\r\nline two\r\n\0binary\xff", 29);
  ASSERT_EQ(WriteFileAtomically(file, first), std::nullopt);
  EXPECT_EQ(ReadFile(file), first);

  // A shorter replacement leaves nothing of the longer old file.
  ASSERT_EQ(WriteFileAtomically(file, "short"), std::nullopt);
  EXPECT_EQ(ReadFile(file), "short");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"RIVER.QM3"});

  ASSERT_EQ(WriteFileAtomically(file, ""), std::nullopt);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(WriteFileAtomically, RelativeNameGoesToTheCurrentDirectory) {
  TempDir dir;
  fs::current_path(dir.path());  // TempDir puts the old directory back
  ASSERT_EQ(WriteFileAtomically("plain.qm3", "abc"), std::nullopt);
  EXPECT_EQ(ReadFile(dir.path() / "plain.qm3"), "abc");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"plain.qm3"});
}

TEST(WriteFileAtomically, ReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const fs::path file = dir.Write("kept.qm3", "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(WriteFileAtomically(file, "new"), std::nullopt);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A file without write permission is not replaced by a rename in a writable
// directory: the write is refused and the error says why.
TEST(WriteFileAtomically, ReadOnlyFileIsRefusedAndLeftWhole) {
  TempDir dir;
  const fs::path file = dir.Write("locked.qm3", "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(testing_support::RunUnprivileged(
      [&] {
        auto error = WriteFileAtomically(file, "new");
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number, platform::kAccessDenied);
        EXPECT_TRUE(error->readOnly);
        EXPECT_NE(platform::DescribeFileError(*error).find("read-only"), std::string::npos);
        EXPECT_EQ(ReadFile(file), "old");
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"locked.qm3"});
      },
      {dir.path(), file}));
}

TEST(WriteFileAtomically, WritingThroughALinkReplacesTheFileItNames) {
  TempDir dir;
  const fs::path real = dir.Write("data/real.qm3", "old");
  const fs::path link = dir.path() / "link.qm3";
  fs::create_symlink("data/real.qm3", link);
  ASSERT_EQ(WriteFileAtomically(link, "new"), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "new");
  EXPECT_EQ(Entries(dir.path() / "data"), std::vector<std::string>{"real.qm3"});
}

TEST(WriteFileAtomically, ALinkLoopIsReportedAndTheLinksStay) {
  TempDir dir;
  const fs::path self = dir.path() / "self.csv";
  fs::create_symlink("self.csv", self);
  const fs::path a = dir.path() / "a.csv";
  fs::create_symlink("b.csv", a);
  fs::create_symlink("a.csv", dir.path() / "b.csv");
  for (const fs::path& link : {self, a}) {
    auto error = WriteFileAtomically(link, "data");
    ASSERT_TRUE(error.has_value()) << link;
    EXPECT_NE(error->detail.find("symbolic link"), std::string::npos) << error->detail;
    EXPECT_TRUE(fs::is_symlink(link));
  }
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.csv", "b.csv", "self.csv"}));
}

TEST(WriteFileAtomically, MissingDirectoryIsPathNotFound) {
  TempDir dir;
  const fs::path file = dir.path() / "no-such-dir" / "RIVER.QM3";
  auto error = WriteFileAtomically(file, "abc");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, platform::kPathNotFound);
  EXPECT_EQ(error->path, file.string());
  EXPECT_FALSE(fs::exists(dir.path() / "no-such-dir"));
}

TEST(WriteFileAtomically, TargetThatIsADirectoryIsRefusedAndLeftAlone) {
  TempDir dir;
  dir.Write("taken.qm3/inside.txt", "keep me");
  auto error = WriteFileAtomically(dir.path() / "taken.qm3", "abc");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, platform::kAccessDenied);
  EXPECT_EQ(ReadFile(dir.path() / "taken.qm3" / "inside.txt"), "keep me");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"taken.qm3"});
}

TEST(WriteFileAtomically, PathThroughAFileIsRefusedAndTheOldFileStaysWhole) {
  // The "directory" is a regular file, so no temporary can be made beside the
  // target; the file in the way must come through untouched.
  TempDir dir;
  const fs::path blocker = dir.Write("blocker", "old contents");
  auto error = WriteFileAtomically(blocker / "RIVER.QM3", "abc");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, platform::kPathNotFound);
  EXPECT_EQ(ReadFile(blocker), "old contents");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"blocker"});
}

TEST(WriteFileAtomically, DanglingLinkIntoAMissingDirectoryFailsCleanly) {
  // The link's target lies in a directory that does not exist: the write must
  // fail without touching the link or leaving files behind.
  TempDir dir;
  const fs::path link = dir.path() / "link.qm3";
  fs::create_symlink("gone/real.qm3", link);
  const fs::path old = dir.Write("old.qm3", "old contents");
  auto error = WriteFileAtomically(link, "abc");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, platform::kPathNotFound);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(old), "old contents");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"link.qm3", "old.qm3"}));
}

// A full disk: a tiny memory file system mounted for the test. Needs the right
// to mount (the tests normally run as root); skipped where it is missing.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& where) : where_(where) {
    fs::create_directory(where_);
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

TEST(WriteFileAtomically, FullDiskLeavesTheOldFileWhole) {
  TempDir dir;
  SmallFileSystem small(dir.path() / "small");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  const fs::path file = dir.path() / "small" / "RIVER.QM3";
  const std::string old_contents(1000, 'o');
  ASSERT_EQ(WriteFileAtomically(file, old_contents), std::nullopt);

  auto error = WriteFileAtomically(file, std::string(1 << 20, 'n'));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, platform::kDiskWriteError);
  EXPECT_EQ(ReadFile(file), old_contents);
  EXPECT_EQ(Entries(dir.path() / "small"), std::vector<std::string>{"RIVER.QM3"});
}

TEST(ReadWholeFile, ReadsExactBytes) {
  TempDir dir;
  const std::string bytes("a\r\nb\n\0c", 7);
  const fs::path file = dir.Write("f.qm3", bytes);
  std::string contents = "previous";
  ASSERT_EQ(ReadWholeFile(file, contents), std::nullopt);
  EXPECT_EQ(contents, bytes);
}

TEST(ReadWholeFile, ErrorsLeaveTheBufferAlone) {
  TempDir dir;
  dir.Write("sub/x", "");
  struct Case {
    fs::path path;
    int number;
  } cases[] = {
      {dir.path() / "missing.qm3", platform::kFileNotFound},
      {dir.path() / "sub", platform::kAccessDenied},
      {dir.path() / "sub" / "x" / "y", platform::kPathNotFound},
  };
  for (const auto& c : cases) {
    std::string contents = "previous";
    auto error = ReadWholeFile(c.path, contents);
    ASSERT_TRUE(error.has_value()) << c.path;
    EXPECT_EQ(error->number, c.number) << c.path;
    EXPECT_EQ(error->path, c.path.string());
    EXPECT_EQ(contents, "previous");
  }
}

TEST(CreateEmptyFile, CreatesNewAndLeavesExistingAlone) {
  TempDir dir;
  const fs::path fresh = dir.path() / "NEW.QM3";
  ASSERT_EQ(CreateEmptyFile(fresh), std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(fresh));
  EXPECT_EQ(fs::file_size(fresh), 0u);

  const fs::path old = dir.Write("OLD.QM3", "keep");
  ASSERT_EQ(CreateEmptyFile(old), std::nullopt);
  EXPECT_EQ(ReadFile(old), "keep");
}

TEST(CreateEmptyFile, RefusesDirectoriesAndMissingPaths) {
  TempDir dir;
  fs::create_directory(dir.path() / "adir");
  auto on_directory = CreateEmptyFile(dir.path() / "adir");
  ASSERT_TRUE(on_directory.has_value());
  EXPECT_EQ(on_directory->number, platform::kAccessDenied);

  auto missing = CreateEmptyFile(dir.path() / "nowhere" / "NEW.QM3");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->number, platform::kPathNotFound);
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST(WriteFileAtomically, WritesADeviceInPlaceInsteadOfReplacingIt) {
  ASSERT_FALSE(WriteFileAtomically("/dev/null", "profiles\n").has_value());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  if (fs::exists("/dev/full")) {
    const auto error = WriteFileAtomically("/dev/full", "profiles\n");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number, platform::kDiskWriteError);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

// Writes `contents` to `path` on a thread of its own; a write still waiting
// after two seconds is released by opening the FIFO for reading, so that a
// fault shows as a failure rather than a test that never ends.
std::optional<platform::FileError> WriteWithoutHanging(const fs::path& path,
                                                       const std::string& contents, bool& waited) {
  std::optional<platform::FileError> result;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    result = WriteFileAtomically(path, contents);
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  waited = !done;
  if (waited) {
    const int release = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (release >= 0) ::close(release);
  } else {
    writer.join();
  }
  return result;
}

// A FIFO that no program reads is refused at once and says why; one that a
// program reads gets the bytes.
TEST(WriteFileAtomically, AFifoWithoutAReaderIsRefusedAtOnce) {
  TempDir dir;
  const fs::path fifo = dir.path() / "fifo.qm3";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  bool waited = false;
  const auto error = WriteWithoutHanging(fifo, "profiles\n", waited);
  EXPECT_FALSE(waited);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->noReader);
  EXPECT_EQ(platform::DescribeFileError(*error),
            "File error 101 (disk write error, no program reads the FIFO): " + fifo.string());
  EXPECT_TRUE(fs::is_fifo(fifo));

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(WriteWithoutHanging(fifo, "profiles\n", waited).has_value());
  EXPECT_FALSE(waited);
  char buffer[32] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 9);
  EXPECT_EQ(std::string(buffer), "profiles\n");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A command line run may wait for the program that is about to read.
  std::optional<platform::FileError> waitedFor = platform::FileError{};
  std::thread writer([&] {
    waitedFor = WriteFileAtomically(fifo, "later\n", platform::FifoReaders::kWaitForOne);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int late = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(late, 0);
  std::string got;
  for (ssize_t n; (n = ::read(late, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  ::close(late);
  writer.join();
  EXPECT_FALSE(waitedFor.has_value());
  EXPECT_EQ(got, "later\n");
}

// Whoever runs the program, a file that nobody may write is not replaced:
// the superuser's access check alone would let the rename through.
TEST(WriteFileAtomically, AFileWithoutWritePermissionIsRefusedForEveryUser) {
  TempDir dir;
  const fs::path file = dir.Write("locked.csv", "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto error = WriteFileAtomically(file, "new");
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->readOnly);
  EXPECT_EQ(error->number, platform::kAccessDenied);
  EXPECT_EQ(ReadFile(file), "old");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"locked.csv"});
}

// "/dev/stdout" is a link to "/proc/self/fd/1", whose own link text
// ("pipe:[1234]") names no file: the pipe must be written as the kernel finds
// it, not refused as a missing path.
TEST(WriteFileAtomically, APipeReachedThroughProcLinksIsWritten) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const fs::path through = "/proc/self/fd/" + std::to_string(ends[1]);
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd here";
  EXPECT_EQ(WriteFileAtomically(through, "through the pipe"), std::nullopt);
  ::close(ends[1]);
  char buffer[64] = {};
  const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
  ::close(ends[0]);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "through the pipe");
}

// A name longer than the file system allows can never be a path; the message
// says so rather than blaming the disk.
// The longest name the file system takes is written and replaced like any
// other: the temporary file beside it must not be longer than that.
TEST(WriteFileAtomically, TheLongestNameIsWrittenAndReplaced) {
  TempDir dir;
  for (std::size_t length : {239u, 240u, 251u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length, 'n') + ".qm3";
    const fs::path file = dir.path() / name;
    ASSERT_EQ(WriteFileAtomically(file, "first"), std::nullopt);
    ASSERT_EQ(WriteFileAtomically(file, "second"), std::nullopt);
    EXPECT_EQ(ReadFile(file), "second");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{name});
    fs::remove(file);
  }
}

TEST(WriteFileAtomically, ANameTooLongIsAPathNotFoundAndLeavesNothing) {
  TempDir dir;
  const fs::path file = dir.path() / (std::string(300, 'a') + ".csv");
  auto error = WriteFileAtomically(file, "x");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, platform::kPathNotFound);
  EXPECT_TRUE(Entries(dir.path()).empty());
  std::string text;
  auto read = ReadWholeFile(file, text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->number, platform::kPathNotFound);
}

}  // namespace
