// A virtual console for the editing tests that notes every message box the
// screens show, in order, and answers it itself (with a blank), so that a
// test's keys drive only the forms.
#pragma once

#include <string>
#include <vector>

#include "platform/virtual_console.h"
#include "tests/console_support.h"

namespace testing_support {

class RecordingConsole : public platform::VirtualConsole {
 public:
  int ReadKey() override {
    if (const auto message = WaitingMessage(*this)) {
      messages.push_back(*message);
      return ' ';
    }
    return VirtualConsole::ReadKey();
  }

  std::vector<std::string> messages;
};

}  // namespace testing_support
