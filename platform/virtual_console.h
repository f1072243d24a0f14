// An in-memory console for tests: the cell buffer with characters, colours and
// cursor, fed by a scripted list of keys.
#pragma once

#include <array>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace platform {

// Thrown when a screen asks for a key after the script has run out, so that a
// test that expects a screen to return fails instead of hanging.
class KeyScriptExhausted : public std::runtime_error {
 public:
  KeyScriptExhausted() : std::runtime_error("the scripted keys have run out") {}
};

class VirtualConsole : public Console {
 public:
  VirtualConsole();

  // Queues keys to be returned by ReadKey, in order.
  void PushKeys(std::initializer_list<int> codes);
  void PushKey(int code);
  // Queues each character of text as an ordinary key.
  void PushText(std::string_view text);
  std::size_t PendingKeys() const { return keys_.size(); }

  // Row (1..25) as 80 characters of code page 437 bytes.
  std::string RowText(int row) const;
  // Columns from..to (inclusive) of a row.
  std::string TextAt(int col, int row, int length) const;
  // The whole screen, 25 lines joined by '\n', line characters as Unicode (UTF-8).
  std::string ScreenAsUtf8() const;
  bool CursorVisible() const { return cursor_visible_; }
  CursorShape CurrentCursorShape() const { return shape_; }
  std::uint8_t CurrentForeground() const { return fg_; }
  std::uint8_t CurrentBackground() const { return bg_; }
  // Number of keys read so far.
  int KeysRead() const { return keys_read_; }

  void SetColours(std::uint8_t fg, std::uint8_t bg) override;
  void MoveTo(int col, int row) override;
  int CursorColumn() const override { return col_; }
  int CursorRow() const override { return row_; }
  void Write(std::string_view text) override;
  void Clear(int top, int left, int bottom, int right) override;
  void SetCursorVisible(bool visible, CursorShape shape) override;
  int ReadKey() override;
  bool KeyWaiting() override { return !keys_.empty(); }
  void Flush() override {}
  Cell CellAt(int col, int row) const override;

 private:
  std::array<std::array<Cell, kConsoleColumns>, kConsoleRows> cells_{};
  std::deque<int> keys_;
  int col_ = 1;
  int row_ = 1;
  std::uint8_t fg_ = kLightGrey;
  std::uint8_t bg_ = kBlack;
  bool cursor_visible_ = true;
  CursorShape shape_{};
  int keys_read_ = 0;
};

}  // namespace platform
