#include "platform/key_decoder.h"

#include <cstddef>

#include "platform/console.h"

namespace platform {
namespace {

bool IsLibraryKey(int input) {
  return input >= kLibraryKeyBase;
}

// The key of ESC [ <number> ~ .
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return keys::kHome;
    case 2:
      return keys::kIns;
    case 3:
      return keys::kDel;
    case 4:
    case 8:
      return keys::kEnd;
    case 5:
      return keys::kPgUp;
    case 6:
      return keys::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return keys::kF1 - (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return keys::kF6 - (n - 17);
    default:
      return 0;
  }
}

// The key of a final letter shared by CSI and SS3 sequences.
int LetterKey(int c) {
  switch (c) {
    case 'A':
      return keys::kUp;
    case 'B':
      return keys::kDown;
    case 'C':
      return keys::kRight;
    case 'D':
      return keys::kLeft;
    case 'H':
      return keys::kHome;
    case 'F':
      return keys::kEnd;
    default:
      return 0;
  }
}

// A character typed with Alt (ESC first, or the eighth bit set). Only Alt-R
// means something to the program.
int AltKey(int c) {
  return c == 'r' || c == 'R' ? keys::kAltR : 0;
}

// A parameter is counted up to this value and held there: every key's number
// is far below it, and no run of digits can overflow.
constexpr int kParameterCeiling = 10000;

// ESC [ parameters intermediates final, for the keys the library did not know.
int DecodeCsi(KeyInput& input) {
  int c = input.Next();
  if (c == kNoInput || IsLibraryKey(c)) return 0;
  if (c == '[') {  // the Linux console's F1..F5: ESC [ [ A .. E
    const int f = input.Next();
    return f >= 'A' && f <= 'E' ? keys::kF1 - (f - 'A') : 0;
  }
  if (c == 'M') {  // an old-style mouse report carries three more bytes
    for (int i = 0; i < 3; ++i) input.Next();
    return 0;
  }
  int numbers[2] = {0, 0};
  int count = 0;  // parameters seen, the one being read included
  bool privateForm = false;
  while (c != kNoInput && !IsLibraryKey(c) && c >= 0x20 && c <= 0x3F) {
    if (count == 0) count = 1;
    if (c == ';') {
      ++count;
    } else if (c >= '0' && c <= '9') {
      if (count <= 2) {
        int& n = numbers[count - 1];
        if (n < kParameterCeiling) n = n * 10 + (c - '0');
      }
    } else {
      // Private forms (mouse reports "<", and the like) and intermediates
      // are not keys.
      privateForm = true;
    }
    c = input.Next();
  }
  if (c == kNoInput || IsLibraryKey(c) || c < 0x40 || c > 0x7E) return 0;  // cut short, not a CSI
  if (privateForm) return 0;
  // A modifier (Shift, Ctrl, Alt held with the key) makes a key the program
  // does not use.
  if (count > 2 || (count == 2 && numbers[1] != 1)) return 0;
  if (c == '~') return count >= 1 ? TildeKey(numbers[0]) : 0;
  if (count >= 1 && numbers[0] != 1) return 0;
  return LetterKey(c);
}

// ESC O final: the function and cursor keys in the keypad's application mode.
int DecodeSs3(KeyInput& input) {
  const int c = input.Next();
  if (c == kNoInput) return AltKey('O');
  if (c >= 'P' && c <= 'S') return keys::kF1 - (c - 'P');
  if (c == 'M') return keys::kEnter;
  if (c >= '0' && c <= '9') {  // an old modifier form, ESC O 2 P
    input.Next();
    return 0;
  }
  return IsLibraryKey(c) ? 0 : LetterKey(c);
}

int DecodeEscape(KeyInput& input) {
  const int next = input.Next();
  if (next == kNoInput) return keys::kEsc;
  if (next == keys::kEsc) {
    input.Unget(next);  // two presses of Esc
    return keys::kEsc;
  }
  if (next == '[') return DecodeCsi(input);
  if (next == 'O') return DecodeSs3(input);
  if (next >= 32 && next <= 126) return AltKey(next);
  return 0;  // Alt with a key that is not a character
}

// A byte of 128 or more: the start of a UTF-8 character (not a key the
// program uses), or a key typed with Alt on a terminal that sets the eighth bit.
int DecodeHighByte(int byte, KeyInput& input, bool utf8) {
  if (utf8) {
    int needed = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
      needed = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      needed = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      needed = 3;
    }
    int got = 0;
    while (got < needed) {
      const int next = input.Next();
      if (next == kNoInput) break;
      if (IsLibraryKey(next) || (next & 0xC0) != 0x80) {
        input.Unget(next);
        break;
      }
      ++got;
    }
    if (needed > 0 && got > 0) return 0;  // a whole character, or a broken one
  }
  return AltKey(byte & 0x7F);
}

