// The decimal digits of doubles, correctly rounded to a number of significant
// digits, exactly as printf's "%.*e" and "%.*g" (and std::to_chars with a
// precision) give them, but several times faster for the magnitudes that
// profiles, tables and reports hold: the CSV and ".prn" writers format tens of
// thousands of numbers a run.
#pragma once

#include <cstdint>

namespace editing {

// v's significant digits rounded to `precision` (1..18) digits, round half
// to even on the exact binary value: v ~ digits x 10^(exponent - precision
// + 1), with 10^(precision-1) <= digits < 10^precision. For v finite and
// greater than 0.
struct DecimalDigits {
  std::uint64_t digits = 0;
  int exponent = 0;
};
DecimalDigits ScientificDigits(double v, int precision);

// The `count` (17 or 18) decimal digits of `digits`, leading zeros included.
void WriteDecimalDigits(char* out, std::uint64_t digits, int count);

// Writes v as "%.17g" does (17 significant digits, trailing zeros dropped,
// an exponent below 1e-4 and from 1e17), "inf", "-inf" and "nan" as
// std::to_chars writes them. Needs 32 chars at `out`; returns the end.
char* WriteGeneral17(char* out, double v);

}  // namespace editing
