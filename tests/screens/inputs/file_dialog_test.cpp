#include "screens/inputs/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_error.h"
#include "platform/virtual_console.h"
#include "screens/shell/toolkit.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
namespace keys = platform::keys;
using testing_support::TempDir;

// The screen as it stood when a key was asked for.
struct Snapshot {
  std::array<std::string, 26> rows;  // [1..25], code page 437 bytes
  std::array<std::array<platform::Cell, 81>, 26> cells;
  const platform::Cell& At(int col, int row) const { return cells[row][col]; }
  std::string Text(int col, int row, int length) const {
    return rows[row].substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(length));
  }
};

// The text lines inside the message box of a snapshot: the rows between its
// double side borders, without the borders, the blank beside each and the
// blanks that pad a line.
std::vector<std::string> MessageLines(const Snapshot& shot) {
  constexpr char kDoubleVertical = '\xBA';
  std::vector<std::string> lines;
  const std::size_t left = shot.rows[11].find(kDoubleVertical);
  const std::size_t right = shot.rows[11].rfind(kDoubleVertical);
  if (left == std::string::npos || right < left + 2) return lines;
  for (int row = 11; row <= 24 && shot.rows[row][left] == kDoubleVertical &&
                     shot.rows[row][right] == kDoubleVertical;
       ++row) {
    std::string line = shot.rows[row].substr(left + 2, right - left - 2);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

// Whether `words` stand in the lines from (line, at) on, a line break
// matching one blank or nothing.
bool MatchesFrom(const std::vector<std::string>& lines, std::size_t line, std::size_t at,
                 std::string_view words) {
  if (words.empty()) return true;
  if (at == lines[line].size()) {
    if (line + 1 == lines.size()) return false;
    if (words.front() == ' ' && MatchesFrom(lines, line + 1, 0, words.substr(1))) return true;
    return MatchesFrom(lines, line + 1, 0, words);
  }
  if (lines[line][at] != words.front()) return false;
  return MatchesFrom(lines, line, at + 1, words.substr(1));
}

// The test console records the screen at every key read and can change the
// file system just before a given key is handed out, as another program (or
// the user in another window) might while the dialog is open.
class RecordingConsole : public platform::VirtualConsole {
 public:
  int ReadKey() override {
    Snapshot shot;
    for (int row = 1; row <= platform::kConsoleRows; ++row) {
      shot.rows[row] = RowText(row);
      for (int col = 1; col <= platform::kConsoleColumns; ++col)
        shot.cells[row][col] = CellAt(col, row);
    }
    snapshots.push_back(shot);
    auto action = before.find(KeysRead());
    if (action != before.end()) action->second();
    return VirtualConsole::ReadKey();
  }

  // Whether a message box ever showed text containing `words`. A message too
  // long for one line is wrapped over the rows of the box, at a blank (which
  // goes) or after a "/" or where the line is full (nothing goes), so a line
  // break matches one blank of `words` or none.
  bool MessageShown(const std::string& words) const {
    for (const Snapshot& shot : snapshots) {
      if (shot.rows[25].find("Press Any Key To Continue") == std::string::npos) continue;
      const std::vector<std::string> lines = MessageLines(shot);
      for (std::size_t line = 0; line < lines.size(); ++line) {
        for (std::size_t at = 0; at < lines[line].size(); ++at) {
          if (MatchesFrom(lines, line, at, words)) return true;
        }
      }
    }
    return false;
  }

  std::vector<Snapshot> snapshots;
  std::map<int, std::function<void()>> before;  // by the number of keys read so far
};

bool IsReverse(const platform::Cell& cell) {
  return cell.fg == platform::kBlack && cell.bg == platform::kLightGrey;
}
bool IsNormal(const platform::Cell& cell) {
  return cell.fg == platform::kYellow && cell.bg == platform::kBlue;
}

std::string Field(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, std::min(text.size(), width));
  field.resize(width, ' ');
  return field;
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::current_path(dir.path());
    shell::InitScreenToolkit(tk);
  }

  // Runs the dialog on `directory` (the temporary directory when empty).
  std::string Run(int mode, std::string name = "*.qm3", std::string directory = "") {
    if (directory.empty()) directory = dir.path().string();
    this->name = name;
    std::string result = inputs::SelectFile(tk, directory, this->name, mode, workDirectory);
    EXPECT_EQ(workDirectory, platform::CurrentDirectory());
    EXPECT_EQ(console.PendingKeys(), 0u) << "the dialog returned before all keys were used";
    return result;
  }

  void Touch(const std::string& relative, const std::string& contents = "") {
    dir.Write(relative, contents);
  }
  void MakeDirectory(const std::string& relative) { fs::create_directories(dir.path() / relative); }
  std::string Path(const std::string& relative = "") const {
    return relative.empty() ? dir.path().string() : (dir.path() / relative).string();
  }
  const Snapshot& Last() const { return console.snapshots.back(); }

  TempDir dir;
  RecordingConsole console;
  shell::Toolkit tk{console};
  std::string name;
  std::string workDirectory;
};

