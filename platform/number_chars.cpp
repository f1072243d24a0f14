#include "platform/number_chars.h"

#include <cmath>
#include <cstring>
#include <string_view>

#define FMT_HEADER_ONLY
#include <fast_float/fast_float.h>
#include <fmt/format.h>

namespace number_chars {
namespace {

std::to_chars_result Put(char* first, char* last, std::string_view text) {
  if (static_cast<std::size_t>(last - first) < text.size()) {
    return {last, std::errc::value_too_large};
  }
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}

// Infinities and NaNs as libstdc++ writes them.
bool NotFinite(double v, std::string_view& text) {
  if (std::isnan(v)) {
    text = std::signbit(v) ? "-nan" : "nan";
    return true;
  }
  if (std::isinf(v)) {
    text = v < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

}  // namespace

std::to_chars_result PortableToChars(char* first, char* last, double v) {
  std::string_view special;
  if (NotFinite(v, special)) return Put(first, last, special);
  if (v == 0) return Put(first, last, std::signbit(v) ? "-0" : "0");
  // The shortest digits that read back as v, nearest to v, from {fmt}'s
  // shortest text ("123.45", "1e+16", "1.5e-05"), and the decimal exponent
  // of the first of them.
  char shortest[40];
  const auto shortestEnd = fmt::format_to_n(shortest, sizeof shortest, "{}", std::fabs(v)).out;
  char all[40];
  int count = 0;
  int whole = -1;  // digits before the decimal point
  int shown = 0;   // the exponent written, if any
  for (const char* p = shortest; p < shortestEnd; ++p) {
    if (*p == '.') {
      whole = count;
    } else if (*p == 'e') {
      // The text has no NUL: the exponent is read up to its end.
      const bool negative = p + 1 < shortestEnd && p[1] == '-';
      for (const char* e = p + 1; e < shortestEnd; ++e) {
        if (*e >= '0' && *e <= '9') shown = shown * 10 + (*e - '0');
      }
      if (negative) shown = -shown;
      break;
    } else {
      all[count++] = *p;
    }
  }
  if (whole < 0) whole = count;
  int k = 0;
  while (k < count - 1 && all[k] == '0') ++k;
  const int exponent = shown + whole - 1 - k;
  const char* digits = all + k;
  int n = count - k;
  while (n > 1 && digits[n - 1] == '0') --n;
  char sci[40];
  int s = 0;
  sci[s++] = digits[0];
  if (n > 1) {
    sci[s++] = '.';
    for (int i = 1; i < n; ++i) sci[s++] = digits[i];
  }
  sci[s++] = 'e';
  sci[s++] = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100) sci[s++] = static_cast<char>('0' + magnitude / 100);
  sci[s++] = static_cast<char>('0' + magnitude / 10 % 10);
  sci[s++] = static_cast<char>('0' + magnitude % 10);
  const char* sciEnd = sci + s;
  // The plain notation or the exponent one, whichever is shorter; the plain
  // one on a tie.
  char fixed[400];
  int f = 0;
  if (exponent >= 0) {
    for (int i = 0; i < n || i <= exponent; ++i) {
      if (i == exponent + 1) fixed[f++] = '.';
      fixed[f++] = i < n ? digits[i] : '0';
    }
  } else {
    fixed[f++] = '0';
    fixed[f++] = '.';
    for (int i = 0; i < -exponent - 1; ++i) fixed[f++] = '0';
    for (int i = 0; i < n; ++i) fixed[f++] = digits[i];
  }
  const std::string_view scientific(sci, static_cast<std::size_t>(sciEnd - sci));
  const std::string_view plain(fixed, static_cast<std::size_t>(f));
  char* out = first;
  if (std::signbit(v)) {
    if (out == last) return {last, std::errc::value_too_large};
    *out++ = '-';
  }
  if (plain.size() > scientific.size()) return Put(out, last, scientific);
  if (exponent >= n) {
    // A whole number wider than its shortest digits is written with all of
    // its exact digits, as "%.0f" writes it, not padded with zeros.
    const auto r = fmt::format_to_n(fixed, sizeof fixed, "{:.0f}", std::fabs(v));
    return Put(out, last, std::string_view(fixed, r.size));
  }
  return Put(out, last, plain);
}

std::to_chars_result PortableToChars(char* first, char* last, double v, std::chars_format format,
                                     int precision) {
  std::string_view special;
  if (NotFinite(v, special)) return Put(first, last, special);
  if (precision < 0) precision = 6;
  char buffer[400];
  fmt::format_to_n_result<char*> r{};
  switch (format) {
    case std::chars_format::scientific:
      r = fmt::format_to_n(buffer, sizeof buffer, "{:.{}e}", v, precision);
      break;
    case std::chars_format::fixed:
      r = fmt::format_to_n(buffer, sizeof buffer, "{:.{}f}", v, precision);
      break;
    default:
      r = fmt::format_to_n(buffer, sizeof buffer, "{:.{}g}", v, precision == 0 ? 1 : precision);
      break;
  }
  if (r.size > sizeof buffer) return {last, std::errc::value_too_large};
  return Put(first, last, std::string_view(buffer, r.size));
}

std::from_chars_result PortableFromChars(const char* first, const char* last, double& v) {
  double parsed = 0;
  const auto r = fast_float::from_chars(first, last, parsed, fast_float::chars_format::general);
  if (r.ec != std::errc()) return {r.ptr, r.ec};
  // A number beyond the range of a double is refused, as the standard
  // library refuses it, and the value left alone: an infinity that was not
  // written as one, or a zero from digits that are not all zeros.
  bool literal = false;
  bool nonzero = false;
  for (const char* c = first; c < r.ptr; ++c) {
    if (*c == 'i' || *c == 'I' || *c == 'n' || *c == 'N') literal = true;
    if (*c == 'e' || *c == 'E') break;
    if (*c >= '1' && *c <= '9') nonzero = true;
  }
  if (!literal && (std::isinf(parsed) || (parsed == 0 && nonzero))) {
    return {r.ptr, std::errc::result_out_of_range};
  }
  v = parsed;
  return {r.ptr, std::errc()};
}

}  // namespace number_chars
