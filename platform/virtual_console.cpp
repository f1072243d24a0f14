#include "platform/virtual_console.h"

#include <algorithm>

namespace platform {

namespace {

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

bool OnScreen(int col, int row) {
  return col >= 1 && col <= kConsoleColumns && row >= 1 && row <= kConsoleRows;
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
  for (char c : text) keys_.push_back(static_cast<unsigned char>(c));
}

std::string VirtualConsole::RowText(int row) const {
  return TextAt(1, row, kConsoleColumns);
}

std::string VirtualConsole::TextAt(int col, int row, int length) const {
  std::string out;
  if (row < 1 || row > kConsoleRows) return out;
  const int first = std::max(col, 1);
  const int last = std::min(col + length - 1, kConsoleColumns);
  for (int c = first; c <= last; ++c) out += static_cast<char>(cells_[row - 1][c - 1].ch);
  return out;
}

std::string VirtualConsole::ScreenAsUtf8() const {
  std::string out;
  for (int r = 0; r < kConsoleRows; ++r) {
    if (r > 0) out += '\n';
    for (const Cell& cell : cells_[r]) AppendUtf8(out, Cp437ToUnicode(cell.ch));
  }
  return out;
}

void VirtualConsole::SetColours(std::uint8_t fg, std::uint8_t bg) {
  fg_ = fg & 0x0F;
  bg_ = bg & 0x0F;
}

void VirtualConsole::MoveTo(int col, int row) {
  col_ = std::clamp(col, 1, kConsoleColumns);
  row_ = std::clamp(row, 1, kConsoleRows);
}

// The cursor may stand one column past the last one after a write that
// reached column 80; later writes on that row are then dropped, so a long text
// never wraps onto the next row or scrolls the screen.
void VirtualConsole::Write(std::string_view text) {
  for (char c : text) {
    if (col_ > kConsoleColumns) break;
    cells_[row_ - 1][col_ - 1] = Cell{static_cast<std::uint8_t>(c), fg_, bg_};
    ++col_;
  }
}

void VirtualConsole::Clear(int top, int left, int bottom, int right) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kConsoleRows);
  right = std::min(right, kConsoleColumns);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) cells_[r - 1][c - 1] = Cell{' ', fg_, bg_};
  }
}

void VirtualConsole::SetCursorVisible(bool visible, CursorShape shape) {
  cursor_visible_ = visible;
  if (visible) shape_ = shape;
}

int VirtualConsole::ReadKey() {
  if (keys_.empty()) throw KeyScriptExhausted();
  const int code = keys_.front();
  keys_.pop_front();
  ++keys_read_;
  return code;
}

Cell VirtualConsole::CellAt(int col, int row) const {
  if (!OnScreen(col, row)) return Cell{};
  return cells_[row - 1][col - 1];
}

}  // namespace platform
