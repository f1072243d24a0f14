// The text-screen toolkit every screen is drawn with: two colour schemes, the
// key reader, line and box drawing that joins crossings, fields, the footer, a
// one-line editor, and the menu, message box, status window and screen clear.
//
// Coordinates are 1-based (columns 1..80, rows 1..25). Characters are code
// page 437 bytes; the line characters are 179..218.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace shell {

// The toolkit's state: one instance for the interactive program, one per test.
struct Toolkit {
  explicit Toolkit(platform::Console& console) : console(&console) {}

  platform::Console* console;
  std::int16_t LastKey = 0;   // code of the last key read
  std::uint8_t LastChar = 0;  // its character (the scan code for extended keys)
  int LineStyle = 1;          // 1 single, 2 double
  // For each cell [row 1..25][col 1..80], the character last drawn there by a
  // line operation; 0 for none. Index 0 of each dimension is unused.
  std::array<std::array<std::uint8_t, 81>, 26> ScreenLines{};
  std::array<std::uint8_t, 256> ArmsOfChar{};
  std::array<std::uint8_t, 256> CharOfArms{};
  std::string FooterText;  // the footer on row 25 with its blanks
  platform::CursorShape CursorShape{6, 7};
  bool MonochromeDisplay = false;  // chooses the cursor shape 12..13
};

// Arms codes: two bits per arm (0 none, 1 single, 2 double).
inline constexpr int kArmDownShift = 0;
inline constexpr int kArmLeftShift = 2;
inline constexpr int kArmRightShift = 4;
inline constexpr int kArmUpShift = 6;

// Fills the arms tables, sets LineStyle 1, chooses the cursor shape, clears
// the screen.
void InitScreenToolkit(Toolkit& tk);

void UseNormalColours(Toolkit& tk);   // yellow on blue
void UseReverseColours(Toolkit& tk);  // black on light grey
void SetCursorHidden(Toolkit& tk, bool hide);
void ReadKeyCode(Toolkit& tk);

void ClearScreen(Toolkit& tk);
void ClearArea(Toolkit& tk, int top, int left, int bottom, int right);

// The arms a cell must have to join its four neighbours' recorded lines.
std::uint8_t ArmsAt(const Toolkit& tk, int row, int col);
void DrawHorizontalLine(Toolkit& tk, int row, int fromCol, int toCol);
void DrawVerticalLine(Toolkit& tk, int col, int fromRow, int toRow);
void DrawBox(Toolkit& tk, int top, int left, int bottom, int right);

// Writes `text` (cut to 80 characters) at the cursor in the current colours.
void WriteText(Toolkit& tk, std::string_view text);
// Writes `text` at (col, row) in the current colours.
void WriteAt(Toolkit& tk, int col, int row, std::string_view text);
// Normal or reverse colours; width blanks from (col, row), then the text
// (cut to 80 characters) from (col, row).
void WriteField(Toolkit& tk, std::string_view text, int col, int row, int width, bool normal);
void ShowFooter(Toolkit& tk, std::string_view text);

// Characters a caller allows in EditLine: a set of bytes.
using CharSet = std::array<bool, 256>;
CharSet MakeCharSet(std::string_view characters);

// One-line entry at (col, row) of at most maxLength characters; the key that
// started it must already have been read with ReadKeyCode. The entered text
// replaces `text`; the key that ended the entry stays in LastKey.
void EditLine(Toolkit& tk, std::string& text, int col, int row, int maxLength,
              const CharSet& allowed);

// The message box. A text from outside (a file name) may be in UTF-8. A text
// longer than one line of the box is wrapped onto up to five lines (rows 11 to
// 15); only one longer still is shortened, keeping its end.
void ShowMessage(Toolkit& tk, std::string_view text);
// Texts wider than the window keep their end, behind "...".
void ShowStatusWindow(Toolkit& tk, std::string_view heading, std::string_view line, bool fresh);
// The same with a heading of a fixed lead-in and a name ("Analyzing file "
// and a file name): a name too long for the window keeps its end, and the
// lead-in stays whole.
void ShowStatusWindow(Toolkit& tk, std::string_view leadIn, std::string_view name,
                      std::string_view line, bool fresh);

// `text` cut to `width` characters from the left, behind "...", so that the
// end of a path (its file name) stays visible.
std::string ShortenFromLeft(std::string_view text, std::size_t width);

// The menu: "/"-separated fields, the first the title, an empty field a
// separator after the item before it. `choice` gives the item highlighted
// first (1..n) and returns the item chosen, or -1 for Esc.
void SelectFromMenu(Toolkit& tk, int& choice, std::string_view menu);

// The item the menu moves to for index a in a menu of n items.
int WrapIndex(int a, int n);

}  // namespace shell
