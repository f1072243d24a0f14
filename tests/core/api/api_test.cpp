// The C interface against the program itself: files read and written as the
// program does, inputs by name with their checks, and every run mode giving
// what its command-line twin prints, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/inputs/input_file.h"
#include "quelma3/quelma3.h"
#include "tests/test_support.h"

namespace {

using testing_support::Example;
using testing_support::Fixture;
using testing_support::ReadFile;
using testing_support::TempDir;

// What `quelma3 ARGS` prints on standard output.
std::string ProgramOutput(const std::string& args) {
  const std::string command = std::string("'") + QUELMA3_BINARY + "' " + args + " 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A CSV as columns of numbers by header name; text cells (the Set column)
// are kept apart.
struct Csv {
  std::vector<std::string> header;
  std::map<std::string, std::vector<double>> column;
  std::vector<std::string> sets;
};

std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells.push_back(cell);
  return cells;
}

Csv ParseCsv(const std::string& text) {
  Csv csv;
  const auto lines = testing_support::Lines(text);
  if (lines.empty()) return csv;
  csv.header = SplitCsvLine(lines[0]);
  for (std::size_t l = 1; l < lines.size(); ++l) {
    if (lines[l].empty()) continue;
    const auto cells = SplitCsvLine(lines[l]);
    for (std::size_t k = 0; k < cells.size() && k < csv.header.size(); ++k) {
      if (csv.header[k] == "Set") {
        csv.sets.push_back(cells[k]);
      } else {
        csv.column[csv.header[k]].push_back(std::strtod(cells[k].c_str(), nullptr));
      }
    }
  }
  return csv;
}

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameBits(const std::vector<double>& expected, const std::vector<double>& actual,
                    const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(SameBits(expected[i], actual[i]))
        << what << " point " << i << ": " << expected[i] << " against " << actual[i];
  }
}

