#include "app/main_menu.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/inputs/input_file.h"
#include "platform/directory.h"
#include "platform/graphics_screen.h"
#include "platform/virtual_console.h"
#include "screens/shell/input_file_screens.h"
#include "tests/console_support.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::keys::kDown;
using platform::keys::kEnter;
using platform::keys::kEsc;
using platform::keys::kTab;

// The virtual console, noting the text of every message box that waits for a key.
class MessageConsole : public platform::VirtualConsole {
 public:
  int ReadKey() override {
    if (const auto message = testing_support::WaitingMessage(*this)) messages.push_back(*message);
    for (int row = 1; row <= 25; ++row) {
      if (RowText(row).find("Water profile, Total Toxicant") != std::string::npos)
        graphShown = true;
    }
    return VirtualConsole::ReadKey();
  }
  std::vector<std::string> messages;
  bool graphShown = false;  // a key was read while a total water graph was on the screen
};

class MainMenuTest : public ::testing::Test {
 protected:
  MainMenuTest() : tk(console), session{tk, in, flags, results} {
    fs::current_path(dir.path());
    shell::InitScreenToolkit(tk);
  }

  // Writes an input file whose stream name tells it apart from the defaults.
  fs::path WriteRiver(const fs::path& path, const std::string& stream) {
    inputs::ModelInputs river;
    inputs::SetDefaultInputs(river);
    river.ReceivingStreamName = stream;
    river.ReachCount = 2;
    river.DischargeCount = 1;
    river.ReachLength[1] = 4.5;
    EXPECT_FALSE(inputs::WriteInputFileTo(path, river).has_value());
    return path;
  }

  testing_support::TempDir dir;
  MessageConsole console;
  shell::Toolkit tk;
  inputs::ModelInputs in;
  shell::AppFlags flags;
  model::ResultBookkeeping results;
  shell::Session session;
};

TEST_F(MainMenuTest, StartsWithDefaultsWhenNothingIsRemembered) {
  in.ReceivingStreamName = "left over";
  shell::RunStartup(session, std::nullopt);
  EXPECT_EQ(in.ReceivingStreamName.str(), "");
  EXPECT_EQ(in.PollutantName.str(), "Toxicant");
  EXPECT_EQ(flags.InputFileName.str(), "*.qm3");
  EXPECT_EQ(flags.WorkDirectory.str(), dir.path().string());
  EXPECT_EQ(flags.StartDirectory.str(), dir.path().string());
  EXPECT_FALSE(flags.InputsLoaded);
  EXPECT_FALSE(flags.StartupInProgress);
  EXPECT_EQ(flags.MainMenuChoice, 1);
  // The banner stays on screen, centred on row 13.
  const std::string banner = "Q U E L M A 3     V E R S I O N  2.0";
  EXPECT_EQ(
      console.TextAt(40 - static_cast<int>(banner.size()) / 2, 13, static_cast<int>(banner.size())),
      banner);
}

TEST_F(MainMenuTest, ArgumentThatNamesNoFileOrHasWildcardsReadsNothing) {
  WriteRiver(dir.path() / "RIVER.qm3", "not to be read");
  for (const char* argument : {"RIVER", "*.qm3", "RIV?R.qm3"}) {
    SCOPED_TRACE(argument);
    shell::RunStartup(session, std::string(argument));
    EXPECT_EQ(flags.InputFileName.str(), "*.qm3");
    EXPECT_FALSE(flags.InputsLoaded);
    EXPECT_EQ(in.ReceivingStreamName.str(), "");
  }
}

