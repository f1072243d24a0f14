// The terminal's input turned into the program's key codes (F1 = -59, ...).
//
// A pure function of the bytes: the terminal console feeds it what the
// terminal sends, the tests and the fuzzer feed it recorded input. Terminals
// disagree on what they send, so the sequences the terminal library does not
// know are parsed here, and anything that is not a key the program uses is
// dropped whole, never passed on as stray characters.
#pragma once

#include <span>
#include <vector>

namespace platform {

// What the decoder reads, one input at a time: a byte the terminal sent
// (0..255), a key the terminal library decoded itself (a code of
// kLibraryKeyBase or more), or kNoInput when nothing came in the short wait
// for the next byte of a sequence.
inline constexpr int kNoInput = -1;
inline constexpr int kLibraryKeyBase = 256;

class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // The next input of the sequence being read, or kNoInput.
  virtual int Next() = 0;
  // Gives back `input`, the last one Next gave, to begin the next key.
  virtual void Unget(int input) = 0;
};

struct KeyDecoderSettings {
  bool utf8 = false;      // the terminal sends UTF-8: a byte of 128 or more begins a character
  bool sgrMouse = false;  // the library's mouse key begins an SGR report ("ESC [ <")
  int mouseKey = -1;      // the library's code for the start of a mouse report; -1: none
  // The program's key for any other library code (0 when none); may be null.
  int (*libraryKey)(int code) = nullptr;
};

// The program's key code for the input `first` and what follows it in
// `input`, read only as far as the key's sequence goes; 0 for input that is
// no key the program uses. `first` is never kNoInput.
int DecodeKey(int first, KeyInput& input, const KeyDecoderSettings& settings);

// Every key of `inputs` in order (0s left out), as the console would deliver
// them: the end of `inputs` reads as kNoInput.
std::vector<int> DecodeKeys(std::span<const int> inputs, const KeyDecoderSettings& settings);

// Whether `key` is a code the decoder may give: a printable ASCII character
// or one of the program's keys.
bool IsDecodedKey(int key);

}  // namespace platform
