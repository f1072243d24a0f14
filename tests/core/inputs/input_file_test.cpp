#include "core/inputs/input_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/printable.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using inputs::FormatFileReal;
using inputs::FormatInputFile;
using inputs::ModelInputs;
using inputs::ParseFileReal;
using inputs::ParseInputFile;
using inputs::ReadInputFileInto;
using inputs::Text25;
using inputs::Text80;
using inputs::WriteInputFileTo;
using testing_support::ReadFile;
using testing_support::TempDir;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

// ---------------------------------------------------------------------------
// Every filed field with the line it must stand on. The line numbers are
// worked out here from the file's layout table on their own, not taken from
// the writer, so a field out of place in the writer or the reader shows here.

using FieldRef = std::variant<double*, std::int16_t*, Text80*, Text25*, bool*>;

struct Field {
  int line;          // 1-based
  std::string name;  // e.g. "Flow[7]", for messages and for deriving test values
  FieldRef ref;
};

std::string Indexed(const std::string& name, int a) {
  return name + "[" + std::to_string(a) + "]";
}
std::string Indexed(const std::string& name, int a, int b) {
  return Indexed(name, a) + "[" + std::to_string(b) + "]";
}

std::vector<Field> FiledFields(ModelInputs& m) {
  std::vector<Field> fields;
  // Block 1: 40 lines per index i, from line 40*i + 1.
  for (int i = 0; i <= 40; ++i) {
    const int base = 40 * i;
    for (int layer = 1; layer <= 2; ++layer) {
      const int first = base + (layer == 1 ? 1 : 14);  // layer 2 repeats from line 14
      auto add = [&](int offset, const char* name, inputs::TwoLayer& array) {
        fields.push_back({first + offset, Indexed(name, layer, i), &array[layer][i]});
      };
      add(0, "TotalConcentration", m.TotalConcentration);
      add(1, "DissolvedConcentration", m.DissolvedConcentration);
      add(2, "ParticulateConcentration", m.ParticulateConcentration);
      // offset 3 is the empty line
      add(4, "SolidsConcentration", m.SolidsConcentration);
      add(5, "DissolvedFraction", m.DissolvedFraction);
      add(6, "ParticulateFraction", m.ParticulateFraction);
      add(7, "PartitionCoefficient", m.PartitionCoefficient);
      add(8, "Depth", m.Depth);
      add(9, "DissolvedDecayRate", m.DissolvedDecayRate);
      add(10, "ParticulateDecayRate", m.ParticulateDecayRate);
      add(11, "OverallDecayRate", m.OverallDecayRate);
      add(12, "EffluentConcentration", m.EffluentConcentration);
    }
    auto add = [&](int line_in_group, const char* name, inputs::PerIndex& array) {
      fields.push_back({base + line_in_group, Indexed(name, i), &array[i]});
    };
    add(27, "SettlingVelocity", m.SettlingVelocity);
    add(28, "ResuspensionVelocity", m.ResuspensionVelocity);
    add(29, "BurialVelocity", m.BurialVelocity);
    add(30, "Reserved3", m.Reserved3);
    add(31, "Reserved2", m.Reserved2);
    add(32, "Flow", m.Flow);
    add(33, "Velocity", m.Velocity);
    add(34, "Reserved1", m.Reserved1);
    add(35, "DiffusiveExchange", m.DiffusiveExchange);
    add(36, "AtmosphericDeposition", m.AtmosphericDeposition);
    add(37, "VolatilizationRate", m.VolatilizationRate);
    fields.push_back({base + 38, Indexed("DischargeReach", i), &m.DischargeReach[i]});
    add(39, "ReachLength", m.ReachLength);
    fields.push_back({base + 40, Indexed("DischargerName", i), &m.DischargerName[i]});
  }
  // Block 2 from line 1641.
  const int b2 = 1640;
  fields.push_back({b2 + 1, "ReceivingStreamName", &m.ReceivingStreamName});
  fields.push_back({b2 + 2, "UpstreamRiverMile", &m.UpstreamRiverMile});
  fields.push_back({b2 + 3, "DischargeCount", &m.DischargeCount});
  fields.push_back({b2 + 4, "ReachCount", &m.ReachCount});
  fields.push_back({b2 + 5, "PollutantName", &m.PollutantName});
  fields.push_back({b2 + 6, "ConcentrationUnits", &m.ConcentrationUnits});
  fields.push_back({b2 + 7, "UnitsFactor", &m.UnitsFactor});
  fields.push_back({b2 + 8, "RunTitle", &m.RunTitle});
  fields.push_back({b2 + 9, "ProfilePointCount", &m.ProfilePointCount});
  fields.push_back({b2 + 10, "ProfileStepCount", &m.ProfileStepCount});
  fields.push_back({b2 + 11, "PrinterType", &m.PrinterType});
  fields.push_back({b2 + 12, "GraphQuality", &m.GraphQuality});
  fields.push_back({b2 + 13, "ReservedFlag", &m.ReservedFlag});
  // Block 3 from line 1654: 20 lines per reach, D1 R1 ... D5 R5 R6 ... R15.
  for (int r = 1; r <= 40; ++r) {
    const int base = 1653 + 20 * (r - 1);
    for (int k = 1; k <= 5; ++k) {
      fields.push_back(
          {base + 2 * k - 1, Indexed("DischargeComments", r, k), &m.DischargeComments[r][k]});
      fields.push_back({base + 2 * k, Indexed("ReachComments", r, k), &m.ReachComments[r][k]});
    }
    for (int k = 6; k <= 15; ++k) {
      fields.push_back(
          {base + 10 + (k - 5), Indexed("ReachComments", r, k), &m.ReachComments[r][k]});
    }
  }
  // Block 4 from line 2454.
  for (int k = 1; k <= 5; ++k) {
    fields.push_back({2453 + k, Indexed("UpstreamComments", k), &m.UpstreamComments[k]});
  }
  // Block 5 from line 2459, row by row.
  for (int row = 1; row <= 50; ++row) {
    for (int column = 0; column < 8; ++column) {
      fields.push_back({2458 + 8 * (row - 1) + column + 1, Indexed("ObservedData", column, row),
                        &m.ObservedData[column][row]});
    }
  }
  // Block 6.
  fields.push_back({2859, "ModelComplexity", &m.ModelComplexity});
  return fields;
}

