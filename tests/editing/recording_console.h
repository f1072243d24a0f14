// A virtual console for the editing tests that notes every message box the
// screens show, in order, and answers it itself (with a blank), so that a
// test's keys drive only the forms.
#pragma once

#include <string>
#include <vector>

#include "platform/virtual_console.h"

namespace testing_support {

class RecordingConsole : public platform::VirtualConsole {
 public:
  int ReadKey() override {
    // A message box waits with its footer on row 25 and its text on row 11.
    const std::string footer = RowText(25);
    if (footer.find(" Press Any Key To Continue ") != std::string::npos) {
      std::string text = RowText(11);
      const std::size_t first = text.find_first_not_of(" \xb3\xba");
      const std::size_t last = text.find_last_not_of(" \xb3\xba");
      messages.push_back(first == std::string::npos ? "" : text.substr(first, last - first + 1));
      return ' ';
    }
    return VirtualConsole::ReadKey();
  }

  std::vector<std::string> messages;
};

}  // namespace testing_support
