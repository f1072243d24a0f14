/*
 * Holds the decimal digits produced by the editing code against independent results from the C and
 * C++ libraries, over about two million doubles. One function builds the values for the three
 * tests. Two others rebuild the cell text from snprintf output: the outer one picks the range and
 * scales the number, the inner one rounds it to a fixed number of decimals. A mismatch stops its
 * test and prints the value in hexadecimal, so that the exact double can be reproduced.
 */
#include "core/editing/exact_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/editing/cell_text.h"

namespace {

// Values of every kind: random bit patterns (every exponent, subnormals,
// infinities, NaNs), magnitudes spread evenly over the logarithm of the range
// profiles hold, neighbours of powers of ten, whole numbers, and dyadic
// fractions whose exact decimals end in a 5 just past the rounded digit (the
// ties).
std::vector<double> ManyValues() {
  // The fixed seed makes a failure repeat with the same engine output.
  std::mt19937_64 engine(20270103);
  std::vector<double> v;
  for (int i = 0; i < 300000; ++i) v.push_back(std::bit_cast<double>(engine()));
  std::uniform_real_distribution<double> logs(-20, 20);
  for (int i = 0; i < 600000; ++i) v.push_back(std::pow(10.0, logs(engine)));
  for (int e = -30; e <= 30; ++e) {
    const double p = std::pow(10.0, e);
    double x = p;
    // Starts eight representable values below the power of ten; the next loop then records
    // sixteen, ending seven above it.
    for (int i = 0; i < 8; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 16; ++i, x = std::nextafter(x, INFINITY)) v.push_back(x);
  }
  for (int i = 0; i < 100000; ++i) {
    // The shift leaves 53 bits, which a double holds exactly, and the bit set by the OR keeps the
    // number at 2^40 or more.
    const auto n = static_cast<double>((engine() >> 11) | (std::uint64_t{1} << 40));
    v.push_back(n);
    v.push_back(std::ldexp(n, -1 - static_cast<int>(engine() % 24)));
  }
  for (double x :
       {0.1, 0.5, 1.0, 2.5, 9.999, 9.9999999999999999, 99999.5, 1e16, 1e17, 12345678901234.5625,
        1.7976931348623157e308, 4.9406564584124654e-324, 2.2250738585072014e-308}) {
    v.push_back(x);
  }
  // The size is taken before the loop, because the vector grows while its negated values are
  // appended.
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  v.push_back(0.0);
  v.push_back(-0.0);
  return v;
}

// The cell text as it was made with snprintf before the digits were taken by
// integer arithmetic: the reference the new text must equal.
std::string SnprintfFixed(double v, int d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17e", v);
  // buf holds "D.DDDDDDDDDDDDDDDDDe+XX": 18 digits and a decimal exponent.
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  const int exponent = std::atoi(p + 1);
  const int integerLength = exponent + 1;

  std::string whole;
  std::string fraction;
  if (integerLength > 0) {
    if (integerLength >= static_cast<int>(digits.size())) {
      whole = digits + std::string(static_cast<std::size_t>(integerLength) - digits.size(), '0');
    } else {
      whole = digits.substr(0, static_cast<std::size_t>(integerLength));
      fraction = digits.substr(static_cast<std::size_t>(integerLength));
    }
  } else {
    whole = "0";
    // For 0.05 the exponent is -2 and integerLength is -1, so one zero goes before the digits and
    // the fraction starts "05".
    fraction = std::string(static_cast<std::size_t>(-integerLength), '0') + digits;
  }

  const std::size_t kept = static_cast<std::size_t>(d);
  bool roundUp = false;
  if (fraction.size() > kept) {
    roundUp = fraction[kept] >= '5';
    fraction.resize(kept);
  } else {
    fraction.append(kept - fraction.size(), '0');
  }
  // Joining both parts without the point lets a carry run from the fraction into the whole part.
  std::string number = whole + fraction;
  if (roundUp) {
    std::size_t i = number.size();
    while (i > 0) {
      --i;
      if (number[i] == '9') {
        number[i] = '0';
      } else {
        ++number[i];
        break;
      }
      // Reached at index 0 only when the first digit was a 9 as well: 9.9996 keeps "9999", which
      // turns to "0000" and then "10000", read as 10.000.
      if (i == 0) number.insert(number.begin(), '1');
    }
  }
  std::size_t wholeLength = number.size() - kept;
  // Leading zeros of the whole part, keeping one digit before the point.
  std::size_t zeros = 0;
  while (zeros + 1 < wholeLength && number[zeros] == '0') ++zeros;
  number.erase(0, zeros);
  wholeLength -= zeros;
  if (kept > 0) number.insert(wholeLength, ".");
  return number;
}

std::string SnprintfCellNumber(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Inf" : "Inf";

  const bool negative = x < 0;
  const double a = std::fabs(x);
  std::string text;
  bool scientific = false;
  if (a >= 100000) {
    double m = a;
    int e = 0;
    // The bound is 9.999, not 10, so that three decimals cannot round up to 10.000. For 999950 the
    // fifth division leaves 9.9995, a sixth gives 0.99995, and the text is "1.000e6".
    while (m > 9.999) {
      m = m / 10;
      ++e;
    }
    text = SnprintfFixed(m, 3) + "e" + std::to_string(e);
    scientific = true;
  } else if (a >= 1000) {
    text = SnprintfFixed(a, 0);
  } else if (a >= 100) {
    text = SnprintfFixed(a, 1);
  } else if (a >= 10) {
    text = SnprintfFixed(a, 2);
  } else if (a >= 0.1) {
    text = SnprintfFixed(a, 3);
  } else if (a >= 0.01) {
    text = SnprintfFixed(a, 4);
  } else if (a >= 0.001) {
    text = SnprintfFixed(a, 5);
  } else if (a > 0) {
    double m = a;
    int e = 0;
    // Stops just short of 1, so 0.00099995 is scaled to about 0.99995 with e = -3 and rounds to
    // "1.00e-3".
    while (m < 0.9999) {
      m = m * 10;
      --e;
    }
    text = SnprintfFixed(m, 2) + "e" + std::to_string(e);
    scientific = true;
  } else {
    text = "0";
  }

  // Without the test for a point, a whole number such as 1000 would lose its zeros.
  if (!scientific && text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
  }
  if (text.back() == '.') text.pop_back();
  if (negative) text.insert(text.begin(), '-');
  return text;
}

TEST(ExactDecimal, SeventeenSignificantDigitsAreThoseOfPrintfAndToChars) {
  std::size_t checked = 0;
  for (double x : ManyValues()) {
    char want[64];
    std::snprintf(want, sizeof want, "%.17g", x);
    char chars[64];
    const auto [end, ec] =
        std::to_chars(chars, chars + sizeof chars, x, std::chars_format::general, 17);
    ASSERT_EQ(ec, std::errc());
    char got[64];
    const char* gotEnd = editing::WriteGeneral17(got, x);
    const std::string g(static_cast<const char*>(got), gotEnd);
    // printf spells the specials its own way; to_chars is the reference there.
    if (std::isfinite(x)) {
      ASSERT_EQ(g, want) << std::hexfloat << x;
    }
    ASSERT_EQ(g, std::string(chars, end)) << std::hexfloat << x;
    ++checked;
  }
  // Guards against a shrunken value set: 300000 + 600000 + 976 + 200000 + 13 values, doubled by
  // negation, plus two zeros make 2201980.
  EXPECT_GT(checked, 2000000u);
}

TEST(ExactDecimal, EighteenDigitsAreThoseOfPrintfsScientificForm) {
  for (double x : ManyValues()) {
    if (!std::isfinite(x) || !(x > 0)) continue;
    for (int precision : {17, 18}) {
      char want[64];
      // The precision counts significant digits, while printf counts those after the point, hence
      // one less.
      std::snprintf(want, sizeof want, "%.*e", precision - 1, x);
      const editing::DecimalDigits d = editing::ScientificDigits(x, precision);
      std::string digits = std::to_string(d.digits);
      char got[64];
      std::snprintf(got, sizeof got, "%c.%se%+03d", digits[0], digits.c_str() + 1, d.exponent);
      ASSERT_STREQ(got, want) << std::hexfloat << x << " precision " << precision;
    }
  }
}

TEST(ExactDecimal, CellTextIsTheSameAsWithSnprintf) {
  std::mt19937_64 engine(7);
  std::vector<double> values = ManyValues();
  // The edges of the cell text's ranges and of its rounding.
  for (double edge : {0.001, 0.01, 0.1, 10.0, 100.0, 1000.0, 100000.0, 9.999, 0.9999, 99999.5}) {
    double x = edge;
    // Forty steps down and eighty recorded values put the edge itself in the middle of the run.
    for (int i = 0; i < 40; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 80; ++i, x = std::nextafter(x, INFINITY)) values.push_back(x);
  }
  std::uniform_int_distribution<int> thousandths(0, 100000000);
  for (int i = 0; i < 200000; ++i) values.push_back(thousandths(engine) / 1000.0);
  for (double x : values) {
    ASSERT_EQ(editing::FormatCellNumber(x), SnprintfCellNumber(x)) << std::hexfloat << x;
  }
}

}  // namespace