TEST_F(FileDialogTest, ScreenLayout) {
  Touch("B.QM3");
  Touch("a.qm3");
  Touch("notes.txt");
  MakeDirectory("data");
  console.PushKey(keys::kEsc);
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "");
  const Snapshot& s = console.snapshots.front();

  // Frames: the full-screen single frame, and the double title, name and list
  // boxes with the single lines under the headings joined to them.
  struct Glyph {
    int col, row;
    unsigned char ch;
  };
  const Glyph glyphs[] = {
      {1, 1, 218},   {79, 1, 191},  {1, 25, 192}, {79, 25, 217}, {40, 1, 196},  {1, 12, 179},
      {33, 2, 201},  {47, 2, 187},  {33, 4, 200}, {47, 4, 188},  {33, 3, 186},  {40, 2, 205},
      {5, 6, 201},   {75, 6, 187},  {5, 8, 200},  {75, 8, 188},  {5, 7, 186},   {75, 7, 186},
      {6, 9, 201},   {38, 9, 187},  {6, 23, 200}, {38, 23, 188}, {6, 11, 199},  {38, 11, 182},
      {20, 11, 196}, {42, 9, 201},  {74, 9, 187}, {42, 23, 200}, {74, 23, 188}, {42, 11, 199},
      {74, 11, 182}, {60, 11, 196}, {6, 15, 186}, {74, 15, 186}, {80, 1, ' '},  {39, 12, ' '},
  };
  for (const Glyph& g : glyphs) {
    EXPECT_EQ(static_cast<unsigned char>(s.rows[g.row][g.col - 1]), g.ch)
        << "col " << g.col << " row " << g.row;
  }
  EXPECT_EQ(s.Text(35, 3, 11), "Select File");
  EXPECT_EQ(s.Text(16, 10, 9), "File Name");
  EXPECT_EQ(s.Text(50, 10, 16), "Change Directory");
  EXPECT_EQ(s.Text(10, 24, 51), "  Use PgUp / PgDn to Move       Press F10 when done");
  for (int col = 48; col <= 50; ++col) EXPECT_TRUE(IsReverse(s.At(col, 24))) << col;
  EXPECT_TRUE(IsNormal(s.At(47, 24)));
  EXPECT_TRUE(IsNormal(s.At(51, 24)));

  // The name field has the focus: reverse colours across its 68 columns.
  EXPECT_EQ(s.Text(7, 7, 68), Field("*.qm3", 68));
  EXPECT_TRUE(IsReverse(s.At(7, 7)));
  EXPECT_TRUE(IsReverse(s.At(74, 7)));
  EXPECT_FALSE(IsReverse(s.At(75, 7)));

  // Files matching "*.qm3" whatever their case, sorted without regard to case;
  // subdirectories with ".." first. Each list row is a 29-wide field.
  EXPECT_EQ(s.Text(8, 12, 29), Field("a.qm3", 29));
  EXPECT_EQ(s.Text(8, 13, 29), Field("B.QM3", 29));
  EXPECT_EQ(s.Text(8, 14, 29), Field("", 29));
  EXPECT_EQ(s.Text(43, 12, 29), Field("..", 29));
  EXPECT_EQ(s.Text(43, 13, 29), Field("data", 29));
  for (int row = 12; row <= 22; ++row) {
    EXPECT_TRUE(IsNormal(s.At(8, row))) << row;
    EXPECT_TRUE(IsNormal(s.At(71, row))) << row;
  }
}

TEST_F(FileDialogTest, LongNamesAreShownCutAndChosenWhole) {
  const std::string longName = std::string(40, 'L') + ".qm3";
  // The longest name the system takes, in UTF-8: 125 characters of two bytes.
  std::string longest;
  for (int i = 0; i < 125; ++i) longest += "\xC3\xA9";  // é
  longest += "x.qm3";
  ASSERT_EQ(longest.size(), 255u);
  Touch(longName);
  Touch(longest);
  MakeDirectory(std::string(35, 'D'));
  console.PushKeys({keys::kTab, keys::kEnter});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), longName);
  const Snapshot& s = Last();
  EXPECT_EQ(s.Text(8, 12, 29), std::string(29, 'L'));
  EXPECT_EQ(s.Text(37, 12, 1), " ");  // nothing runs into the box frame
  EXPECT_EQ(static_cast<unsigned char>(s.rows[12][37]), 186);
  EXPECT_EQ(s.Text(8, 13, 29), std::string(29, '\x82'));
  EXPECT_EQ(s.Text(43, 13, 29), std::string(29, 'D'));
  EXPECT_EQ(static_cast<unsigned char>(s.rows[13][73]), 186);
  EXPECT_EQ(name, longName);

  // Listed, it is chosen whole.
  console.snapshots.clear();
  console.PushKeys({keys::kTab, keys::kDown, keys::kEnter});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), longest);
}

// File names are kept in UTF-8 on this system, the console shows code page
// 437 cells: each character is shown as one readable cell, and the bytes on
// disk are what the dialog returns.
TEST_F(FileDialogTest, Utf8NamesAreShownReadablyAndChosenByteForByte) {
  const std::string zurich = "Z\xC3\xBCrich_\xC3\x84.qm3";  // Zürich_Ä.qm3

  std::string manyAccents;
  for (int i = 0; i < 30; ++i) manyAccents += "\xC3\xA9";
  manyAccents += ".qm3";
  const std::string latin1 =
      "Stra\xDF"
      "e.qm3";  // not UTF-8: one byte for ß
  Touch(zurich);
  Touch(manyAccents);
  Touch(latin1);
  MakeDirectory(
      "donn\xC3\xA9"
      "es");  // données
  Touch(
      "donn\xC3\xA9"
      "es/\xC3\x96lbach.qm3");  // Ölbach.qm3

  struct Case {
    std::vector<int> keys;
    std::string chosen;
  };
  // Sorted by their bytes: "Stra\xDF", "Z\xC3\xBC", "\xC3\xA9...".
  const std::vector<Case> cases = {
      {{keys::kTab, keys::kDown, keys::kEnter}, zurich},
      {{keys::kTab, keys::kDown, keys::kDown, keys::kEnter}, manyAccents},
      {{keys::kTab, keys::kEnter}, latin1},
      // A name that cannot be typed is found by a pattern and taken from the list.
      {{'Z', '?', 'r', '*', keys::kEnter, keys::kTab, keys::kEnter}, zurich},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    fs::current_path(dir.path());
    console.snapshots.clear();
    for (int key : c.keys) console.PushKey(key);
    EXPECT_EQ(Run(inputs::kChooseInputToRead), c.chosen);
    EXPECT_EQ(name, c.chosen);
    EXPECT_TRUE(platform::FileExists(name));
  }
  console.snapshots.clear();
  console.PushKeys({keys::kTab, keys::kEsc});
  Run(inputs::kChooseInputToRead);
  const Snapshot& s = Last();
  EXPECT_EQ(s.Text(8, 12, 29), Field(latin1, 29));  // not UTF-8: its bytes as they are
  EXPECT_EQ(s.Text(8, 13, 29), Field("Z\x81rich_\x8E.qm3", 29));  // ü, Ä
  EXPECT_EQ(s.Text(8, 14, 29), std::string(29, '\x82'));          // é, cut at 29 cells
  EXPECT_EQ(s.Text(43, 13, 29), Field("donn\x82"
                                      "es",
                                      29));
  EXPECT_EQ(s.Text(7, 7, 68), Field(latin1, 68));

  // Into the directory whose name has an accent, and the file in it.
  console.snapshots.clear();
  console.PushKeys({keys::kTab, keys::kTab, keys::kDown, keys::kEnter, keys::kTab, keys::kEnter});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "\xC3\x96lbach.qm3");
  EXPECT_EQ(workDirectory, Path("donn\xC3\xA9"
                                "es"));
}

