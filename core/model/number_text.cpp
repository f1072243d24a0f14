/*
 * Formats doubles through a fixed stack buffer, either to a given number of significant digits or,
 * with no precision passed, in the shortest exact form.
 */
#include "core/model/number_text.h"

#include <charconv>

#include "platform/number_chars.h"

namespace model {

std::string SignificantText(double v, int digits) {
  char buf[64];
  const auto [end, ec] =
      number_chars::ToChars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  // Text too long for the buffer, which many digits can cause, becomes "?".
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string ShortNumberText(double v) {
  return SignificantText(v, 6);
}

std::string ExactNumberText(double v) {
  char buf[64];
  const auto [end, ec] = number_chars::ToChars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace model
