#include "core/editing/cell_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/inputs/input_file.h"

namespace editing {
namespace {

// v (finite, not negative) with exactly d digits after the decimal point and
// no point when d is 0. The rounding is half away from zero, applied to v's
// decimal expansion to 18 significant digits, so that 0.125 with 2 decimals
// gives 0.13 although the double nearest 0.125 is exact and a binary rounding
// to nearest-even would give 0.12.
std::string Fixed(double v, int d) {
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

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view SkipLeadingBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return text.substr(i);
}

// The value of an optional sign and at least one digit, or false. Magnitudes
// far beyond 16 bits are held at a value still beyond them rather than wrapped.
bool ParseWholeNumber(std::string_view text, long long& value) {
  text = SkipLeadingBlanks(text);
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    if (magnitude < 1000000) magnitude = magnitude * 10 + (text[i] - '0');
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

bool FitsSixteenBits(long long v) {
  return v >= -32768 && v <= 32767;
}

}  // namespace

std::string FormatCellNumber(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Inf" : "Inf";

  const bool negative = x < 0;
  const double a = std::fabs(x);
  std::string text;
  bool scientific = false;
  if (a >= 100000) {
    double m = a;
    int e = 0;
    while (m > 9.999) {
      m = m / 10;
      ++e;
    }
    text = Fixed(m, 3) + "e" + std::to_string(e);
    scientific = true;
  } else if (a >= 1000) {
    text = Fixed(a, 0);
  } else if (a >= 100) {
    text = Fixed(a, 1);
  } else if (a >= 10) {
    text = Fixed(a, 2);
  } else if (a >= 0.1) {
    text = Fixed(a, 3);
  } else if (a >= 0.01) {
    text = Fixed(a, 4);
  } else if (a >= 0.001) {
    text = Fixed(a, 5);
  } else if (a > 0) {
    double m = a;
    int e = 0;
    while (m < 0.9999) {
      m = m * 10;
      --e;
    }
    text = Fixed(m, 2) + "e" + std::to_string(e);
    scientific = true;
  } else {
    text = "0";
  }

  if (!scientific && text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
  }
  if (text.back() == '.') text.pop_back();
  if (negative) text.insert(text.begin(), '-');
  return text;
}

double CellTextToReal(std::string_view text) {
  const std::string_view number = SkipLeadingBlanks(text);
  // A cell accepts only the characters of a decimal number, so the only words
  // that can reach here are those FormatCellNumber shows.
  if (number == "Inf") return HUGE_VAL;
  if (number == "-Inf") return -HUGE_VAL;
  if (number == "NaN") return std::nan("");
  for (char c : number) {
    // The file's number grammar also takes INF and NAN in any case; a cell
    // takes only digits, signs, the point and the exponent letter.
    if (!IsDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return 0;
  }
  double value = 0;
  if (!inputs::ParseFileReal(number, value)) return 0;
  return value;
}

std::int16_t CellTextToInteger(std::string_view text) {
  long long value = 0;
  if (!ParseWholeNumber(text, value) || !FitsSixteenBits(value)) return 0;
  return static_cast<std::int16_t>(value);
}

bool CellTextIsRealOutOfRange(std::string_view text) {
  const std::string_view number = SkipLeadingBlanks(text);
  if (number == "Inf" || number == "-Inf") return false;  // shown for a stored infinity
  return std::isinf(CellTextToReal(number));
}

bool CellTextIsIntegerOutOfRange(std::string_view text) {
  long long value = 0;
  return ParseWholeNumber(text, value) && !FitsSixteenBits(value);
}

std::string TrimLeadingBlanks(std::string_view text) {
  return std::string(SkipLeadingBlanks(text));
}

std::string UpperCaseText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace editing
