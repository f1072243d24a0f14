// Locale-free conversions between doubles and their shortest or fixed-digit
// text, as std::to_chars and std::from_chars make them.
//
// A standard library without the floating-point overloads of <charconv>
// (the libc++ of the WebAssembly tool chain) gets a portable implementation
// with the very same digits: the shortest round-trip digits from {fmt}, the
// fixed-precision forms from {fmt}'s exact formatting, and the parsing from
// fast_float, which is the parser libstdc++ itself uses.
#ifndef QUELMA3_PLATFORM_NUMBER_CHARS_H
#define QUELMA3_PLATFORM_NUMBER_CHARS_H

#include <charconv>

#if defined(__cpp_lib_to_chars) && !defined(QUELMA3_PORTABLE_CHARCONV)
#define QUELMA3_STD_FLOAT_CHARCONV 1
#endif

namespace number_chars {

// The portable implementation, compiled everywhere so that it can be compared
// with the standard library where that has the overloads.
std::to_chars_result PortableToChars(char* first, char* last, double v);
std::to_chars_result PortableToChars(char* first, char* last, double v, std::chars_format format,
                                     int precision);
std::from_chars_result PortableFromChars(const char* first, const char* last, double& v);

#ifdef QUELMA3_STD_FLOAT_CHARCONV
inline std::to_chars_result ToChars(char* first, char* last, double v) {
  return std::to_chars(first, last, v);
}
inline std::to_chars_result ToChars(char* first, char* last, double v, std::chars_format format,
                                    int precision) {
  return std::to_chars(first, last, v, format, precision);
}
// chars_format::general.
inline std::from_chars_result FromChars(const char* first, const char* last, double& v) {
  return std::from_chars(first, last, v, std::chars_format::general);
}
#else
inline std::to_chars_result ToChars(char* first, char* last, double v) {
  return PortableToChars(first, last, v);
}
inline std::to_chars_result ToChars(char* first, char* last, double v, std::chars_format format,
                                    int precision) {
  return PortableToChars(first, last, v, format, precision);
}
inline std::from_chars_result FromChars(const char* first, const char* last, double& v) {
  return PortableFromChars(first, last, v);
}
#endif

}  // namespace number_chars

#endif  // QUELMA3_PLATFORM_NUMBER_CHARS_H
