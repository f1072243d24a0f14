#include "core/editing/cell_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/editing/exact_decimal.h"
#include "core/inputs/input_file.h"

namespace editing {
namespace {

// v (finite, not negative) with exactly d digits after the decimal point and
// no point when d is 0, written at `out` (room for 330 + d characters); returns
// the end. The rounding is half away from zero, applied to v's decimal
// expansion to 18 significant digits, so that 0.125 with 2 decimals gives 0.13
// although the double nearest 0.125 is exact and a binary rounding to
// nearest-even would give 0.12.
char* WriteFixed(char* out, double v, int d) {
  // 18 significant digits and a decimal exponent, as "%.17e" gives them.
  constexpr int kDigits = 18;
  char digits[kDigits];
  std::memset(digits, '0', kDigits);
  int exponent = 0;
  if (v > 0 && std::isfinite(v)) {
    const DecimalDigits exact = ScientificDigits(v, kDigits);
    WriteDecimalDigits(digits, exact.digits, kDigits);
    exponent = exact.exponent;
  }
  const int integerLength = exponent + 1;

  // The whole part, then the first d digits of the fraction; the digit after
  // them decides the rounding.
  char* p = out + 1;  // room for a carry out of the first digit
  char next = '0';
  if (integerLength > 0) {
    const int fromDigits = std::min(integerLength, kDigits);
    std::memcpy(p, digits, static_cast<std::size_t>(fromDigits));
    p += fromDigits;
    for (int i = kDigits; i < integerLength; ++i) *p++ = '0';
    for (int i = 0; i <= d; ++i) {
      const int at = integerLength + i;
      const char c = at < kDigits ? digits[at] : '0';
      if (i < d) {
        *p++ = c;
      } else if (at < kDigits) {
        next = c;
      }
    }
  } else {
    *p++ = '0';
    const int zeros = -integerLength;
    for (int i = 0; i <= d; ++i) {
      const int at = i - zeros;
      const char c = at < 0 ? '0' : at < kDigits ? digits[at] : '0';
      const bool exists = at < kDigits;
      if (i < d) {
        *p++ = c;
      } else if (exists) {
        next = c;
      }
    }
  }
  char* first = out + 1;
  if (next >= '5') {
    char* q = p;
    for (;;) {
      if (q == first) {
        *--first = '1';
        break;
      }
      --q;
      if (*q == '9') {
        *q = '0';
      } else {
        ++*q;
        break;
      }
    }
  }
  // Leading zeros of the whole part, keeping one digit before the point.
  const char* wholeEnd = p - d;
  while (first + 1 < wholeEnd && *first == '0') ++first;
  const auto wholeLength = static_cast<std::size_t>(wholeEnd - first);
  std::memmove(out, first, wholeLength);
  char* end = out + wholeLength;
  if (d > 0) {
    // The fraction first: after a carry it starts where the point goes.
    std::memmove(end + 1, wholeEnd, static_cast<std::size_t>(d));
    *end = '.';
    end += 1 + d;
  }
  return end;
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

char* WriteCellNumber(char* out, double x) {
  const auto put = [&out](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
  };
  if (std::isnan(x)) return put("NaN");
  if (std::isinf(x)) return put(x < 0 ? "-Inf" : "Inf");

  char* p = out;
  if (x < 0) *p++ = '-';
  const double a = std::fabs(x);
  const auto exponentPart = [](char* at, int e) {
    *at++ = 'e';
    const auto [end, ec] = std::to_chars(at, at + 8, e);
    return ec == std::errc() ? end : at;
  };
  if (a >= 100000) {
    double m = a;
    int e = 0;
    while (m > 9.999) {
      m = m / 10;
      ++e;
    }
    return exponentPart(WriteFixed(p, m, 3), e);
  }
  if (a > 0 && a < 0.001) {
    double m = a;
    int e = 0;
    while (m < 0.9999) {
      m = m * 10;
      --e;
    }
    return exponentPart(WriteFixed(p, m, 2), e);
  }
  if (!(a > 0)) {
    *p++ = '0';
    return p;
  }
  const int decimals = a >= 1000   ? 0
                       : a >= 100  ? 1
                       : a >= 10   ? 2
                       : a >= 0.1  ? 3
                       : a >= 0.01 ? 4
                                   : 5;
  char* end = WriteFixed(p, a, decimals);
  if (decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  return end;
}

std::string FormatCellNumber(double x) {
  char buf[kCellNumberRoom];
  return std::string(buf, WriteCellNumber(buf, x));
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
