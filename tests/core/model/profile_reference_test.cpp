// The profiles of the bundled rivers and of a 40-reach river with a discharge
// into every reach (complexity 3, with and without deposition) against
// reference values: every profile value within 1e-12 of the reference,
// relative to it. The engine's arithmetic may be rearranged for speed (batches
// of points, exponentials stepped along the grid), never its results.
//
// tests/data/profile_reference.csv holds every eighth point and the last of
// each river, each value with 17 significant digits. It was written by the
// engine before its arithmetic was rearranged; it is written again only for a
// deliberate change of the model's results, by running this test with
// QUELMA3_WRITE_PROFILE_REFERENCE set to the file to write.
#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/forty_reach_river.h"
#include "core/inputs/input_file.h"
#include "core/model/results.h"
#include "core/model/simulation.h"
#include "tests/test_support.h"

namespace {

constexpr double kRelativeTolerance = 1e-12;
constexpr int kStride = 8;

struct River {
  std::string name;
  std::unique_ptr<inputs::ModelInputs> in;
};

std::unique_ptr<inputs::ModelInputs> ReadRiver(const std::string& relative) {
  auto in = std::make_unique<inputs::ModelInputs>();
  inputs::SetDefaultInputs(*in);
  const std::string path = std::string(QUELMA3_SOURCE_DIR) + "/" + relative;
  EXPECT_FALSE(inputs::ReadInputFileInto(path, *in).has_value()) << path;
  return in;
}

std::vector<River> Rivers() {
  std::vector<River> rivers;
  for (const char* file :
       {"examples/alder_creek.qm3", "examples/cedar_river.qm3", "examples/cedar_river_upgrade.qm3",
        "tests/data/forty_reaches.qm3", "tests/data/mill_creek.qm3", "tests/data/mill_creek_c1.qm3",
        "tests/data/mill_creek_c2.qm3", "tests/data/mill_creek_deposition.qm3"}) {
    rivers.push_back({file, ReadRiver(file)});
  }
  rivers.push_back({"forty discharges", bench_rivers::FortyReachRiver(false, 1)});
  rivers.push_back({"forty discharges, deposition", bench_rivers::FortyReachRiver(true, 1)});
  return rivers;
}

// Reference rows: river name -> (point -> the 9 columns), and the point counts.
struct Reference {
  std::map<std::string, std::map<int, std::vector<double>>> rows;
  std::map<std::string, int> points;
};

Reference ReadReference(const std::string& path) {
  Reference ref;
  std::ifstream file(path);
  EXPECT_TRUE(file.good()) << path;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    // "name";points;point;v0;...;v8
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ';')) fields.push_back(field);
    if (fields.size() != 3 + model::kResultColumns) {
      ADD_FAILURE() << "bad reference line: " << line;
      continue;
    }
    const std::string name = fields[0];
    ref.points[name] = std::stoi(fields[1]);
    std::vector<double> values;
    for (int k = 0; k < model::kResultColumns; ++k) {
      const std::string& text = fields[3 + k];
      double v = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
      values.push_back(v);
    }
    ref.rows[name][std::stoi(fields[2])] = values;
  }
  return ref;
}

std::string Number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

TEST(ProfileReference, EveryRiverStaysWithinOnePartInATrillionOfItsReference) {
  const std::string path = std::string(QUELMA3_SOURCE_DIR) + "/tests/data/profile_reference.csv";
  std::vector<River> rivers = Rivers();
  auto results = std::make_unique<model::SimulationResults>();

  if (const char* out = std::getenv("QUELMA3_WRITE_PROFILE_REFERENCE")) {
    std::ofstream file(out);
    file << "# river;points;point;RiverMile;TotalWater;TotalBed;DissolvedWater;DissolvedBed;"
            "ParticulateWater;ParticulateBed;SuspendedSolids;BurialVelocityTerm\n";
    for (River& r : rivers) {
      const int points = model::SimulateInputs(*r.in, *results);
      for (int p = 0; p < points; ++p) {
        if (p % kStride != 0 && p != points - 1) continue;
        file << r.name << ';' << points << ';' << p;
        for (int k = 0; k < model::kResultColumns; ++k) file << ';' << Number(results->at(k, p));
        file << '\n';
      }
    }
    GTEST_SKIP() << "reference written to " << out;
  }

  const Reference ref = ReadReference(path);
  ASSERT_EQ(ref.rows.size(), rivers.size());
  for (River& r : rivers) {
    SCOPED_TRACE(r.name);
    const int points = model::SimulateInputs(*r.in, *results);
    ASSERT_EQ(points, ref.points.at(r.name));
    const auto& rows = ref.rows.at(r.name);
    ASSERT_GT(rows.size(), 5u);
    double worst = 0;
    for (const auto& [p, values] : rows) {
      for (int k = 0; k < model::kResultColumns; ++k) {
        const double want = values[k];
        const double got = results->at(k, p);
        const double error = std::abs(got - want);
        EXPECT_LE(error, kRelativeTolerance * std::abs(want))
            << "point " << p << " column " << k << ": " << Number(got) << " against "
            << Number(want);
        if (want != 0) worst = std::max(worst, error / std::abs(want));
      }
    }
    std::string key = "worst_relative_error_" + r.name;
    for (char& c : key) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    RecordProperty(key, Number(worst));
  }
}

}  // namespace