// The two empty lines of each Block 1 group.
bool IsEmptyLayoutLine(int line) {
  if (line > 1640) return false;
  const int in_group = (line - 1) % 40 + 1;
  return in_group == 4 || in_group == 17;
}

std::uint32_t Hash(const std::string& text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Distinct values per field, derived from its name. Reals are multiples of
// 1/64 below 2^30, so they have at most 15 significant digits and read back
// exactly; texts carry their own field name, some with blanks at both ends
// and some longer than the field holds.
void FillDistinct(ModelInputs& m) {
  for (const Field& f : FiledFields(m)) {
    const std::uint32_t h = Hash(f.name);
    std::visit(
        [&](auto* p) {
          using T = std::remove_pointer_t<decltype(p)>;
          if constexpr (std::is_same_v<T, double>) {
            const double magnitude = static_cast<double>(h % (1u << 30)) / 64.0;
            *p = (h & 0x80000000u) ? -magnitude : magnitude;
          } else if constexpr (std::is_same_v<T, std::int16_t>) {
            const bool index = f.name.starts_with("DischargeReach") || f.name == "DischargeCount" ||
                               f.name == "ReachCount";
            *p = static_cast<std::int16_t>(index ? h % 41 : static_cast<int>(h % 65536) - 32768);
          } else if constexpr (std::is_same_v<T, bool>) {
            *p = true;
          } else {
            std::string text = f.name;
            if (h % 3 == 0) text = "  " + text + " ";
            if (h % 5 == 0) text = text + text + text + text + text + text;
            *p = text;
          }
        },
        f.ref);
  }
}

// The line a field must produce, from its value.
std::string ExpectedLine(const FieldRef& ref) {
  return std::visit(
      [](auto* p) -> std::string {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, double>) {
          return FormatFileReal(*p);
        } else if constexpr (std::is_same_v<T, std::int16_t>) {
          return std::to_string(*p);
        } else if constexpr (std::is_same_v<T, bool>) {
          return *p ? "TRUE" : "FALSE";
        } else {
          return p->str();
        }
      },
      ref);
}

bool SameValue(const FieldRef& a, const FieldRef& b) {
  return std::visit(
      [&](auto* pa) {
        auto* pb = std::get<decltype(pa)>(b);
        if constexpr (std::is_same_v<std::remove_pointer_t<decltype(pa)>, double>) {
          return std::memcmp(pa, pb, sizeof(double)) == 0;  // exact, sign of zero included
        } else {
          return *pa == *pb;
        }
      },
      a);
}

// Splits file text at CRLF; fails the test on a line break of any other kind.
std::vector<std::string> SplitCrlf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "text does not end with CRLF";
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "stray line break: " << line;
    lines.push_back(std::move(line));
    start = end + 2;
  }
  return lines;
}

std::string ToLf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

// Replaces 1-based line `line` of CRLF text.
std::string ReplaceLine(const std::string& text, int line, const std::string& content) {
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = text.find("\r\n", start) + 2;
  const std::size_t end = text.find("\r\n", start);
  return text.substr(0, start) + content + text.substr(end);
}