// A handle that closes itself.
struct Handle {
  q3_handle* h = nullptr;
  Handle() = default;
  explicit Handle(const std::filesystem::path& path) { status = q3_open(path.c_str(), &h); }
  ~Handle() { q3_close(h); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  operator q3_handle*() const { return h; }  // NOLINT
  int status = -1;
};

std::vector<double> Profile(q3_handle* h, const char* column) {
  std::vector<double> out(static_cast<std::size_t>(q3_point_count(h)));
  EXPECT_EQ(q3_profile(h, column, out.data(), static_cast<int>(out.size())), Q3_OK)
      << q3_last_message(h);
  return out;
}

const char* const kColumns[] = {"RiverMile",      "TotalWater",      "TotalBed",
                                "DissolvedWater", "DissolvedBed",    "ParticulateWater",
                                "ParticulateBed", "SuspendedSolids", "BurialVelocityTerm"};

const char* const kRivers[] = {"cedar_river.qm3", "alder_creek.qm3", "cedar_river_upgrade.qm3"};

TEST(ApiFiles, OpenAndSaveGiveTheProgramsBytes) {
  TempDir dir;
  for (const char* river : kRivers) {
    Handle h(Example(river));
    ASSERT_EQ(h.status, Q3_OK) << q3_last_message(h);
    const auto saved = dir.path() / river;
    ASSERT_EQ(q3_save(h, saved.c_str()), Q3_OK) << q3_last_message(h);
    EXPECT_EQ(ReadFile(saved), ReadFile(Example(river))) << river;

    size_t length = 0;
    ASSERT_EQ(q3_save_text(h, nullptr, 0, &length), Q3_OK);
    EXPECT_EQ(length, ReadFile(saved).size());
    std::string text(length + 1, '\0');
    ASSERT_EQ(q3_save_text(h, text.data(), text.size(), &length), Q3_OK);
    text.resize(length);
    EXPECT_EQ(text, ReadFile(saved));
    // One byte short: refused, and nothing beyond the buffer is written.
    std::string small(length + 8, '#');
    EXPECT_EQ(q3_save_text(h, small.data(), length, &length), Q3_ERR_BUFFER);
    EXPECT_EQ(small.substr(length), std::string(8, '#'));

    Handle fromText;
    ASSERT_EQ(q3_open_text(text.data(), text.size(), &fromText.h), Q3_OK);
    std::string again(length + 1, '\0');
    ASSERT_EQ(q3_save_text(fromText, again.data(), again.size(), nullptr), Q3_OK);
    EXPECT_EQ(again.c_str(), text);
  }
}

TEST(ApiFiles, AFailedOpenKeepsAHandleWithTheWholeMessage) {
  TempDir dir;
  std::string text = ReadFile(Example("cedar_river.qm3"));
  const std::size_t line38 = [&] {
    std::size_t at = 0;
    for (int l = 1; l < 38; ++l) at = text.find('\n', at) + 1;
    return at;
  }();
  text.replace(line38, 3, "x.5");
  const auto bad = dir.Write("bad.qm3", text);

  Handle h(bad);
  ASSERT_NE(h.h, nullptr);
  EXPECT_EQ(h.status, Q3_INVALID_NUMERIC_FORMAT);
  EXPECT_STREQ(q3_error_message(h.status), "invalid numeric format");
  const std::string message = q3_last_message(h);
  EXPECT_NE(message.find("File error 106 (invalid numeric format) at line 38"), std::string::npos)
      << message;
  EXPECT_NE(message.find("bad.qm3"), std::string::npos) << message;
  // The handle holds the defaults, usable as a new input set.
  double complexity = 0;
  EXPECT_EQ(q3_get(h, "ModelComplexity", 0, 0, &complexity), Q3_OK);
  EXPECT_EQ(complexity, 3);

  Handle missing(dir.path() / "none.qm3");
  EXPECT_EQ(missing.status, Q3_FILE_NOT_FOUND);
  EXPECT_NE(std::string(q3_last_message(missing)).find("File error 2 (file not found)"),
            std::string::npos)
      << q3_last_message(missing);

  Handle fromText;
  EXPECT_EQ(q3_open_text(text.data(), text.size(), &fromText.h), Q3_INVALID_NUMERIC_FORMAT);
  EXPECT_NE(std::string(q3_last_message(fromText)).find("at line 38"), std::string::npos);
}

TEST(ApiInputs, GetAndSetByNameAsTheFileKeepsThem) {
  TempDir dir;
  Handle h(Example("cedar_river.qm3"));
  ASSERT_EQ(h.status, Q3_OK);
  // Set through the interface, then written and read by the program's own
  // reader: each value lands on the field of its name.
  ASSERT_EQ(q3_set(h, "Velocity", 0, 3, 0.875), Q3_OK) << q3_last_message(h);
  ASSERT_EQ(q3_set(h, "Depth", 2, 3, 0.0625), Q3_OK) << q3_last_message(h);
  ASSERT_EQ(q3_set(h, "EffluentConcentration", 1, 7, 12.5), Q3_OK) << q3_last_message(h);
  ASSERT_EQ(q3_set(h, "ObservedData", 1, 5, 3.25), Q3_OK) << q3_last_message(h);
  ASSERT_EQ(q3_set_text(h, "RunTitle", 0, 0, "Summer low flow"), Q3_OK);
  ASSERT_EQ(q3_set_text(h, "ReachComments", 4, 15, "checked in the field"), Q3_OK);
  ASSERT_EQ(q3_set(h, "ModelComplexity", 0, 0, 2), Q3_OK);
  const auto path = dir.path() / "set.qm3";
  ASSERT_EQ(q3_save(h, path.c_str()), Q3_OK);

  inputs::ModelInputs in;
  inputs::SetDefaultInputs(in);
  ASSERT_FALSE(inputs::ReadInputFileInto(path, in));
  EXPECT_EQ(in.Velocity[3], 0.875);
  EXPECT_EQ(in.Depth[2][3], 0.0625);
  EXPECT_EQ(in.EffluentConcentration[1][7], 12.5);
  EXPECT_EQ(in.ObservedData[1][5], 3.25);
  EXPECT_EQ(in.RunTitle, "Summer low flow");
  EXPECT_EQ(in.ReachComments[4][15], "checked in the field");
  EXPECT_EQ(in.ModelComplexity, 2);

  double v = 0;
  ASSERT_EQ(q3_get(h, "Depth", 2, 3, &v), Q3_OK);
  EXPECT_EQ(v, 0.0625);
  char text[81];
  ASSERT_EQ(q3_get_text(h, "RunTitle", 0, 0, text, sizeof text), Q3_OK);
  EXPECT_STREQ(text, "Summer low flow");
  // A text too long for the buffer: what fits, ended, and the error.
  char four[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(q3_get_text(h, "RunTitle", 0, 0, four, sizeof four), Q3_ERR_BUFFER);
  EXPECT_STREQ(four, "Sum");
  // Texts are cut to their length, as the program stores them.
  ASSERT_EQ(q3_set_text(h, "UpstreamComments", 0, 2, std::string(100, 'c').c_str()), Q3_OK);
  ASSERT_EQ(q3_get_text(h, "UpstreamComments", 0, 2, text, sizeof text), Q3_OK);
  EXPECT_EQ(std::string(text), std::string(25, 'c'));
  // Units set their scale, as the run information screen does.
  ASSERT_EQ(q3_set_text(h, "ConcentrationUnits", 0, 0, "ng/L"), Q3_OK);
  ASSERT_EQ(q3_get(h, "UnitsFactor", 0, 0, &v), Q3_OK);
  EXPECT_EQ(v, 1e9);
  ASSERT_EQ(q3_set_text(h, "PrinterType", 0, 0, "lj"), Q3_OK);
  ASSERT_EQ(q3_get_text(h, "PrinterType", 0, 0, text, sizeof text), Q3_OK);
  EXPECT_STREQ(text, "HEWLETT PACKARD LASERJET");
}

TEST(ApiInputs, RefusedNamesIndicesTypesAndValues) {
  Handle h(Example("cedar_river.qm3"));
  ASSERT_EQ(h.status, Q3_OK);
  double before = 0;
  ASSERT_EQ(q3_get(h, "Velocity", 0, 2, &before), Q3_OK);
  struct Case {
    const char* name;
    int layer, index;
    double value;
    int code;
    const char* message;  // part of the message
  };
  const Case cases[] = {
      {"Velocityy", 0, 2, 1, Q3_ERR_NAME, "No input named \"Velocityy\""},
      {"velocity", 0, 2, 1, Q3_ERR_NAME, "velocity"},
      {"Velocity", 0, 41, 1, Q3_ERR_INDEX, "indices 0..40"},
      {"Velocity", 1, 2, 1, Q3_ERR_INDEX, "layers 0..0"},
      {"Depth", 0, 2, 1, Q3_ERR_INDEX, "layers 1..2"},
      {"Depth", 3, 2, 1, Q3_ERR_INDEX, "layers 1..2"},
      {"ObservedData", 8, 1, 1, Q3_ERR_INDEX, "layers 0..7"},
      {"ObservedData", 1, 0, 1, Q3_ERR_INDEX, "indices 1..50"},
      {"RunTitle", 0, 0, 1, Q3_ERR_TYPE, "text"},
      {"Velocity", 0, 2, 0, Q3_ERR_RANGE, "Velocity must be a postive value"},
      {"Velocity", 0, 2, -1, Q3_ERR_RANGE, "Velocity must be a postive value"},
      {"Velocity", 0, 2, NAN, Q3_ERR_RANGE, "finite"},
      {"Velocity", 0, 2, INFINITY, Q3_ERR_RANGE, "finite"},
      {"ReachLength", 0, 1, 0, Q3_ERR_RANGE, "Reach Length must be a postive value"},
      {"Depth", 1, 1, 0, Q3_ERR_RANGE, "Average Depth must be a postive value"},
      {"Depth", 2, 1, 0, Q3_ERR_RANGE, "Active Bed Depth must be a postive value"},
      {"Flow", 0, 0, 0, Q3_ERR_RANGE, "Upstream Flow must be greater than 0."},
      {"UpstreamRiverMile", 0, 0, -2, Q3_ERR_RANGE, "Upstream River Mile"},
      {"ModelComplexity", 0, 0, 4, Q3_ERR_RANGE, "1, 2 or 3"},
      {"ModelComplexity", 0, 0, 2.5, Q3_ERR_RANGE, "whole number"},
      {"ReachCount", 0, 0, 41, Q3_ERR_RANGE, "Number of Reaches must be at least 1"},
      {"ReachCount", 0, 0, 0, Q3_ERR_RANGE, "Number of Reaches must be at least 1"},
      {"DischargeCount", 0, 0, 0, Q3_ERR_RANGE, "There must be at least one Discharger"},
      {"DischargeReach", 0, 1, 41, Q3_ERR_RANGE, "associated with a reach"},
      {"ProfileStepCount", 0, 0, 40000, Q3_ERR_RANGE, "-32768 and 32767"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(q3_set(h, c.name, c.layer, c.index, c.value), c.code) << c.name << " " << c.value;
    EXPECT_NE(std::string(q3_last_message(h)).find(c.message), std::string::npos)
        << c.name << ": " << q3_last_message(h);
  }
  double after = 0;
  ASSERT_EQ(q3_get(h, "Velocity", 0, 2, &after), Q3_OK);
  EXPECT_EQ(after, before);
  EXPECT_STREQ(q3_last_message(h), "");

  char text[8];
  EXPECT_EQ(q3_get_text(h, "Velocity", 0, 2, text, sizeof text), Q3_ERR_TYPE);
  EXPECT_EQ(q3_set_text(h, "RunTitle", 0, 0, "two\nlines"), Q3_ERR_RANGE);
  EXPECT_EQ(q3_set_text(h, "ConcentrationUnits", 0, 0, "grams"), Q3_ERR_RANGE);
  EXPECT_STREQ(q3_last_message(h), "Pollutant Units are mg/L or ug/L or ng/L or pg/L");
  EXPECT_EQ(q3_get(h, nullptr, 0, 0, &after), Q3_ERR_ARGUMENT);
  EXPECT_EQ(q3_get(nullptr, "Velocity", 0, 0, &after), Q3_ERR_ARGUMENT);
}

TEST(ApiInputs, EveryInputIsDescribedAndReachable) {
  Handle h;
  ASSERT_EQ(q3_new(&h.h), Q3_OK);
  ASSERT_GT(q3_input_count(), 40);
  for (int i = 0; i < q3_input_count(); ++i) {
    q3_input_info info{};
    ASSERT_EQ(q3_describe_input(i, &info), Q3_OK);
    double v = 0;
    char text[81];
    const int code = info.type == Q3_TEXT
                         ? q3_get_text(h, info.name, info.layer_last, info.index_last, text, 81)
                         : q3_get(h, info.name, info.layer_last, info.index_last, &v);
    EXPECT_EQ(code, Q3_OK) << info.name << ": " << q3_last_message(h);
  }
  EXPECT_EQ(q3_describe_input(q3_input_count(), nullptr), Q3_ERR_ARGUMENT);
}

TEST(ApiRun, ProfilesEqualTheCommandLinesCsvBitForBit) {
  for (const char* river : kRivers) {
    const Csv csv = ParseCsv(ProgramOutput("--run '" + Example(river).string() + "' --csv -"));
    ASSERT_FALSE(csv.header.empty()) << river;
    Handle h(Example(river));
    ASSERT_EQ(h.status, Q3_OK);
    int calls = 0;
    ASSERT_EQ(q3_run(
                  h, [](int, int, void* user) { ++*static_cast<int*>(user); }, &calls),
              Q3_OK)
        << q3_last_message(h);
    EXPECT_GT(calls, 0);
    for (const char* column : kColumns) {
      ExpectSameBits(csv.column.at(column), Profile(h, column), std::string(river) + " " + column);
    }
    std::vector<double> small(1);
    EXPECT_EQ(q3_profile(h, "TotalWater", small.data(), 1), Q3_ERR_BUFFER);
    EXPECT_EQ(q3_profile(h, "Total", small.data(), 1), Q3_ERR_NAME);
  }
}

TEST(ApiRun, ARefusedRunGivesTheCheckMessages) {
  Handle h(Fixture("refused.qm3"));
  ASSERT_EQ(h.status, Q3_OK) << q3_last_message(h);
  char messages[4096];
  EXPECT_EQ(q3_check(h, messages, sizeof messages), Q3_ERR_CHECK);
  EXPECT_STREQ(messages, q3_last_message(h));
  EXPECT_EQ(q3_run(h, nullptr, nullptr), Q3_ERR_CHECK);
  EXPECT_EQ(q3_point_count(h), 0);
  // The program refuses the same file with the same messages.
  const std::string program = [&] {
    const std::string command = std::string("'") + QUELMA3_BINARY + "' --run '" +
                                Fixture("refused.qm3").string() + "' --csv - 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
  }();
  for (const std::string& line : testing_support::Lines(q3_last_message(h))) {
    EXPECT_NE(program.find(line), std::string::npos) << line;
  }
  // A small buffer gets what fits, always ended.
  char few[10];
  EXPECT_EQ(q3_check(h, few, sizeof few), Q3_ERR_CHECK);
  EXPECT_EQ(std::strlen(few), 9u);

  Handle good(Example("cedar_river.qm3"));
  EXPECT_EQ(q3_check(good, messages, sizeof messages), Q3_OK);
  EXPECT_STREQ(messages, "");
}

TEST(ApiRun, TwoHandlesOnTwoThreadsAtOnce) {
  const Csv cedar =
      ParseCsv(ProgramOutput("--run '" + Example("cedar_river.qm3").string() + "' --csv -"));
  const Csv alder =
      ParseCsv(ProgramOutput("--run '" + Example("alder_creek.qm3").string() + "' --csv -"));
  auto work = [](const char* river, const Csv* csv, bool* ok) {
    Handle h(Example(river));
    *ok = h.status == Q3_OK;
    for (int k = 0; k < 200 && *ok; ++k) {
      *ok = q3_run(h, nullptr, nullptr) == Q3_OK;
      std::vector<double> total(static_cast<std::size_t>(q3_point_count(h)));
      *ok = *ok && q3_profile(h, "TotalWater", total.data(), static_cast<int>(total.size())) == 0;
      *ok = *ok && total.size() == csv->column.at("TotalWater").size();
      for (std::size_t i = 0; *ok && i < total.size(); ++i)
        *ok = SameBits(total[i], csv->column.at("TotalWater")[i]);
      // Failing calls on this handle leave the other's messages alone.
      *ok = *ok && q3_set(h, "Velocity", 0, 1, -1) == Q3_ERR_RANGE;
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread t1(work, "cedar_river.qm3", &cedar, &ok1);
  std::thread t2(work, "alder_creek.qm3", &alder, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

TEST(ApiMessages, CodesAndVersion) {
  EXPECT_STREQ(q3_version(), "2.0.0");
  EXPECT_STREQ(q3_error_message(Q3_OK), "no error");
  EXPECT_STREQ(q3_error_message(Q3_VALUE_OUT_OF_RANGE), "value out of range");
  EXPECT_STREQ(q3_error_message(Q3_ERR_BUFFER), "buffer too small");
  EXPECT_STREQ(q3_error_message(-5), "unknown error");
  EXPECT_STREQ(q3_last_message(nullptr), "");
}

}  // namespace
