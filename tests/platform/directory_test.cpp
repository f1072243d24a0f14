/*
 * Exercises the file-name matching, path splitting, name ordering and directory calls of the
 * platform layer. The string functions run from tables and never touch the disk, while the fixture
 * tests work in a real temporary directory that is made current first, so relative names resolve
 * inside it. The calls that change or list directories return an optional FileError, so
 * EXPECT_FALSE on them means success. Listings come back through a vector the caller passes in,
 * and several tests put an old entry there to show that it is replaced.
 */
#include "platform/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::FileError;
using testing_support::TempDir;
using Names = std::vector<std::string>;

struct PatternCase {
  const char* name;
  const char* pattern;
  bool matches;
};

TEST(MatchesPattern, WildcardsAndCase) {
  // Matching ignores case and must cover the whole name, so "RIVER.QM30" fails "*.qm3". A final
  // ".*" also accepts a name without a dot: "RIVER" fits "RIV*.*", yet "RIVERS" fails "RIVER.*"
  // because the stem is still compared in full. Square brackets are ordinary characters. The long
  // runs of A with many stars give a matcher that tries every split a very large number of
  // combinations, above all in the row that cannot match.
  const PatternCase cases[] = {
      {"RIVER.QM3", "*.qm3", true},
      {"river.qm3", "*.QM3", true},
      {"River.Qm3", "river.qm3", true},
      {"RIVER.QM3", "*.prn", false},
      {"RIVER.QM30", "*.qm3", false},
      {"RIVER.QM3.BAK", "*.qm3", false},
      {"A.B.QM3", "*.qm3", true},
      {"RIVER.QM3", "R?VER.*", true},
      {"RVER.QM3", "R?VER.*", false},
      {"RIVER.QM3", "RIVER", false},
      {"RIVER", "RIVER", true},
      {"RIVER", "*.*", true},
      {"RIVER", "RIV*.*", true},
      {"RIVER", "RIVER.*", true},
      {"RIVERS", "RIVER.*", false},
      {"RIVER.QM3", "*", true},
      {"", "*", true},
      {"", "?", false},
      {"ABC", "???", true},
      {"ABCD", "???", false},
      {"ABC", "A*B*C", true},
      {"AXXBYYC", "A*B*C", true},
      {"AXXBYYCX", "A*B*C", false},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAB", "*A*A*A*A*A*A*B", true},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "*A*A*A*A*A*A*B", false},
      {"X_1-2+3.QM3", "x_1-2+3.qm3", true},
      {"[A].QM3", "[A].QM3", true},
      {"B.QM3", "[AB].QM3", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::MatchesPattern(c.name, c.pattern), c.matches)
        << "name " << c.name << " pattern " << c.pattern;
  }
}

TEST(HasWildcards, StarAndQuestionMarkOnly) {
  EXPECT_TRUE(platform::HasWildcards("*.qm3"));
  EXPECT_TRUE(platform::HasWildcards("RIVER?.qm3"));
  // The backslash is a path separator here, not an escape, so the star after it still counts as a
  // wildcard.
  EXPECT_TRUE(platform::HasWildcards("DATA\\*"));
  EXPECT_FALSE(platform::HasWildcards("RIVER.qm3"));
  EXPECT_FALSE(platform::HasWildcards(""));
}

// The directory keeps its trailing separator, so in each row the three parts joined together give
// the path back. The extension starts at the last dot after the last separator: "/a/b.c/RIVER" has
// none, and "A.B.QM3" splits into "A.B" and ".QM3". The names "." and ".." are kept whole.
TEST(SplitPath, DirectoryNameAndExtension) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"RIVER.qm3", "", "RIVER", ".qm3"},
      {"RIVER", "", "RIVER", ""},
      {"DATA/RIVER.qm3", "DATA/", "RIVER", ".qm3"},
      {"DATA\\RIVER", "DATA\\", "RIVER", ""},
      {"/a/b.c/RIVER", "/a/b.c/", "RIVER", ""},
      {"A.B.QM3", "", "A.B", ".QM3"},
      {"DATA/", "DATA/", "", ""},
      {"DATA/..", "DATA/", "..", ""},
      {".", "", ".", ""},
      {"x/*.qm3", "x/", "*", ".qm3"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const platform::SplitName parts = platform::SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
}

