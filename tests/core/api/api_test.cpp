// The C interface against the program itself: files read and written as the
// program does, inputs by name with their checks, and every run mode giving
// what its command-line twin prints, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/inputs/input_file.h"
#include "core/model/number_text.h"
#include "quelma3/quelma3.h"
#include "tests/test_support.h"

namespace {

using testing_support::Example;
using testing_support::Fixture;
using testing_support::ReadFile;
using testing_support::TempDir;

// What `quelma3 ARGS` prints on standard output.
std::string ProgramOutput(const std::string& args) {
  // Error output is dropped, so the result holds nothing but what the program prints on standard
  // output. The arguments reach the shell unchanged, and callers must quote paths themselves.
  const std::string command = std::string("'") + QUELMA3_BINARY + "' " + args + " 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // A pipe that can't be opened gives an empty text, which the callers' checks on the parsed
  // header or on expected lines then report.
  if (!pipe) return out;
  char buffer[4096];
  // Only the n bytes that fread delivered are appended, so a short last block adds nothing stale
  // from the buffer. A count of 0 ends the loop.
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A CSV as columns of numbers by header name; text cells (the Set column)
// are kept apart.
struct Csv {
  // The header keeps the order of the file, while the columns are looked up by name. The sets
  // vector has one entry per data row when there is a Set column, so its index is also the row
  // number in each full column.
  std::vector<std::string> header;
  std::map<std::string, std::vector<double>> column;
  std::vector<std::string> sets;
};

// Splits one line at the commas outside quotes. The line a,"b,""c""", gives three cells: a, then
// b,"c" with its inner comma and quotes, then an empty one after the last comma.
std::vector<std::string> SplitCsvLine(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character. The extra step over the
      // second one keeps it from being read as the closing quote.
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
  // No comma follows the last cell, so it is added here. An empty line therefore gives one empty
  // cell and not an empty list.
  cells.push_back(cell);
  return cells;
}

// Takes the first line as the header and appends every later cell to the column of its position.
// Blank lines are passed over, and cells beyond the header are dropped. A short row leaves its
// missing columns one value shorter, which the size check in ExpectSameBits would then show.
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
        // strtod rounds to the nearest double, so a number printed with enough digits comes back
        // with its exact bits. A cell that isn't a number would read as 0.
        csv.column[csv.header[k]].push_back(std::strtod(cells[k].c_str(), nullptr));
      }
    }
  }
  return csv;
}