// Recorded input: Next walks it, Unget steps back.
class RecordedInput final : public KeyInput {
 public:
  explicit RecordedInput(std::span<const int> inputs) : inputs_(inputs) {}
  bool AtEnd() const { return pos_ >= inputs_.size(); }
  int Next() override { return AtEnd() ? kNoInput : inputs_[pos_++]; }
  void Unget(int) override {
    if (pos_ > 0) --pos_;
  }

 private:
  std::span<const int> inputs_;
  std::size_t pos_ = 0;
};

}  // namespace

int DecodeKey(int first, KeyInput& input, const KeyDecoderSettings& settings) {
  if (settings.mouseKey >= 0 && first == settings.mouseKey) {
    // The library knows the start of a mouse report but, with the mouse not
    // asked for, leaves the rest of it, which must not pass as keys: three
    // bytes in the old form, parameters up to "M" or "m" in the SGR form.
    if (settings.sgrMouse) {
      for (int i = 0; i < 32; ++i) {
        const int c = input.Next();
        if (c == kNoInput || c == 'M' || c == 'm') break;
      }
    } else {
      for (int i = 0; i < 3; ++i) input.Next();
    }
    return 0;
  }
  if (IsLibraryKey(first)) {
    const int key = settings.libraryKey != nullptr ? settings.libraryKey(first) : 0;
    return IsDecodedKey(key) ? key : 0;
  }
  if (first == keys::kEsc) return DecodeEscape(input);
  if (first == 8 || first == 127) return keys::kBackspace;
  if (first == '\t') return keys::kTab;
  if (first == '\r' || first == '\n') return keys::kEnter;
  if (first >= 32 && first <= 126) return first;
  if (first == keys::kCtrlC || first == keys::kCtrlBackslash) return first;
  if (first >= 128 && first <= 255) return DecodeHighByte(first, input, settings.utf8);
  return 0;  // other control characters, and anything that is not a byte
}

std::vector<int> DecodeKeys(std::span<const int> inputs, const KeyDecoderSettings& settings) {
  std::vector<int> decoded;
  RecordedInput input(inputs);
  while (!input.AtEnd()) {
    const int first = input.Next();
    if (first == kNoInput) continue;
    const int key = DecodeKey(first, input, settings);
    if (key != 0) decoded.push_back(key);
  }
  return decoded;
}

bool IsDecodedKey(int key) {
  if (key >= 32 && key <= 126) return true;
  switch (key) {
    case keys::kCtrlC:
    case keys::kCtrlBackslash:
    case keys::kBackspace:
    case keys::kTab:
    case keys::kEnter:
    case keys::kEsc:
    case keys::kAltR:
    case keys::kHome:
    case keys::kUp:
    case keys::kPgUp:
    case keys::kLeft:
    case keys::kRight:
    case keys::kEnd:
    case keys::kDown:
    case keys::kPgDn:
    case keys::kIns:
    case keys::kDel:
      return true;
    default:
      return key <= keys::kF1 && key >= keys::kF10;
  }
}

}  // namespace platform
