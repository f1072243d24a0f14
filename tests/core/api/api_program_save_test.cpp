// A save through the C interface after q3_run against the program's save
// after a run from its run menu: the input file keeps the working values of
// the last run beside the inputs, so the two files must be the same bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/inputs/input_file.h"
#include "core/model/results.h"
#include "platform/virtual_console.h"
#include "quelma3/quelma3.h"
#include "screens/model/run_menu.h"
#include "screens/shell/toolkit.h"
#include "tests/test_support.h"

namespace {

using namespace platform::keys;
using testing_support::Example;
using testing_support::Fixture;
using testing_support::ReadFile;

// The file text the program saves after a run of `path` from its run menu
// (the calibration run), `runs` times in a row.
std::string ProgramSaveAfterRuns(const std::string& path, int runs) {
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  EXPECT_FALSE(inputs::ReadInputFileInto(path, *in).has_value()) << path;
  model::ResultBookkeeping results;
  platform::VirtualConsole console;
  shell::Toolkit tk(console);
  shell::InitScreenToolkit(tk);
  for (int r = 0; r < runs; ++r) console.PushKeys({'1', kEnter});
  console.PushKeys({'4', kEnter});
  model::ShowRunMenu(tk, *in, results, "river.qm3");
  EXPECT_TRUE(model::ResultsAvailable(results)) << path;
  return inputs::FormatInputFile(*in);
}

std::string ApiSaveAfterRuns(const std::string& path, int runs) {
  q3_handle* h = nullptr;
  EXPECT_EQ(q3_open(path.c_str(), &h), Q3_OK) << q3_last_message(h);
  for (int r = 0; r < runs; ++r)
    EXPECT_EQ(q3_run(h, nullptr, nullptr), Q3_OK) << q3_last_message(h);
  size_t length = 0;
  EXPECT_EQ(q3_save_text(h, nullptr, 0, &length), Q3_OK) << q3_last_message(h);
  std::string text(length + 1, '\0');
  EXPECT_EQ(q3_save_text(h, text.data(), text.size(), &length), Q3_OK) << q3_last_message(h);
  text.resize(length);
  q3_close(h);
  return text;
}

TEST(ApiSaveAfterRun, WritesTheBytesTheProgramSavesAfterARun) {
  const std::vector<std::string> rivers = {
      Example("cedar_river.qm3").string(),           Example("alder_creek.qm3").string(),
      Example("cedar_river_upgrade.qm3").string(),   Fixture("mill_creek.qm3").string(),
      Fixture("mill_creek_c1.qm3").string(),         Fixture("mill_creek_c2.qm3").string(),
      Fixture("mill_creek_deposition.qm3").string(), Fixture("forty_reaches.qm3").string(),
  };
  for (const std::string& river : rivers) {
    const std::string program = ProgramSaveAfterRuns(river, 1);
    // The run changed what the file keeps (else the comparison shows little).
    EXPECT_NE(program, ReadFile(river)) << river;
    EXPECT_EQ(ApiSaveAfterRuns(river, 1), program) << river;
    EXPECT_EQ(ApiSaveAfterRuns(river, 2), ProgramSaveAfterRuns(river, 2)) << river;
  }
}

}  // namespace