// Typed names in mode 1: the extension added to plain names, the directory
// part entered, letters matched without regard to case.
TEST(FileDialogModeOne, TypedNamesFindTheirFiles) {
  struct Case {
    std::vector<std::string> files;
    std::string typed;
    std::string returned;
    std::string directory;  // where the dialog ends, below the temporary directory
  };
  const Case cases[] = {
      {{"RIVER.qm3", "RIVER"}, "RIVER", "RIVER.qm3", ""},
      {{"RIVER.DAT", "RIVER.DAT.qm3"}, "RIVER.DAT", "RIVER.DAT", ""},
      {{"DATA/RIVER.qm3", "RIVER.qm3"}, "DATA\\RIVER", "RIVER.qm3", "DATA"},
      {{"DATA/SUB/RIVER.qm3"}, "DATA/SUB\\RIVER", "RIVER.qm3", "DATA/SUB"},
      {{"RIVER.QM3"}, "river", "RIVER.QM3", ""},
      {{"RIVER/INSIDE.qm3", "RIVER.qm3"}, "RIVER", "RIVER.qm3", ""},  // the file, not the directory
      {{"RIVER.qm3"}, "./RIVER", "RIVER.qm3", ""},                    // "." starts an entry
      {{"DATA/RIVER.qm3", "RIVER.qm3"}, "DATA/../DATA/RIVER", "RIVER.qm3", "DATA"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::current_path(dir.path());
    for (const auto& file : c.files) dir.Write(file, "contents");
    RecordingConsole console;
    shell::Toolkit tk(console);
    shell::InitScreenToolkit(tk);
    console.PushText(c.typed);
    console.PushKey(keys::kEnter);
    std::string name = "*.qm3";
    std::string workDirectory;
    EXPECT_EQ(inputs::SelectFile(tk, dir.path().string(), name, 1, workDirectory), c.returned)
        << c.typed;
    EXPECT_EQ(name, c.returned);
    EXPECT_EQ(workDirectory,
              c.directory.empty() ? dir.path().string() : (dir.path() / c.directory).string())
        << c.typed;
    EXPECT_EQ(testing_support::ReadFile(c.returned), "contents") << c.typed;
  }
}

// A typed path keeps its first characters: "/" begins an absolute path and
// ".." the parent directory, for reading and for saving alike.
TEST(FileDialogPaths, AbsoluteAndParentPathsAreTakenAsTyped) {
  TempDir dir;
  fs::create_directories(dir.path() / "here" / "DATA");
  dir.Write("up.qm3", "up");
  dir.Write("here/up.qm3", "here");
  dir.Write("here/DATA/RIVER.qm3", "river");
  fs::current_path(dir.path() / "here");
  // The name field takes 68 characters: under a long temporary directory the
  // absolute path is typed by way of the process's link to its current
  // directory, which is absolute too.
  const fs::path data = dir.path() / "here" / "DATA";
  const fs::path typedData =
      data.string().size() + 5 <= 68 ? data : fs::path("/proc/self/cwd") / "DATA";
  const struct {
    int mode;
    std::string typed;
    std::string returned;
    fs::path directory;  // where the dialog ends
    std::string contents;
  } cases[] = {
      {1, (typedData / "RIVER").string(), "RIVER.qm3", dir.path() / "here/DATA", "river"},
      {1, "../up", "up.qm3", dir.path(), "up"},
      {2, (typedData / "NEW").string(), (typedData / "NEW.qm3").string(), dir.path() / "here", ""},
      {2, "../NEW", "../NEW.qm3", dir.path() / "here", ""},
  };
  for (const auto& c : cases) {
    RecordingConsole console;
    shell::Toolkit tk(console);
    shell::InitScreenToolkit(tk);
    console.PushText(c.typed);
    console.PushKey(keys::kEnter);
    std::string name = "*.qm3";
    std::string workDirectory;
    EXPECT_EQ(inputs::SelectFile(tk, (dir.path() / "here").string(), name, c.mode, workDirectory),
              c.returned)
        << c.typed;
    EXPECT_EQ(workDirectory, c.directory.string()) << c.typed;
    EXPECT_EQ(testing_support::ReadFile(c.returned), c.contents) << c.typed;
    EXPECT_TRUE(fs::exists(c.returned)) << c.typed;
    fs::current_path(dir.path() / "here");
  }
  EXPECT_TRUE(fs::exists(dir.path() / "NEW.qm3"));
  EXPECT_TRUE(fs::exists(dir.path() / "here" / "DATA" / "NEW.qm3"));
}

TEST_F(FileDialogTest, ModeOneAsksBeforeCreating) {
  // "n" keeps the dialog open with the question shown; "y" returns the name
  // marked with "&" and creates nothing yet.
  console.PushText("NEW");
  console.PushKeys({keys::kEnter, 'n', keys::kEnter, 'y'});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "&NEW.qm3");
  EXPECT_EQ(name, "&NEW.qm3");
  EXPECT_FALSE(fs::exists(dir.path() / "NEW.qm3"));
  const size_t n = console.snapshots.size();
  ASSERT_GE(n, 3u);
  const Snapshot& asked = console.snapshots[n - 3];  // waiting for "n"
  EXPECT_EQ(asked.Text(7, 7, 68), Field("Okay to Create File NEW.qm3 (Y,N)", 68));
  EXPECT_TRUE(IsNormal(asked.At(7, 7)));
  const Snapshot& answered = console.snapshots[n - 2];  // after "n", waiting for Enter
  EXPECT_EQ(answered.Text(7, 7, 38), "Okay to Create File NEW.qm3 (Y,N)     ");
  EXPECT_EQ(answered.Text(45, 7, 1), "n");
  EXPECT_TRUE(IsReverse(answered.At(45, 7)));
  EXPECT_EQ(workDirectory, Path());
}

