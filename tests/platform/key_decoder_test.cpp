#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/printable.h"

namespace {

using platform::kLibraryKeyBase;
using platform::kNoInput;
namespace keys = platform::keys;

std::vector<int> Bytes(const std::string& text) {
  std::vector<int> out;
  for (const char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

std::vector<int> Decode(const std::vector<int>& inputs, bool utf8 = true) {
  platform::KeyDecoderSettings settings;
  settings.utf8 = utf8;
  return platform::DecodeKeys(inputs, settings);
}

TEST(KeyDecoder, TerminalSequencesGiveTheProgramsKeys) {
  const std::string forty(40, '7');
  const struct {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"a1 ~", {'a', '1', ' ', '~'}},
      {"\r\n\t\x7f\x08",
       {keys::kEnter, keys::kEnter, keys::kTab, keys::kBackspace, keys::kBackspace}},
      {"\x01\x1f\x1a", {}},  // other control characters
      {"\x03", {3}},         // Ctrl-C, a key rather than an interrupt
      {"\x1c", {28}},        // Ctrl-\, a key rather than a quit
      {"\x1b", {keys::kEsc}},
      {"\x1b\x1b", {keys::kEsc, keys::kEsc}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {keys::kUp, keys::kDown, keys::kRight, keys::kLeft}},
      {"\x1b[H\x1b[F\x1b[1;1A", {keys::kHome, keys::kEnd, keys::kUp}},
      {"\x1b[1;5Ax", {'x'}},  // Ctrl held: no key of the program
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {keys::kIns, keys::kDel, keys::kPgUp, keys::kPgDn}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {keys::kF1, keys::kF5, keys::kF6, keys::kF10}},
      {"\x1b[[A\x1b[[E", {keys::kF1, keys::kF5}},  // the Linux console
      {"\x1bOP\x1bOS\x1bOM\x1bOA", {keys::kF1, keys::kF4, keys::kEnter, keys::kUp}},
      {"\x1bO2Px", {'x'}},
      {"\x1br\x1bR\x1bq", {keys::kAltR, keys::kAltR}},
      {"\x1b[<0;10;20Mx", {'x'}},  // an SGR mouse report
      {"\x1b[M !!y", {'y'}},       // an old mouse report
      {"\x1b[?1;2cz", {'z'}},      // a private answer
      // Numbers far beyond any key: held below overflow, not wrapped onto a
      // key (4294967307 wraps to 11, F1, in 32 bits).
      {"\x1b[4294967307~x", {'x'}},
      {"\x1b[99999999999999999999999999~x", {'x'}},
      {"\x1b[1;4294967297Ax", {'x'}},
      // A parameter run longer than any key's is read to its end, not left
      // to arrive as typed digits.
      {"\x1b[" + forty + "~y", {'y'}},
      {"\x1b[" + forty + ";" + forty + "Ay", {'y'}},
      {"\xc3\xa9x", {'x'}},  // a UTF-8 character is not a key
      {"\xe2\x82\xac", {}},
      {"\xc3"
       "a",
       {'a'}},        // a broken character, and the byte after it
      {"\x1b[", {}},  // cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(Bytes(c.bytes)), c.keys) << platform::PrintableText(c.bytes);
  }
}

TEST(KeyDecoder, PausesLibraryKeysAndTheEighthBit) {
  // A pause ends a sequence: Esc, then what follows as keys of their own.
  EXPECT_EQ(Decode({27, kNoInput, '[', 'A'}), (std::vector<int>{keys::kEsc, '[', 'A'}));
  EXPECT_EQ(Decode({27, '[', kNoInput, 'A'}), (std::vector<int>{'A'}));
  // Without UTF-8, a byte with the eighth bit is a key typed with Alt.
  EXPECT_EQ(Decode(Bytes("\xf2\xd2\xe1"), false), (std::vector<int>{keys::kAltR, keys::kAltR}));

  platform::KeyDecoderSettings settings;
  settings.mouseKey = kLibraryKeyBase + 100;
  settings.libraryKey = [](int code) {
    return code == kLibraryKeyBase + 1 ? keys::kF2 : code == kLibraryKeyBase + 2 ? 12345 : 0;
  };
  const std::vector<int> inputs = {kLibraryKeyBase + 1,
                                   kLibraryKeyBase + 2,
                                   kLibraryKeyBase + 3,
                                   kLibraryKeyBase + 100,
                                   'a',
                                   'b',
                                   'c',
                                   'd'};
  // A code that is no key of the program (12345) is dropped; so is the rest
  // of a mouse report the library began.
  EXPECT_EQ(platform::DecodeKeys(inputs, settings), (std::vector<int>{keys::kF2, 'd'}));
  settings.sgrMouse = true;
  const std::vector<int> sgr = {kLibraryKeyBase + 100, '0', ';', '1', ';', '2', 'M', 'e'};
  EXPECT_EQ(platform::DecodeKeys(sgr, settings), (std::vector<int>{'e'}));
  // A library key inside a sequence ends it.
  EXPECT_EQ(platform::DecodeKeys(std::vector<int>{27, '[', kLibraryKeyBase + 1, 'f'}, settings),
            (std::vector<int>{'f'}));
}

}  // namespace