TEST(NormalizeSeparators, BackslashesBecomeSlashes) {
  EXPECT_EQ(platform::NormalizeSeparators("DATA\\RIVER"), "DATA/RIVER");
  // Separators are replaced one for one and runs are not collapsed, so the doubled backslash
  // before D becomes two slashes.
  EXPECT_EQ(platform::NormalizeSeparators("A\\B/C\\\\D"), "A/B/C//D");
  EXPECT_EQ(platform::NormalizeSeparators("RIVER.qm3"), "RIVER.qm3");
}

TEST(NameLess, IgnoresCaseThenBreaksTies) {
  EXPECT_TRUE(platform::NameLess("apple", "Banana"));
  EXPECT_TRUE(platform::NameLess("Apple", "banana"));
  EXPECT_FALSE(platform::NameLess("banana", "Apple"));
  // A name that is a prefix of another sorts before it.
  EXPECT_TRUE(platform::NameLess("A", "AB"));
  EXPECT_TRUE(platform::NameLess("A.QM3", "a.qm3"));  // same letters: exact order
  EXPECT_FALSE(platform::NameLess("a.qm3", "A.QM3"));
  // Equal names must compare false both ways, as std::sort requires of its ordering.
  EXPECT_FALSE(platform::NameLess("same", "same"));
}

class DirectoryTest : public ::testing::Test {
 protected:
  // The working directory belongs to the whole process. Setting it here gives each fixture test
  // its own starting point, wherever the test before it ended.
  void SetUp() override { fs::current_path(dir.path()); }
  TempDir dir;
};

TEST_F(DirectoryTest, CurrentAndChangeDirectory) {
  dir.Write("data/x.qm3", "");
  EXPECT_EQ(platform::CurrentDirectory(), dir.path().string());
  EXPECT_FALSE(platform::ChangeDirectory("data"));
  EXPECT_EQ(platform::CurrentDirectory(), (dir.path() / "data").string());
  EXPECT_FALSE(platform::ChangeDirectory(".."));
  EXPECT_EQ(platform::CurrentDirectory(), dir.path().string());
}

TEST_F(DirectoryTest, ChangeDirectoryFailuresLeaveTheCurrentDirectory) {
  dir.Write("plain.qm3", "");
  struct Case {
    const char* path;
    int number;
  };
  // An existing regular file and an empty path give the same error number as a missing directory.
  const Case cases[] = {
      {"missing", platform::kPathNotFound},
      {"missing/deeper", platform::kPathNotFound},
      {"plain.qm3", platform::kPathNotFound},
      {"", platform::kPathNotFound},
  };
  for (const auto& c : cases) {
    const std::optional<FileError> error = platform::ChangeDirectory(c.path);
    ASSERT_TRUE(error) << c.path;
    EXPECT_EQ(error->number, c.number) << c.path;
    // The error carries the path as the caller wrote it, not an absolute form.
    EXPECT_EQ(error->path, c.path);
    EXPECT_EQ(platform::CurrentDirectory(), dir.path().string());
  }
}

TEST_F(DirectoryTest, ChangeDirectoryWithoutPermissionIsAccessDenied) {
  fs::create_directory(dir.path() / "locked");
  fs::permissions(dir.path() / "locked", fs::perms::none);
  // Permission bits do not stop root, so the check has to run as an ordinary user to see the
  // refusal.
  const bool passed = testing_support::RunUnprivileged([&] {
    const std::optional<FileError> error = platform::ChangeDirectory("locked");
    // A failed ASSERT returns only from the lambda, which is why the outcome is also checked
    // through the returned flag.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, platform::kAccessDenied);
    EXPECT_EQ(platform::CurrentDirectory(), dir.path().string());
  });
  EXPECT_TRUE(passed) << "failed as an ordinary user";
}

