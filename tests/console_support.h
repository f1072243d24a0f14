// Reading the screens' message boxes off the virtual console in tests.
#pragma once

#include <optional>
#include <string>

#include "platform/virtual_console.h"

namespace testing_support {

// A row's text without the blanks and the single and double vertical lines
// (code page 437: 179, 186) of the frames around it.
inline std::string InsideFrame(const std::string& text) {
  const char* const frame = " \xB3\xBA";
  const auto first = text.find_first_not_of(frame);
  const auto last = text.find_last_not_of(frame);
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The text of the message box that waits for a key (its footer on row 25, its
// text from row 11 down to the box's double bottom line, the lines of a
// wrapped message joined by '\n'), or nothing when no message box waits.
inline std::optional<std::string> WaitingMessage(const platform::VirtualConsole& console) {
  if (console.RowText(25).find(" Press Any Key To Continue ") == std::string::npos) {
    return std::nullopt;
  }
  std::string text = InsideFrame(console.RowText(11));
  for (int row = 12; row < 25; ++row) {
    const std::string line = console.RowText(row);
    if (line.find('\xCD') != std::string::npos) break;  // the bottom of the box
    text += "\n" + InsideFrame(line);
  }
  return text;
}

}  // namespace testing_support