// The answer to the question is echoed as the key's character, whatever the
// key: a control key shows its code, an extended key its scan code.
TEST(FileDialogQuestion, AnswerIsEchoedAsItsCharacter) {
  struct Case {
    int key;
    unsigned char shown;
  };
  const Case cases[] = {
      {'n', 'n'},       {'N', 'N'},        {keys::kEnter, 13},
      {keys::kEsc, 27}, {keys::kDown, 80}, {keys::kF10, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TempDir dir;
    fs::current_path(dir.path());
    RecordingConsole console;
    shell::Toolkit tk(console);
    shell::InitScreenToolkit(tk);
    console.PushText("NEW");
    console.PushKeys({keys::kEnter, c.key, keys::kEsc});
    std::string name = "*.qm3";
    std::string workDirectory;
    EXPECT_EQ(inputs::SelectFile(tk, dir.path().string(), name, 1, workDirectory), "");
    EXPECT_EQ(console.PendingKeys(), 0u);
    // The question stays in the field with the answer in it.
    const Snapshot& answered = console.snapshots.back();
    EXPECT_EQ(answered.Text(7, 7, 38), "Okay to Create File NEW.qm3 (Y,N)     ");
    EXPECT_EQ(static_cast<unsigned char>(answered.rows[7][44]), c.shown);
    EXPECT_TRUE(IsReverse(answered.At(45, 7)));
    EXPECT_FALSE(fs::exists(dir.path() / "NEW.qm3"));
  }
}

TEST_F(FileDialogTest, ModeOneCreatesInTheNamedDirectory) {
  MakeDirectory("DATA");
  console.PushText("DATA\\NEW");
  console.PushKeys({keys::kEnter, 'Y'});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "&NEW.qm3");
  EXPECT_EQ(workDirectory, Path("DATA"));
  EXPECT_TRUE(console.snapshots.back().Text(7, 7, 40).starts_with(
      "Okay to Create File DATA/NEW.qm3 (Y,N)"));
}

// "&" in front of a returned name marks a new input set: a file that is
// called so is returned in a form that names it and no new set.
TEST_F(FileDialogTest, AnExistingFileWhoseNameBeginsWithTheCreateMarkIsReadNotCreated) {
  Touch("&odd.qm3", "contents");
  console.PushKeys({keys::kTab, keys::kEnter});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "./&odd.qm3");
  EXPECT_EQ(name, "./&odd.qm3");
  EXPECT_TRUE(platform::FileExists(name));
  // Saving to it keeps the name as it is: there is no mark in mode 2.
  console.snapshots.clear();
  console.PushKeys({keys::kTab, keys::kEnter, 'y'});
  EXPECT_EQ(Run(inputs::kChooseInputToSave), "&odd.qm3");
}

// A long name gives way from its front, so that the question keeps the
// answers it takes.
TEST_F(FileDialogTest, QuestionsAboutLongNamesKeepTheirAnswers) {
  const std::string longName = "Z\xC3\xBC" + std::string(60, 'r') + ".qm3";  // 63 characters
  Touch(longName);
  console.PushKeys({keys::kTab, keys::kEnter, 'n', keys::kEsc});
  EXPECT_EQ(Run(inputs::kChooseInputToSave), "");
  const Snapshot& asked = console.snapshots[console.snapshots.size() - 2];
  const std::string question = "Okay to Rewrite ..." + std::string(37, 'r') + ".qm3 (y,n) ?";
  EXPECT_EQ(question.size(), 68u);
  EXPECT_EQ(asked.Text(7, 7, 68), question);
}

TEST_F(FileDialogTest, ModeOneRefusesANewFileInAMissingDirectory) {
  console.PushText("NODIR\\NEW");
  console.PushKeys({keys::kEnter, ' ', keys::kEsc});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "");
  EXPECT_TRUE(console.MessageShown("File error 3 (path not found): NODIR/"));
  for (const Snapshot& s : console.snapshots) {
    EXPECT_EQ(s.rows[7].find("Okay to Create"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "NODIR"));
}

TEST_F(FileDialogTest, ModeTwoAsksBeforeRewriting) {
  Touch("RIVER.qm3", "old contents");
  // Any key but "y" shows the name again and the dialog goes on.
  console.PushText("RIVER");
  console.PushKeys({keys::kEnter, 'n', keys::kEnter, 'y'});
  EXPECT_EQ(Run(inputs::kChooseInputToSave), "RIVER.qm3");
  EXPECT_EQ(name, "RIVER.qm3");
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "RIVER.qm3"), "old contents");
  const size_t n = console.snapshots.size();
  const Snapshot& asked = console.snapshots[n - 3];
  EXPECT_EQ(asked.Text(7, 7, 68), Field("Okay to Rewrite RIVER.qm3 (y,n) ?", 68));
  const Snapshot& refused = console.snapshots[n - 2];
  EXPECT_EQ(refused.Text(7, 7, 68), Field("RIVER.qm3", 68));  // the echoed "n" is gone too
}