// Compares the stored bytes, which is stricter than == for zeros (0.0 and -0.0 differ) and lets
// two NaNs with the same bits count as equal, where == would never do so.
bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectSameBits(const std::vector<double>& expected, const std::vector<double>& actual,
                    const std::string& what) {
  // The sizes must agree before the loop indexes both vectors. ASSERT leaves only this helper, and
  // the calling test goes on.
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
  // The status is kept and not checked here, since several tests open files that must fail and
  // then look at the handle. The initial values of h and status are in place before this body
  // runs, so a failed open still leaves h in a state the destructor can pass to q3_close.
  explicit Handle(const std::filesystem::path& path) { status = q3_open(path.c_str(), &h); }
  ~Handle() { q3_close(h); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Lets a Handle stand wherever the C functions take a q3_handle*. Ownership stays with the
  // object.
  operator q3_handle*() const { return h; }  // NOLINT
  // A handle made without a path keeps -1, which is no success code; such handles get their
  // q3_handle through &h and are checked by the return value of that call.
  int status = -1;
};

// Sizes the buffer from q3_point_count, so it has to be called after a run. The function returns a
// value, so it must use EXPECT: the ASSERT macros work only in functions returning void.
std::vector<double> Profile(q3_handle* h, const char* column) {
  std::vector<double> out(static_cast<std::size_t>(q3_point_count(h)));
  EXPECT_EQ(q3_profile(h, column, out.data(), static_cast<int>(out.size())), Q3_OK)
      << q3_last_message(h);
  return out;
}

// The same names serve as CSV headers and as arguments of q3_profile, so each must be spelled as
// both sides know it. Csv lookups use at(), which throws when a header is absent.
const char* const kColumns[] = {"RiverMile",      "TotalWater",      "TotalBed",
                                "DissolvedWater", "DissolvedBed",    "ParticulateWater",
                                "ParticulateBed", "SuspendedSolids", "BurialVelocityTerm"};

const char* const kRivers[] = {"cedar_river.qm3", "alder_creek.qm3", "cedar_river_upgrade.qm3"};

// Takes each river through file, handle and file again, then through handle, text and a second
// handle, and expects the bytes of the example file at every stage.
TEST(ApiFiles, OpenAndSaveGiveTheProgramsBytes) {
  TempDir dir;
  for (const char* river : kRivers) {
    Handle h(Example(river));
    ASSERT_EQ(h.status, Q3_OK) << q3_last_message(h);
    const auto saved = dir.path() / river;
    ASSERT_EQ(q3_save(h, saved.c_str()), Q3_OK) << q3_last_message(h);
    EXPECT_EQ(ReadFile(saved), ReadFile(Example(river))) << river;

    // The text is fetched in two calls: a null buffer with size 0 gives the length, then a buffer
    // of length + 1 takes the text. The length doesn't count the closing null character.
    size_t length = 0;
    ASSERT_EQ(q3_save_text(h, nullptr, 0, &length), Q3_OK);
    EXPECT_EQ(length, ReadFile(saved).size());
    std::string text(length + 1, '\0');
    ASSERT_EQ(q3_save_text(h, text.data(), text.size(), &length), Q3_OK);
    // Drops the place held for the closing null, which would otherwise make the text one byte
    // longer than the file.
    text.resize(length);
    EXPECT_EQ(text, ReadFile(saved));
    // One byte short: refused, and nothing beyond the buffer is written.
    std::string small(length + 8, '#');
    // A buffer of exactly length bytes has no room for the closing null, so it is one short. The
    // eight '#' behind it would show a write past the stated size. The next check relies on length
    // still holding the full length after the refusal.
    EXPECT_EQ(q3_save_text(h, small.data(), length, &length), Q3_ERR_BUFFER);
    EXPECT_EQ(small.substr(length), std::string(8, '#'));

    Handle fromText;
    ASSERT_EQ(q3_open_text(text.data(), text.size(), &fromText.h), Q3_OK);
    std::string again(length + 1, '\0');
    ASSERT_EQ(q3_save_text(fromText, again.data(), again.size(), nullptr), Q3_OK);
    // Going through c_str() ends the comparison at the closing null, so this text needs no resize,
    // and the call above can pass nullptr for the length.
    EXPECT_EQ(again.c_str(), text);
  }
}

// Covers a save into a folder that doesn't exist, null in place of handles, paths and buffers, and
// an attempt to open a directory.
TEST(ApiFiles, AFailedSaveSaysWhyAndNullArgumentsAreRefused) {
  TempDir dir;
  Handle h(Example("cedar_river.qm3"));
  ASSERT_EQ(h.status, Q3_OK);
  const auto missing = dir.path() / "no such folder" / "river.qm3";
  const int code = q3_save(h, missing.c_str());
  // Either of the two codes is accepted for the absent folder; the message must name the folder in
  // both cases.
  EXPECT_TRUE(code == Q3_PATH_NOT_FOUND || code == Q3_FILE_NOT_FOUND) << code;
  EXPECT_NE(std::string(q3_last_message(h)).find("no such folder"), std::string::npos)
      << q3_last_message(h);
  EXPECT_FALSE(std::filesystem::exists(missing));

  EXPECT_EQ(q3_open(nullptr, nullptr), Q3_ERR_ARGUMENT);
  EXPECT_EQ(q3_save(nullptr, "x.qm3"), Q3_ERR_ARGUMENT);
  EXPECT_EQ(q3_save(h, nullptr), Q3_ERR_ARGUMENT);
  EXPECT_EQ(q3_run(nullptr, nullptr, nullptr), Q3_ERR_ARGUMENT);
  // This function returns a count and not a code, so a null handle reads as 0 points.
  EXPECT_EQ(q3_point_count(nullptr), 0);
  // The file is open but hasn't been run, and that is what gets reported, even though the buffer
  // is null as well.
  EXPECT_EQ(q3_profile(h, "TotalWater", nullptr, 0), Q3_ERR_NO_RESULTS);
  Handle dirOpen(dir.path());
  EXPECT_NE(dirOpen.status, Q3_OK);
  EXPECT_STRNE(q3_last_message(dirOpen), "");
  // Closing null must do nothing harmful, because ~Handle calls q3_close without looking at h
  // first.
  q3_close(nullptr);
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
  // The open fails but still hands out a handle; without one there would be nothing to ask for the
  // message. It must be closed like any other, which Handle does.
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
  // The failed file leaves no half-read values behind in this input: the complexity is the default
  // of 3.
  EXPECT_EQ(complexity, 3);

  Handle missing(dir.path() / "none.qm3");
  EXPECT_EQ(missing.status, Q3_FILE_NOT_FOUND);
  EXPECT_NE(std::string(q3_last_message(missing)).find("File error 2 (file not found)"),
            std::string::npos)
      << q3_last_message(missing);

  Handle fromText;
  // Text from memory goes through the same reading and gives the same code and line number. There
  // is no path to name, so only the line is looked for.
  EXPECT_EQ(q3_open_text(text.data(), text.size(), &fromText.h), Q3_INVALID_NUMERIC_FORMAT);
  EXPECT_NE(std::string(q3_last_message(fromText)).find("at line 38"), std::string::npos);
}

// Values go in by name, layer and index, and are checked in the structure that the program's own
// reader fills from the saved file. A name tied to the wrong field can't pass, as it could if the
// values were merely read back through q3_get.
TEST(ApiInputs, GetAndSetByNameAsTheFileKeepsThem) {
  TempDir dir;
  Handle h(Example("cedar_river.qm3"));
  ASSERT_EQ(h.status, Q3_OK);
  // Set through the interface, then written and read by the program's own
  // reader: each value lands on the field of its name.
  ASSERT_EQ(q3_set(h, "Velocity", 0, 3, 0.875), Q3_OK) << q3_last_message(h);
  // Layer and index become the two subscripts: layer 2, index 3 is in.Depth[2][3] below. An input
  // without layers takes layer 0, as Velocity does.
  ASSERT_EQ(q3_set(h, "Depth", 2, 3, 0.0625), Q3_OK) << q3_last_message(h);
  ASSERT_EQ(q3_set(h, "EffluentConcentration", 1, 7, 12.5), Q3_OK) << q3_last_message(h);
  ASSERT_EQ(q3_set(h, "ObservedData", 1, 5, 3.25), Q3_OK) << q3_last_message(h);
  ASSERT_EQ(q3_set_text(h, "RunTitle", 0, 0, "Summer low flow"), Q3_OK);
  ASSERT_EQ(q3_set_text(h, "ReachComments", 4, 15, "checked in the field"), Q3_OK);
  ASSERT_EQ(q3_set(h, "ModelComplexity", 0, 0, 2), Q3_OK);
  const auto path = dir.path() / "set.qm3";
  ASSERT_EQ(q3_save(h, path.c_str()), Q3_OK);

  inputs::ModelInputs in;
  // The defaults go in before the file is read into the same structure, the same order the
  // program's side of the save test uses.
  inputs::SetDefaultInputs(in);
  // The reader returns an error when it has one, so an empty result means success.
  ASSERT_FALSE(inputs::ReadInputFileInto(path, in));
  // These numbers are exact binary fractions (0.875 is 7/8, 0.0625 is 1/16), so writing them as
  // text and reading them back can be checked with ==.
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
  // Four bytes hold three letters and the closing null. The cut text is usable, but the code still
  // says that it is incomplete.
  EXPECT_STREQ(four, "Sum");
  // Texts are cut to their length, as the program stores them.
  ASSERT_EQ(q3_set_text(h, "UpstreamComments", 0, 2, std::string(100, 'c').c_str()), Q3_OK);
  ASSERT_EQ(q3_get_text(h, "UpstreamComments", 0, 2, text, sizeof text), Q3_OK);
  // Of the 100 characters 25 are kept, and the call reports success: cutting to the field's length
  // is not an error, unlike a reader's buffer that is too small.
  EXPECT_EQ(std::string(text), std::string(25, 'c'));
  // Units set their scale, as the run information screen does.
  ASSERT_EQ(q3_set_text(h, "ConcentrationUnits", 0, 0, "ng/L"), Q3_OK);
  // UnitsFactor was never set by this test; storing the units text has changed it as well, so the
  // two can't drift apart.
  ASSERT_EQ(q3_get(h, "UnitsFactor", 0, 0, &v), Q3_OK);
  EXPECT_EQ(v, 1e9);
  ASSERT_EQ(q3_set_text(h, "PrinterType", 0, 0, "lj"), Q3_OK);
  ASSERT_EQ(q3_get_text(h, "PrinterType", 0, 0, text, sizeof text), Q3_OK);
  // The short form "lj" goes in and the full printer name comes out, so a text read back need not
  // equal the text that was set.
  EXPECT_STREQ(text, "HEWLETT PACKARD LASERJET");
}

// Tries one bad call after another on a single handle and checks the code and a telling part of
// the message for each. The velocity read beforehand shows at the end that no refused value was
// stored.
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
  // Names are matched with their case, and the accepted layers and indices differ by input: Depth
  // has layers 1 and 2, which the messages call Average Depth and Active Bed Depth. The expected
  // words must match the messages letter for letter, including their spelling.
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
  // Several cases aimed at this very element with 0, -1, NaN and infinity; the old value must have
  // survived all of them.
  EXPECT_EQ(after, before);
  // The successful q3_get just above has cleared the message of the last refused call.
  EXPECT_STREQ(q3_last_message(h), "");

  char text[8];
  EXPECT_EQ(q3_get_text(h, "Velocity", 0, 2, text, sizeof text), Q3_ERR_TYPE);
  EXPECT_EQ(q3_set_text(h, "RunTitle", 0, 0, "two\nlines"), Q3_ERR_RANGE);
  EXPECT_EQ(q3_set_text(h, "ConcentrationUnits", 0, 0, "grams"), Q3_ERR_RANGE);
  EXPECT_STREQ(q3_last_message(h), "Pollutant Units are mg/L or ug/L or ng/L or pg/L");
  EXPECT_EQ(q3_get(h, nullptr, 0, 0, &after), Q3_ERR_ARGUMENT);
  EXPECT_EQ(q3_get(nullptr, "Velocity", 0, 0, &after), Q3_ERR_ARGUMENT);
}