TEST_F(MainMenuTest, ArgumentWithDirectoryReadsTheFileThere) {
  fs::create_directory(dir.path() / "data");
  WriteRiver(dir.path() / "data" / "big.qm3", "Big River");
  shell::RunStartup(session, std::string("data\\big.qm3"));
  EXPECT_TRUE(flags.InputsLoaded);
  EXPECT_EQ(in.ReceivingStreamName.str(), "Big River");
  EXPECT_EQ(flags.InputFileName.str(), "big.qm3");
  EXPECT_EQ(flags.WorkDirectory.str(), (dir.path() / "data").string());
  EXPECT_EQ(platform::CurrentDirectory(), (dir.path() / "data").string());
  // The reading line was shown under the banner.
  EXPECT_NE(console.RowText(14).find("Reading data from file: big.qm3"), std::string::npos);
}

TEST_F(MainMenuTest, RemembersDirectoryAndFileAcrossRuns) {
  fs::create_directory(dir.path() / "cases");
  WriteRiver(dir.path() / "cases" / "mill.qm3", "Mill Creek");
  dir.Write("Quelma3.fil", (dir.path() / "cases").string() + "\r\nmill.qm3\r\n");
  shell::RunStartup(session, std::nullopt);
  EXPECT_TRUE(flags.InputsLoaded);
  EXPECT_EQ(in.ReceivingStreamName.str(), "Mill Creek");
  EXPECT_EQ(flags.WorkDirectory.str(), (dir.path() / "cases").string());

  console.PushKey(kEsc);  // quit at once: inputs unchanged, no prompt
  shell::RunMainMenu(session);
  shell::RunExit(session);
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "Quelma3.fil"),
            (dir.path() / "cases").string() + "\r\nmill.qm3\r\n");
  EXPECT_EQ(platform::CurrentDirectory(), dir.path().string());
}

// A file whose name begins with "&" (the dialog's mark for a new input set)
// is read when chosen, not replaced by the defaults.
TEST_F(MainMenuTest, AFileNamedWithALeadingAmpersandIsRead) {
  WriteRiver(dir.path() / "&odd.qm3", "Odd River");
  shell::RunStartup(session, std::nullopt);
  console.PushKeys({'1', kEnter, kTab, kEnter, kEsc});
  shell::RunMainMenu(session);
  EXPECT_EQ(console.messages, std::vector<std::string>{});
  EXPECT_EQ(in.ReceivingStreamName.str(), "Odd River");
  EXPECT_TRUE(flags.InputsLoaded);
  EXPECT_TRUE(platform::FileExists(flags.InputFileName.str()));
}

// The longest name the system takes (255 bytes, here in UTF-8) is read
// whole and remembered whole: cut, it would name no file, or another.
TEST_F(MainMenuTest, TheLongestFileNameIsKeptWhole) {
  std::string longest;
  for (int i = 0; i < 125; ++i) longest += "\xC3\xA9";  // é
  longest += "x.qm3";
  WriteRiver(dir.path() / longest, "Long River");
  shell::RunStartup(session, std::nullopt);
  console.PushKeys({'1', kEnter, kTab, kEnter, kEsc});
  shell::RunMainMenu(session);
  shell::RunExit(session);
  EXPECT_EQ(console.messages, std::vector<std::string>{});
  EXPECT_EQ(in.ReceivingStreamName.str(), "Long River");
  EXPECT_EQ(flags.InputFileName.str(), longest);
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "Quelma3.fil"),
            dir.path().string() + "\r\n" + longest + "\r\n");

  // The next start reads it again, remembered whole.
  in.ReceivingStreamName = "";
  shell::RunStartup(session, std::nullopt);
  EXPECT_TRUE(flags.InputsLoaded);
  EXPECT_EQ(in.ReceivingStreamName.str(), "Long River");
  EXPECT_EQ(flags.InputFileName.str(), longest);
  // So does the name given on the command line.
  in.ReceivingStreamName = "";
  shell::RunStartup(session, (dir.path() / longest).string());
  EXPECT_TRUE(flags.InputsLoaded);
  EXPECT_EQ(in.ReceivingStreamName.str(), "Long River");
}

