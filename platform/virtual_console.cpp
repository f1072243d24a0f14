/*
 * Keys queued through the Push functions form one queue that ReadKey empties from the front.
 * RowText, TextAt and ScreenAsUtf8 read the cells back as text, so a test can queue keys, run a
 * screen and then compare what it drew.
 */
#include "platform/virtual_console.h"

#include <algorithm>

namespace platform {

namespace {

// The ranges follow the number of bits a sequence holds. U+2500 falls in the three-byte case and
// becomes E2 94 80.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

VirtualConsole::VirtualConsole() = default;

void VirtualConsole::PushKeys(std::initializer_list<int> codes) {
  keys_.insert(keys_.end(), codes.begin(), codes.end());
}

void VirtualConsole::PushKey(int code) {
  keys_.push_back(code);
}

void VirtualConsole::PushText(std::string_view text) {
  // Going through unsigned char keeps bytes from 0x80 up as codes 128 to 255; a signed char would
  // make them negative.
  for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
}

std::string VirtualConsole::RowText(int row) const {
  return TextAt(1, row, kConsoleColumns);
}

std::string VirtualConsole::TextAt(int col, int row, int length) const {
  std::string out;
  if (row < 1 || row > kConsoleRows) return out;
  // The span is clipped to the screen: column 79 with length 5 yields only columns 79 and 80.
  const int first = std::max(col, 1);
  const int last = std::min(col + length - 1, kConsoleColumns);
  for (int c = first; c <= last; ++c) out += static_cast<char>(CellAt(c, row).ch);
  return out;
}

std::string VirtualConsole::ScreenAsUtf8() const {
  std::string out;
  for (int r = 1; r <= kConsoleRows; ++r) {
    if (r > 1) out += '\n';
    for (int c = 1; c <= kConsoleColumns; ++c) AppendUtf8(out, Cp437ToUnicode(CellAt(c, r).ch));
  }
  return out;
}

int VirtualConsole::ReadKey() {
  // Must come before front(), which is undefined on an empty deque.
  if (keys_.empty()) throw KeyScriptExhausted();
  const int code = keys_.front();
  keys_.pop_front();
  ++keys_read_;
  return code;
}

}  // namespace platform