TEST_F(DirectoryTest, CurrentDirectoryIsEmptyOnceRemoved) {
  fs::create_directory(dir.path() / "doomed");
  ASSERT_FALSE(platform::ChangeDirectory("doomed"));
  fs::remove(dir.path() / "doomed");
  // The process still stands in a directory that no longer has a path, and this is reported as an
  // empty string rather than a stale name.
  EXPECT_EQ(platform::CurrentDirectory(), "");
}

TEST_F(DirectoryTest, ExistenceTests) {
  dir.Write("file.qm3", "x");
  fs::create_directory(dir.path() / "sub.qm3");
  fs::create_symlink(dir.path() / "file.qm3", dir.path() / "link.qm3");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.qm3");
  ASSERT_EQ(mkfifo((dir.path() / "pipe.qm3").c_str(), 0600), 0);
  struct Case {
    const char* path;
    bool file;
    bool directory;
  };
  // Links are followed, so a link to a file counts as a file and a dangling one as nothing. A pipe
  // exists but is neither kind. Unlike pattern matching, these lookups use the exact case, so the
  // test needs a case-sensitive file system.
  const Case cases[] = {
      {"file.qm3", true, false},
      {"FILE.QM3", false, false},
      {"sub.qm3", false, true},
      {"link.qm3", true, false},
      {"dangling.qm3", false, false},
      {"pipe.qm3", false, false},
      {"missing", false, false},
      {"", false, false},
      {".", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(platform::DirectoryExists(c.path), c.directory) << c.path;
  }
}

TEST_F(DirectoryTest, ListsMatchingRegularFilesSortedWithoutRegardToCase) {
  for (const char* name :
       {"b.qm3", "RIVER.QM3", "a.QM3", "Creek.qm3", "notes.txt", ".hidden.qm3", "river.qm3.bak"}) {
    dir.Write(name, "");
  }
  fs::create_directory(dir.path() / "dir.qm3");
  fs::create_symlink(dir.path() / "b.qm3", dir.path() / "linked.qm3");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling.qm3");
  ASSERT_EQ(mkfifo((dir.path() / "pipe.qm3").c_str(), 0600), 0);
  Names names{"left over"};
  EXPECT_FALSE(platform::ListMatchingFiles("*.qm3", 51, names));
  // The directory, the dangling link and the pipe all match "*.qm3" but are left out, while the
  // link to a regular file stays.
  EXPECT_EQ(names, (Names{"a.QM3", "b.qm3", "Creek.qm3", "linked.qm3", "RIVER.QM3"}));

  EXPECT_FALSE(platform::ListMatchingFiles("*", 51, names));
  EXPECT_EQ(names, (Names{"a.QM3", "b.qm3", "Creek.qm3", "linked.qm3", "notes.txt", "RIVER.QM3",
                          "river.qm3.bak"}));

  // Names with a leading dot are missing from the "*" listing above and appear once the pattern
  // itself starts with a dot.
  EXPECT_FALSE(platform::ListMatchingFiles(".h*", 51, names));
  EXPECT_EQ(names, (Names{".hidden.qm3"}));

  EXPECT_FALSE(platform::ListMatchingFiles("river.qm3", 51, names));
  // A pattern without wildcards still ignores case and returns the spelling found on disk.
  EXPECT_EQ(names, (Names{"RIVER.QM3"}));

  EXPECT_FALSE(platform::ListMatchingFiles("*.prn", 51, names));
  EXPECT_TRUE(names.empty());
}

TEST_F(DirectoryTest, ListLimitKeepsTheFirstNamesInOrder) {
  // Creates sixty files, F159 down to F100. With a limit of 51 the result must run from F100 to
  // F150, so the limit has to apply to the sorted names and not to the order in which the
  // directory yields them.
  for (int i = 59; i >= 0; --i) dir.Write("F" + std::to_string(100 + i) + ".qm3", "");
  Names names;
  EXPECT_FALSE(platform::ListMatchingFiles("*.qm3", 51, names));
  ASSERT_EQ(names.size(), 51u);
  EXPECT_EQ(names.front(), "F100.qm3");
  EXPECT_EQ(names.back(), "F150.qm3");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return platform::NameLess(a, b);
  }));
  EXPECT_FALSE(platform::ListMatchingFiles("*.qm3", 0, names));
  EXPECT_TRUE(names.empty());
}