// A "\\" in a name on disk is part of the name: picked from the list, the
// file is read as it is named, not as a path through "a/", and a save of the
// inputs (as at Quit) goes back to it.
TEST_F(MainMenuTest, ANameWithABackslashPickedFromTheListIsReadAndSaved) {
  WriteRiver(dir.path() / "a\\b.qm3", "Backslash River");
  shell::RunStartup(session, std::nullopt);
  console.PushKeys({'1', kEnter, kTab, kEnter, kEsc});
  shell::RunMainMenu(session);
  EXPECT_EQ(console.messages, std::vector<std::string>{});
  EXPECT_EQ(in.ReceivingStreamName.str(), "Backslash River");
  EXPECT_EQ(flags.InputFileName.str(), "a\\b.qm3");

  in.ReceivingStreamName = "Backslash River, saved";
  EXPECT_TRUE(shell::WriteInputFile(tk, in, flags.InputFileName.str()));
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
  inputs::ModelInputs saved;
  inputs::SetDefaultInputs(saved);
  ASSERT_FALSE(inputs::ReadInputFileInto(dir.path() / "a\\b.qm3", saved).has_value());
  EXPECT_EQ(saved.ReceivingStreamName.str(), "Backslash River, saved");
}

// A directory deeper than 255 characters is kept whole: saving goes back
// where the file came from, and the memory file names that directory.
TEST_F(MainMenuTest, ADeepDirectoryIsKeptWhole) {
  fs::path deep = dir.path();
  for (int k = 0; k < 9; ++k) deep /= "segment_with_a_fairly_long_name_" + std::to_string(k);
  ASSERT_GT(deep.string().size(), 300u);
  fs::create_directories(deep);
  WriteRiver(deep / "deep.qm3", "Deep River");
  fs::current_path(deep);
  shell::RunStartup(session, std::string("deep.qm3"));
  ASSERT_TRUE(flags.InputsLoaded);
  EXPECT_EQ(flags.WorkDirectory.str(), deep.string());
  EXPECT_EQ(flags.StartDirectory.str(), deep.string());

  in.ReceivingStreamName = "Deep River, saved";
  console.PushKeys({'2', kEnter});  // "Save Inputs To File"
  console.PushKeys({kEnter, 'y'});  // the name shown, rewritten
  console.PushKeys({kEsc});
  shell::RunMainMenu(session);
  shell::RunExit(session);
  EXPECT_EQ(console.messages, std::vector<std::string>{});
  inputs::ModelInputs saved;
  inputs::SetDefaultInputs(saved);
  ASSERT_FALSE(inputs::ReadInputFileInto(deep / "deep.qm3", saved).has_value());
  EXPECT_EQ(saved.ReceivingStreamName.str(), "Deep River, saved");
  EXPECT_EQ(testing_support::ReadFile(deep / "Quelma3.fil"), deep.string() + "\r\ndeep.qm3\r\n");
}

TEST_F(MainMenuTest, RememberedDirectoryThatVanishedLeavesWorkDirectoryEmpty) {
  WriteRiver(dir.path() / "here.qm3", "Start Dir River");
  dir.Write("Quelma3.fil", "/no/such/directory/anywhere\nhere.qm3\n");
  shell::RunStartup(session, std::nullopt);
  EXPECT_EQ(flags.WorkDirectory.str(), "");
  EXPECT_TRUE(flags.InputsLoaded);
  EXPECT_EQ(in.ReceivingStreamName.str(), "Start Dir River");
}

TEST_F(MainMenuTest, AnOversizedMemoryFileIsRefusedUnread) {
  WriteRiver(dir.path() / "here.qm3", "Here");
  dir.Write("Quelma3.fil", dir.path().string() + "\r\nhere.qm3\r\n" + std::string(1 << 20, 'x'));
  console.PushKey(' ');
  shell::RunStartup(session, std::nullopt);
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0].find("File error 108 (file too large)"), 0u) << console.messages[0];
  EXPECT_FALSE(flags.InputsLoaded);
  EXPECT_EQ(flags.InputFileName.str(), "*.qm3");
}

