// The last line of defence: an exception that nothing below expected.
#pragma once

#include <functional>
#include <ostream>

namespace shell {

// The exit status of a run ended by an internal error, a fault of the program
// rather than of its input (sysexits' EX_SOFTWARE).
inline constexpr int kInternalErrorStatus = 70;

// Runs `body` and gives its status. An exception that escapes it is reported
// on `err` as "quelma3: internal error: WHAT" and gives kInternalErrorStatus;
// by then the stack has been unwound, so the terminal (whose console object
// lives inside `body`) has been restored.
int RunGuarded(const std::function<int()>& body, std::ostream& err);

// The same with the stream given by `err` when it is needed, so that a run
// that ends well never makes it.
int RunGuarded(const std::function<int()>& body, const std::function<std::ostream&()>& err);

}  // namespace shell