// Walks the table of inputs and reads each one at its last layer and last index. A described range
// that is wider than the real one would fail here.
TEST(ApiInputs, EveryInputIsDescribedAndReachable) {
  Handle h;
  ASSERT_EQ(q3_new(&h.h), Q3_OK);
  ASSERT_GT(q3_input_count(), 40);
  for (int i = 0; i < q3_input_count(); ++i) {
    q3_input_info info{};
    ASSERT_EQ(q3_describe_input(i, &info), Q3_OK);
    double v = 0;
    char text[81];
    // The described type decides which getter is used, since asking for a text as a number, or the
    // reverse, gives Q3_ERR_TYPE.
    const int code = info.type == Q3_TEXT
                         ? q3_get_text(h, info.name, info.layer_last, info.index_last, text, 81)
                         : q3_get(h, info.name, info.layer_last, info.index_last, &v);
    EXPECT_EQ(code, Q3_OK) << info.name << ": " << q3_last_message(h);
  }
  // Indices run from 0 to the count less one, so the count itself is the first that is refused.
  EXPECT_EQ(q3_describe_input(q3_input_count(), nullptr), Q3_ERR_ARGUMENT);
}

// The expected numbers come from the program's CSV, parsed back to doubles, and every column of
// every example river must agree in all bits.
TEST(ApiRun, ProfilesEqualTheCommandLinesCsvBitForBit) {
  for (const char* river : kRivers) {
    const Csv csv = ParseCsv(ProgramOutput("--run '" + Example(river).string() + "' --csv -"));
    ASSERT_FALSE(csv.header.empty()) << river;
    Handle h(Example(river));
    ASSERT_EQ(h.status, Q3_OK);
    // The callback is a C function pointer and can't capture, so the counter travels through the
    // user pointer and is cast back inside.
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
    // The buffer is too small here as well, but the unknown name is what gets reported. A part of
    // a name such as "Total" is not enough.
    EXPECT_EQ(q3_profile(h, "Total", small.data(), 1), Q3_ERR_NAME);
  }
}