TEST_F(MainMenuTest, DamagedFileAtStartUpKeepsDefaultsAndSaysWhy) {
  fs::path file = WriteRiver(dir.path() / "bad.qm3", "Bad");
  std::string text = testing_support::ReadFile(file);
  text.replace(0, 23, "not-a-number");
  dir.Write("bad.qm3", text);
  console.PushKey(' ');  // dismisses the message
  shell::RunStartup(session, std::string("bad.qm3"));
  EXPECT_FALSE(flags.InputsLoaded);
  EXPECT_EQ(flags.InputFileName.str(), "*.qm3");
  EXPECT_EQ(in.ReceivingStreamName.str(), "");
  EXPECT_EQ(console.KeysRead(), 1);
}

TEST_F(MainMenuTest, QuitWithUnchangedInputsAsksNothing) {
  shell::RunStartup(session, std::nullopt);
  console.PushKey(kEsc);
  shell::RunMainMenu(session);
  EXPECT_EQ(flags.MainMenuChoice, 9);
  EXPECT_EQ(console.PendingKeys(), 0u);
}

TEST_F(MainMenuTest, SavePromptLeftWithEscReturnsToTheMenuAtItemOne) {
  shell::RunStartup(session, std::nullopt);
  // Item 3 (left at once with Esc) marks the inputs changed; Quit asks; Esc
  // goes back to the menu with item 1; Quit again; "2" Enter answers NO.
  console.PushKeys({'3', kEnter, kEsc, '9', kEnter, kEsc});
  console.PushKeys({'9', kEnter, '2', kEnter});
  shell::RunMainMenu(session);
  EXPECT_EQ(flags.MainMenuChoice, 9);
  // Declining still renames the unnamed inputs.
  EXPECT_EQ(flags.InputFileName.str(), "TEMP.QM3");
  EXPECT_FALSE(fs::exists(dir.path() / "TEMP.QM3"));
}

TEST_F(MainMenuTest, SavePromptShowsTheQuestionAndYesWrites) {
  shell::RunStartup(session, std::nullopt);
  flags.InputsChanged = true;
  console.PushKey(kEsc);
  EXPECT_EQ(shell::OfferToSaveChanges(session), -1);
  EXPECT_EQ(flags.InputFileName.str(), "TEMP.QM3");
  // The question is the menu title, stored with a leading blank and centred;
  // YES and NO are the items, with a separator between them.
  EXPECT_EQ(console.RowText(3).find("Save Changes to TEMP.QM3"), 28u);
  EXPECT_FALSE(fs::exists(dir.path() / "TEMP.QM3"));

  console.PushKey(kEnter);  // YES is highlighted first
  EXPECT_EQ(shell::OfferToSaveChanges(session), 1);
  inputs::ModelInputs back;
  EXPECT_FALSE(inputs::ReadInputFileInto(dir.path() / "TEMP.QM3", back).has_value());
}

// A long name is shown cut at its front so that the answers stay on the
// screen; a directory separator in it cannot split the menu text.
TEST_F(MainMenuTest, SavePromptKeepsItsAnswersVisibleForAnyName) {
  shell::RunStartup(session, std::nullopt);
  const std::string longName = std::string(60, 'n') + "-the-end.qm3";
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {longName, "Save Changes to ..." + longName.substr(longName.size() - 51)},
      {std::string(54, 'k'), "Save Changes to " + std::string(54, 'k')},
      {"sub/river.qm3", "Save Changes to sub\\river.qm3"},
      // one cell a character in UTF-8: Zürich, and 60 é that keep their end
      {"Z\xC3\xBCrich.qm3", "Save Changes to Z\x81rich.qm3"},
      {[] {
         std::string name;
         for (int i = 0; i < 60; ++i) name += "\xC3\xA9";
         return name + ".qm3";
       }(),
       "Save Changes to ..." + std::string(47, '\x82') + ".qm3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flags.InputFileName = c.name;
    console.PushKey(kEsc);
    EXPECT_EQ(shell::OfferToSaveChanges(session), -1);
    EXPECT_EQ(flags.InputFileName.str(), c.name);  // only the text shown is cut
    const std::string title = console.RowText(3);
    EXPECT_NE(title.find(c.shown), std::string::npos) << title;
    // Two answers, in the box's rows 14 and 16, with their numbers.
    const std::string yes = console.RowText(14), no = console.RowText(16);
    ASSERT_NE(yes.find("[1]"), std::string::npos) << yes;
    ASSERT_NE(no.find("[2]"), std::string::npos) << no;
    EXPECT_EQ(yes.find("YES"), yes.find("[1]") + 5) << yes;
    EXPECT_EQ(no.find("NO"), no.find("[2]") + 5) << no;
  }
}