// The first `count` lines of CRLF text.
std::string FirstLines(const std::string& text, int count) {
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

ModelInputs Defaults() {
  ModelInputs m;
  inputs::SetDefaultInputs(m);
  return m;
}

ModelInputs Distinct() {
  ModelInputs m = Defaults();
  FillDistinct(m);
  return m;
}

// ---------------------------------------------------------------------------
// Reals

TEST(FormatFileReal, WritesTheTwentyThreeCharacterForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, " 0.00000000000000E+0000"},
      {-0.0, " 0.00000000000000E+0000"},  // not below zero: blank sign
      {1.0, " 1.00000000000000E+0000"},
      {-0.0025, "-2.50000000000000E-0003"},
      {1.0 / 3.0, " 3.33333333333333E-0001"},
      {2.0 / 3.0, " 6.66666666666667E-0001"},
      {-100.0, "-1.00000000000000E+0002"},
      {0.1, " 1.00000000000000E-0001"},
      {1e-300, " 1.00000000000000E-0300"},
      {5e-324, " 4.94065645841247E-0324"},
      {kMax, " 1.79769313486232E+0308"},
      {1e100, " 1.00000000000000E+0100"},
      {123456789012345678.0, " 1.23456789012346E+0017"},
      // Rounding at the fifteenth digit, from the double's exact value.
      {1.234567890123456, " 1.23456789012346E+0000"},
      {1.234567890123454, " 1.23456789012345E+0000"},
      {1.000000000000005, " 1.00000000000001E+0000"},  // the double lies just above ...005
      {1.0000000000000049, " 1.00000000000000E+0000"},
      {9.999999999999999, " 1.00000000000000E+0001"},
      {-99999999999999.95, "-1.00000000000000E+0014"},
      {0.000123456789012345678, " 1.23456789012346E-0004"},
      // Not finite: the words the reader takes back.
      {kInf, " INF"},
      {-kInf, "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), " NAN"},
      {-std::numeric_limits<double>::quiet_NaN(), " NAN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFileReal(c.value), c.text) << c.text;
  }
}

TEST(ParseFileReal, AcceptsDecimalNumbersAndTheNonFiniteWords) {
  const struct {
    const char* token;
    double value;
  } cases[] = {
      {"0", 0.0},
      {"1.5", 1.5},
      {"+3", 3.0},
      {"-2", -2.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"-.25", -0.25},
      {"1E3", 1000.0},
      {"1e+003", 1000.0},
      {"2.5e-3", 0.0025},
      {"-2.50000000000000E-0003", -0.0025},
      {"00012.5000E-0003", 0.0125},
      {"4.94065645841247E-0324", kDenormMin},
      {"inf", kInf},
      {"+INF", kInf},
      {"-Infinity", -kInf},
      {"INFINITY", kInf},
      // Beyond a double: the matching infinity, or zero.
      {"1e999", kInf},
      {"-1e999", -kInf},
      {"1e-999", 0.0},
      {"1.79769313486233E+0308", kInf},
      // The largest double as the writer writes it comes back as itself.
      {"1.79769313486232E+0308", kMax},
      {"-1.79769313486232E+0308", -kMax},
      {"17976931348623157e292", kMax},
  };
  for (const auto& c : cases) {
    double value = -12345;
    ASSERT_TRUE(ParseFileReal(c.token, value)) << c.token;
    EXPECT_EQ(value, c.value) << c.token;
  }
  double value = 0;
  ASSERT_TRUE(ParseFileReal("-0", value));
  EXPECT_TRUE(value == 0 && std::signbit(value));
  ASSERT_TRUE(ParseFileReal("-1e-999", value));
  EXPECT_TRUE(value == 0 && std::signbit(value));
  for (const char* nan : {"nan", "NaN", "-NAN", "+nan"}) {
    ASSERT_TRUE(ParseFileReal(nan, value)) << nan;
    EXPECT_TRUE(std::isnan(value)) << nan;
  }
}

TEST(ParseFileReal, RefusesEverythingElse) {
  for (const char* token :
       {"",    "+",        "-",    ".",    "-.",   "e5",    ".e5", "1e",    "1e+",   "1.5x",
        "abc", "--1",      "+-1",  "1..5", "1.5.", "1e5.5", "1,5", "0x10",  "0x1p3", "1.5\t2",
        "\t",  "infinite", "nanx", "in",   "na",   "inf5",  "1d5", "1_000", "١"}) {
    double value = 42;
    EXPECT_FALSE(ParseFileReal(token, value)) << token;
  }
}

TEST(FormatFileReal, RoundTripKeepsFifteenDigits) {
  // Random bit patterns over the whole range, denormals included: the form is
  // always 23 characters, reads back to within half a unit of the fifteenth
  // digit, and writing what was read gives the same line again.
  std::mt19937_64 generator(20240607);
  for (int n = 0; n < 20000; ++n) {
    std::uint64_t bits = generator();
    if (n % 4 == 0) bits &= 0x800FFFFFFFFFFFFFull;  // denormals
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string text = FormatFileReal(x);
    ASSERT_EQ(text.size(), 23u) << text;
    double back = 0;
    // The file reader skips the blank in the sign column before the token.
    const std::string token = text[0] == ' ' ? text.substr(1) : text;
    ASSERT_TRUE(ParseFileReal(token, back)) << text;
    ASSERT_EQ(FormatFileReal(back), text);
    if (std::fabs(x) >= 1e-290 && std::fabs(x) <= 1e307) {
      EXPECT_LE(std::fabs(back - x), std::fabs(x) * 5.2e-15) << text;
    }
  }
}

TEST(FormatFileReal, AgreesWithTheCLibraryOverTheWholeRange) {
  // printf's %.14E rounds the exact binary value as well; it is an
  // independent implementation to hold the writer's digits against, across
  // every decimal exponent and at many exact ties and near-ties.
  std::mt19937_64 generator(99);
  std::uniform_real_distribution<double> exponent(-320.0, 308.0);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  for (int n = 0; n < 50000; ++n) {
    double x = unit(generator) * std::pow(10.0, std::floor(exponent(generator)));
    if (n % 5 == 0) x = std::floor(x * 1e6) + 0.5;  // halves: ties at the 16th digit and nearby
    if (n % 7 == 0) x = static_cast<double>(generator() >> 11) / 64.0;
    if (n % 2 == 1) x = -x;
    if (!std::isfinite(x) || x == 0) continue;
    char c_library[40];
    std::snprintf(c_library, sizeof c_library, "%.14E", std::fabs(x));
    // "d.ddddddddddddddE+dd[d]" to the file's sign column and four exponent digits.
    std::string expected =
        std::string(x < 0 ? "-" : " ") + std::string(c_library, 17) + c_library[17];
    const std::string exponent_digits(c_library + 18);
    expected += std::string(4 - exponent_digits.size(), '0') + exponent_digits;
    ASSERT_EQ(FormatFileReal(x), expected) << std::hexfloat << x;
  }
}

TEST(ParseFileReal, AgreesWithTheCLibraryOnRandomDecimals) {
  // strtod rounds correctly too; random tokens of up to 25 digits with the
  // point anywhere and exponents over the whole range.
  std::mt19937_64 generator(7);
  for (int n = 0; n < 50000; ++n) {
    std::string token;
    if (generator() % 2) token += generator() % 2 ? "-" : "+";
    const int digits = 1 + static_cast<int>(generator() % 25);
    const int point = static_cast<int>(generator() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) token += '.';
      token += static_cast<char>('0' + generator() % 10);
    }
    if (generator() % 3) {
      token += generator() % 2 ? 'E' : 'e';
      token += std::to_string(static_cast<int>(generator() % 660) - 330);
    }
    double ours = 0;
    ASSERT_TRUE(ParseFileReal(token, ours)) << token;
    const double theirs = std::strtod(token.c_str(), nullptr);
    if (std::fabs(theirs) == kInf && std::fabs(ours) == kMax) continue;  // the largest double kept
    ASSERT_EQ(std::memcmp(&ours, &theirs, sizeof ours), 0) << token << " " << ours << " " << theirs;
  }
}

// ---------------------------------------------------------------------------
// The writer

TEST(FormatInputFile, EveryFieldStandsOnItsLine) {
  ModelInputs m = Distinct();
  const std::vector<std::string> lines = SplitCrlf(FormatInputFile(m));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(inputs::kInputFileLines));

  std::vector<int> uses(lines.size() + 1, 0);
  for (const Field& f : FiledFields(m)) {
    ASSERT_GE(f.line, 1);
    ASSERT_LE(f.line, 2859);
    ++uses[f.line];
    std::string expected = ExpectedLine(f.ref);
    EXPECT_EQ(lines[f.line - 1], expected) << f.name << " at line " << f.line;
  }
  for (int line = 1; line <= 2859; ++line) {
    if (IsEmptyLayoutLine(line)) {
      EXPECT_EQ(uses[line], 0) << line;
      EXPECT_EQ(lines[line - 1], "") << line;
    } else {
      EXPECT_EQ(uses[line], 1) << "line " << line << " holds no single field";
    }
  }
}

