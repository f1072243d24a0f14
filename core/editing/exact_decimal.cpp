/*
 * Turns a double into a chosen number of significant decimal digits with a decimal exponent, and
 * writes doubles as text of up to 17 digits. The digits travel as one integer whose first digit
 * stands at the exponent's place: 12.5 at 3 digits is 125 with exponent 1. ScientificDigits tries
 * exact 128-bit arithmetic first and falls back on the library conversion, so both paths must give
 * digits of the same form. WriteGeneral17 takes off the sign, gets its digits there and lays them
 * out in plain or exponent form.
 */
#include "core/editing/exact_decimal.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/number_chars.h"

namespace editing {

namespace {

using U128 = unsigned __int128;

// 5^32 takes 75 bits and the significand m 53, which together just fit in 128. 5^33 takes 77, so a
// larger limit could overflow the product.
constexpr int kMaxPowerOfFive = 32;

constexpr std::array<U128, kMaxPowerOfFive + 1> kPowersOfFive = [] {
  std::array<U128, kMaxPowerOfFive + 1> p{};
  p[0] = 1;
  for (int i = 1; i <= kMaxPowerOfFive; ++i) p[static_cast<std::size_t>(i)] = p[i - 1] * 5;
  return p;
}();

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// The digits by exact integer arithmetic: v = m 2^q, so v 10^k = m 5^k
// 2^(q+k), which fits in 128 bits while k <= 32. Values out of that reach
// (below about 1e-15 or from about 1e17, and subnormal ones) return false.
bool FastDigits(double v, int precision, DecimalDigits& out) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  if (biased == 0 || biased == 0x7ff) return false;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  // 1075 is the exponent bias 1023 plus the 52 fraction bits: 1.0 has m = 2^52 and q = -52.
  const int q = biased - 1075;
  // floor(log10(2^e)), which is the decimal exponent or one below it.
  int exponent = ((biased - 1023) * 78913) >> 18;
  const std::uint64_t limit = kPowersOfTen[static_cast<std::size_t>(precision)];
  // The estimate may be one too low, which the second attempt mends: 12.5 at 3 digits starts with
  // exponent 0 and gives 1250, not below 1000, so exponent 1 is tried and gives 125.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int k = precision - 1 - exponent;
    if (k < 0 || k > kMaxPowerOfFive) return false;
    const U128 scaled = static_cast<U128>(m) * kPowersOfFive[static_cast<std::size_t>(k)];
    const int shift = -(q + k);
    std::uint64_t n = 0;
    bool up = false;
    if (shift <= 0) {
      if (-shift >= 64) return false;
      const U128 whole = scaled << -shift;
      if (whole >= limit) {
        ++exponent;
        continue;
      }
      n = static_cast<std::uint64_t>(whole);
    } else {
      if (shift >= 128) return false;
      const U128 whole = scaled >> shift;
      if (whole >= limit) {
        ++exponent;
        continue;
      }
      n = static_cast<std::uint64_t>(whole);
      // The bits shifted out are exact, so a tie is a true tie and goes to the even digit: 12.5 at
      // 2 digits stays 12.
      const U128 rest = scaled - (whole << shift);
      const U128 half = static_cast<U128>(1) << (shift - 1);
      up = rest > half || (rest == half && (n & 1) != 0);
    }
    if (up) ++n;
    // Rounding up can add a digit: 9.99 at 2 digits goes from 99 to 100, which becomes 10 with
    // exponent 1.
    if (n == limit) {
      n = kPowersOfTen[static_cast<std::size_t>(precision - 1)];
      ++exponent;
    }
    out.digits = n;
    out.exponent = exponent;
    return true;
  }
  return false;
}

// The digits as std::to_chars gives them, for the values out of FastDigits'
// reach.
DecimalDigits SlowDigits(double v, int precision) {
  char buf[64];
  const auto [end, ec] =
      number_chars::ToChars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision - 1);
  DecimalDigits d;
  if (ec != std::errc()) return d;
  const char* p = buf;
  for (; p < end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d.digits = d.digits * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over.
  if (p < end) std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, d.exponent);
  return d;
}

constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// The 8 digits of n < 10^8, leading zeros included, two at a time.
void WriteEightDigits(char* out, std::uint32_t n) {
  const std::uint32_t high = n / 10000, low = n % 10000;
  std::memcpy(out, &kDigitPairs[2 * (high / 100)], 2);
  std::memcpy(out + 2, &kDigitPairs[2 * (high % 100)], 2);
  std::memcpy(out + 4, &kDigitPairs[2 * (low / 100)], 2);
  std::memcpy(out + 6, &kDigitPairs[2 * (low % 100)], 2);
}

// The `count` (17 or 18) digits of n, leading zeros included.
void WriteDigits(char* out, std::uint64_t n, int count) {
  // Split from the right into two groups of 8, which leaves 1 or 2 leading digits for the loop.
  const auto low = static_cast<std::uint32_t>(n % 100000000);
  n /= 100000000;
  const auto middle = static_cast<std::uint32_t>(n % 100000000);
  auto high = static_cast<std::uint32_t>(n / 100000000);
  const int lead = count - 16;
  for (int i = lead - 1; i >= 0; --i, high /= 10) out[i] = static_cast<char>('0' + high % 10);
  WriteEightDigits(out + lead, middle);
  WriteEightDigits(out + lead + 8, low);
}

}  // namespace

void WriteDecimalDigits(char* out, std::uint64_t digits, int count) {
  WriteDigits(out, digits, count);
}

DecimalDigits ScientificDigits(double v, int precision) {
  DecimalDigits d;
  if (FastDigits(v, precision, d)) return d;
  return SlowDigits(v, precision);
}

char* WriteGeneral17(char* out, double v) {
  if (!std::isfinite(v) || v == 0) {
    const auto [end, ec] = number_chars::ToChars(out, out + 32, v, std::chars_format::general, 17);
    return ec == std::errc() ? end : out;
  }
  if (std::signbit(v)) {
    *out++ = '-';
    v = -v;
  }
  constexpr int kPrecision = 17;
  const DecimalDigits d = ScientificDigits(v, kPrecision);
  char digits[kPrecision];
  WriteDigits(digits, d.digits, kPrecision);
  int last = kPrecision;  // digits kept: trailing zeros go
  if (d.digits % 10 == 0) {
    while (last > 1 && digits[last - 1] == '0') --last;
  }
  const int e = d.exponent;
  // The same limits as "%.17g": 0.0001 (exponent -4) is still plain, 0.00001 is not, and 17 digits
  // before the point are the most.
  if (e < -4 || e >= kPrecision) {
    *out++ = digits[0];
    if (last > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, static_cast<std::size_t>(last - 1));
      out += last - 1;
    }
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    const int a = std::abs(e);
    if (a >= 100) *out++ = static_cast<char>('0' + a / 100);
    *out++ = static_cast<char>('0' + a / 10 % 10);
    *out++ = static_cast<char>('0' + a % 10);
    return out;
  }
  if (e >= 0) {
    // Copies from the full digits, not just the kept ones: 100 has last = 1 but needs its two
    // zeros back.
    std::memcpy(out, digits, static_cast<std::size_t>(e + 1));
    out += e + 1;
    if (last > e + 1) {
      *out++ = '.';
      std::memcpy(out, digits + e + 1, static_cast<std::size_t>(last - e - 1));
      out += last - e - 1;
    }
    return out;
  }
  *out++ = '0';
  *out++ = '.';
  // For 0.00125 the exponent is -3, so two zeros follow the point before the digits 125.
  for (int i = 0; i < -e - 1; ++i) *out++ = '0';
  std::memcpy(out, digits, static_cast<std::size_t>(last));
  return out + last;
}

}  // namespace editing