TEST_F(MainMenuTest, FailedSaveAnswersAsIfThePromptWasLeft) {
  shell::RunStartup(session, std::nullopt);
  flags.InputsChanged = true;
  flags.InputFileName = "missing-dir/river.qm3";
  console.PushKeys({kEnter, ' '});  // YES, then dismiss the write error
  EXPECT_EQ(shell::OfferToSaveChanges(session), -1);
  // Quitting after a failed save stays in the program.
  console.PushKeys({'9', kEnter, kEnter, ' ', '9', kEnter, '2', kEnter});
  shell::RunMainMenu(session);
  EXPECT_EQ(console.PendingKeys(), 0u);
  EXPECT_EQ(flags.MainMenuChoice, 9);
}

TEST_F(MainMenuTest, DisabledItemsLeaveEveryFlagAsItWas) {
  shell::RunStartup(session, std::nullopt);
  console.PushKeys({'4', kEnter, '6', kEnter, '7', kEnter, '8', kEnter, kEsc});
  shell::RunMainMenu(session);
  EXPECT_FALSE(flags.ResultsValid);
  EXPECT_FALSE(flags.InputsChanged);
  EXPECT_FALSE(flags.InputsLoaded);
  EXPECT_FALSE(flags.MultipleRunsDone);
}

TEST_F(MainMenuTest, StartUpRegistersTheScreenGraphicsDrivers) {
  platform::DriverTable drivers;
  session.graphicsDrivers = &drivers;
  EXPECT_TRUE(shell::RunStartup(session, std::nullopt));
  EXPECT_TRUE(drivers.IsRegistered(platform::kWindowDriverName));
  EXPECT_TRUE(drivers.IsRegistered(platform::kTerminalImageDriverName));
  EXPECT_TRUE(drivers.IsRegistered(platform::kTextDriverName));
  EXPECT_TRUE(console.messages.empty());
}

TEST_F(MainMenuTest, AFailedDriverRegistrationEndsTheProgramWithAMessage) {
  platform::DriverTable full;
  for (int i = 0; i < platform::DriverTable::kMaxDrivers; ++i) {
    full.RegisterBGIdriver("D" + std::to_string(i));
  }
  session.graphicsDrivers = &full;
  console.PushKeys({' '});
  EXPECT_FALSE(shell::RunStartup(session, std::nullopt));
  EXPECT_EQ(console.messages, (std::vector<std::string>{"Can not register Graphics Drivers"}));
  EXPECT_FALSE(flags.StartupInProgress);  // nothing after the drivers ran
}