TEST_F(DirectoryTest, PatternWithDirectoryListsThatDirectory) {
  dir.Write("data/RIVER.qm3", "");
  dir.Write("data/sub/DEEP.qm3", "");
  dir.Write("TOP.qm3", "");
  Names names;
  EXPECT_FALSE(platform::ListMatchingFiles("data\\*.qm3", 51, names));
  // Names come back without their directory, and DEEP.qm3 is absent because subdirectories are not
  // searched.
  EXPECT_EQ(names, (Names{"RIVER.qm3"}));
  EXPECT_FALSE(platform::ListMatchingFiles("data/sub/*.QM3", 51, names));
  EXPECT_EQ(names, (Names{"DEEP.qm3"}));
  EXPECT_EQ(platform::CurrentDirectory(), dir.path().string());

  names = {"stale"};
  const std::optional<FileError> error = platform::ListMatchingFiles("nodir/*.qm3", 51, names);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->number, platform::kPathNotFound);
  // The error names only the directory part of the pattern, with its separator.
  EXPECT_EQ(error->path, "nodir/");
  EXPECT_TRUE(names.empty());
}

TEST_F(DirectoryTest, SubdirectoriesWithParentFirst) {
  for (const char* name : {"zeta", "Alpha", "beta", ".git"})
    fs::create_directory(dir.path() / name);
  fs::create_directory_symlink(dir.path() / "beta", dir.path() / "gamma");
  dir.Write("file.qm3", "");
  Names names;
  EXPECT_FALSE(platform::ListSubdirectories(51, names));
  // Hidden directories and plain files are left out, and a link to a directory is listed like a
  // directory.
  EXPECT_EQ(names, (Names{"..", "Alpha", "beta", "gamma", "zeta"}));
  EXPECT_FALSE(platform::ListSubdirectories(3, names));
  // The parent entry counts towards the limit, so three leaves room for two real names.
  EXPECT_EQ(names, (Names{"..", "Alpha", "beta"}));
  EXPECT_FALSE(platform::ListSubdirectories(1, names));
  EXPECT_EQ(names, (Names{".."}));
  EXPECT_FALSE(platform::ListSubdirectories(0, names));
  EXPECT_TRUE(names.empty());
}

TEST_F(DirectoryTest, RootHasNoParentEntry) {
  ASSERT_FALSE(platform::ChangeDirectory("/"));
  Names names;
  EXPECT_FALSE(platform::ListSubdirectories(1000, names));
  ASSERT_FALSE(names.empty());
  EXPECT_NE(names.front(), "..");
  // Counting over the whole list also catches a parent entry that was sorted in somewhere behind
  // the front.
  EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0);
}

TEST_F(DirectoryTest, ListingARemovedDirectoryGivesNoEntries) {
  fs::create_directory(dir.path() / "doomed");
  ASSERT_FALSE(platform::ChangeDirectory("doomed"));
  fs::remove(dir.path() / "doomed");
  Names names{"stale"};
  // Whether the system reports an error or an empty directory, nothing from
  // before may remain and nothing may be invented.
  platform::ListMatchingFiles("*", 51, names);
  EXPECT_TRUE(names.empty());
  platform::ListSubdirectories(51, names);
  // The parent entry may stand alone here, since it need not come from reading the directory.
  EXPECT_TRUE(names.empty() || names == Names{".."});
}

}  // namespace
