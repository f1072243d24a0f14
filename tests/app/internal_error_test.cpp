/*
 * Checks that shell::RunGuarded passes a normal return through and turns an escaped exception into
 * status 70 plus one line on the given stream, and that --help lists that status.
 */
#include "app/internal_error.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

TEST(RunGuarded, AnEscapedExceptionIsReportedWithAStatusOfItsOwn) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int status;
    std::string message;
  };
  // The throwing bodies need "-> int": without a return statement a lambda deduces void, which
  // std::function<int()> cannot hold. The ESC byte must come out as four printable characters, and
  // a thrown int has no what() to quote.
  const Case cases[] = {
      {"returns", [] { return 3; }, 3, ""},
      {"standard exception", []() -> int { throw std::runtime_error("boom"); }, 70,
       "quelma3: internal error: boom\n"},
      {"out of memory", []() -> int { throw std::bad_alloc(); }, 70,
       "quelma3: internal error: std::bad_alloc\n"},
      {"escape in the message", []() -> int { throw std::runtime_error("a\x1b[2Jb"); }, 70,
       "quelma3: internal error: a\\x1B[2Jb\n"},
      {"not an exception class", []() -> int { throw 42; }, 70,
       "quelma3: internal error: an exception of an unknown type\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    EXPECT_EQ(shell::RunGuarded(c.body, err), c.status) << c.name;
    EXPECT_EQ(err.str(), c.message) << c.name;
  }
  EXPECT_NE(shell::kInternalErrorStatus, 0);
  EXPECT_NE(shell::kInternalErrorStatus, 1);
  EXPECT_NE(shell::kInternalErrorStatus, 2);
}

TEST(RunGuarded, TheHelpNamesTheStatus) {
  const std::string help = testing_support::Shell(std::string(QUELMA3_BINARY) + " --help");
  // The 70 is typed out, not built from kInternalErrorStatus, so renumbering means editing this
  // text and the cases above.
  EXPECT_TRUE(testing_support::Contains(help, "70 internal error")) << help;
}

}  // namespace