TEST(FormatInputFile, DefaultsFile) {
  ModelInputs m = Defaults();
  const std::vector<std::string> lines = SplitCrlf(FormatInputFile(m));
  ASSERT_EQ(lines.size(), 2859u);
  const std::string zero = " 0.00000000000000E+0000";
  for (int i = 0; i <= 40; ++i) {
    for (int g = 1; g <= 40; ++g) {
      const std::string& line = lines[40 * i + g - 1];
      if (g == 4 || g == 17 || g == 40) {
        EXPECT_EQ(line, "") << "group " << i << " line " << g;
      } else if (g == 38) {
        EXPECT_EQ(line, "40") << "group " << i;
      } else {
        EXPECT_EQ(line, zero) << "group " << i << " line " << g;
      }
    }
  }
  const std::vector<std::string> block2(lines.begin() + 1640, lines.begin() + 1653);
  EXPECT_EQ(block2, (std::vector<std::string>{"", zero, "0", "0", "Toxicant", "", zero, "", "0",
                                              "0", "NONE", "NONE", "FALSE"}));
  for (int line = 1654; line <= 2458; ++line) EXPECT_EQ(lines[line - 1], "") << line;
  for (int line = 2459; line <= 2858; ++line) EXPECT_EQ(lines[line - 1], zero) << line;
  EXPECT_EQ(lines.back(), "3");
}

TEST(FormatInputFile, SmallRiverMatchesHandWrittenLines) {
  // One discharge into reach 2 of a two-reach river, written out by hand.
  ModelInputs m = Defaults();
  m.ReceivingStreamName = "Sandy River";
  m.UpstreamRiverMile = 12.5;
  m.DischargeCount = 1;
  m.ReachCount = 2;
  m.PollutantName = "Cadmium";
  m.ConcentrationUnits = "UG/L";
  m.UnitsFactor = 1e6;
  m.RunTitle = " Summer low flow ";
  m.PrinterType = "LJ";
  m.GraphQuality = "HIGH";
  m.ReservedFlag = true;
  m.DischargeReach[1] = 2;
  m.Flow[2] = 1.25;
  m.EffluentConcentration[1][2] = 35;
  m.SolidsConcentration[1][2] = 20;
  m.DischargerName[2] = "Mill Creek WWTP";
  m.Depth[1][2] = 4.2;
  m.Depth[2][2] = 0.1;
  m.PartitionCoefficient[2][2] = -0.0025;
  m.ReachLength[2] = 3;
  m.DischargeComments[2][1] = "design flow";
  m.ReachComments[2][1] = "from survey";
  m.ReachComments[2][15] = "none measured";
  m.UpstreamComments[5] = "gauge 0123";
  m.ObservedData[0][1] = 11.75;
  m.ObservedData[7][1] = 8;
  m.ModelComplexity = 2;

  const std::string text = FormatInputFile(m);
  const std::vector<std::string> lines = SplitCrlf(text);
  ASSERT_EQ(lines.size(), 2859u);

  const std::string z = " 0.00000000000000E+0000";
  // The group of index 1 (lines 41..80) and of index 2 (lines 81..120).
  const std::vector<std::string> group1 = {z, z, z, "", z, z, z, z, z, z, z, z,   z,  // layer 1
                                           z, z, z, "", z, z, z, z, z, z, z, z,   z,  // layer 2
                                           z, z, z, z,  z, z, z, z, z, z, z, "2", z, ""};
  const std::vector<std::string> group2 = {z,
                                           z,
                                           z,
                                           "",
                                           " 2.00000000000000E+0001",
                                           z,
                                           z,
                                           z,
                                           " 4.20000000000000E+0000",
                                           z,
                                           z,
                                           z,
                                           " 3.50000000000000E+0001",
                                           z,
                                           z,
                                           z,
                                           "",
                                           z,
                                           z,
                                           z,
                                           "-2.50000000000000E-0003",
                                           " 1.00000000000000E-0001",
                                           z,
                                           z,
                                           z,
                                           z,
                                           z,
                                           z,
                                           z,
                                           z,
                                           z,
                                           " 1.25000000000000E+0000",
                                           z,
                                           z,
                                           z,
                                           z,
                                           z,
                                           "40",
                                           " 3.00000000000000E+0000",
                                           "Mill Creek WWTP"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 40, lines.begin() + 80), group1);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 80, lines.begin() + 120), group2);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1640, lines.begin() + 1653),
            (std::vector<std::string>{"Sandy River", " 1.25000000000000E+0001", "1", "2", "Cadmium",
                                      "UG/L", " 1.00000000000000E+0006", " Summer low flow ", "0",
                                      "0", "LJ", "HIGH", "TRUE"}));
  // Reach 2's comments: lines 1674..1693.
  EXPECT_EQ(lines[1673], "design flow");
  EXPECT_EQ(lines[1674], "from survey");
  EXPECT_EQ(lines[1692], "none measured");
  EXPECT_EQ(lines[2457], "gauge 0123");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2458, lines.begin() + 2466),
            (std::vector<std::string>{" 1.17500000000000E+0001", z, z, z, z, z, z,
                                      " 8.00000000000000E+0000"}));
  EXPECT_EQ(lines[2858], "2");

  // And the hand-written lines read back into the same inputs.
  ModelInputs back = Defaults();
  ASSERT_EQ(ParseInputFile(text, back), std::nullopt);
  EXPECT_EQ(FormatInputFile(back), text);
  EXPECT_EQ(back.DischargerName[2], "Mill Creek WWTP");
  EXPECT_EQ(back.RunTitle, " Summer low flow ");
  EXPECT_EQ(back.Depth[1][2], 4.2);
  EXPECT_EQ(back.DischargeReach[1], 2);
  EXPECT_TRUE(back.ReservedFlag);
}

TEST(FormatInputFile, LineBreaksInsideTextsGoOutAsBlanks) {
  // A text holding a line break would shift every later value by a line.
  ModelInputs m = Defaults();
  m.RunTitle = "first\r\nsecond";
  m.ReachComments[3][2] = "a\nb";
  m.ReceivingStreamName = "cr\ronly";
  const std::string text = FormatInputFile(m);
  const std::vector<std::string> lines = SplitCrlf(text);
  ASSERT_EQ(lines.size(), 2859u);
  EXPECT_EQ(lines[1647], "first  second");
  EXPECT_EQ(lines[1640], "cr only");
  ModelInputs back = Defaults();
  ASSERT_EQ(ParseInputFile(text, back), std::nullopt);
  EXPECT_EQ(back.ReachComments[3][2], "a b");
  EXPECT_EQ(back.ModelComplexity, 3);
}

// ---------------------------------------------------------------------------
// The reader