// A file picked from the list in modes 2 and 3 gets the rewrite question of a
// typed name: "n" leaves the dialog on the list, "y" returns the name.
TEST_F(FileDialogTest, AFileChosenFromTheListIsRewrittenOnlyAfterTheQuestion) {
  for (int mode : {inputs::kChooseInputToSave, inputs::kChooseReportFile}) {
    SCOPED_TRACE(mode);
    console.snapshots.clear();
    Touch("A.txt", "first");
    Touch("B.txt", "second");
    console.PushText("*");
    console.PushKeys({keys::kEnter, keys::kTab, keys::kDown, keys::kEnter, 'n'});
    console.PushKeys({keys::kEnter, 'y'});
    EXPECT_EQ(Run(mode), "B.txt");
    const std::size_t n = console.snapshots.size();
    ASSERT_GE(n, 3u);
    EXPECT_EQ(console.snapshots[n - 3].Text(7, 7, 68), Field("Okay to Rewrite B.txt (y,n) ?", 68));
    // After "n" the list still has the focus on B.txt, and the name field shows it.
    const Snapshot& refused = console.snapshots[n - 2];
    EXPECT_EQ(refused.Text(7, 7, 68), Field("B.txt", 68));
    EXPECT_TRUE(IsNormal(refused.At(7, 7)));
    EXPECT_EQ(refused.Text(8, 13, 29), Field("B.txt", 29));
    EXPECT_TRUE(IsReverse(refused.At(8, 13)));

    console.PushText("*");
    console.PushKeys({keys::kEnter, keys::kTab, keys::kEnter, keys::kEsc, keys::kEsc});
    EXPECT_EQ(Run(mode), "");
    EXPECT_EQ(testing_support::ReadFile(dir.path() / "A.txt"), "first");
  }
}

TEST_F(FileDialogTest, ModeTwoRefusedRewriteThenEsc) {
  Touch("RIVER.qm3", "old contents");
  console.PushText("RIVER");
  console.PushKeys({keys::kEnter, keys::kEsc, keys::kEsc});
  EXPECT_EQ(Run(inputs::kChooseInputToSave), "");
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "RIVER.qm3"), "old contents");
}

// Modes 2 and 3 create a new file empty before they return.
TEST(FileDialogSave, NewNamesAreCreatedEmpty) {
  struct Case {
    int mode;
    std::string typed;
    std::string returned;
  };
  const Case cases[] = {
      {2, "NEW", "NEW.qm3"},
      {3, "REPORT", "REPORT.prn"},
      {3, "REPORT.TXT", "REPORT.TXT"},
      {2, "DATA\\NEW", "DATA/NEW.qm3"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::current_path(dir.path());
    fs::create_directory(dir.path() / "DATA");
    RecordingConsole console;
    shell::Toolkit tk(console);
    shell::InitScreenToolkit(tk);
    console.PushText(c.typed);
    console.PushKey(keys::kEnter);
    std::string name = "OLD.qm3";
    std::string workDirectory;
    EXPECT_EQ(inputs::SelectFile(tk, dir.path().string(), name, c.mode, workDirectory), c.returned);
    EXPECT_EQ(workDirectory, dir.path().string());
    ASSERT_TRUE(fs::is_regular_file(dir.path() / c.returned)) << c.typed;
    EXPECT_EQ(fs::file_size(dir.path() / c.returned), 0u);
  }
}

TEST_F(FileDialogTest, AFileThatCannotBeCreatedKeepsTheDialogOpen) {
  Touch("plain.txt");
  console.PushText("NODIR\\NEW");
  console.PushKeys({keys::kEnter, ' '});
  console.PushText("plain.txt\\R");
  console.PushKeys({keys::kEnter, ' '});
  console.PushText("NEW");
  console.PushKey(keys::kEnter);
  EXPECT_EQ(Run(inputs::kChooseReportFile), "NEW.prn");
  EXPECT_TRUE(console.MessageShown("File error 3 (path not found): NODIR/NEW.prn"));
  EXPECT_TRUE(console.MessageShown("File error 3 (path not found): plain.txt/R.prn"));
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "NEW.prn"));
  // After each message the whole dialog is back.
  EXPECT_EQ(Last().Text(35, 3, 11), "Select File");
  EXPECT_EQ(Last().Text(16, 10, 9), "File Name");
}

TEST_F(FileDialogTest, NamingADirectoryEntersIt) {
  MakeDirectory("old.qm3");
  Touch("old.qm3/INSIDE.qm3");
  for (int mode : {1, 2, 3}) {
    ASSERT_FALSE(platform::ChangeDirectory(Path()));
    console.snapshots.clear();
    console.PushText("old.qm3");
    console.PushKeys({keys::kEnter, keys::kEsc});
    EXPECT_EQ(Run(mode), "");
    EXPECT_EQ(workDirectory, Path("old.qm3"));
    EXPECT_EQ(name, "*.qm3");
    EXPECT_EQ(Last().Text(8, 12, 29), Field("INSIDE.qm3", 29));
  }
}

