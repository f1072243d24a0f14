/*
 * Pins down how a number becomes the text of a cell and how typed text becomes a number again. The
 * tests run values, mostly from tables, through the conversion functions and compare with literal
 * results, so the tables also record the ranges, the rounding and what is refused. Text that is no
 * number reads as 0, and separate predicates tell an oversized number from such text. The tests
 * share no state that changes and need no order.
 */
#include "core/editing/cell_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using editing::CellTextIsIntegerOutOfRange;
using editing::CellTextToInteger;
using editing::CellTextToReal;
using editing::FormatCellNumber;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct FormatCase {
  double value;
  const char* text;
};

TEST(FormatCellNumber, ShowsNumbersByTheirRange) {
  // The range is picked from the value before rounding: 99999.99 stays in plain form and rounds to
  // 100000, while 100000 itself is written as 1.000e5.
  const FormatCase cases[] = {
      // The examples of the rule.
      {0, "0"},
      {5, "5"},
      {12.5, "12.5"},
      {0.05, "0.05"},
      {-3.14159, "-3.142"},
      {1234.5, "1235"},
      {99999.99, "100000"},
      {100000, "1.000e5"},
      {123456, "1.235e5"},
      {999950, "1.000e6"},
      {0.0005, "5.00e-4"},
      {0.00099995, "1.00e-3"},
      // Rounding is half away from zero on the decimal expansion.
      {0.125, "0.125"},
      {2.0625, "2.063"},
      {10.125, "10.13"},
      {100.25, "100.3"},
      {0.03125, "0.0313"},
      // Each plain range keeps its own number of decimals, less trailing zeros.
      {0.001, "0.001"},
      {0.0123456, "0.0123"},
      {0.98765, "0.988"},
      {9.9996, "10"},
      {250, "250"},
      {1000, "1000"},
      {-0.5, "-0.5"},
      {-0.0, "0"},
      // Scientific form keeps the mantissa's trailing zeros.
      {2e5, "2.000e5"},
      {-7.5e12, "-7.500e12"},
      {2.5e-7, "2.50e-7"},
      {1e-300, "1.00e-300"},
      {std::numeric_limits<double>::max(), "1.798e308"},
      {std::numeric_limits<double>::denorm_min(), "4.94e-324"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatCellNumber(c.value), c.text);
  }
}

TEST(FormatCellNumber, ValuesThatAreNotFiniteAreShownAsWords) {
  EXPECT_EQ(FormatCellNumber(kInf), "Inf");
  EXPECT_EQ(FormatCellNumber(-kInf), "-Inf");
  EXPECT_EQ(FormatCellNumber(std::nan("")), "NaN");
  EXPECT_EQ(FormatCellNumber(-std::nan("")), "NaN");
}

TEST(FormatCellNumber, TextReadsBackToTheValueShown) {
  // These values have no more digits than their text shows; 1234.5 would come back as 1235. The
  // last one stays below the largest double, whose text 1.798e308 is beyond a double and would
  // read as infinity.
  for (double v : {0.0, 5.0, 12.5, -3.142, 1235.0, 1.235e5, 5.0e-4, 2.5e-7, 1.797e308}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(CellTextToReal(FormatCellNumber(v)), v);
  }
  EXPECT_EQ(CellTextToReal(FormatCellNumber(kInf)), kInf);
  EXPECT_EQ(CellTextToReal(FormatCellNumber(-kInf)), -kInf);
  EXPECT_TRUE(std::isnan(CellTextToReal(FormatCellNumber(std::nan("")))));
}

struct RealCase {
  const char* text;
  double value;
};

TEST(CellTextToReal, ReadsOneCompleteDecimalNumber) {
  // Leading blanks are skipped, but a trailing one spoils the number, so "12 " gives 0.
  const RealCase cases[] = {
      {"12", 12},
      {"   12.5", 12.5},
      {"-3.25", -3.25},
      {"+7", 7},
      {"1.5E-3", 1.5e-3},
      {"2e+2", 200},
      {"4.e1", 40},
      {".5", 0.5},
      {"5.", 5},
      {"1e999", kInf},
      {"-1e999", -kInf},
      // Not a number: 0 is stored.
      {"", 0},
      {"     ", 0},
      {"abc", 0},
      {"1e", 0},
      {"1e+", 0},
      {"12 ", 0},
      {"1.2.3", 0},
      {"--1", 0},
      {".", 0},
      {"-", 0},
      {"e5", 0},
      {"1,5", 0},
      {"0x10", 0},
      {"inf", 0},
      {"nan", 0},
      {"INF", 0},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CellTextToReal(c.text), c.value);
  }
}

// In the out-of-range cases the value is 0, the same as for malformed text, so the flag is what
// tells the two apart.
struct IntegerCase {
  const char* text;
  int value;
  bool outOfRange;
};

// Only a typed number beyond what a double holds is out of range; the words
// shown for a stored infinity and text that is no number are not.
TEST(CellTextToReal, TellsANumberTooLargeForADouble) {
  // 1.79e308 and 1.8e308 lie on either side of the largest double. A number too small to hold,
  // such as 1e-400, does not count as out of range.
  const struct {
    const char* text;
    bool outOfRange;
  } cases[] = {{"1e400", true},  {"  -1e400", true},  {"1e309", true},   {"1.8e308", true},
               {"1e308", false}, {"1.79e308", false}, {"1e-400", false}, {"Inf", false},
               {"-Inf", false},  {"abc", false},      {"", false},       {"1e", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(editing::CellTextIsRealOutOfRange(c.text), c.outOfRange) << c.text;
  }
}

TEST(CellTextToInteger, ReadsSixteenBitWholeNumbersAndNeverWraps) {
  // Cut to sixteen bits, 65539 would become 3 and -32769 would become 32767; both must give 0 and
  // raise the flag. A fraction or an exponent makes the text no integer, so 2.5 and 1e2 give 0
  // without the flag.
  const IntegerCase cases[] = {
      {"12", 12, false},        {"  40", 40, false},     {"-5", -5, false},
      {"+3", 3, false},         {"32767", 32767, false}, {"-32768", -32768, false},
      {"000007", 7, false},     {"2.5", 0, false},       {"1e", 0, false},
      {"1e2", 0, false},        {"", 0, false},          {"4 ", 0, false},
      {"x", 0, false},          {"-", 0, false},         {"32768", 0, true},
      {"-32769", 0, true},      {"65539", 0, true},      {"99999999999999999999", 0, true},
      {"-99999999999", 0, true}};
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CellTextToInteger(c.text), c.value);
    EXPECT_EQ(CellTextIsIntegerOutOfRange(c.text), c.outOfRange);
  }
}

TEST(CellText, TrimsLeadingBlanksAndUpperCasesLettersOnly) {
  EXPECT_EQ(editing::TrimLeadingBlanks("   ug/L  "), "ug/L  ");
  EXPECT_EQ(editing::TrimLeadingBlanks("    "), "");
  EXPECT_EQ(editing::TrimLeadingBlanks(""), "");
  // A tab does not count as a blank here and stays.
  EXPECT_EQ(editing::TrimLeadingBlanks("\tx"), "\tx");
  EXPECT_EQ(editing::UpperCaseText("epson 24 pin, ug/l {z}"), "EPSON 24 PIN, UG/L {Z}");
  // A byte outside ASCII passes through unchanged. The escape ends before Z because Z is no
  // hexadecimal digit.
  EXPECT_EQ(editing::UpperCaseText("\xe4Z"), "\xe4Z");
}

}  // namespace