TEST(ReadInputFile, RoundTripOfEveryField) {
  TempDir dir;
  ModelInputs original = Distinct();
  original.SensitivityPercent[3] = 7;
  const fs::path file = dir.path() / "ROUND.QM3";
  ASSERT_EQ(WriteInputFileTo(file, original), std::nullopt);
  EXPECT_EQ(ReadFile(file), FormatInputFile(original));

  // Read into inputs that differ everywhere, with values beside the filed
  // ones that the read must keep.
  ModelInputs back = Defaults();
  back.ReservedFlag = false;
  back.SensitivityPercent[3] = -4;
  back.SensitivityPercent[15] = 9;
  back.Standards[2][5] = 0.5;
  back.ResultsComplexity = 1;
  ASSERT_EQ(ReadInputFileInto(file, back), std::nullopt);

  const std::vector<Field> want = FiledFields(original);
  const std::vector<Field> got = FiledFields(back);
  ASSERT_EQ(want.size(), got.size());
  for (std::size_t n = 0; n < want.size(); ++n) {
    EXPECT_TRUE(SameValue(want[n].ref, got[n].ref))
        << want[n].name << ": " << ExpectedLine(want[n].ref) << " vs " << ExpectedLine(got[n].ref);
  }
  EXPECT_EQ(back.SensitivityPercent[3], -4);
  EXPECT_EQ(back.SensitivityPercent[15], 9);
  EXPECT_EQ(back.Standards[2][5], 0.5);
  EXPECT_EQ(back.ResultsComplexity, 1);
}

TEST(ReadInputFile, NonFiniteValuesRoundTrip) {
  ModelInputs m = Defaults();
  m.Flow[0] = kInf;
  m.Velocity[3] = -kInf;
  m.ObservedData[2][7] = std::numeric_limits<double>::quiet_NaN();
  m.ReachLength[40] = kMax;
  m.UpstreamRiverMile = -kMax;
  const std::string text = FormatInputFile(m);
  const std::vector<std::string> lines = SplitCrlf(text);
  EXPECT_EQ(lines[31], " INF");
  EXPECT_EQ(lines[3 * 40 + 32], "-INF");
  EXPECT_EQ(lines[2458 + 8 * 6 + 2], " NAN");
  ModelInputs back = Defaults();
  ASSERT_EQ(ParseInputFile(text, back), std::nullopt);
  EXPECT_EQ(back.Flow[0], kInf);
  EXPECT_EQ(back.Velocity[3], -kInf);
  EXPECT_TRUE(std::isnan(back.ObservedData[2][7]));
  EXPECT_EQ(back.ReachLength[40], kMax);
  EXPECT_EQ(back.UpstreamRiverMile, -kMax);
}

TEST(ReadInputFile, LfLineEndsReadLikeCrlf) {
  const ModelInputs original = Distinct();
  const std::string crlf = FormatInputFile(original);
  ModelInputs from_lf = Defaults();
  ASSERT_EQ(ParseInputFile(ToLf(crlf), from_lf), std::nullopt);
  // No CR ends up in a text, and everything matches the CRLF read.
  EXPECT_EQ(FormatInputFile(from_lf), crlf);
  EXPECT_EQ(from_lf.ReceivingStreamName, original.ReceivingStreamName);
}

TEST(ReadInputFile, TokenRulesOnARealAndAnIntegerLine) {
  // Line 32 holds Flow[0]; line 1643 holds DischargeCount. What follows the
  // token on its line is skipped; blanks and tabs before it are not part of it.
  const std::string base = FormatInputFile(Defaults());
  const struct {
    const char* line;
    double flow;
  } reals[] = {
      {"  1.5   trailing words", 1.5}, {"\t\t2.5", 2.5}, {"3\r", 3.0},
      {" \t -4e2 5", -400.0},          {"+.5e+1", 5.0},  {"7E-0001 x", 0.7},
  };
  for (const auto& c : reals) {
    ModelInputs m = Defaults();
    ASSERT_EQ(ParseInputFile(ReplaceLine(base, 32, c.line), m), std::nullopt) << c.line;
    EXPECT_EQ(m.Flow[0], c.flow) << c.line;
    EXPECT_EQ(m.Velocity[0], 0.0);
    EXPECT_EQ(m.DischargeReach[0], 40);  // nothing after it moved
  }
  const struct {
    const char* line;
    int count;
  } integers[] = {{"+7", 7}, {"007", 7}, {"  12  x", 12}, {"-0", 0}, {"\t40", 40}};
  for (const auto& c : integers) {
    ModelInputs m = Defaults();
    ASSERT_EQ(ParseInputFile(ReplaceLine(base, 1643, c.line), m), std::nullopt) << c.line;
    EXPECT_EQ(m.DischargeCount, c.count) << c.line;
    EXPECT_EQ(m.PollutantName, "Toxicant");
  }
}

TEST(ReadInputFile, DamagedFilesLeaveTheInputsAsTheyWere) {
  const std::string good = FormatInputFile(Distinct());
  const struct {
    int line;
    const char* content;
    int number;
  } cases[] = {
      {32, "1.5x", platform::kInvalidNumericFormat},  // Flow[0]
      {32, "abc", platform::kInvalidNumericFormat},
      {32, "1.5\t2", platform::kInvalidNumericFormat},  // a tab does not end a token
      {32, "0x1p3", platform::kInvalidNumericFormat},   // no hexadecimal
      {32, "1,5", platform::kInvalidNumericFormat},
      {1642, "--3", platform::kInvalidNumericFormat},  // UpstreamRiverMile
      {1643, "41", platform::kValueOutOfRange},        // DischargeCount
      {1644, "-1", platform::kValueOutOfRange},        // ReachCount
      {1644, "2.0", platform::kInvalidNumericFormat},  // not an integer
      {38, "32768", platform::kValueOutOfRange},       // DischargeReach[0], a plain integer
      {32, "", platform::kInvalidNumericFormat},       // a blank line where a number belongs
      {1643, " \t ", platform::kInvalidNumericFormat},
      {2859, "", platform::kInvalidNumericFormat},
      {5 * 40 + 38, "-1", platform::kValueOutOfRange},  // DischargeReach[5]
      {40 * 40 + 38, "32767", platform::kValueOutOfRange},
      {1649, "40000", platform::kValueOutOfRange},   // ProfilePointCount
      {1650, "-32769", platform::kValueOutOfRange},  // ProfileStepCount
      {1650, "99999999999999999999999", platform::kValueOutOfRange},
      {2859, "3x", platform::kInvalidNumericFormat},  // ModelComplexity
      {2859, "70000", platform::kValueOutOfRange},
      {2858, "NaNa", platform::kInvalidNumericFormat},  // ObservedData[7][50]
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string damaged = ReplaceLine(good, c.line, c.content);
    for (bool lf : {false, true}) {
      const fs::path file = dir.Write("DAMAGED.QM3", lf ? ToLf(damaged) : damaged);
      ModelInputs target = Defaults();
      target.ReachCount = 9;
      target.DischargerName[4] = "kept";
      target.SensitivityPercent[2] = 5;
      const std::string before = FormatInputFile(target);

      auto error = ReadInputFileInto(file, target);
      ASSERT_TRUE(error.has_value()) << c.content << (lf ? " (LF)" : " (CRLF)");
      EXPECT_EQ(error->number, c.number) << c.content;
      EXPECT_EQ(error->line, c.line) << c.content << (lf ? " (LF)" : " (CRLF)");
      EXPECT_EQ(error->path, file.string());
      EXPECT_EQ(FormatInputFile(target), before) << c.content;
      EXPECT_EQ(target.SensitivityPercent[2], 5);
      const std::string message = platform::DescribeFileError(*error);
      EXPECT_NE(message.find(std::to_string(c.number)), std::string::npos) << message;
      EXPECT_NE(message.find("line " + std::to_string(c.line)), std::string::npos) << message;
    }
  }
}

