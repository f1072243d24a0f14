// The one rule for showing numbers in form cells, tables and reports, and for
// reading cell text back into numbers. No screen code: the input screens, the
// tabular viewer, the report and the headless runner all use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace editing {

// The cell text of a number, at most 50 characters: four significant digits
// or so, in plain form from 0.001 up to 99999.5 ("12.5", "-3.142", "1235"),
// otherwise in scientific form ("1.235e5", "5.00e-4"). Infinities and NaN are
// shown as "Inf", "-Inf" and "NaN".
std::string FormatCellNumber(double x);

// The same text written at `out`, which has room for kCellNumberRoom
// characters; returns its end.
inline constexpr int kCellNumberRoom = 400;
char* WriteCellNumber(char* out, double x);

// The value of a cell: leading blanks are skipped, and what remains must be
// one complete decimal number (optional sign, digits with an optional decimal
// point, optional exponent "E" or "e" with optional sign). Any other text, the
// empty text and text with trailing blanks give 0. The texts FormatCellNumber
// shows for values that are not finite ("Inf", "-Inf", "NaN") read back as
// those values, so that passing a screen does not change them. A decimal too
// large for a double gives the matching infinity.
double CellTextToReal(std::string_view text);

// The value of an integer cell (optional sign and digits after leading
// blanks). Anything else, and a whole number outside -32768..32767, gives 0:
// such a number is never wrapped into the range.
std::int16_t CellTextToInteger(std::string_view text);

// Whether the text is a decimal number too large for a double (1e400), which
// CellTextToReal gives as an infinity; the screens refuse it. The texts shown
// for a stored infinity ("Inf", "-Inf") are not.
bool CellTextIsRealOutOfRange(std::string_view text);

// Whether the text is a whole number that lies outside -32768..32767, which
// CellTextToInteger refuses; the screens tell the user so.
bool CellTextIsIntegerOutOfRange(std::string_view text);

// The text without its leading blanks (an all-blank text becomes empty).
std::string TrimLeadingBlanks(std::string_view text);

// The text with "a".."z" replaced by "A".."Z", every other character unchanged.
std::string UpperCaseText(std::string_view text);

}  // namespace editing