TEST_F(MainMenuTest, ViewGraphicsOutputShowsTheGraphsOfTheLastRunOnly) {
  platform::DriverTable drivers;
  // The text rendering only, so that a display in the environment is not used.
  drivers.RegisterBGIdriver(platform::kTextDriverName);
  shell::RunStartup(session, std::nullopt);
  session.graphicsDrivers = &drivers;
  // Results flagged but none computed: a message instead of a graph.
  flags.ResultsValid = true;
  console.PushKeys({'7', kEnter, ' ', kEsc});
  shell::RunMainMenu(session);
  EXPECT_EQ(console.PendingKeys(), 0u);
  EXPECT_FALSE(console.graphShown);
  EXPECT_EQ(console.messages.size(), 1u);
  console.messages.clear();

  // A completed run: the viewer opens on total water and F10 leaves it.
  in.ReachCount = 1;
  in.ReachLength[1] = 3;
  in.UpstreamRiverMile = 3;
  results.ResultBlocks[1] = std::make_unique<model::SimulationResults>();
  results.ResultBlocks[1]->at(model::kRiverMile, 0) = 3;
  results.BlockPointCount[1] = results.ProfilePointCount = 2;
  results.ResultBlocksUsed = results.SensitivityBlocksUsed = 1;
  results.ResultsRunType = model::kCalibrationRun;
  results.RunCompleted = true;
  flags.MainMenuChoice = 1;
  console.PushKeys({'7', kEnter});
  console.PushKeys({platform::keys::kF10, kEsc});
  shell::RunMainMenu(session);
  EXPECT_TRUE(console.messages.empty());
  EXPECT_TRUE(console.graphShown);
  EXPECT_EQ(console.PendingKeys(), 0u);
}

// Every file a multiple simulation reads replaces the inputs: Esc at the save
// question runs nothing, so that the changes are still there to save.
TEST_F(MainMenuTest, MultipleSimulationsRunNothingAfterEscAtThePrompt) {
  shell::RunStartup(session, std::nullopt);
  console.PushKeys({'3', kEnter, kEsc, '5', kEnter, kEsc});  // change, item 5, Esc at the prompt
  console.PushKeys({'9', kEnter, '2', kEnter});              // quit without saving
  shell::RunMainMenu(session);
  EXPECT_FALSE(flags.ResultsValid);
  EXPECT_FALSE(flags.MultipleRunsDone);
  EXPECT_TRUE(flags.InputsChanged);
}

TEST_F(MainMenuTest, ReadsAFileChosenInTheDialog) {
  WriteRiver(dir.path() / "RIVER.qm3", "Chosen River");
  shell::RunStartup(session, std::nullopt);
  flags.InputsChanged = true;
  console.PushKeys({kEnter});  // item 1
  console.PushText("RIVER");
  console.PushKeys({kEnter});  // the dialog looks for RIVER.qm3
  console.PushKeys({'9', kEnter});
  shell::RunMainMenu(session);
  EXPECT_TRUE(flags.InputsLoaded);
  EXPECT_EQ(in.ReceivingStreamName.str(), "Chosen River");
  EXPECT_EQ(flags.InputFileName.str(), "RIVER.qm3");
  EXPECT_FALSE(flags.InputsChanged);
}

TEST_F(MainMenuTest, DamagedFileChosenInTheDialogKeepsTheInputsAndTheirName) {
  fs::path file = WriteRiver(dir.path() / "bad.qm3", "Bad");
  std::string text = testing_support::ReadFile(file);
  text.replace(0, 23, "1.2.3");
  dir.Write("bad.qm3", text);
  WriteRiver(dir.path() / "good.qm3", "Good River");
  shell::RunStartup(session, std::string("good.qm3"));
  ASSERT_TRUE(flags.InputsLoaded);
  console.PushKeys({kEnter});
  console.PushText("bad");
  console.PushKeys({kEnter, ' ', kEsc});  // read fails, dismiss, quit
  shell::RunMainMenu(session);
  EXPECT_EQ(in.ReceivingStreamName.str(), "Good River");
  EXPECT_EQ(flags.InputFileName.str(), "good.qm3");
}