// Line 4 (and 17) of each index's group of 40 is empty in every file the
// program writes. Anything but blanks there means lines were shifted or
// overwritten, and reading on would put values in the wrong fields.
TEST(ReadInputFile, TextWhereABlankLineBelongsIsRefusedAtThatLine) {
  const std::string good = FormatInputFile(Distinct());
  const struct {
    int line;
    const char* content;
    bool refused;
  } cases[] = {
      {4, "garbage", true},
      {4, " 0.00000000000000E+0000", true},  // a number one line early
      {17, "x", true},                       // layer 2's empty line
      {40 * 40 + 4, "  .  ", true},          // the last group's
      {4, "", false},
      {4, "   ", false},
      {17, "\t \t", false},
  };
  for (const auto& c : cases) {
    const std::string text = ReplaceLine(good, c.line, c.content);
    for (bool lf : {false, true}) {
      ModelInputs m = Defaults();
      const auto error = ParseInputFile(lf ? ToLf(text) : text, m);
      if (!c.refused) {
        EXPECT_EQ(error, std::nullopt) << '"' << c.content << '"';
        continue;
      }
      ASSERT_TRUE(error.has_value()) << '"' << c.content << '"' << (lf ? " LF" : " CRLF");
      EXPECT_EQ(error->number, platform::kInvalidNumericFormat);
      EXPECT_EQ(error->line, c.line) << c.content;
    }
  }
}

// A CR that is not part of a line end: inside a number it is damage, and the
// number is refused rather than cut at it; at the end of a line (CR CR LF, a
// CRLF file converted once more) it belongs to the line end and is dropped,
// from texts too.
TEST(ReadInputFile, StrayCarriageReturns) {
  const ModelInputs original = Distinct();
  const std::string good = FormatInputFile(original);
  const struct {
    int line;
    const char* content;
  } refused[] = {
      {32, "1.5\r2"},    // Flow[0]
      {32, "1.5\r 2"},   // the CR is part of the token
      {1643, "1\r2"},    // DischargeCount
      {4, "\rgarbage"},  // a blank line
  };
  for (const auto& c : refused) {
    ModelInputs m = Defaults();
    const auto error = ParseInputFile(ReplaceLine(good, c.line, c.content), m);
    ASSERT_TRUE(error.has_value()) << platform::PrintableText(c.content);
    EXPECT_EQ(error->number, platform::kInvalidNumericFormat);
    EXPECT_EQ(error->line, c.line);
  }

  std::string doubled;  // every CRLF made CR CR LF
  for (char ch : good) {
    if (ch == '\r') doubled.push_back('\r');
    doubled.push_back(ch);
  }
  ModelInputs m = Defaults();
  ASSERT_EQ(ParseInputFile(doubled, m), std::nullopt);
  EXPECT_EQ(FormatInputFile(m), good);  // no text keeps a CR at its end
  EXPECT_EQ(m.ReceivingStreamName, original.ReceivingStreamName);

  ModelInputs one = Defaults();
  ASSERT_EQ(ParseInputFile(ReplaceLine(good, 4, "\r"), one), std::nullopt);
  ASSERT_EQ(ParseInputFile(ReplaceLine(good, 32, "2.5\r\r"), one), std::nullopt);
  EXPECT_EQ(one.Flow[0], 2.5);
}

TEST(ReadInputFile, RangeEdgesAreAccepted) {
  const std::string good = FormatInputFile(Defaults());
  const struct {
    int line;
    const char* content;
  } cases[] = {{1643, "40"}, {1644, "0"}, {38, "0"}, {1649, "32767"}, {1650, "-32768"}};
  for (const auto& c : cases) {
    ModelInputs m = Defaults();
    EXPECT_EQ(ParseInputFile(ReplaceLine(good, c.line, c.content), m), std::nullopt) << c.content;
  }
}

TEST(ReadInputFile, MissingFileIsReportedAndChangesNothing) {
  TempDir dir;
  ModelInputs target = Distinct();
  const std::string before = FormatInputFile(target);
  auto error = ReadInputFileInto(dir.path() / "NONE.QM3", target);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, platform::kFileNotFound);
  EXPECT_EQ(FormatInputFile(target), before);
}

TEST(ReadInputFile, EmptyNameDoesNothing) {
  ModelInputs target = Distinct();
  const std::string before = FormatInputFile(target);
  EXPECT_EQ(ReadInputFileInto("", target), std::nullopt);
  EXPECT_EQ(FormatInputFile(target), before);
  EXPECT_EQ(WriteInputFileTo("", target), std::nullopt);
}

