/*
 * Runs a function and turns an exception that escapes it into one printed line and a fixed exit
 * status.
 */
#include "app/internal_error.h"

#include <exception>
#include <string>

#include "platform/printable.h"

namespace shell {

int RunGuarded(const std::function<int()>& body, const std::function<std::ostream&()>& err) {
  // Keeps a copy of the text, since the exception is gone when the message is printed after the
  // handlers.
  std::string what;
  try {
    return body();
  } catch (const std::exception& e) {
    what = e.what();
    if (what.empty()) what = "an exception without a message";
  } catch (...) {
    what = "an exception of an unknown type";
  }
  // What an exception says may quote a file's bytes.
  err() << "quelma3: internal error: " << platform::PrintableText(what) << std::endl;
  return kInternalErrorStatus;
}

int RunGuarded(const std::function<int()>& body, std::ostream& err) {
  return RunGuarded(body, [&err]() -> std::ostream& { return err; });
}

}  // namespace shell