// A file that ends after the run information is read, and a message says
// what the missing lines were read as; one that ends before it is refused.
TEST_F(MainMenuTest, ShortFileIsReadWithAMessageAndATruncatedOneIsRefused) {
  const std::string text = testing_support::ReadFile(WriteRiver(dir.path() / "full.qm3", "Short"));
  auto firstLines = [&](int count) {
    std::size_t end = 0;
    for (int i = 0; i < count; ++i) end = text.find("\r\n", end) + 2;
    return text.substr(0, end);
  };
  dir.Write("short.qm3", firstLines(2000));
  dir.Write("cut.qm3", firstLines(1000));
  dir.Write("empty.qm3", "");
  console.PushKey(' ');
  shell::RunStartup(session, std::string("short.qm3"));
  EXPECT_TRUE(flags.InputsLoaded);
  EXPECT_EQ(in.ReceivingStreamName.str(), "Short");
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0],
            "File ends at line 2000: comments blank, observed data 0, complexity 0");

  for (const char* name : {"cut", "empty"}) {
    console.PushKeys({'1', kEnter});
    console.PushText(name);
    console.PushKeys({kEnter, ' '});
  }
  console.PushKeys({'1', kEnter});
  console.PushText("short");
  console.PushKeys({kEnter, ' ', kEsc});
  shell::RunMainMenu(session);
  ASSERT_EQ(console.messages.size(), 4u);
  EXPECT_EQ(console.messages[1], "File error 38 (unexpected end of file) at line 1000: cut.qm3");
  EXPECT_EQ(console.messages[2], "File error 38 (unexpected end of file): empty.qm3");
  EXPECT_EQ(console.messages[3], console.messages[0]);
  EXPECT_EQ(flags.InputFileName.str(), "short.qm3");
}

TEST_F(MainMenuTest, NewInputSetFromTheDialogStartsFromDefaults) {
  shell::RunStartup(session, std::nullopt);
  in.ReceivingStreamName = "edited";
  console.PushKeys({kEnter});
  console.PushText("fresh");
  console.PushKeys({kEnter, 'y', kEsc});
  shell::RunMainMenu(session);
  EXPECT_TRUE(flags.InputsLoaded);
  EXPECT_EQ(flags.InputFileName.str(), "fresh.qm3");
  EXPECT_EQ(flags.WorkDirectory.str(), dir.path().string());
  EXPECT_EQ(in.ReceivingStreamName.str(), "");
}

TEST_F(MainMenuTest, SaveThroughTheDialogWritesAndClearsTheChangedFlag) {
  shell::RunStartup(session, std::nullopt);
  in.ReceivingStreamName = "Saved River";
  flags.InputsChanged = true;
  console.PushKeys({kDown, kEnter});  // item 2
  console.PushText("saved");
  console.PushKeys({kEnter, kEsc});
  shell::RunMainMenu(session);
  EXPECT_FALSE(flags.InputsChanged);
  inputs::ModelInputs back;
  ASSERT_FALSE(inputs::ReadInputFileInto(dir.path() / "saved.qm3", back).has_value());
  EXPECT_EQ(back.ReceivingStreamName.str(), "Saved River");
}

// Two directories of rivers with the same file name: the inputs come from
// A/river.qm3; B holds another river.qm3 and a damaged file.
class TwoDirectoriesTest : public MainMenuTest {
 protected:
  TwoDirectoriesTest() {
    fs::create_directories(dir.path() / "A");
    fs::create_directories(dir.path() / "B");
    WriteRiver(dir.path() / "A" / "river.qm3", "A River");
    WriteRiver(dir.path() / "B" / "river.qm3", "B River");
    fs::path bad = WriteRiver(dir.path() / "B" / "bad.qm3", "Bad");
    std::string text = testing_support::ReadFile(bad);
    std::size_t line5 = 0;  // a bad token at the start of line 5
    for (int line = 1; line < 5; ++line) line5 = text.find('\n', line5) + 1;
    text.insert(line5, "x");
    dir.Write("B/bad.qm3", text);
    bRiver = testing_support::ReadFile(dir.path() / "B" / "river.qm3");
  }