TEST(ReadInputFile, FileEndingBeforeTheRunInformationIsCompleteIsRefused) {
  const std::string text = FormatInputFile(Distinct());
  TempDir dir;
  for (int lines : {0, 1, 100, 1640, 1652}) {
    SCOPED_TRACE(lines);
    ModelInputs m = Defaults();
    std::string notice = "left over";
    const auto error = ParseInputFile(FirstLines(text, lines), m, &notice);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number, platform::kUnexpectedEndOfFile);
    EXPECT_EQ(error->line, lines);  // the line where the file ends
    EXPECT_EQ(notice, "");

    // From disk nothing of the inputs changes, and the message says where.
    const fs::path file = dir.Write("short.qm3", FirstLines(text, lines));
    ModelInputs target = Defaults();
    const std::string before = FormatInputFile(target);
    const auto read = ReadInputFileInto(file, target);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(FormatInputFile(target), before);
    const std::string message = platform::DescribeFileError(*read);
    EXPECT_NE(message.find("File error 38 (unexpected end of file)"), std::string::npos) << message;
    if (lines > 0) {
      EXPECT_NE(message.find("at line " + std::to_string(lines)), std::string::npos) << message;
    }
  }
}

TEST(ReadInputFile, ShortFileAfterTheRunInformationReadsZerosAndSaysWhatWasFilledIn) {
  const ModelInputs full = Distinct();
  const std::string text = FormatInputFile(full);

  // Ending after Block 2: Blocks 1 and 2 as written, the rest empty or 0.
  ModelInputs m = Distinct();
  std::string notice;
  ASSERT_EQ(ParseInputFile(FirstLines(text, 1653), m, &notice), std::nullopt);
  EXPECT_EQ(m.Flow[7], full.Flow[7]);
  EXPECT_EQ(m.RunTitle, full.RunTitle);
  EXPECT_TRUE(m.ReservedFlag);
  EXPECT_EQ(m.ModelComplexity, 0);
  for (int r = 1; r <= 40; ++r) {
    for (int k = 1; k <= 15; ++k) EXPECT_EQ(m.ReachComments[r][k], "");
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(m.DischargeComments[r][k], "");
  }
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(m.UpstreamComments[k], "");
  for (int c = 0; c < 8; ++c) {
    for (int row = 1; row <= 50; ++row) EXPECT_EQ(m.ObservedData[c][row], 0.0);
  }

  // The message names the last line and what the missing lines became; it
  // fits the message box.
  const struct {
    int lines;
    const char* notice;
  } cases[] = {
      {1653, "File ends at line 1653: comments blank, observed data 0, complexity 0"},
      {2000, "File ends at line 2000: comments blank, observed data 0, complexity 0"},
      {2455, "File ends at line 2455: comments blank, observed data 0, complexity 0"},
      {2458, "File ends at line 2458: observed data 0, complexity 0"},
      {2700, "File ends at line 2700: observed data 0, complexity 0"},
      {2858, "File ends at line 2858: complexity 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    ModelInputs part = Distinct();
    ASSERT_EQ(ParseInputFile(FirstLines(text, c.lines), part, &notice), std::nullopt);
    EXPECT_EQ(notice, c.notice);
    EXPECT_LE(notice.size(), 74u);
    EXPECT_EQ(part.ModelComplexity, 0);
    EXPECT_EQ(part.ReachCount, full.ReachCount);
  }
  // 2000 lines: the comments up to line 2000 are read, those after are empty.
  ModelInputs part = Distinct();
  ASSERT_EQ(ParseInputFile(FirstLines(text, 2000), part), std::nullopt);
  EXPECT_EQ(part.DischargeComments[1][1], full.DischargeComments[1][1]);  // line 1654
  EXPECT_EQ(part.ReachComments[40][15], "");                              // line 2453

  // A whole file says nothing, and a last line without its line end is whole.
  ModelInputs whole = Defaults();
  ASSERT_EQ(ParseInputFile(text.substr(0, text.size() - 2), whole, &notice), std::nullopt);
  EXPECT_EQ(notice, "");
  EXPECT_EQ(whole.ModelComplexity, full.ModelComplexity);

  // From disk the notice comes with the inputs read.
  TempDir dir;
  ModelInputs target = Defaults();
  ASSERT_EQ(ReadInputFileInto(dir.Write("short.qm3", FirstLines(text, 2700)), target, &notice),
            std::nullopt);
  EXPECT_EQ(notice, "File ends at line 2700: observed data 0, complexity 0");
  EXPECT_EQ(target.Flow[7], full.Flow[7]);
}

TEST(ReadInputFile, OnlyBlankLinesAndAnEndOfFileMarkMayFollowTheLastValue) {
  const std::string text = FormatInputFile(Distinct());
  const std::string accepted[] = {
      text + "\r\n\r\n",       text + "\x1a",     text + "\r\n\x1a\r\n",
      text + "   \t\r\n \r\n", text + "\x1a\x1a", text + "\x1a\r\n  \n",
  };
  for (const std::string& t : accepted) {
    for (bool lf : {false, true}) {
      ModelInputs m = Defaults();
      EXPECT_EQ(ParseInputFile(lf ? ToLf(t) : t, m), std::nullopt)
          << testing::PrintToString(t.substr(text.size()));
    }
  }
  const struct {
    std::string text;
    int line;
  } refused[] = {
      {text + text, 2860},                 // the file twice
      {text + "extra\r\n", 2860},          // a line appended
      {text + "\r\n\r\n  more", 2862},     // after blank lines
      {text + "\x1a" + "junk\r\n", 2860},  // after the end-of-file mark
      {text + "\r\n" + "\x1a\r\nX", 2862},
  };
  for (const auto& c : refused) {
    for (bool lf : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(c.text.substr(text.size(), 30)));
      ModelInputs m = Defaults();
      const auto error = ParseInputFile(lf ? ToLf(c.text) : c.text, m);
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->number, platform::kDataAfterLastValue);
      EXPECT_EQ(error->line, c.line);
    }
  }
  // A line inserted among the comments shifts every later line: refused, at
  // or after the first line that no longer fits.
  const std::string inserted = ReplaceLine(text, 1700, "inserted\r\n" + SplitCrlf(text)[1699]);
  ModelInputs m = Defaults();
  const auto error = ParseInputFile(inserted, m);
  ASSERT_TRUE(error.has_value());
  EXPECT_GT(error->line, 1700);
}

// A value is read from its own line: a blank line where a number belongs is
// reported there, not at the next line that holds a number.
TEST(ReadInputFile, ABlankNumberLineIsReportedWhereTheNumberIsMissing) {
  const std::string text = FormatInputFile(Distinct());
  for (int line : {1, 32, 38, 1642, 1643, 2459, 2859}) {
    for (bool lf : {false, true}) {
      SCOPED_TRACE(line);
      const std::string blanked = ReplaceLine(text, line, "");
      ModelInputs m = Defaults();
      const auto error = ParseInputFile(lf ? ToLf(blanked) : blanked, m);
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->number, platform::kInvalidNumericFormat);
      EXPECT_EQ(error->line, line);
    }
  }
}

