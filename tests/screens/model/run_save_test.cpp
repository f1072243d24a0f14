// Inputs saved after runs: the input file keeps the working values of the
// last run beside the inputs, so the file written after a run from the run
// menu, after a multiple simulation and after a calibration for --out must
// stay byte for byte what it has always been. The bytes are pinned by their
// digests in tests/data/saved_after_runs.txt, written by the program before
// its runs stopped writing into the inputs; it is written again (by running
// this test with QUELMA3_WRITE_SAVED_DIGESTS set to the file to write) only
// for a deliberate change of what the file keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/inputs/input_file.h"
#include "core/model/calibration.h"
#include "core/model/multiple_runs.h"
#include "core/model/results.h"
#include "platform/virtual_console.h"
#include "screens/model/run_menu.h"
#include "screens/shell/toolkit.h"
#include "tests/test_support.h"

namespace {

using inputs::ModelInputs;
using testing_support::Fixture;
using namespace platform::keys;

std::unique_ptr<ModelInputs> Load(const std::string& path) {
  auto in = std::make_unique<ModelInputs>();
  inputs::SetDefaultInputs(*in);
  EXPECT_FALSE(inputs::ReadInputFileInto(path, *in).has_value()) << path;
  return in;
}

std::string Example(const std::string& name) {
  return std::string(QUELMA3_SOURCE_DIR) + "/examples/" + name;
}

// FNV-1a, 64 bits, with the length: enough to tell two files apart.
std::string Digest(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  std::ostringstream out;
  out << std::hex << h << ' ' << std::dec << text.size();
  return out.str();
}

struct MenuCase {
  const char* name;
  std::string file;
  std::vector<int> keys;
};

std::vector<int> FiftyPercentOnEveryRow() {
  std::vector<int> k{'3', kEnter};
  for (int row = 1; row <= 14; ++row) {
    k.push_back('5');
    k.push_back('0');
    k.push_back(kEnter);
  }
  k.push_back(kF10);
  return k;
}

std::vector<int> Then(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The file text after each way of running, by name.
std::map<std::string, std::string> SavedTexts() {
  std::map<std::string, std::string> saved;
  const std::vector<int> exit = {'4', kEnter};
  const std::vector<int> calibration = {'1', kEnter};
  const std::vector<int> allocation = {'2', kEnter, kF10};
  const std::vector<MenuCase> menu = {
      {"calibration c3", Fixture("mill_creek.qm3").string(), Then(calibration, exit)},
      {"calibration c1", Fixture("mill_creek_c1.qm3").string(), Then(calibration, exit)},
      {"calibration c2", Fixture("mill_creek_c2.qm3").string(), Then(calibration, exit)},
      {"calibration deposition", Fixture("mill_creek_deposition.qm3").string(),
       Then(calibration, exit)},
      {"calibration forty reaches", Fixture("forty_reaches.qm3").string(), Then(calibration, exit)},
      {"calibration alder creek", Example("alder_creek.qm3"), Then(calibration, exit)},
      {"calibration cedar river", Example("cedar_river.qm3"), Then(calibration, exit)},
      {"sensitivity c3", Fixture("mill_creek.qm3").string(), Then(FiftyPercentOnEveryRow(), exit)},
      {"sensitivity c1", Fixture("mill_creek_c1.qm3").string(),
       Then(FiftyPercentOnEveryRow(), exit)},
      {"sensitivity c2", Fixture("mill_creek_c2.qm3").string(),
       Then(FiftyPercentOnEveryRow(), exit)},
      {"sensitivity deposition", Fixture("mill_creek_deposition.qm3").string(),
       Then(FiftyPercentOnEveryRow(), exit)},
      {"calibration then sensitivity", Fixture("mill_creek.qm3").string(),
       Then(Then(calibration, FiftyPercentOnEveryRow()), exit)},
      {"calibration then velocity sensitivity", Fixture("mill_creek.qm3").string(),
       Then(calibration, {'3', kEnter, '5', '0', kEnter, kF10, '4', kEnter})},
      {"allocation c3", Fixture("mill_creek.qm3").string(), Then(allocation, exit)},
      {"allocation c2", Fixture("mill_creek_c2.qm3").string(), Then(allocation, exit)},
      {"allocation alder creek", Example("alder_creek.qm3"), Then(allocation, exit)},
  };
  for (const MenuCase& c : menu) {
    auto in = Load(c.file);
    model::ResultBookkeeping results;
    platform::VirtualConsole console;
    shell::Toolkit tk(console);
    shell::InitScreenToolkit(tk);
    for (int key : c.keys) console.PushKeys({key});
    model::ShowRunMenu(tk, *in, results, "river.qm3");
    EXPECT_TRUE(model::ResultsAvailable(results)) << c.name;
    const std::string name = c.name;
    const int runType = name.find("sensitivity") != std::string::npos  ? model::kSensitivityRun
                        : name.find("allocation") != std::string::npos ? model::kAllocationRun
                                                                       : model::kCalibrationRun;
    EXPECT_EQ(results.ResultsRunType, runType) << c.name;
    saved[c.name] = inputs::FormatInputFile(*in);
  }

  // A multiple simulation leaves the last file's inputs as run.
  const std::vector<std::vector<std::string>> multiple = {
      {Example("cedar_river.qm3"), Example("cedar_river_upgrade.qm3")},
      {Fixture("mill_creek.qm3").string(), Fixture("mill_creek_deposition.qm3").string(),
       Fixture("mill_creek_c2.qm3").string()},
  };
  for (std::size_t k = 0; k < multiple.size(); ++k) {
    auto in = Load(multiple[k][0]);
    std::vector<model::MultipleRunFile> files;
    for (const std::string& f : multiple[k]) files.push_back({f, f});
    model::ResultBookkeeping results;
    EXPECT_TRUE(model::RunMultipleFiles(files, *in, results).ok());
    saved["multiple " + std::to_string(k + 1)] = inputs::FormatInputFile(*in);
  }

  // The calibrated inputs that --out writes.
  {
    auto in = Load(Example("cedar_river.qm3"));
    model::CalibrationSettings settings;
    settings.groups = {4, 7};
    settings.lowerBound = 0.2;
    settings.upperBound = 5;
    settings.threads = 2;
    const model::CalibrationResult result = model::Calibrate(*in, settings);
    auto calibrated = std::make_unique<ModelInputs>(*in);
    model::ApplyMultipliers(*calibrated, settings.groups, result.multipliers);
    saved["calibrated for --out"] = inputs::FormatInputFile(*calibrated);
  }
  return saved;
}

TEST(SavedAfterRuns, TheFileKeepsWhatItAlwaysKept) {
  const std::map<std::string, std::string> saved = SavedTexts();
  if (const char* out = std::getenv("QUELMA3_WRITE_SAVED_DIGESTS")) {
    std::ofstream file(out);
    for (const auto& [name, text] : saved) file << name << '\t' << Digest(text) << '\n';
    GTEST_SKIP() << "digests written to " << out;
  }
  std::ifstream file(std::string(QUELMA3_SOURCE_DIR) + "/tests/data/saved_after_runs.txt");
  ASSERT_TRUE(file.good());
  std::map<std::string, std::string> pinned;
  std::string line;
  while (std::getline(file, line)) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) pinned[line.substr(0, tab)] = line.substr(tab + 1);
  }
  ASSERT_EQ(pinned.size(), saved.size());
  for (const auto& [name, text] : saved) {
    ASSERT_TRUE(pinned.count(name)) << name;
    EXPECT_EQ(Digest(text), pinned[name]) << name;
  }
}

}  // namespace
