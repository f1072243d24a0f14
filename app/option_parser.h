// The option parser (CLI11), without the standard stream objects.
//
// CLI11's headers include <iostream>, and with GNU's C++ library every file
// that includes it constructs std::cout, std::cerr and the rest, and the whole
// classic locale with them, before main: a third of what `quelma3 --help`
// costs. The parser itself never writes to those streams (the program writes
// through platform::StandardOutput and StandardError), so here <iostream> is
// kept out: its include guard is set and the four names that CLI11's unused
// inline code mentions are declared as <iostream> declares them. A use of one
// would still link, so the start-up test checks that the program holds no
// standard stream object.
#pragma once

#include <istream>
#include <ostream>

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
namespace std _GLIBCXX_VISIBILITY(default) {
  _GLIBCXX_BEGIN_NAMESPACE_VERSION
  extern istream cin;
  extern ostream cout;
  extern ostream cerr;
  extern ostream clog;
  _GLIBCXX_END_NAMESPACE_VERSION
}  // namespace )
#endif

#include <CLI/CLI.hpp>