TEST(ReadInputFile, CrOnlyLineEndsReadLikeCrlf) {
  const ModelInputs original = Distinct();
  const std::string crlf = FormatInputFile(original);
  std::string cr;
  for (char c : crlf) {
    if (c != '\n') cr.push_back(c);
  }
  ModelInputs fromCr = Defaults();
  ASSERT_EQ(ParseInputFile(cr, fromCr), std::nullopt);
  EXPECT_EQ(FormatInputFile(fromCr), crlf);
  // Damage is found on the same line as in the CRLF file.
  ModelInputs damaged = Defaults();
  std::string bad = ReplaceLine(crlf, 1643, "x");
  std::erase(bad, '\n');
  const auto error = ParseInputFile(bad, damaged);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->line, 1643);
}

TEST(ReadInputFile, FilesLargerThanOneMegabyteAreRefusedUnread) {
  TempDir dir;
  const std::string text = FormatInputFile(Distinct());
  // Exactly 1 MB: a whole file and blank lines after it is read.
  std::string padded = text;
  while (padded.size() + 2 <= inputs::kMaxInputFileBytes) padded += "\r\n";
  padded.resize(inputs::kMaxInputFileBytes, ' ');
  ModelInputs m = Defaults();
  EXPECT_EQ(ReadInputFileInto(dir.Write("padded.qm3", padded), m), std::nullopt);

  const fs::path big = dir.Write("big.qm3", padded + " ");
  ModelInputs target = Defaults();
  const std::string before = FormatInputFile(target);
  const auto error = ReadInputFileInto(big, target);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number, platform::kFileTooLarge);
  EXPECT_EQ(FormatInputFile(target), before);
  EXPECT_NE(platform::DescribeFileError(*error).find("file too large"), std::string::npos);

  // A device without end is read no further than the limit.
  if (fs::exists("/dev/zero")) {
    const auto endless = ReadInputFileInto("/dev/zero", target);
    ASSERT_TRUE(endless.has_value());
    EXPECT_EQ(endless->number, platform::kFileTooLarge);
  }
}

// Element 0 of DischargeReach belongs to no discharge: whatever 16-bit
// integer it holds is kept as it is.
TEST(ReadInputFile, DischargeReachZeroIsStoredAsGiven) {
  const std::string text = FormatInputFile(Defaults());
  for (int value : {41, -7, 32767, -32768}) {
    ModelInputs m = Defaults();
    ASSERT_EQ(ParseInputFile(ReplaceLine(text, 38, std::to_string(value)), m), std::nullopt)
        << value;
    EXPECT_EQ(m.DischargeReach[0], value);
    EXPECT_EQ(FormatInputFile(m), ReplaceLine(text, 38, std::to_string(value)));
  }
}

TEST(ReadInputFile, TextsAreWholeLinesCutToTheirLength) {
  const std::string base = FormatInputFile(Defaults());
  std::string hundred;  // "A BCDEFGHIJ KLMN..." with a blank in every tenth place
  for (int i = 0; i < 100; ++i)
    hundred.push_back(i % 10 == 1 ? ' ' : static_cast<char>('A' + i % 26));
  ASSERT_EQ(hundred.size(), 100u);
  for (bool lf : {false, true}) {
    std::string text = ReplaceLine(base, 1654, hundred);      // DischargeComments[1][1]
    text = ReplaceLine(text, 1641, hundred);                  // ReceivingStreamName
    text = ReplaceLine(text, 1655, "  blanks kept  ");        // ReachComments[1][1]
    text = ReplaceLine(text, 2454, "\ttab\tand cr\rinside");  // UpstreamComments[1]
    if (lf) text = ToLf(text);
    ModelInputs m = Defaults();
    ASSERT_EQ(ParseInputFile(text, m), std::nullopt);
    EXPECT_EQ(m.DischargeComments[1][1], hundred.substr(0, 25));
    EXPECT_EQ(m.ReceivingStreamName, hundred.substr(0, 80));
    EXPECT_EQ(m.ReachComments[1][1], "  blanks kept  ");
    EXPECT_EQ(m.UpstreamComments[1], lf ? "\ttab\tand crinside" : "\ttab\tand cr\rinside");
    EXPECT_EQ(m.DischargeComments[1][2], "");
  }
}

TEST(ReadInputFile, FlagIsTrueOnlyForTheExactLine) {
  const std::string base = FormatInputFile(Defaults());
  const struct {
    const char* line;
    bool flag;
  } cases[] = {{"TRUE", true},  {"TRUE ", false}, {" TRUE", false}, {"true", false},
               {"True", false}, {"FALSE", false}, {"", false},      {"TRUEX", false}};
  for (const auto& c : cases) {
    for (bool lf : {false, true}) {
      std::string text = ReplaceLine(base, 1653, c.line);
      if (lf) text = ToLf(text);
      ModelInputs m = Defaults();
      m.ReservedFlag = !c.flag;
      ASSERT_EQ(ParseInputFile(text, m), std::nullopt);
      EXPECT_EQ(m.ReservedFlag, c.flag) << '"' << c.line << '"' << (lf ? " LF" : " CRLF");
    }
  }
}

// ---------------------------------------------------------------------------
// Writing to disk

TEST(WriteInputFile, FailedWriteKeepsTheOldFileAndReportsIt) {
  TempDir dir;
  const fs::path file = dir.path() / "RIVER.QM3";
  const ModelInputs first = Distinct();
  ASSERT_EQ(WriteInputFileTo(file, first), std::nullopt);
  const std::string old_text = ReadFile(file);

  fs::create_directory(dir.path() / "TAKEN.QM3");
  auto on_directory = WriteInputFileTo(dir.path() / "TAKEN.QM3", Defaults());
  ASSERT_TRUE(on_directory.has_value());
  EXPECT_EQ(on_directory->number, platform::kAccessDenied);
  EXPECT_EQ(on_directory->path, (dir.path() / "TAKEN.QM3").string());

  auto missing = WriteInputFileTo(dir.path() / "gone" / "RIVER.QM3", Defaults());
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->number, platform::kPathNotFound);

  EXPECT_EQ(ReadFile(file), old_text);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"RIVER.QM3", "TAKEN.QM3"}));
}

}  // namespace