// A plain name gets its extension before anything is looked up, so a name
// that happens to be a subdirectory's is the name of a file beside it.
TEST(FileDialogPlainName, SubdirectoryOfTheSameNameIsNotEntered) {
  struct Case {
    int mode;
    std::string returned;  // empty: the dialog stays open
    std::string question;  // shown in the name field, or empty
    std::string created;   // the empty file made before returning, or empty
  };
  const Case cases[] = {
      {1, "", "Okay to Create File DATA.qm3 (Y,N)", ""},
      {2, "DATA.qm3", "", "DATA.qm3"},
      {3, "DATA.prn", "", "DATA.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    fs::current_path(dir.path());
    fs::create_directory(dir.path() / "DATA");
    RecordingConsole console;
    shell::Toolkit tk(console);
    shell::InitScreenToolkit(tk);
    console.PushText("DATA");
    console.PushKey(keys::kEnter);
    if (c.returned.empty()) console.PushKeys({'n', keys::kEsc});
    std::string name = "*.qm3";
    std::string workDirectory;
    EXPECT_EQ(inputs::SelectFile(tk, dir.path().string(), name, c.mode, workDirectory), c.returned);
    EXPECT_EQ(console.PendingKeys(), 0u);
    EXPECT_EQ(workDirectory, dir.path().string());
    if (!c.question.empty()) {
      const Snapshot& asked = console.snapshots[console.snapshots.size() - 2];
      EXPECT_EQ(asked.Text(7, 7, 68), Field(c.question, 68));
    }
    if (!c.created.empty()) {
      ASSERT_TRUE(fs::is_regular_file(dir.path() / c.created));
      EXPECT_EQ(fs::file_size(dir.path() / c.created), 0u);
    }
    EXPECT_EQ(fs::directory_iterator(dir.path() / "DATA"), fs::directory_iterator());
  }
}

TEST_F(FileDialogTest, FocusMovesAndSkipsEmptyLists) {
  MakeDirectory("a");
  MakeDirectory("b");
  // No file matches: Tab goes from the name field straight to the directory
  // list, whose first entry is highlighted.
  console.PushKeys({keys::kTab, keys::kTab, keys::kPgUp, keys::kDown, keys::kEnter, keys::kEsc});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "");
  const auto& shots = console.snapshots;
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_TRUE(IsReverse(shots[1].At(43, 12)));  // ".." highlighted
  EXPECT_EQ(shots[1].Text(43, 12, 2), "..");
  EXPECT_TRUE(IsNormal(shots[1].At(7, 7)));
  EXPECT_EQ(shots[1].Text(7, 7, 5), "*.qm3");
  EXPECT_TRUE(IsReverse(shots[2].At(7, 7)));  // Tab: back to the name field
  EXPECT_TRUE(IsNormal(shots[2].At(43, 12)));
  EXPECT_TRUE(IsReverse(shots[3].At(43, 12)));  // PgUp: the directory list again
  EXPECT_TRUE(IsReverse(shots[4].At(43, 13)));  // Down: "a"
  EXPECT_TRUE(IsNormal(shots[4].At(43, 12)));
  EXPECT_EQ(workDirectory, Path("a"));  // Enter went into "a"; Esc leaves it there
  EXPECT_EQ(name, "*.qm3");
}

TEST_F(FileDialogTest, EnteringTheFileListTakesItsFirstName) {
  Touch("ONE.qm3");
  Touch("TWO.qm3");
  console.PushKeys({keys::kPgDn, keys::kRight, keys::kUp, keys::kUp, keys::kTab, keys::kTab,
                    keys::kTab, keys::kF10});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "ONE.qm3");
  const auto& shots = console.snapshots;
  EXPECT_EQ(shots[1].Text(7, 7, 7), "ONE.qm3");
  EXPECT_TRUE(IsReverse(shots[1].At(8, 12)));
  EXPECT_EQ(shots[2].Text(7, 7, 7), "TWO.qm3");  // Right moves down like Down
  EXPECT_TRUE(IsReverse(shots[2].At(8, 13)));
  EXPECT_EQ(shots[4].Text(7, 7, 7), "ONE.qm3");  // Up past the first entry does nothing
  EXPECT_TRUE(IsReverse(shots[4].At(8, 12)));
  EXPECT_TRUE(IsReverse(shots[5].At(43, 12)));  // Tab to the directory list
  EXPECT_TRUE(IsReverse(shots[6].At(7, 7)));    // and back to the name field
  // Tab into the file list once more: its first entry, which F10 returns.
  EXPECT_TRUE(IsReverse(shots[7].At(8, 12)));
}

TEST_F(FileDialogTest, ThirtyFilesScrollByPages) {
  for (int i = 0; i < 30; ++i)
    Touch("F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".qm3");
  auto entry = [](int i) {
    return std::string("F") + (i < 10 ? "0" : "") + std::to_string(i) + ".qm3";
  };
  auto shows = [&](const Snapshot& s, int first, int highlighted) {
    for (int row = 0; row < 11; ++row) {
      const int index = first + row;
      EXPECT_EQ(s.Text(8, 12 + row, 29), Field(index < 30 ? entry(index) : "", 29)) << row;
      EXPECT_EQ(IsReverse(s.At(8, 12 + row)), index == highlighted) << row;
    }
    EXPECT_EQ(s.Text(7, 7, 68), Field(entry(highlighted), 68));
    EXPECT_TRUE(IsNormal(s.At(7, 7)));
  };
  console.PushKey(keys::kTab);
  for (int i = 0; i < 10; ++i) console.PushKey(keys::kDown);  // to entry 10, the last shown row
  console.PushKey(keys::kDown);
  for (int i = 0; i < 10; ++i) console.PushKey(keys::kDown);  // to entry 21
  console.PushKey(keys::kDown);                               // entry 22: the last page
  for (int i = 0; i < 7; ++i) console.PushKey(keys::kDown);   // to entry 29
  console.PushKeys({keys::kDown, keys::kUp});
  for (int i = 0; i < 9; ++i) console.PushKey(keys::kUp);  // to entry 19, top of the page
  console.PushKeys({keys::kUp, keys::kEnter});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), entry(18));
  const auto& shots = console.snapshots;
  shows(shots[11], 0, 10);
  shows(shots[12], 11, 11);
  shows(shots[22], 11, 21);
  shows(shots[23], 19, 22);
  shows(shots[30], 19, 29);
  shows(shots[31], 19, 29);  // Down on the last entry does nothing
  shows(shots[32], 19, 28);
  shows(shots[41], 19, 19);
  shows(shots[42], 8, 18);  // Up from the top row pages back
}