// The file opens without an error, because its faults are in the values and are found by the
// checks before a run. q3_check and q3_run must both refuse it.
TEST(ApiRun, ARefusedRunGivesTheCheckMessages) {
  Handle h(Fixture("refused.qm3"));
  ASSERT_EQ(h.status, Q3_OK) << q3_last_message(h);
  char messages[4096];
  EXPECT_EQ(q3_check(h, messages, sizeof messages), Q3_ERR_CHECK);
  // The caller's buffer and the handle's last message hold the same text, so either may be shown
  // to a user.
  EXPECT_STREQ(messages, q3_last_message(h));
  EXPECT_EQ(q3_run(h, nullptr, nullptr), Q3_ERR_CHECK);
  EXPECT_EQ(q3_point_count(h), 0);
  // The program refuses the same file with the same messages.
  const std::string program = [&] {
    // ProgramOutput drops error output, so the command is run here with both streams joined; the
    // messages are found whichever stream they come on.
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
  // The messages are looked for line by line, since the program may print other text around them.
  for (const std::string& line : testing_support::Lines(q3_last_message(h))) {
    EXPECT_NE(program.find(line), std::string::npos) << line;
  }
  // A small buffer gets what fits, always ended.
  char few[10];
  EXPECT_EQ(q3_check(h, few, sizeof few), Q3_ERR_CHECK);
  // Ten bytes hold nine characters and the closing null. The code stays Q3_ERR_CHECK, so a cut
  // text is not reported as a buffer error.
  EXPECT_EQ(std::strlen(few), 9u);

  Handle good(Example("cedar_river.qm3"));
  EXPECT_EQ(q3_check(good, messages, sizeof messages), Q3_OK);
  // The buffer still held the messages of the refused file; an empty string shows that a passed
  // check writes to it as well.
  EXPECT_STREQ(messages, "");
}

TEST(ApiRun, TwoHandlesOnTwoThreadsAtOnce) {
  // Both expected tables are made before the threads start and are then only read, so the threads
  // can use them without a lock.
  const Csv cedar =
      ParseCsv(ProgramOutput("--run '" + Example("cedar_river.qm3").string() + "' --csv -"));
  const Csv alder =
      ParseCsv(ProgramOutput("--run '" + Example("alder_creek.qm3").string() + "' --csv -"));
  // The thread's work reports through its own bool and uses no test macros. Each thread opens,
  // runs and closes its own handle, so the library calls share no handle between the two.
  auto work = [](const char* river, const Csv* csv, bool* ok) {
    Handle h(Example(river));
    *ok = h.status == Q3_OK;
    // 200 rounds give the two threads many chances to overlap. The loop ends at the first failure,
    // because every step below keeps ok false once it is false.
    for (int k = 0; k < 200 && *ok; ++k) {
      *ok = q3_run(h, nullptr, nullptr) == Q3_OK;
      std::vector<double> total(static_cast<std::size_t>(q3_point_count(h)));
      *ok = *ok && q3_profile(h, "TotalWater", total.data(), static_cast<int>(total.size())) == 0;
      *ok = *ok && total.size() == csv->column.at("TotalWater").size();
      // The sizes were compared just before, and a mismatch has made ok false, so the index stays
      // inside both vectors.
      for (std::size_t i = 0; *ok && i < total.size(); ++i)
        *ok = SameBits(total[i], csv->column.at("TotalWater")[i]);
      // Failing calls on this handle leave the other's messages alone.
      *ok = *ok && q3_set(h, "Velocity", 0, 1, -1) == Q3_ERR_RANGE;
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread t1(work, "cedar_river.qm3", &cedar, &ok1);
  std::thread t2(work, "alder_creek.qm3", &alder, &ok2);
  // The flags and tables live in this function, so both threads must have ended before the flags
  // are read and before the function returns.
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

// The quotes keep the path as one word for the shell that ProgramOutput starts.
std::string Cedar() {
  return "'" + Example("cedar_river.qm3").string() + "'";
}

// The first line of `text` that holds `part`.
std::string LineWith(const std::string& text, const std::string& part) {
  for (const std::string& line : testing_support::Lines(text)) {
    if (line.find(part) != std::string::npos) return line;
  }
  // No match gives an empty line, which the tests use as the sign that the program printed nothing
  // for an item.
  return "";
}

TEST(ApiModes, FitEqualsFitCsv) {
  const std::string output = ProgramOutput("--run " + Cedar() + " --fit-csv -");
  const Csv csv = ParseCsv(output);
  ASSERT_FALSE(csv.header.empty());
  const auto lines = testing_support::Lines(output);
  Handle h(Example("cedar_river.qm3"));
  ASSERT_EQ(q3_run(h, nullptr, nullptr), Q3_OK);
  // The index is the profile number that q3_fit takes, from 1 to 7; the empty first entry only
  // fills place 0.
  const char* const names[] = {"",
                               "TotalWater",
                               "TotalBed",
                               "DissolvedWater",
                               "DissolvedBed",
                               "ParticulateWater",
                               "ParticulateBed",
                               "SuspendedSolids"};
  int rows = 0;
  for (int profile = 1; profile <= 7; ++profile) {
    q3_fit_statistics f{};
    ASSERT_EQ(q3_fit(h, profile, &f), Q3_OK);
    EXPECT_EQ(f.profile, profile);
    // The comma after the name ties the search to a whole cell, so a longer name beginning the
    // same way wouldn't match.
    const std::string line = LineWith(output, std::string(names[profile]) + ",");
    // A profile without statistics has no row in the CSV, so the flag and the presence of the row
    // must agree both ways.
    ASSERT_EQ(f.available, !line.empty()) << names[profile];
    if (!f.available) continue;
    ++rows;
    const auto cells = SplitCsvLine(line);
    // Twelve cells: the name, the number of pairs, seven statistics and three counts of points
    // left out.
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(std::to_string(f.n), cells[1]);
    const double values[] = {f.mean_observed, f.mean_modelled, f.bias, f.percent_bias,
                             f.rmse,          f.nse,           f.r2};
    for (int k = 0; k < 7; ++k) {
      // The statistics start at cell 2: k = 0 is the observed mean there, and k = 6 is r2 in cell
      // 8. The order of the values array must follow the columns.
      EXPECT_TRUE(SameBits(values[k], std::strtod(cells[2 + k].c_str(), nullptr)))
          << names[profile] << " column " << 2 + k;
    }
    EXPECT_EQ(std::to_string(f.off_river), cells[9]);
    EXPECT_EQ(std::to_string(f.after_zero_mile), cells[10]);
    EXPECT_EQ(std::to_string(f.not_finite), cells[11]);
  }
  // The header is the one extra line, so the program printed no row that the library didn't give.
  EXPECT_EQ(rows + 1, static_cast<int>(lines.size()));
  q3_fit_statistics f{};
  EXPECT_EQ(q3_fit(h, 8, &f), Q3_ERR_ARGUMENT);
  Handle fresh(Example("cedar_river.qm3"));
  EXPECT_EQ(q3_fit(fresh, 1, &f), Q3_ERR_NO_RESULTS);
}

// The CSV lists the sets one below the other with the same number of rows each, and the test cuts
// each set's block out of the long columns to compare it with q3_set_profile.
TEST(ApiModes, SensitivityEqualsSensitivityCsv) {
  const Csv csv = ParseCsv(ProgramOutput("--run " + Cedar() + " --sensitivity 1=10,13=25 --csv -"));
  ASSERT_FALSE(csv.sets.empty());
  Handle h(Example("cedar_river.qm3"));
  double percent[14] = {};
  // Group numbers start at 1 and the array at 0, so group 1 is percent[0] and group 13 is
  // percent[12].
  percent[0] = 10;
  percent[12] = 25;
  int sets = 0;
  ASSERT_EQ(q3_sensitivity(h, percent, &sets), Q3_OK) << q3_last_message(h);
  ASSERT_EQ(sets, 5);
  const int points = q3_point_count(h);
  ASSERT_EQ(static_cast<std::size_t>(points * sets), csv.sets.size());
  for (int set = 1; set <= sets; ++set) {
    char caption[81];
    ASSERT_EQ(q3_set_caption(h, set, caption, sizeof caption), Q3_OK);
    // Sets count from 1, so set 2 of a run with 100 points begins at row 100. Its first row is
    // enough to read the caption.
    EXPECT_EQ(caption, csv.sets[static_cast<std::size_t>((set - 1) * points)]);
    for (const char* column : kColumns) {
      std::vector<double> values(static_cast<std::size_t>(points));
      ASSERT_EQ(q3_set_profile(h, set, column, values.data(), points), Q3_OK);
      const auto& all = csv.column.at(column);
      // Takes the rows from (set - 1) * points up to, but not including, set * points. The row
      // count checked above makes sure that the last block ends inside the column.
      const std::vector<double> expected(all.begin() + (set - 1) * points,
                                         all.begin() + set * points);
      ExpectSameBits(expected, values, std::string(caption) + " " + column);
    }
  }
  char caption[81];
  // Five sets were made, so 6 is the first number past them.
  EXPECT_EQ(q3_set_caption(h, 6, caption, sizeof caption), Q3_ERR_INDEX);
  // A change of exactly 100 percent is already refused, although the message speaks of exceeding
  // it.
  percent[0] = 100;
  EXPECT_EQ(q3_sensitivity(h, percent, &sets), Q3_ERR_MODE);
  EXPECT_NE(std::string(q3_last_message(h)).find("Percent Change May Not Exceed 100"),
            std::string::npos);
}

// The stretches from the library are put into the words of the program's summary line and looked
// for there, so their number, order and printed miles are all compared.
TEST(ApiModes, ExceedancesEqualTheStandardRun) {
  // Standard 3's mile 0 is the whole river here: the Cedar River ends at mile
  // 2.2.
  const std::string out = ProgramOutput(
      "--run " + Cedar() + " --standard 0.45 --standard 0.43,40,10 --standard 0.47,30,0");
  Handle h(Example("cedar_river.qm3"));
  ASSERT_EQ(q3_set_standard(h, 1, 0.45, 0, 0), Q3_OK);
  ASSERT_EQ(q3_set_standard(h, 2, 0.43, 40, 10), Q3_OK);
  ASSERT_EQ(q3_set_standard(h, 3, 0.47, 30, 0), Q3_OK);
  ASSERT_EQ(q3_run(h, nullptr, nullptr), Q3_OK);
  for (int standard = 1; standard <= 3; ++standard) {
    double from[4], to[4];
    int count = 0;
    ASSERT_EQ(q3_exceedances(h, standard, from, to, 4, &count), Q3_OK) << q3_last_message(h);
    std::string text = "exceeded from river mile ";
    for (int k = 0; k < count; ++k) {
      // Two stretches read like "exceeded from river mile 40 to 35, and from 20 to 12", so the
      // first one needs no joining words.
      if (k > 0) text += ", and from ";
      text += model::ShortNumberText(from[k]) + " to " + model::ShortNumberText(to[k]);
    }
    // The " (" at the end closes the list: had the program printed a further stretch, the text
    // wouldn't match. The colon after the number picks out the line of this standard.
    EXPECT_NE(LineWith(out, "Standard " + std::to_string(standard) + ":").find(text + " ("),
              std::string::npos)
        << text << "\n"
        << out;
    if (standard == 1) {
      EXPECT_EQ(count, 2);
      int needed = 0;
      // With room for one stretch and two to give, the call fails but still sets the number
      // needed, so a caller can size its arrays and ask again.
      EXPECT_EQ(q3_exceedances(h, 1, from, to, 1, &needed), Q3_ERR_BUFFER);
      EXPECT_EQ(needed, 2);
    }
  }
  // A value of 0 takes the standard away, and asking for its stretches then gives no results
  // rather than an empty list.
  ASSERT_EQ(q3_set_standard(h, 3, 0, 0, 0), Q3_OK);
  int count = 0;
  EXPECT_EQ(q3_exceedances(h, 3, nullptr, nullptr, 0, &count), Q3_ERR_NO_RESULTS);
  EXPECT_EQ(q3_set_standard(h, 4, 1, 0, 0), Q3_ERR_INDEX);
}

TEST(ApiModes, AllowableConcentrationsEqualAllocate) {
  const std::string out = ProgramOutput("--run " + Cedar() +
                                        " --standard 0.3 --standard 0.35,20,5 --discharge 1=0.5 "
                                        "--discharge 3=0.25 --allocate");
  Handle h(Example("cedar_river.qm3"));
  ASSERT_EQ(q3_set_standard(h, 1, 0.3, 0, 0), Q3_OK);
  ASSERT_EQ(q3_set_standard(h, 2, 0.35, 20, 5), Q3_OK);
  ASSERT_EQ(q3_set_discharge(h, 1, 0.5), Q3_OK);
  ASSERT_EQ(q3_set_discharge(h, 3, 0.25), Q3_OK);
  // This river has three discharges, so 4 is the first number refused. The refusal leaves the
  // allocation below unaffected.
  EXPECT_EQ(q3_set_discharge(h, 4, 0.25), Q3_ERR_INDEX);
  int discharges = 0;
  ASSERT_EQ(q3_allocate(h, &discharges), Q3_OK) << q3_last_message(h);
  ASSERT_EQ(discharges, 3);
  int limited = 0;
  for (int d = 1; d <= discharges; ++d) {
    q3_allowance a{};
    ASSERT_EQ(q3_allowable(h, d, &a), Q3_OK);
    EXPECT_EQ(a.discharge, d);
    // The " (" after the number keeps discharge 1 from matching the line of a discharge 10.
    const std::string line = LineWith(out, "Discharge " + std::to_string(d) + " (");
    ASSERT_FALSE(line.empty()) << out;
    if (a.kind == Q3_LIMITED) {
      ++limited;
      const std::size_t at = line.find("allowable ");
      ASSERT_NE(at, std::string::npos) << line;
      // "allowable " is 10 characters long, so reading starts at the number behind it, and strtod
      // stops at the first character that doesn't belong to it.
      EXPECT_TRUE(SameBits(a.value, std::strtod(line.c_str() + at + 10, nullptr))) << line;
      EXPECT_NE(line.find("binding standard " + std::to_string(a.standard) + " at river mile " +
                          model::ShortNumberText(a.mile)),
                std::string::npos)
          << line;
    } else {
      EXPECT_EQ(line.find("allowable "), std::string::npos) << line;
    }
  }
  // Without at least one limited discharge the loop would have compared no numbers at all.
  EXPECT_GT(limited, 0);
  q3_allowance common{};
  // Discharge 0 asks for the factor common to the discharges instead of the result of a single
  // one.
  ASSERT_EQ(q3_allowable(h, 0, &common), Q3_OK);
  const std::string line = LineWith(out, "Common factor: ");
  ASSERT_EQ(common.kind, Q3_LIMITED) << out;
  // "Common factor: " is 15 characters long, and the number follows at once.
  EXPECT_TRUE(SameBits(common.value, std::strtod(line.c_str() + 15, nullptr))) << line;
  q3_allowance none{};
  EXPECT_EQ(q3_allowable(h, 4, &none), Q3_ERR_INDEX);
}

// Compares the calibrated input file, byte for byte, and the number of model runs with the
// program's. It then checks that the objective fell, that the multiplier is within the bounds and
// that a seed repeats its result.
TEST(ApiModes, CalibrationEqualsCalibrateAndOut) {
  TempDir dir;
  const auto written = dir.path() / "calibrated.qm3";
  const std::string out = ProgramOutput(
      "--run " + Cedar() + " --calibrate 4,9 --bounds 0.2,5 --out '" + written.string() + "'");
  Handle h(Example("cedar_river.qm3"));
  const int groups[] = {4, 9};
  ASSERT_EQ(q3_calibrate(h, groups, 2, 0.2, 5, nullptr, 0), Q3_OK) << q3_last_message(h);
  long runs = 0;
  ASSERT_EQ(q3_calibration_runs(h, &runs), Q3_OK);
  EXPECT_NE(out.find("Model runs: " + std::to_string(runs) + " on "), std::string::npos) << out;
  // The calibrated inputs come as a handle of their own, closed separately from the one that was
  // calibrated.
  Handle calibrated;
  ASSERT_EQ(q3_calibrated(h, &calibrated.h), Q3_OK);
  const auto saved = dir.path() / "saved.qm3";
  ASSERT_EQ(q3_save(calibrated, saved.c_str()), Q3_OK);
  EXPECT_EQ(ReadFile(saved), ReadFile(written));
  double before = 0, after = 0, multiplier = 0;
  // The second argument chooses the objective before (0) or after (1) the calibration.
  ASSERT_EQ(q3_calibration_objective(h, 0, &before), Q3_OK);
  ASSERT_EQ(q3_calibration_objective(h, 1, &after), Q3_OK);
  EXPECT_LT(after, before);
  // The multipliers count from 0 in the order of the groups array, so 1 is the multiplier of group
  // 9 and 2 is already past the end.
  ASSERT_EQ(q3_calibration_multiplier(h, 1, &multiplier), Q3_OK);
  EXPECT_GE(multiplier, 0.2);
  EXPECT_LE(multiplier, 5);
  EXPECT_EQ(q3_calibration_multiplier(h, 2, &multiplier), Q3_ERR_INDEX);
  q3_fit_statistics fit{};
  ASSERT_EQ(q3_calibration_fit(h, 1, 1, &fit), Q3_OK);
  EXPECT_TRUE(fit.available);
  // A seed of its own gives another search; the same seed the same one.
  const uint64_t seed = 99;
  ASSERT_EQ(q3_calibrate(h, groups, 2, 0.2, 5, &seed, 2), Q3_OK);
  double first = 0, second = 0;
  ASSERT_EQ(q3_calibration_objective(h, 1, &first), Q3_OK);
  ASSERT_EQ(q3_calibrate(h, groups, 2, 0.2, 5, &seed, 2), Q3_OK);
  ASSERT_EQ(q3_calibration_objective(h, 1, &second), Q3_OK);
  // Repeating the search with the same seed must give the same bits and not just a close value.
  EXPECT_TRUE(SameBits(first, second));
  // The lower bound of 5 lies above the upper bound of 0.2, so the call is refused.
  EXPECT_EQ(q3_calibrate(h, groups, 2, 5, 0.2, nullptr, 0), Q3_ERR_MODE);
}

// The program runs twice with the same arguments, once for the CSV and once for the summary. The
// fixed seed makes both describe the same draws, and the library gets that seed too.
TEST(ApiModes, UncertaintyEqualsUncertaintyCsvAndItsProbabilities) {
  const std::string args =
      "--run " + Cedar() + " --uncertainty 300 --vary 4=0.3,9=0.5 --seed 7 --standard 0.46,10,2.2";
  const Csv csv = ParseCsv(ProgramOutput(args + " --csv -"));
  const std::string summary = ProgramOutput(args);
  ASSERT_FALSE(csv.header.empty());
  Handle h(Example("cedar_river.qm3"));
  ASSERT_EQ(q3_set_standard(h, 1, 0.46, 10, 2.2), Q3_OK);
  const int groups[] = {4, 9};
  const double cv[] = {0.3, 0.5};
  long last = 0;
  // The callback overwrites last with the number of runs done, so after the call it holds the
  // final count, which must be 300.
  ASSERT_EQ(q3_uncertainty(
                h, 300, groups, cv, 2, 7, 3,
                [](long done, long, void* user) { *static_cast<long*>(user) = done; }, &last),
            Q3_OK)
      << q3_last_message(h);
  EXPECT_EQ(last, 300);
  ASSERT_EQ(q3_uncertainty_column_count(h), static_cast<int>(csv.header.size()));
  for (int i = 0; i < q3_uncertainty_column_count(h); ++i) {
    char name[64];
    ASSERT_EQ(q3_uncertainty_column_name(h, i, name, sizeof name), Q3_OK);
    // The library's column names must follow the CSV header in number and order, as each is
    // compared at its own position.
    EXPECT_EQ(name, csv.header[static_cast<std::size_t>(i)]);
    std::vector<double> values(static_cast<std::size_t>(q3_point_count(h)));
    ASSERT_EQ(q3_uncertainty_profile(h, name, values.data(), static_cast<int>(values.size())),
              Q3_OK);
    ExpectSameBits(csv.column.at(name), values, name);
  }
  double p = 0, se = 0;
  ASSERT_EQ(q3_uncertainty_exceedance(h, 1, &p, &se), Q3_OK);
  // The summary prints shortened numbers, so the probability and its standard error are put
  // through the same ShortNumberText before the search.
  EXPECT_NE(summary.find("probability " + model::ShortNumberText(p) + " (standard error " +
                         model::ShortNumberText(se) + ")"),
            std::string::npos)
      << summary;
  // The probability must lie strictly between 0 and 1, because at either end the program prints a
  // one-sided bound in place of the standard error.
  EXPECT_GT(p, 0);
  EXPECT_LT(p, 1);
  EXPECT_EQ(q3_uncertainty_exceedance(h, 2, &p, &se), Q3_ERR_NO_RESULTS);
  EXPECT_EQ(q3_uncertainty_profile(h, "TotalWater_p7", &p, 1), Q3_ERR_NAME);
  // The sensitivity groups used here end at 14, so 15 names none.
  const int bad[] = {15};
  EXPECT_EQ(q3_uncertainty(h, 10, bad, cv, 1, 7, 1, nullptr, nullptr), Q3_ERR_MODE);
}

// A text that a call gives as q3_save_text gives the file text.
template <typename Call>
std::string GivenText(q3_handle* h, Call call) {
  // Makes the length call and then the filling call, and takes any function with the parameters of
  // q3_save_text. The null at the end is cut off before the text is returned.
  std::size_t length = 0;
  EXPECT_EQ(call(h, nullptr, 0, &length), Q3_OK) << q3_last_message(h);
  std::string text(length + 1, '\0');
  EXPECT_EQ(call(h, text.data(), text.size(), &length), Q3_OK) << q3_last_message(h);
  text.resize(length);
  return text;
}

// The kind decides what is compared: a limited load must match in both weights to the bit, and the
// other two kinds must name the same discharge number as the JSON.
void ExpectLoad(const q3_load& load, const nlohmann::json& j) {
  EXPECT_EQ(load.kind == Q3_LIMITED    ? "limited"
            : load.kind == Q3_NO_LIMIT ? "no limit"
                                       : "none",
            j["kind"].get<std::string>());
  if (load.kind == Q3_LIMITED) {
    EXPECT_TRUE(SameBits(load.kg_per_day, j["kgPerDay"].get<double>())) << j;
    EXPECT_TRUE(SameBits(load.lb_per_day, j["lbPerDay"].get<double>())) << j;
  } else {
    EXPECT_EQ(load.discharge, j["discharge"].get<int>()) << j;
  }
}

// The program writes its allocation as JSON, and the library's JSON, table text and structures are
// each held against it. A margin of 7.5 percent makes the loads differ from those for the full
// standards, which are compared as well.
TEST(ApiModes, LoadsWithAMarginEqualAllocateMarginJson) {
  TempDir dir;
  const std::string json = (dir.path() / "a.json").string();
  const std::string out = ProgramOutput("--run " + Cedar() +
                                        " --standard 0.5 --standard 0.45,30,0 --allocate "
                                        "--margin 7.5 --json '" +
                                        json + "'");
  const nlohmann::json twin = nlohmann::json::parse(ReadFile(json))["allowable"];
  Handle h(Example("cedar_river.qm3"));
  q3_load_totals totals{};
  EXPECT_EQ(q3_load_totals_of(h, &totals), Q3_ERR_NO_RESULTS);
  ASSERT_EQ(q3_set_standard(h, 1, 0.5, 0, 0), Q3_OK);
  ASSERT_EQ(q3_set_standard(h, 2, 0.45, 30, 0), Q3_OK);
  int discharges = 0;
  // The margin must be at least 0 and below 100. NaN is tried too, since it fails every ordinary
  // comparison and could slip through a check written the wrong way round.
  for (double refused : {100.0, -0.5, std::nan("")}) {
    EXPECT_EQ(q3_allocate_margin(h, refused, &discharges), Q3_ERR_ARGUMENT);
  }
  ASSERT_EQ(q3_allocate_margin(h, 7.5, &discharges), Q3_OK) << q3_last_message(h);
  // Both sides are parsed first, so spacing and the order of the keys don't matter, but every
  // value does.
  EXPECT_EQ(nlohmann::json::parse(GivenText(h, q3_allocation_json)), twin);
  const std::string table = GivenText(h, q3_load_table_text);
  EXPECT_NE(out.find(table), std::string::npos) << table << "\n" << out;
  char small[8];
  // The length pointer may be null even when the buffer is too small; the code alone tells the
  // caller.
  EXPECT_EQ(q3_load_table_text(h, small, sizeof small, nullptr), Q3_ERR_BUFFER);

  ASSERT_EQ(q3_load_totals_of(h, &totals), Q3_OK);
  const nlohmann::json& loads = twin["loads"];
  ASSERT_EQ(totals.discharges, static_cast<int>(loads["discharges"].size()));
  EXPECT_EQ(totals.has_margin, 1);
  EXPECT_EQ(totals.margin_percent, 7.5);
  ExpectLoad(totals.upstream, loads["upstream"]["load"]);
  ExpectLoad(totals.deposition, loads["deposition"]);
  ExpectLoad(totals.total, loads["total"]);
  ExpectLoad(totals.common_total, loads["commonTotal"]);
  ExpectLoad(totals.full_total, twin["fullStandards"]["total"]);
  ExpectLoad(totals.margin, twin["margin"]["total"]);
  for (int d = 1; d <= totals.discharges; ++d) {
    // Discharges count from 1 and the JSON array from 0.
    const nlohmann::json& j = loads["discharges"][static_cast<std::size_t>(d) - 1];
    q3_discharge_load row{};
    ASSERT_EQ(q3_discharge_load_of(h, d, &row), Q3_OK);
    EXPECT_EQ(std::string(row.name), j["name"].get<std::string>());
    EXPECT_TRUE(SameBits(row.flow_mgd, j["flowMgd"].get<double>()));
    ExpectLoad(row.load, j["load"]);
    q3_allowance a{};
    ASSERT_EQ(q3_allowable(h, d, &a), Q3_OK);
    // The allowance kept in the load row must be the one that q3_allowable gives for the same
    // discharge, bit for bit.
    EXPECT_TRUE(SameBits(row.allowance.value, a.value));
  }
  q3_discharge_load none{};
  EXPECT_EQ(q3_discharge_load_of(h, totals.discharges + 1, &none), Q3_ERR_INDEX);
}

TEST(ApiInputs, CsvImportsRefuseWithTheLineAndColumnAndChangeNothing) {
  Handle h(Example("cedar_river.qm3"));
  // The whole input set as text is the yardstick: comparing it after the refusals shows a change
  // in any stored input, not just in those the CSV names.
  const std::string before = GivenText(h, q3_save_text);
  const std::string bad = "RiverMile,TotalWater\n40,0.2\n30,abc\n";
  EXPECT_EQ(q3_import_observed_csv(h, bad.data(), bad.size()), Q3_ERR_CSV);
  EXPECT_STREQ(q3_last_message(h),
               "line 3, column 2 (TotalWater): \"abc\" is not a number; nothing was taken from it");
  const std::string reaches = "Reach,Velocity\n2,1\n2,1.5\n";
  EXPECT_EQ(q3_import_reaches_csv(h, reaches.data(), reaches.size()), Q3_ERR_CSV);
  // Searching backwards from position 0 finds the words only at the very start, so this tests how
  // the message begins.
  EXPECT_EQ(std::string(q3_last_message(h)).rfind("line 3", 0), 0u) << q3_last_message(h);
  EXPECT_EQ(GivenText(h, q3_save_text), before);
  EXPECT_EQ(q3_import_observed_csv(h, nullptr, 4), Q3_ERR_ARGUMENT);
  EXPECT_EQ(q3_import_observed_csv(nullptr, "", 0), Q3_ERR_ARGUMENT);

  // A survey taken is the file's own observed data typed in.
  const std::string survey = "RiverMile,TotalWater\n47.5,0.25\n20,0.5\n";
  ASSERT_EQ(q3_import_observed_csv(h, survey.data(), survey.size()), Q3_OK) << q3_last_message(h);
  double mile = 0, total = 0, third = -1;
  // Layer 0 of the observed data holds the river miles and layer 1 the total in the water. Index 2
  // is the survey's second row, and index 3 must read 0, so nothing follows the two rows taken.
  ASSERT_EQ(q3_get(h, "ObservedData", 0, 2, &mile), Q3_OK);
  ASSERT_EQ(q3_get(h, "ObservedData", 1, 2, &total), Q3_OK);
  ASSERT_EQ(q3_get(h, "ObservedData", 0, 3, &third), Q3_OK);
  EXPECT_EQ(mile, 20);
  EXPECT_EQ(total, 0.5);
  EXPECT_EQ(third, 0);
}

TEST(ApiModes, AnExceedanceThatNoRunOrEveryRunMakesGivesTheBoundTheCommandLinePrints) {
  // 0 of N runs says nothing with a standard error of 0: the rule of three
  // bounds the probability instead, as --uncertainty prints it.
  const std::string args = "--run " + Cedar() +
                           " --uncertainty 300 --vary 4=0.3,9=0.5 --seed 7 --standard 5"
                           " --standard 0.001 --standard 0.46,10,2.2";
  const std::string summary = ProgramOutput(args);
  Handle h(Example("cedar_river.qm3"));
  ASSERT_EQ(q3_set_standard(h, 1, 5, 0, 0), Q3_OK);
  ASSERT_EQ(q3_set_standard(h, 2, 0.001, 0, 0), Q3_OK);
  ASSERT_EQ(q3_set_standard(h, 3, 0.46, 10, 2.2), Q3_OK);
  const int groups[] = {4, 9};
  const double cv[] = {0.3, 0.5};
  // The -1 values could not be probabilities or errors, so a call that wrote nothing would be
  // noticed.
  double lower = 0, upper = 0, p = -1, se = -1;
  // Bounds asked for before any analysis give no results, even though the standards are already
  // set.
  EXPECT_EQ(q3_uncertainty_exceedance_bounds(h, 1, &lower, &upper), Q3_ERR_NO_RESULTS);
  ASSERT_EQ(q3_uncertainty(h, 300, groups, cv, 2, 7, 2, nullptr, nullptr), Q3_OK)
      << q3_last_message(h);
  // One row per standard. A NaN bound means that this side must not be given, and a probability of
  // -1 marks the ordinary case, whose printed text is built from the computed numbers instead.
  struct Case {
    int standard;
    double probability, lower, upper;
    std::string printed;
  };
  const double nan = std::nan("");
  // With 300 runs, 3/N is 0.01. Standard 1 is never exceeded, so its upper bound is 0.01; standard
  // 2 is exceeded in every run, so its lower bound is 1 - 0.01 = 0.99. Standard 3 falls in between
  // and has neither.
  for (const Case& c :
       {Case{1, 0, nan, 0.01, "probability 0 (one-sided 95 % upper bound 0.01, 3/N)"},
        Case{2, 1, 0.99, nan, "probability 1 (one-sided 95 % lower bound 0.99, 1 - 3/N)"},
        Case{3, -1, nan, nan, ""}}) {
    SCOPED_TRACE(c.standard);
    ASSERT_EQ(q3_uncertainty_exceedance(h, c.standard, &p, &se), Q3_OK);
    ASSERT_EQ(q3_uncertainty_exceedance_bounds(h, c.standard, &lower, &upper), Q3_OK);
    // NaN is unequal to itself, so an expected NaN has to be tested with isnan; any other bound is
    // compared exactly.
    EXPECT_TRUE(std::isnan(c.lower) ? std::isnan(lower) : lower == c.lower) << lower;
    EXPECT_TRUE(std::isnan(c.upper) ? std::isnan(upper) : upper == c.upper) << upper;
    if (c.probability >= 0) {
      EXPECT_EQ(p, c.probability);
      EXPECT_NE(summary.find(c.printed), std::string::npos) << summary;
    } else {
      EXPECT_NE(summary.find("probability " + model::ShortNumberText(p) + " (standard error " +
                             model::ShortNumberText(se) + ")"),
                std::string::npos)
          << summary;
    }
  }
  // A caller may leave out either bound by passing null, here both at once.
  EXPECT_EQ(q3_uncertainty_exceedance_bounds(h, 1, nullptr, nullptr), Q3_OK);
  // A stretch wholly off the river is never tested: no probability at all.
  ASSERT_EQ(q3_set_standard(h, 1, 0.5, 100, 90), Q3_OK);
  ASSERT_EQ(q3_uncertainty(h, 20, groups, cv, 2, 7, 1, nullptr, nullptr), Q3_OK)
      << q3_last_message(h);
  ASSERT_EQ(q3_uncertainty_exceedance(h, 1, &p, &se), Q3_OK);
  // NaN keeps "never tested" apart from a probability of 0, which would claim that the standard
  // held in every run.
  EXPECT_TRUE(std::isnan(p) && std::isnan(se)) << p << " " << se;
  ASSERT_EQ(q3_uncertainty_exceedance_bounds(h, 1, &lower, &upper), Q3_OK);
  EXPECT_TRUE(std::isnan(lower) && std::isnan(upper));
  EXPECT_NE(ProgramOutput("--run " + Cedar() +
                          " --uncertainty 20 --vary 4=0.3 --seed 7 --standard 0.5,100,90")
                .find("Standard 1: 0.5 ug/L from river mile 100 to 90: no part of the stretch "
                      "lies on the river"),
            std::string::npos);
}

TEST(ApiModes, AnUncertainGroupThatTheComplexityDoesNotComputeIsRefusedAsOnTheCommandLine) {
  // Active bed depth varies nothing at complexity 2: its band would have a
  // width of 0.
  Handle h(Fixture("mill_creek_c2.qm3"));
  ASSERT_EQ(h.status, Q3_OK) << q3_last_message(h);
  // Group 4 is valid at this complexity and stands first; the refusal must still find group 3
  // behind it.
  const int groups[] = {4, 3};
  const double cv[] = {0.3, 0.5};
  const std::string expected =
      "sensitivity group 3 (Active Bed Depth) is not a parameter at model complexity 2; the "
      "groups there are 1, 4, 7, 9, 13, 14";
  EXPECT_EQ(q3_uncertainty(h, 20, groups, cv, 2, 7, 1, nullptr, nullptr), Q3_ERR_MODE);
  EXPECT_EQ(q3_last_message(h), expected);
  q3_uncertainty_plan* plan = nullptr;
  EXPECT_EQ(q3_plan_uncertainty(h, 20, groups, cv, 2, 7, &plan), Q3_ERR_MODE);
  // A refused plan leaves the pointer null, so there is nothing for the caller to free.
  EXPECT_EQ(plan, nullptr);
  EXPECT_EQ(q3_last_message(h), expected);
  // The count of 1 takes just group 4 from the same arrays. That this passes shows that group 3
  // alone caused the refusals above, and that the handle still works after them.
  EXPECT_EQ(q3_uncertainty(h, 20, groups, cv, 1, 7, 1, nullptr, nullptr), Q3_OK)
      << q3_last_message(h);
}

TEST(ApiMessages, CodesAndVersion) {
  EXPECT_STREQ(q3_version(), "2.0.0");
  EXPECT_STREQ(q3_error_message(Q3_OK), "no error");
  EXPECT_STREQ(q3_error_message(Q3_VALUE_OUT_OF_RANGE), "value out of range");
  EXPECT_STREQ(q3_error_message(Q3_ERR_BUFFER), "buffer too small");
  EXPECT_STREQ(q3_error_message(Q3_ERR_CSV), "the CSV text is refused");
  // A code outside the known ones still gives a text, so the result can be printed without a
  // check.
  EXPECT_STREQ(q3_error_message(-5), "unknown error");
  // With no handle there is no message to give, and the result is an empty string rather than
  // null.
  EXPECT_STREQ(q3_last_message(nullptr), "");
}

}  // namespace
