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

class VirtualConsole : public BufferedConsole {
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
  // Number of keys read so far.
  int KeysRead() const { return keys_read_; }

  int ReadKey() override;
  bool KeyWaiting() override { return !keys_.empty(); }
  void Flush() override {}

 private:
  std::deque<int> keys_;
  int keys_read_ = 0;
};

}  // namespace platform