TEST_F(FileDialogTest, ListsHoldAtMostFiftyOneEntries) {
  for (int i = 0; i < 60; ++i) Touch("G" + std::to_string(100 + i) + ".qm3");
  for (int i = 0; i < 60; ++i) MakeDirectory("D" + std::to_string(100 + i));
  console.PushKey(keys::kTab);
  for (int i = 0; i < 70; ++i) console.PushKey(keys::kDown);
  console.PushKey(keys::kTab);
  for (int i = 0; i < 70; ++i) console.PushKey(keys::kDown);
  console.PushKey(keys::kTab);
  console.PushText("G155");  // beyond the list, but a name can still be typed
  console.PushKey(keys::kEnter);
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "G155.qm3");
  const Snapshot& files = console.snapshots[71];
  EXPECT_EQ(files.Text(8, 22, 29), Field("G150.qm3", 29));  // entry 50, the last
  EXPECT_TRUE(IsReverse(files.At(8, 22)));
  EXPECT_EQ(files.Text(8, 12, 29), Field("G140.qm3", 29));
  const Snapshot& dirs = console.snapshots[142];
  EXPECT_EQ(dirs.Text(43, 22, 29), Field("D149", 29));  // ".." and 50 more
  EXPECT_TRUE(IsReverse(dirs.At(43, 22)));
}

TEST_F(FileDialogTest, ParentDirectoryListsInputFilesAndEscKeepsIt) {
  Touch("UP.qm3");
  Touch("UP.prn");
  MakeDirectory("sub");
  console.PushKeys({keys::kTab, keys::kEnter, keys::kEsc});
  EXPECT_EQ(Run(inputs::kChooseReportFile, "*.prn", Path("sub")), "");
  EXPECT_EQ(workDirectory, Path());
  EXPECT_EQ(name, "*.qm3");
  const Snapshot& s = Last();
  EXPECT_EQ(s.Text(8, 12, 29), Field("UP.qm3", 29));
  EXPECT_EQ(s.Text(8, 13, 29), Field("", 29));
  EXPECT_EQ(s.Text(43, 13, 29), Field("sub", 29));
  EXPECT_EQ(s.Text(7, 7, 68), Field("*.qm3", 68));
}

TEST_F(FileDialogTest, TypedPatternsRefillTheLists) {
  Touch("A.qm3");
  Touch("B.prn");
  Touch("DATA/IN.qm3");
  Touch("DATA/IN.prn");
  MakeDirectory("EMPTY");
  console.PushText("*.PRN");
  console.PushKey(keys::kEnter);
  console.PushText("EMPTY\\*.qm3");  // nothing matches: the dialog stays
  console.PushKey(keys::kEnter);
  console.PushText("DATA\\*.qm3");  // files match: the dialog moves there
  console.PushKeys({keys::kEnter, keys::kTab, keys::kEnter});
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "IN.qm3");
  EXPECT_EQ(workDirectory, Path("DATA"));
  const auto& shots = console.snapshots;
  const std::size_t afterPrn = 6;  // "*.PRN" and Enter read, the next key waits
  EXPECT_EQ(shots[afterPrn].Text(8, 12, 29), Field("B.prn", 29));
  EXPECT_EQ(shots[afterPrn].Text(8, 13, 29), Field("", 29));
  const std::size_t afterEmpty = afterPrn + 12;
  EXPECT_EQ(shots[afterEmpty].Text(8, 12, 29), Field("", 29));
  EXPECT_EQ(shots[afterEmpty].Text(43, 13, 29), Field("DATA", 29));  // still at the top
  EXPECT_EQ(shots[afterEmpty].Text(7, 7, 68), Field("EMPTY/*.qm3", 68));
  const Snapshot& moved = shots[shots.size() - 2];
  EXPECT_EQ(moved.Text(8, 12, 29), Field("IN.qm3", 29));
  EXPECT_EQ(moved.Text(8, 13, 29), Field("", 29));
  EXPECT_EQ(moved.Text(7, 7, 68), Field("*.qm3", 68));
}

TEST_F(FileDialogTest, TypingFromAListStartsAFreshName) {
  Touch("ONE.qm3");
  Touch("TWO.qm3");
  console.PushKeys({keys::kTab, keys::kDown, 'x', keys::kBackspace});
  console.PushText("ONE");
  console.PushKey(keys::kEnter);
  EXPECT_EQ(Run(inputs::kChooseInputToRead), "ONE.qm3");
  const Snapshot& typing = console.snapshots[3];  // after "x"
  EXPECT_EQ(typing.Text(7, 7, 2), "x ");
  EXPECT_TRUE(IsReverse(typing.At(7, 7)));
  EXPECT_TRUE(IsNormal(typing.At(8, 13)));  // the list highlight is gone
}

// A name that is a FIFO or a device, or a link to one, is never offered for
// creation: reading says what it is, saving asks before writing to it, and
// no empty file is made.
TEST_F(FileDialogTest, SpecialFilesAreNamedForWhatTheyAre) {
  ASSERT_EQ(::mkfifo(Path("fifo.qm3").c_str(), 0666), 0);
  fs::create_symlink(Path("fifo.qm3"), Path("link.qm3"));
  fs::create_symlink("/dev/null", Path("dev.qm3"));
  const struct {
    const char* typed;
    const char* message;
  } reads[] = {
      {"fifo", "fifo.qm3 is a FIFO, not an input file"},
      {"link.qm3", "link.qm3 is a FIFO, not an input file"},
      {"dev", "dev.qm3 is a device, not an input file"},
  };
  for (const auto& c : reads) {
    console.snapshots.clear();
    console.PushText(c.typed);
    console.PushKeys({keys::kEnter, ' ', keys::kEsc});
    EXPECT_EQ(Run(inputs::kChooseInputToRead), "") << c.typed;
    EXPECT_TRUE(console.MessageShown(c.message)) << c.typed;
    EXPECT_EQ(console.snapshots.back().Text(7, 7, 68).find("Okay to Create"), std::string::npos);
  }
  const struct {
    int mode;
    const char* typed;
    const char* question;
    const char* chosen;
  } writes[] = {
      {inputs::kChooseInputToSave, "fifo", "fifo.qm3 is a FIFO; write to it (y,n) ?", "fifo.qm3"},
      {inputs::kChooseInputToSave, "dev", "dev.qm3 is a device; write to it (y,n) ?", "dev.qm3"},
      {inputs::kChooseReportFile, "fifo.qm3", "fifo.qm3 is a FIFO; write to it (y,n) ?",
       "fifo.qm3"},
  };
  for (const auto& c : writes) {
    console.snapshots.clear();
    // "n" keeps the dialog open; "y" the second time chooses the name.
    console.PushText(c.typed);
    console.PushKeys({keys::kEnter, 'n', keys::kEnter, 'y'});
    bool createdEmpty = true;
    this->name = "*.qm3";
    EXPECT_EQ(inputs::SelectFile(tk, Path(), this->name, c.mode, workDirectory, &createdEmpty),
              c.chosen)
        << c.typed;
    EXPECT_FALSE(createdEmpty) << c.typed;
    const std::size_t n = console.snapshots.size();
    ASSERT_GE(n, 2u);
    EXPECT_EQ(console.snapshots[n - 1].Text(7, 7, 68), Field(c.question, 68)) << c.typed;
    EXPECT_TRUE(fs::is_fifo(Path("fifo.qm3")));
    EXPECT_TRUE(fs::is_symlink(Path("dev.qm3")));
  }
}

