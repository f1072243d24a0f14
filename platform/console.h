// The 80 x 25 text console that every screen draws on.
//
// Characters are single bytes in code page 437, so that the line-drawing
// characters 179..218 keep the numbers the toolkit's arms tables use; a back end
// that shows them on a Unicode terminal translates them (Cp437ToUnicode).
// Coordinates are 1-based: columns 1..80, rows 1..25.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kConsoleColumns = 80;
inline constexpr int kConsoleRows = 25;

// The 16 colours of the text console.
enum Colour : std::uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// Key codes: the character code of an ordinary key, minus the scan code of an
// extended key.
namespace keys {
// Ctrl-C and Ctrl-\ arrive as their characters; no screen uses them.
inline constexpr int kCtrlC = 3;
inline constexpr int kCtrlBackslash = 28;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kAltR = -19;
inline constexpr int kF1 = -59;
inline constexpr int kF2 = -60;
inline constexpr int kF3 = -61;
inline constexpr int kF4 = -62;
inline constexpr int kF5 = -63;
inline constexpr int kF6 = -64;
inline constexpr int kF7 = -65;
inline constexpr int kF8 = -66;
inline constexpr int kF9 = -67;
inline constexpr int kF10 = -68;
inline constexpr int kHome = -71;
inline constexpr int kUp = -72;
inline constexpr int kPgUp = -73;
inline constexpr int kLeft = -75;
inline constexpr int kRight = -77;
inline constexpr int kEnd = -79;
inline constexpr int kDown = -80;
inline constexpr int kPgDn = -81;
inline constexpr int kIns = -82;
inline constexpr int kDel = -83;
}  // namespace keys

// One cell of the screen.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = kLightGrey;
  std::uint8_t bg = kBlack;
  bool operator==(const Cell&) const = default;
};

// Cursor shape as start and end scan line (6..7 on a colour display).
struct CursorShape {
  int start = 6;
  int end = 7;
};

class Console {
 public:
  virtual ~Console() = default;

  // Colour for the characters written and the areas cleared from now on.
  virtual void SetColours(std::uint8_t fg, std::uint8_t bg) = 0;
  // Moves the cursor; positions outside the screen are clamped to it.
  virtual void MoveTo(int col, int row) = 0;
  virtual int CursorColumn() const = 0;
  virtual int CursorRow() const = 0;
  // Writes the characters at the cursor in the current colours and moves the
  // cursor past them. Writing stops at column 80 of the row (no wrap, no scroll).
  virtual void Write(std::string_view text) = 0;
  // Clears rows top..bottom x columns left..right to blanks in the current colours.
  virtual void Clear(int top, int left, int bottom, int right) = 0;
  virtual void SetCursorVisible(bool visible, CursorShape shape) = 0;
  // Waits for a key and returns its code (see namespace keys).
  virtual int ReadKey() = 0;
  // Whether a key is waiting to be read.
  virtual bool KeyWaiting() = 0;
  // Makes what was written visible (a no-op where writes show at once).
  virtual void Flush() = 0;
  // The screen as it now stands.
  virtual Cell CellAt(int col, int row) const = 0;

  // For graphics shown inline in a terminal. Writes bytes straight to the
  // terminal, past the cells (false where there is no such terminal).
  virtual bool WriteToTerminal(std::string_view /*bytes*/) { return false; }
  // Sends a query to the terminal and collects its answer until `terminator`
  // ends a control sequence (ESC [ ...) of it or `timeoutMs` passes ("" where
  // there is no terminal).
  virtual std::string QueryTerminal(std::string_view /*query*/, std::string_view /*terminator*/,
                                    int /*timeoutMs*/) {
    return {};
  }
  // Clears the terminal and paints every cell again, over whatever an inline
  // image left there.
  virtual void RepaintAll() {}

  // The terminal's answer to the inline-graphics query, once it has been
  // asked. What a terminal can show does not change while the program runs,
  // and a terminal that does not answer makes every question wait out its
  // whole timeout, so the question is asked once per console.
  std::optional<std::string> graphicsQueryAnswer;
};

// A console that keeps the screen as a buffer of cells: colours, cursor,
// writes that stop at column 80 (no wrap, no scroll) and clipped clears. A back
// end that shows the screen somewhere hears of every changed cell.
class BufferedConsole : public Console {
 public:
  void SetColours(std::uint8_t fg, std::uint8_t bg) override;
  void MoveTo(int col, int row) override;
  int CursorColumn() const override { return col_; }
  int CursorRow() const override { return row_; }
  void Write(std::string_view text) override;
  void Clear(int top, int left, int bottom, int right) override;
  void SetCursorVisible(bool visible, CursorShape shape) override;
  Cell CellAt(int col, int row) const override;

  bool CursorVisible() const { return cursor_visible_; }
  CursorShape CurrentCursorShape() const { return shape_; }
  std::uint8_t CurrentForeground() const { return fg_; }
  std::uint8_t CurrentBackground() const { return bg_; }

 protected:
  // Called after the cell at (col, row) was written or cleared.
  virtual void CellChanged(int /*col*/, int /*row*/) {}
  // Called after the cursor's visibility or shape changed.
  virtual void CursorChanged() {}

 private:
  Cell cells_[kConsoleRows][kConsoleColumns]{};
  int col_ = 1;
  int row_ = 1;
  std::uint8_t fg_ = kLightGrey;
  std::uint8_t bg_ = kBlack;
  bool cursor_visible_ = true;
  CursorShape shape_{};
};

// The Unicode character shown for a code page 437 byte.
char32_t Cp437ToUnicode(std::uint8_t ch);
// The code page 437 byte for a Unicode character, or 0 when it has none.
std::uint8_t UnicodeToCp437(char32_t ch);

// A text from outside the program (a file or directory name, which this system
// keeps in UTF-8) as console characters, one cell per character: each UTF-8
// character becomes its code page 437 byte, or "?" where it has none; a
// combining accent is left out, so that its letter stands for it. Bytes that
// are not part of a UTF-8 character (ASCII, or a name in an 8-bit code page)
// stay as they are. For showing only: the bytes themselves name the file.
std::string Utf8ToCp437(std::string_view text);

}  // namespace platform