  // In the dialog, from A up and into B through the list of directories
  // (T holds no input files, so Tab goes straight to its directories).
  void BrowseFromAIntoB() { console.PushKeys({kTab, kTab, kEnter, kTab, kDown, kDown, kEnter}); }

  void StartInA() {
    shell::RunStartup(session, std::string("A/river.qm3"));
    ASSERT_TRUE(flags.InputsLoaded);
    in.ReceivingStreamName = "edited in memory";
    console.PushKeys({'3', kEnter, kEsc});  // item 3, left with Esc, marks the inputs changed
  }

  // Quits with YES to the save prompt and leaves the program.
  void QuitAndSave() {
    console.PushKeys({'9', kEnter, kEnter});
    shell::RunMainMenu(session);
    EXPECT_EQ(console.PendingKeys(), 0u);
    shell::RunExit(session);
  }

  // The save went to A/river.qm3, B is untouched, and the memory file points to A.
  void ExpectSavedWhereTheInputsCameFrom() {
    inputs::ModelInputs back;
    ASSERT_FALSE(inputs::ReadInputFileInto(dir.path() / "A" / "river.qm3", back).has_value());
    EXPECT_EQ(back.ReceivingStreamName.str(), "edited in memory");
    EXPECT_TRUE(testing_support::ReadFile(dir.path() / "B" / "river.qm3") == bRiver)
        << "B/river.qm3 was overwritten";
    EXPECT_EQ(testing_support::ReadFile(dir.path() / "Quelma3.fil"),
              (dir.path() / "A").string() + "\r\nriver.qm3\r\n");
  }

  std::string bRiver;
};

TEST_F(TwoDirectoriesTest, FailedReadInAnotherDirectoryKeepsWhereTheInputsCameFrom) {
  StartInA();
  console.PushKeys({'1', kEnter});
  BrowseFromAIntoB();
  console.PushText("bad");
  console.PushKeys({kEnter, ' '});  // error 106, dismissed
  QuitAndSave();
  ExpectSavedWhereTheInputsCameFrom();
}

TEST_F(TwoDirectoriesTest, EscAfterBrowsingKeepsWhereTheInputsCameFrom) {
  StartInA();
  console.PushKeys({'1', kEnter});
  BrowseFromAIntoB();
  console.PushKey(kEsc);
  QuitAndSave();
  ExpectSavedWhereTheInputsCameFrom();
}

TEST_F(TwoDirectoriesTest, EscInTheSaveDialogKeepsTheNameAndDirectory) {
  const std::string notes = "unrelated notes\n";
  dir.Write("A/notes", notes);
  dir.Write("B/notes", notes);
  StartInA();
  console.PushKeys({'2', kEnter});
  console.PushText("notes");
  console.PushKey(kEsc);
  console.PushKeys({'2', kEnter});
  BrowseFromAIntoB();
  console.PushKey(kEsc);
  QuitAndSave();
  ExpectSavedWhereTheInputsCameFrom();
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "A" / "notes"), notes);
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "B" / "notes"), notes);
}

// A save that fails under a new name (here a file size limit stands in for a
// full disk) removes the empty file the dialog created for it, and the name
// and directory stay those the inputs came from.
TEST_F(TwoDirectoriesTest, FailedSaveUnderANewNameLeavesNoEmptyFile) {
  StartInA();
  console.PushKeys({'2', kEnter});
  BrowseFromAIntoB();
  console.PushText("new");
  console.PushKeys({kEnter, ' ', kEsc, '2', kEnter});  // the write error dismissed; quit: NO

  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  shell::RunMainMenu(session);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(console.PendingKeys(), 0u);
  EXPECT_FALSE(fs::exists(dir.path() / "B" / "new.qm3"));
  EXPECT_EQ(flags.InputFileName.str(), "river.qm3");
  EXPECT_EQ(flags.WorkDirectory.str(), (dir.path() / "A").string());
  EXPECT_EQ(platform::CurrentDirectory(), (dir.path() / "A").string());
}

}  // namespace
