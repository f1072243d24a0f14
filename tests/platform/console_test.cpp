/*
 * Checks the code page 437 conversions and the in-memory console that stands in for an 80 by 25
 * text screen and its keyboard. The conversions are tested in both directions, with the line
 * characters checked by shape: a table of arms for each byte must agree with the arms read from
 * the Unicode name of the character shown. The console tests write, clear and move the cursor,
 * then read back cells, rows and cursor position, with columns and rows counted from 1. Keys are
 * queued before they are read, since nothing else supplies them.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/virtual_console.h"

namespace {

using platform::Cell;
using platform::Cp437ToUnicode;
using platform::UnicodeToCp437;
using platform::VirtualConsole;

// ---------------------------------------------------------------------------
// Code page 437

struct Arms {
  // The weight of each arm: 0 for no arm, 1 for a single line and 2 for a double one.
  int up, down, left, right;
  // Needed by EXPECT_EQ, which compares two Arms as a whole.
  bool operator==(const Arms&) const = default;
};

// Lets a failed comparison print the four weights instead of raw bytes. It has to stay in the same
// namespace as Arms for the test library to find it.
std::ostream& operator<<(std::ostream& os, const Arms& a) {
  return os << "(up " << a.up << ", down " << a.down << ", left " << a.left << ", right " << a.right
            << ")";
}

// The arms of the line characters 179..218 as the screen toolkit joins them.
const std::map<int, Arms> kLineCharArms = {
    {179, {1, 1, 0, 0}}, {180, {1, 1, 1, 0}}, {181, {1, 1, 2, 0}}, {182, {2, 2, 1, 0}},
    {183, {0, 2, 1, 0}}, {184, {0, 1, 2, 0}}, {185, {2, 2, 2, 0}}, {186, {2, 2, 0, 0}},
    {187, {0, 2, 2, 0}}, {188, {2, 0, 2, 0}}, {189, {2, 0, 1, 0}}, {190, {1, 0, 2, 0}},
    {191, {0, 1, 1, 0}}, {192, {1, 0, 0, 1}}, {193, {1, 0, 1, 1}}, {194, {0, 1, 1, 1}},
    {195, {1, 1, 0, 1}}, {196, {0, 0, 1, 1}}, {197, {1, 1, 1, 1}}, {198, {1, 1, 0, 2}},
    {199, {2, 2, 0, 1}}, {200, {2, 0, 0, 2}}, {201, {0, 2, 0, 2}}, {202, {2, 0, 2, 2}},
    {203, {0, 2, 2, 2}}, {204, {2, 2, 0, 2}}, {205, {0, 0, 2, 2}}, {206, {2, 2, 2, 2}},
    {207, {1, 0, 2, 2}}, {208, {2, 0, 1, 1}}, {209, {0, 1, 2, 2}}, {210, {0, 2, 1, 1}},
    {211, {2, 0, 0, 1}}, {212, {1, 0, 0, 2}}, {213, {0, 1, 0, 2}}, {214, {0, 2, 0, 1}},
    {215, {2, 2, 1, 1}}, {216, {1, 1, 2, 2}}, {217, {1, 0, 1, 0}}, {218, {0, 1, 0, 1}},
};

// The Unicode names of the single and double box-drawing characters.
const std::map<char32_t, std::string> kBoxDrawingNames = {
    {0x2500, "LIGHT HORIZONTAL"},
    {0x2502, "LIGHT VERTICAL"},
    {0x250C, "LIGHT DOWN AND RIGHT"},
    {0x2510, "LIGHT DOWN AND LEFT"},
    {0x2514, "LIGHT UP AND RIGHT"},
    {0x2518, "LIGHT UP AND LEFT"},
    {0x251C, "LIGHT VERTICAL AND RIGHT"},
    {0x2524, "LIGHT VERTICAL AND LEFT"},
    {0x252C, "LIGHT DOWN AND HORIZONTAL"},
    {0x2534, "LIGHT UP AND HORIZONTAL"},
    {0x253C, "LIGHT VERTICAL AND HORIZONTAL"},
    {0x2550, "DOUBLE HORIZONTAL"},
    {0x2551, "DOUBLE VERTICAL"},
    {0x2552, "DOWN SINGLE AND RIGHT DOUBLE"},
    {0x2553, "DOWN DOUBLE AND RIGHT SINGLE"},
    {0x2554, "DOUBLE DOWN AND RIGHT"},
    {0x2555, "DOWN SINGLE AND LEFT DOUBLE"},
    {0x2556, "DOWN DOUBLE AND LEFT SINGLE"},
    {0x2557, "DOUBLE DOWN AND LEFT"},
    {0x2558, "UP SINGLE AND RIGHT DOUBLE"},
    {0x2559, "UP DOUBLE AND RIGHT SINGLE"},
    {0x255A, "DOUBLE UP AND RIGHT"},
    {0x255B, "UP SINGLE AND LEFT DOUBLE"},
    {0x255C, "UP DOUBLE AND LEFT SINGLE"},
    {0x255D, "DOUBLE UP AND LEFT"},
    {0x255E, "VERTICAL SINGLE AND RIGHT DOUBLE"},
    {0x255F, "VERTICAL DOUBLE AND RIGHT SINGLE"},
    {0x2560, "DOUBLE VERTICAL AND RIGHT"},
    {0x2561, "VERTICAL SINGLE AND LEFT DOUBLE"},
    {0x2562, "VERTICAL DOUBLE AND LEFT SINGLE"},
    {0x2563, "DOUBLE VERTICAL AND LEFT"},
    {0x2564, "DOWN SINGLE AND HORIZONTAL DOUBLE"},
    {0x2565, "DOWN DOUBLE AND HORIZONTAL SINGLE"},
    {0x2566, "DOUBLE DOWN AND HORIZONTAL"},
    {0x2567, "UP SINGLE AND HORIZONTAL DOUBLE"},
    {0x2568, "UP DOUBLE AND HORIZONTAL SINGLE"},
    {0x2569, "DOUBLE UP AND HORIZONTAL"},
    {0x256A, "VERTICAL SINGLE AND HORIZONTAL DOUBLE"},
    {0x256B, "VERTICAL DOUBLE AND HORIZONTAL SINGLE"},
    {0x256C, "DOUBLE VERTICAL AND HORIZONTAL"},
};

// Reads the arms out of a box-drawing name: "LIGHT DOWN AND LEFT" (one weight
// for all arms) or "DOWN SINGLE AND LEFT DOUBLE" (a weight after each part).
Arms ArmsFromName(const std::string& name) {
  // Direction words are collected in `part` until "AND" or the end of the name, then all get one
  // weight. "DOWN SINGLE AND LEFT DOUBLE" sets down to 1 at "AND" and left to 2 at the end. In
  // "LIGHT DOWN AND LEFT" neither part has a weight of its own, so both take the 1 from the front.
  std::istringstream words(name);
  std::string word;
  int common = 0;
  Arms arms{0, 0, 0, 0};
  std::vector<std::string> part;
  // Gives the collected directions their weight and empties the list for the next part. VERTICAL
  // sets both up and down, HORIZONTAL both left and right; arms that are not named stay 0.
  auto finish = [&](int weight) {
    for (const std::string& d : part) {
      if (d == "UP" || d == "VERTICAL") arms.up = weight;
      if (d == "DOWN" || d == "VERTICAL") arms.down = weight;
      if (d == "LEFT" || d == "HORIZONTAL") arms.left = weight;
      if (d == "RIGHT" || d == "HORIZONTAL") arms.right = weight;
    }
    part.clear();
  };
  // Zero means that the current part has named no weight of its own, and the common one is used.
  int partWeight = 0;
  while (words >> word) {
    if (word == "LIGHT" || word == "DOUBLE" || word == "SINGLE") {
      const int weight = word == "DOUBLE" ? 2 : 1;
      // A weight before any direction holds for the whole name, one after a direction only for
      // that part.
      if (part.empty()) {
        common = weight;
      } else {
        partWeight = weight;
      }
    } else if (word == "AND") {
      finish(partWeight != 0 ? partWeight : common);
      // Without this reset, the weight of the first part would carry over to a second part that
      // has none.
      partWeight = 0;
    } else {
      part.push_back(word);
    }
  }
  // No "AND" follows the last part, so it is closed here. For a name of one part, such as "LIGHT
  // VERTICAL", this is the only call.
  finish(partWeight != 0 ? partWeight : common);
  return arms;
}

// For example, byte 213 is listed with a single arm down and a double arm right. It must show as
// U+2552, whose name "DOWN SINGLE AND RIGHT DOUBLE" reads back as the same arms.
TEST(Cp437, LineCharactersShowAsBoxDrawingCharactersWithTheSameArms) {
  for (const auto& [byte, arms] : kLineCharArms) {
    SCOPED_TRACE(byte);
    const char32_t shown = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    const auto name = kBoxDrawingNames.find(shown);
    // Stops the test here, because the name is read through this iterator below.
    ASSERT_NE(name, kBoxDrawingNames.end())
        << "not a box-drawing character: " << static_cast<unsigned>(shown);
    EXPECT_EQ(ArmsFromName(name->second), arms) << name->second;
  }
}

TEST(Cp437, EveryByteHasItsOwnCharacterAndMapsBack) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows as the same blank as 0x20 and would break both the
  // uniqueness and the way back.
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    // The insertion reports false when the character is already in the set, that is, when an
    // earlier byte has shown it.
    EXPECT_TRUE(seen.insert(u).second) << "shared by two bytes";
    EXPECT_EQ(UnicodeToCp437(u), b);
    // Nothing a terminal would take as a control code.
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0));
  }
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(b)), b);
  // Byte 0 shows as a blank; the blank reads back as the ordinary 0x20.
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
}

TEST(Cp437, KnownCharactersOutsideTheLines) {
  struct Case {
    std::uint8_t byte;
    char32_t unicode;
  };
  // Some of these have look-alikes: 0xE1 is the sharp s and not the Greek beta, 0xE6 the micro
  // sign and not the Greek mu. 0xFF is the no-break space, which keeps it apart from the blank of
  // 0x20.
  const Case cases[] = {
      {0x01, U'\u263A'}, {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
      {0xB0, U'\u2591'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
      {0xF8, U'\u00B0'}, {0xFB, U'\u221A'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    // The cast prints the byte as a number; streamed as it is, it would come out as a character.
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.unicode) << int(c.byte);
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  // There is no nearest match: the heavy vertical line U+2503 does not fall back to the light one.
  // The line feed has no byte either, although byte 0x0A has a glyph. The result 0 is free to mean
  // "none" because no character maps back to byte 0.
  for (char32_t u : {U'\u20AC', U'\u2503', U'\u4E2D', U'\U0001F600', char32_t{0x0A}}) {
    EXPECT_EQ(UnicodeToCp437(u), 0) << static_cast<unsigned>(u);
  }
}

// ---------------------------------------------------------------------------
// The virtual console

TEST(Cp437, Utf8TextsShowOneCellPerCharacter) {
  struct Case {
    std::string utf8, shown;
  };
  // A text that is not valid UTF-8 is passed on byte for byte as a whole, while in a valid one
  // each character without a byte becomes one "?". Some literals are split so that a following "e"
  // is not read as part of the hex escape.
  const std::vector<Case> cases = {
      {"plain.qm3", "plain.qm3"},
      {"Z\xC3\xBCrich_\xC3\x84", "Z\x81rich_\x8E"},  // Zürich_Ä
      {"donn\xC3\xA9"
       "es",
       "donn\x82"
       "es"},                              // données
      {"Zu\xCC\x88rich", "Zurich"},        // a combining accent: its letter
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "??"},  // no such characters: one "?" each
      {"\xF0\x9F\x98\x80", "?"},           // four bytes, one character
      {"\xE2\x98\xBA", "?"},               // a glyph kept for control bytes
      {"Stra\xDF"
       "e",
       "Stra\xDF"
       "e"},                                             // not UTF-8: the bytes as they are
      {"\xC3", "\xC3"},                                  // a cut character
      {"\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80"},  // overlong, a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Utf8ToCp437(c.utf8), c.shown) << c.utf8;
}

TEST(VirtualConsole, StartsBlankWithTheCursorHome) {
  VirtualConsole vc;
  EXPECT_EQ(vc.RowText(1), std::string(80, ' '));
  EXPECT_EQ(vc.RowText(25), std::string(80, ' '));
  EXPECT_EQ(vc.CursorColumn(), 1);
  EXPECT_EQ(vc.CursorRow(), 1);
  EXPECT_EQ(vc.PendingKeys(), 0u);
}

TEST(VirtualConsole, WritesInTheCurrentColoursAndMovesTheCursor) {
  VirtualConsole vc;
  vc.SetColours(platform::kYellow, platform::kBlue);
  vc.MoveTo(10, 3);
  vc.Write("ab");
  // The colours belong to the cell and are taken at the time of writing, so "a" and "b" keep
  // yellow on blue after this change.
  vc.SetColours(platform::kBlack, platform::kLightGrey);
  vc.Write("c");
  EXPECT_EQ(vc.TextAt(9, 3, 5), " abc ");
  EXPECT_EQ(vc.CellAt(10, 3), (Cell{'a', platform::kYellow, platform::kBlue}));
  EXPECT_EQ(vc.CellAt(12, 3), (Cell{'c', platform::kBlack, platform::kLightGrey}));
  // The cell after the text was never written and still equals a default one.
  EXPECT_EQ(vc.CellAt(13, 3), Cell{});
  EXPECT_EQ(vc.CursorColumn(), 13);
  EXPECT_EQ(vc.CursorRow(), 3);
}

TEST(VirtualConsole, WritingStopsAtTheLastColumn) {
  VirtualConsole vc;
  vc.MoveTo(78, 5);
  vc.Write("wxyz");
  // The first text has already filled column 80 and lost its "z". The second is dropped whole and
  // must not overwrite the "y".
  vc.Write("more");
  EXPECT_EQ(vc.TextAt(78, 5, 3), "wxy");
  EXPECT_EQ(vc.RowText(6), std::string(80, ' '));  // no wrap
  EXPECT_EQ(vc.RowText(4), std::string(80, ' '));  // no scroll
  // The bottom right cell can be written without scrolling.
  vc.MoveTo(80, 25);
  vc.Write("!");
  EXPECT_EQ(vc.CellAt(80, 25).ch, '!');
  EXPECT_EQ(vc.TextAt(78, 5, 3), "wxy");
}

TEST(VirtualConsole, MoveToClampsToTheScreen) {
  struct Case {
    int col, row, wantCol, wantRow;
  };
  // Column and row are limited separately: (-5, 12) becomes (1, 12) and keeps its row.
  for (const Case& c :
       {Case{0, 0, 1, 1}, Case{81, 26, 80, 25}, Case{-5, 12, 1, 12}, Case{40, 99, 40, 25}}) {
    VirtualConsole vc;
    vc.MoveTo(c.col, c.row);
    EXPECT_EQ(vc.CursorColumn(), c.wantCol);
    EXPECT_EQ(vc.CursorRow(), c.wantRow);
  }
}

TEST(VirtualConsole, ClearBlanksExactlyTheRectangleInTheCurrentColours) {
  VirtualConsole vc;
  for (int r = 1; r <= 25; ++r) {
    vc.MoveTo(1, r);
    vc.Write(std::string(80, 'x'));
  }
  vc.SetColours(platform::kYellow, platform::kBlue);
  // The order is top, left, bottom, right, with the row first, unlike MoveTo and TextAt, which
  // take the column first. Both ends are included: rows 3 to 4 and columns 5 to 7 are cleared.
  vc.Clear(3, 5, 4, 7);
  EXPECT_EQ(vc.TextAt(4, 2, 5), "xxxxx");
  EXPECT_EQ(vc.TextAt(4, 3, 5), "x   x");
  EXPECT_EQ(vc.TextAt(4, 4, 5), "x   x");
  EXPECT_EQ(vc.TextAt(4, 5, 5), "xxxxx");
  EXPECT_EQ(vc.CellAt(5, 3), (Cell{' ', platform::kYellow, platform::kBlue}));
  // A rectangle reaching past the screen clears what lies on it.
  vc.Clear(24, 79, 30, 90);
  // Only columns 79 and 80 of rows 24 and 25 lie on the screen, so two of the four cells read here
  // are blank, and row 23 above stays filled.
  EXPECT_EQ(vc.TextAt(77, 25, 4), "xx  ");
  EXPECT_EQ(vc.TextAt(77, 23, 4), "xxxx");
}

TEST(VirtualConsole, KeysComeInOrderAndAnEmptyScriptThrows) {
  VirtualConsole vc;
  vc.PushKeys({platform::keys::kF1, 13});
  vc.PushText("A\xE9");
  vc.PushKey(platform::keys::kDel);
  EXPECT_TRUE(vc.KeyWaiting());
  // Two keys, one for each of the two bytes of the text, and the last one make five.
  EXPECT_EQ(vc.PendingKeys(), 5u);
  // Special keys are negative codes, so they cannot be confused with character bytes, which are
  // read as positive numbers.
  EXPECT_EQ(vc.ReadKey(), -59);
  EXPECT_EQ(vc.ReadKey(), 13);
  EXPECT_EQ(vc.ReadKey(), 'A');
  EXPECT_EQ(vc.ReadKey(), 0xE9);  // a byte above 127 stays a positive code
  EXPECT_EQ(vc.ReadKey(), -83);
  EXPECT_EQ(vc.KeysRead(), 5);
  EXPECT_FALSE(vc.KeyWaiting());
  // An empty queue throws instead of waiting, so a script that is too short ends the test rather
  // than hanging it.
  EXPECT_THROW(vc.ReadKey(), platform::KeyScriptExhausted);
}

TEST(VirtualConsole, CursorVisibilityAndShape) {
  VirtualConsole vc;
  vc.SetCursorVisible(true, platform::CursorShape{12, 13});
  EXPECT_TRUE(vc.CursorVisible());
  EXPECT_EQ(vc.CurrentCursorShape().start, 12);
  EXPECT_EQ(vc.CurrentCursorShape().end, 13);
  vc.SetCursorVisible(false, platform::CursorShape{6, 7});
  EXPECT_FALSE(vc.CursorVisible());
}

TEST(VirtualConsole, ScreenAsUtf8ShowsLineCharacters) {
  VirtualConsole vc;
  vc.MoveTo(1, 1);
  vc.Write("\xC9\xCD\xBB");  // a double top edge
  vc.MoveTo(80, 25);
  vc.Write("\xFE");
  const std::string screen = vc.ScreenAsUtf8();
  // Each of the three line characters takes three bytes in UTF-8, hence nine.
  EXPECT_EQ(screen.substr(0, 9), "\u2554\u2550\u2557");
  // 25 lines of 80 cells, joined by newlines.
  std::istringstream lines(screen);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) ++count;
  EXPECT_EQ(count, 25);
  // The text ends with the three bytes of the last cell, so no newline follows the last row. The
  // line count above would be 25 with or without one.
  EXPECT_EQ(screen.substr(screen.size() - 3), "\u25A0");
  EXPECT_EQ(screen.substr(screen.size() - 4, 1), " ");
}

}  // namespace