TEST_F(FileDialogTest, MissingStartDirectoryIsReportedAndTheDialogWorks) {
  Touch("HERE.qm3");
  console.PushKeys({' ', keys::kTab, keys::kEnter});
  EXPECT_EQ(Run(inputs::kChooseInputToRead, "*.qm3", Path("gone")), "HERE.qm3");
  EXPECT_TRUE(console.MessageShown(platform::DescribeFileError(
      platform::FileError{platform::kPathNotFound, Path("gone"), 0, ""})));
  EXPECT_TRUE(console.MessageShown("File error 3 (path not found)"));
  EXPECT_EQ(workDirectory, Path());
}

TEST_F(FileDialogTest, RemovedCurrentDirectoryClimbsToAnExistingOne) {
  Touch("HERE.qm3");
  MakeDirectory("gone/deeper");
  ASSERT_FALSE(platform::ChangeDirectory(Path("gone/deeper")));
  fs::remove(dir.path() / "gone/deeper");
  fs::remove(dir.path() / "gone");
  console.PushKeys({' ', keys::kTab, keys::kEnter});
  EXPECT_EQ(Run(inputs::kChooseInputToRead, "*.qm3", Path("gone/deeper")), "HERE.qm3");
  EXPECT_TRUE(console.MessageShown("File error 3 (path not found)"));
  EXPECT_EQ(workDirectory, Path());
}

// A directory in the list that has gone or turned into a file by the time
// the user chooses it: a message, then fresh lists of where the dialog is.
TEST_F(FileDialogTest, DirectoryThatCannotBeEnteredIsReported) {
  // The directory is removed, or replaced by a plain file of the same name.
  const bool replacedByFile[] = {false, true};
  for (const bool asFile : replacedByFile) {
    ASSERT_FALSE(platform::ChangeDirectory(Path()));
    MakeDirectory("a");
    console.snapshots.clear();
    console.before.clear();
    const fs::path target = dir.path() / "a";
    console.PushKeys({keys::kTab, keys::kDown});
    console.before[console.KeysRead() + 2] = [&] {
      fs::remove(target);
      if (asFile) dir.Write("a", "not a directory");
    };
    console.PushKeys({keys::kEnter, ' ', keys::kEsc});
    EXPECT_EQ(Run(inputs::kChooseInputToRead), "");
    EXPECT_TRUE(console.MessageShown("File error 3 (path not found): a"));
    EXPECT_EQ(workDirectory, Path());
    EXPECT_EQ(Last().Text(43, 13, 29), Field("", 29));  // "a" is no longer listed
    EXPECT_EQ(Last().Text(43, 12, 29), Field("..", 29));
    fs::remove(target);
  }
}

TEST_F(FileDialogTest, ParentOfARemovedDirectory) {
  Touch("TOP.qm3");
  MakeDirectory("sub");
  console.before[1] = [&] { fs::remove(dir.path() / "sub"); };
  // Whatever the system makes of ".." in a removed directory (an error, shown
  // and put away with the blank, or the parent), the dialog ends up in the
  // directory above with that directory's files listed.
  console.PushKeys({keys::kTab, keys::kEnter, ' ', keys::kEsc});
  EXPECT_EQ(Run(inputs::kChooseInputToRead, "*.qm3", Path("sub")), "");
  EXPECT_EQ(workDirectory, Path());
  EXPECT_EQ(Last().Text(8, 12, 29), Field("TOP.qm3", 29));
}

TEST_F(FileDialogTest, UnreadableDirectoryLeavesEmptyListsThatFocusSkips) {
  MakeDirectory("blind");
  fs::permissions(dir.path() / "blind", fs::perms::owner_exec);
  const bool passed = testing_support::RunUnprivileged(
      [&] {
        console.PushKeys({' ', ' ', keys::kTab, keys::kPgUp, keys::kDown, keys::kEsc});
        EXPECT_EQ(Run(inputs::kChooseInputToRead, "*.qm3", Path("blind")), "");
        EXPECT_TRUE(console.MessageShown("File error 5 (file access denied)"));
        for (std::size_t i = 2; i < console.snapshots.size(); ++i) {
          // The focus never left the name field.
          EXPECT_TRUE(IsReverse(console.snapshots[i].At(7, 7))) << i;
          EXPECT_EQ(console.snapshots[i].Text(43, 12, 29), Field("", 29));
        }
        EXPECT_EQ(workDirectory, Path("blind"));
      },
      {dir.path() / "blind"});
  EXPECT_TRUE(passed) << "failed as an ordinary user";
}

}  // namespace
