// The portable number conversions, used where the standard library has no
// floating-point <charconv>, must give the very characters and values the
// standard library gives here.
#include "platform/number_chars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using number_chars::PortableFromChars;
using number_chars::PortableToChars;

// The result's ptr is one past the last character written and no terminator is added, so the
// string is built from the two pointers.
std::string Std(double v) {
  char b[512];
  return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
}
std::string Portable(double v) {
  char b[512];
  return std::string(b, PortableToChars(b, b + sizeof b, v).ptr);
}
// The precision counts significant digits in the general format but digits after the point in the
// scientific one, so p = 5 gives up to five digits or exactly six.
std::string Std(double v, std::chars_format f, int p) {
  char b[512];
  return std::string(b, std::to_chars(b, b + sizeof b, v, f, p).ptr);
}
std::string Portable(double v, std::chars_format f, int p) {
  char b[512];
  return std::string(b, PortableToChars(b, b + sizeof b, v, f, p).ptr);
}

// A failed ASSERT leaves only this helper, so the calling loop goes on with its next value.
void ExpectSameText(double v) {
  ASSERT_EQ(Std(v), Portable(v)) << "shortest";
  for (int p : {0, 1, 5, 6, 14, 15, 17}) {
    for (auto f : {std::chars_format::general, std::chars_format::scientific}) {
      ASSERT_EQ(Std(v, f, p), Portable(v, f, p)) << "precision " << p;
    }
  }
}

// Copying the bytes keeps the bit pattern exactly, so random bits can also give infinities, NaNs
// and subnormals.
double FromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST(NumberChars, TextOfEdgeValuesAsTheStandardLibrary) {
  // The shortest form takes fixed notation unless scientific is shorter: 100 stays "100", while
  // 1e15 becomes "1e+15". 9.5 is an exact tie at one digit and rounds to even, "1e+01". Minus zero
  // must keep its sign.
  const double cases[] = {0.0,
                          -0.0,
                          1.0,
                          0.1,
                          100.0,
                          1e15,
                          1e16,
                          1e17,
                          1e21,
                          1e22,
                          123456789012345678.0,
                          -5088143117563430912.0,
                          1e-5,
                          1e-7,
                          5e-324,
                          2.2250738585072014e-308,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          1.7976931348623e308,
                          0.30000000000000004,
                          9.5,
                          0.5,
                          2.5e-5};
  for (double v : cases) ExpectSameText(v);
}

TEST(NumberChars, TextOfRandomValuesAsTheStandardLibrary) {
  // The fixed seed makes each run draw the same bit patterns.
  std::mt19937_64 random(20270103);
  std::uniform_real_distribution<double> engineering(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) {
    // Random bits spread over the whole exponent range and seldom give a number of everyday size,
    // hence the two narrower draws below.
    ExpectSameText(FromBits(random()));                     // any double
    ExpectSameText(engineering(random));                    // the values of a river
    ExpectSameText(std::round(engineering(random)) / 100);  // two decimals
  }
}

TEST(NumberChars, TooSmallABufferIsRefused) {
  char b[3];
  // "1234.5" takes six characters in both calls, twice what the buffer holds.
  EXPECT_EQ(PortableToChars(b, b + sizeof b, 1234.5).ec, std::errc::value_too_large);
  EXPECT_EQ(PortableToChars(b, b + sizeof b, 1234.5, std::chars_format::general, 6).ec,
            std::errc::value_too_large);
}

TEST(NumberChars, ReadingAsTheStandardLibrary) {
  // Half the smallest double is about 2.47e-324, so 2e-324 falls below it and 3e-324 rounds up.
  // "1e" must read as 1 and stop before the e, "0x10" as 0 before the x, and "+1" is no number at
  // all.
  const char* cases[] = {"1e400",
                         "-1e400",
                         "1e-400",
                         "4.9e-324",
                         "2e-324",
                         "3e-324",
                         "inf",
                         "-inf",
                         "nan",
                         "infinity",
                         "-0",
                         "1e",
                         "1e+",
                         "1.5e3x",
                         ".5",
                         "5.",
                         "+1",
                         "0x10",
                         " 1",
                         "",
                         "-",
                         ".",
                         "1.7976931348623159e308",
                         "1.797693134862316e308",
                         "0.000e-999",
                         "0e999",
                         "00012",
                         "1,5",
                         "1d5",
                         "e5",
                         "-.5e-2",
                         "1E5"};
  for (const char* text : cases) {
    // A failed conversion leaves its output alone, so the shared start value -7 lets the
    // comparison below also catch a write made on failure.
    double a = -7, b = -7;
    const auto* end = text + std::strlen(text);
    const auto ra = std::from_chars(text, end, a, std::chars_format::general);
    const auto rb = PortableFromChars(text, end, b);
    EXPECT_EQ(ra.ec, rb.ec) << text;
    EXPECT_EQ(ra.ptr, rb.ptr) << text;
    // Comparing bytes tells -0 from 0, which == would not. NaN is left out because its bits may
    // differ.
    if (!std::isnan(a)) {
      EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << text;
    }
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Twenty digits after the point make 21 significant ones, more than the 17 that identify a
    // double, so the reader must round long input correctly.
    const std::string text = Std(FromBits(random()), std::chars_format::scientific, 20);
    double a = 0, b = 0;
    const auto ra = std::from_chars(text.data(), text.data() + text.size(), a);
    const auto rb = PortableFromChars(text.data(), text.data() + text.size(), b);
    ASSERT_EQ(ra.ec, rb.ec) << text;
    if (!std::isnan(a)) {
      ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a)) << text;
    }
  }
}

}  // namespace
