/*
 * Drives the text-mode toolkit against a scripted virtual console and checks the resulting screen:
 * characters, colours, cursor, the line record and the keys consumed. A test queues its keys,
 * calls one toolkit function that draws and perhaps waits for a key, then reads back cells by
 * 1-based column and row. Keys have to be queued before the call, because a wait with an empty
 * script throws KeyScriptExhausted; several tests use that to stop a function in mid-wait and look
 * at the screen as the user would see it. The toolkit state shared between calls is the line
 * style, the footer text, the last key and ScreenLines, the per-cell record that lets a new line
 * join the ones already drawn.
 */
#include "screens/shell/toolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_console.h"

namespace {

using platform::kBlack;
using platform::kBlue;
using platform::KeyScriptExhausted;
using platform::kLightGrey;
using platform::kYellow;
namespace keys = platform::keys;

// The first part is the title and the others are the items, separated by "/". An empty part, made
// by "//", is not an item: it puts a dividing line between its neighbours. So this string has nine
// items, numbered straight across the dividers. The doubled backslash is one character on the
// screen.
const char* const kMainMenu =
    "QUELMA3 MAIN MENU/Read Inputs From File/Save Inputs To File/Enter \\ Modify Model "
    "Inputs//Run Single Simulation/Run Multiple Simulations//View Tabular Output/View Graphics "
    "Output/Print Results//Quit";
// More than nine items, so that one digit key can mean two of them, such as 2 and 12.
const char* const kTwelveItems = "Pick/a/b/c/d/e/f/g/h/i/j/k/l";

// Encodes one code point in one, two or three bytes, so the argument has to be at most U+FFFF. For
// example U+2500, the single horizontal line, gives 0xE0 | 2, 0x80 | 0x14 and 0x80 | 0, which are
// the bytes E2 94 80.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Takes a string rather than a char because a line character is three bytes in UTF-8, which
// std::string's fill constructor cannot repeat.
std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// Gives each test a fresh console with an initialised toolkit on it, and helpers that turn regions
// of the screen into strings and colour checks. The helpers take the column first, whereas the box
// and line functions of the toolkit take the row first, or for a vertical line the column and then
// its rows.
class ToolkitTest : public ::testing::Test {
 protected:
  ToolkitTest() : tk(console) { shell::InitScreenToolkit(tk); }

  // Cells col..col+length-1 of a row, line characters as Unicode.
  std::string Text(int col, int row, int length) const {
    std::string out;
    for (char c : console.TextAt(col, row, length)) {
      // The cast matters where char is signed: the single horizontal line, 196, would otherwise
      // reach the conversion as -60.
      AppendUtf8(out, platform::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
    }
    return out;
  }

  // The rectangle of `width` columns from (col, top), one string per row.
  std::vector<std::string> Picture(int col, int top, int width, int rows) const {
    // The rows covered are top to top + rows - 1, so a box on rows 3 to 7 needs rows = 5.
    std::vector<std::string> out;
    for (int r = top; r < top + rows; ++r) out.push_back(Text(col, r, width));
    return out;
  }

  // Whether every cell of col..col+length-1 on row has these colours.
  ::testing::AssertionResult Coloured(int col, int row, int length, int fg, int bg) const {
    // Stops at the first cell that differs and reports its position and both colour pairs, so a
    // failing EXPECT_TRUE says where the colours went wrong and not just that they did.
    for (int c = col; c < col + length; ++c) {
      const platform::Cell cell = console.CellAt(c, row);
      if (cell.fg != fg || cell.bg != bg) {
        return ::testing::AssertionFailure()
               << "cell (" << c << ", " << row << ") is " << int(cell.fg) << " on " << int(cell.bg)
               << ", not " << fg << " on " << bg;
      }
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Normal(int col, int row, int length) const {
    return Coloured(col, row, length, kYellow, kBlue);
  }
  ::testing::AssertionResult Reverse(int col, int row, int length) const {
    return Coloured(col, row, length, kBlack, kLightGrey);
  }

  // Only queues the codes; they are consumed later by the toolkit call under test.
  void Keys(const std::vector<int>& codes) {
    for (int code : codes) console.PushKey(code);
  }

  // Has to be declared before tk: members are constructed in the order of declaration, and tk is
  // constructed with the console.
  platform::VirtualConsole console;
  shell::Toolkit tk;
};

// ---------------------------------------------------------------------------
// Start-up, colours, cursor, keys

TEST_F(ToolkitTest, ArmsTablesJoinTheLineCharacters) {
  // Codes 179 to 218 are the line characters of code page 437. Going from character to arms and
  // back has to return the same character, which also proves that no two of them share an arms
  // code.
  for (int c = 0; c < 256; ++c) {
    if (c >= 179 && c <= 218) {
      EXPECT_NE(tk.ArmsOfChar[c], 0) << c;
      EXPECT_EQ(tk.CharOfArms[tk.ArmsOfChar[c]], c) << c;
    } else {
      EXPECT_EQ(tk.ArmsOfChar[c], 0) << c;
    }
  }
  // The arms code: two bits each for down, left, right, up from the low end.
  struct Case {
    // For each direction the two bits hold 0 for no arm, 1 for a single and 2 for a double one.
    // Character 199 has double arms down and up and a single one to the right: 2 + (1 << 4) + (2
    // << 6) = 0x92.
    int ch, code;
  };
  for (const Case& k : {Case{218, 0x11}, Case{188, 0x88}, Case{197, 0x55}, Case{206, 0xAA},
                        Case{199, 0x92}, Case{207, 0x68}}) {
    EXPECT_EQ(tk.ArmsOfChar[k.ch], k.code) << k.ch;
  }
  // A single arm is the straight line of its weight.
  for (const Case& k : {Case{179, 0x01}, Case{179, 0x40}, Case{186, 0x02}, Case{186, 0x80},
                        Case{196, 0x04}, Case{196, 0x10}, Case{205, 0x08}, Case{205, 0x20}}) {
    // These codes go one way only. Code 0x01, a single arm down, gives 179, but 179 itself has the
    // arms 0x41, down and up.
    EXPECT_EQ(tk.CharOfArms[k.code], k.ch) << k.code;
  }
  // Everything else, no arms at all included, is the filled square.
  for (int code = 0; code < 256; ++code) {
    const std::uint8_t ch = tk.CharOfArms[code];
    const bool lineChar = ch >= 179 && ch <= 218;
    EXPECT_TRUE(ch == 254 || lineChar) << code;
    // A line character whose own arms differ from the code that led to it is a substitute, allowed
    // only for the eight codes with one arm.
    if (lineChar && tk.ArmsOfChar[ch] != code) {
      // Only the single-arm codes borrow a straight line.
      EXPECT_TRUE(code == 0x01 || code == 0x02 || code == 0x04 || code == 0x08 || code == 0x10 ||
                  code == 0x20 || code == 0x40 || code == 0x80)
          << code;
    }
  }
  EXPECT_EQ(tk.CharOfArms[0], 254);
  EXPECT_EQ(tk.CharOfArms[0x24], 254);  // left single, right double
}

TEST_F(ToolkitTest, StartUpClearsTheScreenAndSetsSingleLines) {
  // Put the toolkit and the screen in a state that start-up has to undo; the constructor has
  // already initialised them once, so without this the checks below would pass even if the second
  // call did nothing.
  tk.LineStyle = 2;
  console.MoveTo(5, 5);
  console.Write("junk");
  shell::InitScreenToolkit(tk);
  EXPECT_EQ(tk.LineStyle, 1);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(console.RowText(r), std::string(80, ' '));
    EXPECT_TRUE(Normal(1, r, 80));
  }
  EXPECT_FALSE(console.CursorVisible());
}

TEST_F(ToolkitTest, CursorShapeFollowsTheDisplay) {
  // Start and end give the cursor's shape: 6 to 7 on a colour display, 12 to 13 on a monochrome
  // one.
  struct Case {
    bool monochrome;
    int start, end;
  };
  for (const Case& c : {Case{false, 6, 7}, Case{true, 12, 13}}) {
    tk.MonochromeDisplay = c.monochrome;
    shell::InitScreenToolkit(tk);
    shell::SetCursorHidden(tk, false);
    EXPECT_TRUE(console.CursorVisible());
    EXPECT_EQ(console.CurrentCursorShape().start, c.start);
    EXPECT_EQ(console.CurrentCursorShape().end, c.end);
    shell::SetCursorHidden(tk, true);
    EXPECT_FALSE(console.CursorVisible());
  }
}

TEST_F(ToolkitTest, ColourSchemes) {
  shell::UseReverseColours(tk);
  EXPECT_EQ(console.CurrentForeground(), kBlack);
  EXPECT_EQ(console.CurrentBackground(), kLightGrey);
  shell::UseNormalColours(tk);
  EXPECT_EQ(console.CurrentForeground(), kYellow);
  EXPECT_EQ(console.CurrentBackground(), kBlue);
}

TEST_F(ToolkitTest, ReadKeyCodeGivesCodeAndCharacter) {
  // An extended key gives its scan code negated in LastKey and positive in LastChar, so F1 is -59
  // and 59. An ordinary character gives the same value in both; 0xE9 has to come out as 233, not
  // as a negative number that would look like an extended key.
  struct Case {
    std::vector<int> script;
    int lastKey, lastChar;
  };
  const Case cases[] = {
      {{'a'}, 'a', 'a'},
      {{keys::kEnter}, 13, 13},
      {{0xE9}, 0xE9, 0xE9},
      {{keys::kF1}, -59, 59},
      {{keys::kAltR}, -19, 19},
      {{keys::kDel}, -83, 83},
      {{0, 72}, -72, 72},  // an extended key delivered the old way, 0 then its scan code
      {{0}, 0, 0},         // a lone 0 with nothing behind it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastKey);
    Keys(c.script);
    shell::ReadKeyCode(tk);
    EXPECT_EQ(tk.LastKey, c.lastKey);
    EXPECT_EQ(tk.LastChar, c.lastChar);
    // One call has to take the whole key: in the 0, 72 case a leftover 72 would be read next as
    // the letter H.
    EXPECT_EQ(console.PendingKeys(), 0u);
  }
}

// ---------------------------------------------------------------------------
// Lines and boxes

TEST_F(ToolkitTest, CrossingBoxesMeetInCrosses) {
  // The arguments are top, left, bottom, right. The boxes cover rows 3 to 7, columns 5 to 15, and
  // rows 5 to 9, columns 10 to 20, so their edges cross at row 5, column 15 and at row 7, column
  // 10.
  shell::DrawBox(tk, 3, 5, 7, 15);
  shell::DrawBox(tk, 5, 10, 9, 20);
  const std::vector<std::string> want = {
      "┌─────────┐     ",  //
      "│         │     ",  //
      "│    ┌────┼────┐",  //
      "│    │    │    │",  //
      "└────┼────┘    │",  //
      "     │         │",  //
      "     └─────────┘",  //
  };
  EXPECT_EQ(Picture(5, 3, 16, 7), want);
}

TEST_F(ToolkitTest, LinesThroughABoxMakeTeesAndCrosses) {
  // The tees mix the two styles, since the edge keeps the box's style and the new arm has the
  // line's. The cross is made by the two inner lines alone, so it follows lineStyle whatever the
  // box is.
  struct Case {
    int boxStyle, lineStyle;
    const char* leftTee;
    const char* rightTee;
    const char* topTee;
    const char* cross;
    const char* bottomTee;
  };
  const Case cases[] = {
      {1, 1, "├", "┤", "┬", "┼", "┴"},
      {2, 1, "╟", "╢", "╤", "┼", "╧"},
      {1, 2, "╞", "╡", "╥", "╬", "╨"},
      {2, 2, "╠", "╣", "╦", "╬", "╩"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.boxStyle << " " << c.lineStyle);
    // Empties the line record as well as the screen, so that the joins come from this case's lines
    // and not from those of the case before.
    shell::ClearScreen(tk);
    // The style is toolkit state read when a line is drawn, so it is set before the box and again
    // before the lines.
    tk.LineStyle = c.boxStyle;
    shell::DrawBox(tk, 2, 2, 8, 12);
    tk.LineStyle = c.lineStyle;
    shell::DrawHorizontalLine(tk, 5, 2, 12);
    shell::DrawVerticalLine(tk, 7, 2, 8);
    EXPECT_EQ(Text(2, 5, 1), c.leftTee);
    EXPECT_EQ(Text(12, 5, 1), c.rightTee);
    EXPECT_EQ(Text(7, 2, 1), c.topTee);
    EXPECT_EQ(Text(7, 5, 1), c.cross);
    EXPECT_EQ(Text(7, 8, 1), c.bottomTee);
    // The line between the crossings is straight.
    EXPECT_EQ(Text(3, 5, 1), c.lineStyle == 1 ? "─" : "═");
    EXPECT_EQ(Text(7, 3, 1), c.lineStyle == 1 ? "│" : "║");
  }
}

TEST_F(ToolkitTest, LinesBesideTheEdgesJoinTheCorners) {
  // Each new line runs along a corner, so every join depends on the one arm
  // that corner has towards it.
  shell::DrawBox(tk, 2, 2, 8, 12);
  // Row 3 lies directly under the top edge and column 3 directly beside the left one. Their joins
  // therefore sit next to corners, and the cells around row 3, column 3 are all line characters.
  shell::DrawHorizontalLine(tk, 3, 2, 12);
  shell::DrawHorizontalLine(tk, 7, 2, 12);
  shell::DrawVerticalLine(tk, 3, 2, 8);
  shell::DrawVerticalLine(tk, 11, 2, 8);
  const std::vector<std::string> want = {
      "┌┬───────┬┐",  //
      "├┼───────┼┤",  //
      "││       ││",  //
      "││       ││",  //
      "││       ││",  //
      "├┼───────┼┤",  //
      "└┴───────┴┘",  //
  };
  EXPECT_EQ(Picture(2, 2, 11, 7), want);
}

TEST_F(ToolkitTest, DoubleBoxAroundASingleBoxWithASpaceStaysSeparate) {
  const std::vector<std::string> want = {
      "╔══════════════════╗",  //
      "║                  ║",  //
      "║ ┌──────────────┐ ║",  //
      "║ │              │ ║",  //
      "║ │              │ ║",  //
      "║ │              │ ║",  //
      "║ └──────────────┘ ║",  //
      "║                  ║",  //
      "╚══════════════════╝",  //
  };
  // Joining depends on what is already recorded, so the order of drawing could change the result.
  // The boxes share no cell and leave one blank column and row between them, so both orders have
  // to give the same picture.
  for (bool innerFirst : {true, false}) {
    SCOPED_TRACE(innerFirst ? "inner box first" : "outer box first");
    shell::ClearScreen(tk);
    auto inner = [&] {
      tk.LineStyle = 1;
      shell::DrawBox(tk, 5, 5, 9, 20);
    };
    auto outer = [&] {
      tk.LineStyle = 2;
      shell::DrawBox(tk, 3, 3, 11, 22);
    };
    if (innerFirst) {
      inner();
      outer();
    } else {
      outer();
      inner();
    }
    EXPECT_EQ(Picture(3, 3, 20, 9), want);
  }
}

TEST_F(ToolkitTest, LinesUseTheCurrentColoursAndAnEmptyRangeDrawsNothing) {
  shell::UseReverseColours(tk);
  shell::DrawHorizontalLine(tk, 3, 1, 5);
  EXPECT_EQ(Text(1, 3, 6), "───── ");
  EXPECT_TRUE(Reverse(1, 3, 5));
  // Cell 6 is beyond the line's end; it has to keep its normal colours.
  EXPECT_TRUE(Normal(6, 3, 1));

  // The end, 9, lies before the start, 10. Cell 9 is looked up in the record because a careless
  // end piece would land there: at row 6, column 9 for the horizontal line and at row 9, column 6
  // for the vertical one. ScreenLines is indexed by row, then column.
  shell::DrawHorizontalLine(tk, 6, 10, 9);
  shell::DrawVerticalLine(tk, 6, 10, 9);
  EXPECT_EQ(console.RowText(6), std::string(80, ' '));
  EXPECT_EQ(tk.ScreenLines[6][9], 0);
  EXPECT_EQ(tk.ScreenLines[9][6], 0);
}

TEST_F(ToolkitTest, TextOverALineKeepsItsRecordSoLaterLinesStillJoin) {
  shell::DrawBox(tk, 2, 2, 6, 12);
  // WriteAt takes the column first: column 2, row 4, on the left side of the box. The X replaces
  // the character on the screen but not the recorded arms, which is why the line drawn next makes
  // a tee there.
  shell::WriteAt(tk, 2, 4, "X");
  EXPECT_EQ(Text(2, 4, 1), "X");
  shell::DrawHorizontalLine(tk, 4, 2, 12);
  EXPECT_EQ(Text(2, 4, 1), "├");
  EXPECT_EQ(Text(12, 4, 1), "┤");
}

TEST_F(ToolkitTest, ClearAreaForgetsTheLinesOfExactlyItsCells) {
  // The box covers rows 5 to 10 and columns 5 to 20; the clearing below takes rows 5 to 7 and
  // columns 5 to 12, which is the top left corner with parts of two sides.
  shell::DrawBox(tk, 5, 5, 10, 20);
  const auto before = tk.ScreenLines;
  // Reverse colours and a visible cursor are set on purpose: clearing has to leave normal colours
  // in the cells and the cursor hidden whatever was in force.
  shell::UseReverseColours(tk);
  shell::SetCursorHidden(tk, false);
  shell::ClearArea(tk, 5, 5, 7, 12);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool inside = r >= 5 && r <= 7 && c >= 5 && c <= 12;
      EXPECT_EQ(tk.ScreenLines[r][c], inside ? 0 : before[r][c]) << r << "," << c;
    }
  }
  // Columns 5 to 12 are blank, and columns 13 and 14 still show the top edge.
  EXPECT_EQ(Text(5, 5, 10), "        ──");
  EXPECT_EQ(Text(5, 8, 1), "│");
  EXPECT_TRUE(Normal(5, 5, 8));
  EXPECT_FALSE(console.CursorVisible());
  // A new line at the cleared corner no longer meets the old top edge there.
  shell::DrawVerticalLine(tk, 5, 5, 7);
  // Here the new line has an arm downwards only, which is shown as the straight line. Had the
  // corner's old arm to the right stayed in the record, this cell would be a corner again.
  EXPECT_EQ(Text(5, 5, 1), "│");
  EXPECT_EQ(Text(5, 7, 1), "│");  // it still meets the side below
}

TEST_F(ToolkitTest, ClearScreenResetsTheRecordAndFooterButNotTheLineStyle) {
  // Style, box, footer, cursor and colours are all changed first, so that each check below can
  // tell a reset value from one that was never touched.
  tk.LineStyle = 2;
  shell::DrawBox(tk, 1, 1, 25, 79);
  shell::ShowFooter(tk, "footer");
  shell::SetCursorHidden(tk, false);
  shell::UseReverseColours(tk);
  shell::ClearScreen(tk);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(console.RowText(r), std::string(80, ' '));
    EXPECT_TRUE(Normal(1, r, 80));
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(tk.ScreenLines[r][c], 0);
  }
  EXPECT_EQ(tk.FooterText, "");
  EXPECT_EQ(tk.LineStyle, 2);
  EXPECT_FALSE(console.CursorVisible());
}

// ---------------------------------------------------------------------------
// Fields and footer

TEST_F(ToolkitTest, WriteFieldBlanksItsWidthThenWritesTheText) {
  console.MoveTo(1, 4);
  console.Write(std::string(30, '#'));
  // The field is columns 5 to 12. The last argument chooses the colours: false gives reverse, true
  // normal.
  shell::WriteField(tk, "abc", 5, 4, 8, false);
  EXPECT_EQ(console.TextAt(1, 4, 16), "####abc     ####");
  EXPECT_TRUE(Reverse(5, 4, 8));
  // A text longer than the field runs past it.
  shell::WriteField(tk, "longer text", 5, 4, 4, true);
  // With a width of 4 the eleven characters still go out whole, over columns 5 to 15, so a caller
  // has to cut its text if what follows must survive.
  EXPECT_EQ(console.TextAt(1, 4, 18), "####longer text###");
  EXPECT_TRUE(Normal(5, 4, 11));
}

TEST_F(ToolkitTest, FooterIsCentredOnTheLastRowInReverseColours) {
  shell::ShowFooter(tk, "Make selection and press Enter");
  EXPECT_EQ(tk.FooterText, " Make selection and press Enter ");
  // The footer is stored and drawn with a blank at each end. That makes 32 characters, which start
  // at column (80 - 32) / 2 + 1 = 25 and end at 56.
  EXPECT_EQ(console.TextAt(25, 25, 32), " Make selection and press Enter ");
  EXPECT_TRUE(Reverse(25, 25, 32));
  EXPECT_EQ(console.TextAt(24, 25, 1), " ");
  EXPECT_TRUE(Normal(24, 25, 1));
  EXPECT_TRUE(Normal(57, 25, 1));
}

TEST_F(ToolkitTest, ShorterFooterPutsBackTheLineUnderTheOldOne) {
  shell::DrawHorizontalLine(tk, 25, 2, 79);
  shell::ShowFooter(tk, "Make selection and press Enter");
  // The line put back has to be single even when double lines are in force, and the style is left
  // at 1 afterwards, so a caller drawing double lines has to set it again.
  tk.LineStyle = 2;
  shell::ShowFooter(tk, "Esc");
  EXPECT_EQ(tk.FooterText, " Esc ");
  EXPECT_EQ(tk.LineStyle, 1);
  // " Esc " takes columns 38 to 42. The old footer took 25 to 56, so the line has to return on
  // both sides of the new one, in normal colours.
  const std::string want = " " + Repeat("─", 36) + " Esc " + Repeat("─", 37) + " ";
  EXPECT_EQ(Text(1, 25, 80), want);
  EXPECT_TRUE(Normal(23, 25, 15));
  EXPECT_TRUE(Reverse(38, 25, 5));
  EXPECT_TRUE(Normal(43, 25, 15));

  // An empty footer leaves only the line.
  shell::ShowFooter(tk, "");
  // An empty footer is stored as empty, without the two blanks that surround a text.
  EXPECT_EQ(tk.FooterText, "");
  EXPECT_EQ(Text(1, 25, 80), " " + Repeat("─", 78) + " ");
}

TEST_F(ToolkitTest, LongerFooterSimplyCoversTheShorterOne) {
  shell::DrawHorizontalLine(tk, 25, 2, 79);
  shell::ShowFooter(tk, "Esc");
  shell::ShowFooter(tk, "Press Any Key To Continue");
  // 27 characters from column 27 to 53, which cover the old footer on columns 38 to 42 completely;
  // nothing has to be put back, and the line goes on at 26 and 54.
  EXPECT_EQ(console.TextAt(27, 25, 27), " Press Any Key To Continue ");
  EXPECT_EQ(Text(26, 25, 1), "─");
  EXPECT_EQ(Text(54, 25, 1), "─");
}

// ---------------------------------------------------------------------------
// Line entry

struct EditCase {
  // Shown by SCOPED_TRACE when the case fails.
  const char* name;
  std::vector<int> script;  // the first key is read before EditLine, as callers do
  int maxLength;
  const char* allowed;  // nullptr: every printable character
  std::string wantText;
  // The key that ended the entry, which the caller finds in LastKey.
  int wantLastKey;
};

TEST_F(ToolkitTest, EditLineCases) {
  using namespace keys;
  // A key that is not allowed, or does not fit in maxLength, is consumed and dropped. A control or
  // extended key outside the editing ones ends the entry, so callers can act on arrows, Tab or
  // Esc.
  const EditCase cases[] = {
      {"first key is typed", {'a', 'b', 'c', kEnter}, 10, nullptr, "abc", kEnter},
      {"Enter first gives empty text", {kEnter}, 10, nullptr, "", kEnter},
      {"Backspace drops the last", {'a', 'b', kBackspace, 'c', kEnter}, 10, nullptr, "ac", kEnter},
      {"Backspace on nothing", {kBackspace, 'x', kEnter}, 10, nullptr, "x", kEnter},
      {"Del starts again", {'a', 'b', kDel, 'c', kTab}, 10, nullptr, "c", kTab},
      {"Del first", {kDel, 'z', kEnter}, 10, nullptr, "z", kEnter},
      {"only allowed characters",
       {'1', 'a', '2', '.', '5', 'x', kEnter},
       10,
       "0123456789.",
       "12.5",
       kEnter},
      {"not beyond maxLength", {'a', 'b', 'c', 'd', 'e', 'f', kEnter}, 3, nullptr, "abc", kEnter},
      {"Esc ends and stays", {'a', 'b', kEsc}, 10, nullptr, "ab", kEsc},
      {"an arrow ends", {'a', kUp}, 10, nullptr, "a", kUp},
      {"a function key ends", {'q', kF1}, 10, nullptr, "q", kF1},
      {"a control key ends", {'q', 1, 'r'}, 10, nullptr, "q", 1},
  };
  std::string printable;
  for (int c = 32; c < 127; ++c) printable += static_cast<char>(c);
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    shell::ClearScreen(tk);
    while (console.PendingKeys() > 0) console.ReadKey();
    Keys(c.script);
    const int keysBefore = console.KeysRead();
    shell::ReadKeyCode(tk);
    // The old content must not show up in any result: the entry replaces it from the first key,
    // and even Enter alone leaves the text empty.
    std::string text = "previous";
    shell::EditLine(tk, text, 10, 5, c.maxLength,
                    shell::MakeCharSet(c.allowed ? c.allowed : printable));
    EXPECT_EQ(text, c.wantText);
    EXPECT_EQ(tk.LastKey, c.wantLastKey);
    // The entry stops at the key that ended it.
    const int consumed = console.KeysRead() - keysBefore;
    // Keys behind the ending one have to stay queued for the next reader. In the last case 'r' is
    // left over: two keys were consumed, and script[1] is the control key 1. The loop's start then
    // drains such leftovers.
    EXPECT_EQ(c.script[consumed - 1], c.wantLastKey);
    // The field stays padded to maxLength in reverse colours, so characters removed by Backspace
    // or Del leave no trace on the screen.
    const std::string field =
        c.wantText + std::string(static_cast<std::size_t>(c.maxLength) - c.wantText.size(), ' ');
    EXPECT_EQ(console.TextAt(10, 5, c.maxLength), field);
    EXPECT_TRUE(Reverse(10, 5, c.maxLength));
    EXPECT_TRUE(Normal(10 + c.maxLength, 5, 1));
    EXPECT_FALSE(console.CursorVisible());
  }
}

TEST_F(ToolkitTest, EditLineShowsTheCursorAfterTheTextWhileWaiting) {
  const shell::CharSet all = shell::MakeCharSet("abc");
  std::string text;
  Keys({'a', 'b', 'c', keys::kBackspace});
  shell::ReadKeyCode(tk);
  // The script has no ending key, so the entry runs out of keys while it waits. The exception
  // leaves the screen as it was then: "ab" in columns 20 and 21 and the cursor in column 22.
  EXPECT_THROW(shell::EditLine(tk, text, 20, 8, 6, all), KeyScriptExhausted);
  EXPECT_TRUE(console.CursorVisible());
  EXPECT_EQ(console.CursorColumn(), 22);
  EXPECT_EQ(console.CursorRow(), 8);
  EXPECT_EQ(console.TextAt(20, 8, 6), "ab    ");
}

TEST_F(ToolkitTest, EditLineAtTheRightEdgeOfTheScreen) {
  std::string text;
  // Five letters fill columns 76 to 80, so the cursor's place after the text would be column 81.
  // Two times Backspace then leaves "abc", and 'x' makes "abcx"; the text must neither fold onto
  // row 6 nor lose its place.
  Keys({'a', 'b', 'c', 'd', 'e', keys::kBackspace, keys::kBackspace, 'x', keys::kEnter});
  shell::ReadKeyCode(tk);
  shell::EditLine(tk, text, 76, 5, 5, shell::MakeCharSet("abcdex"));
  EXPECT_EQ(text, "abcx");
  EXPECT_EQ(console.TextAt(76, 5, 5), "abcx ");
  EXPECT_EQ(console.RowText(6), std::string(80, ' '));
}

// ---------------------------------------------------------------------------
// Message box and status window

TEST_F(ToolkitTest, MessageBoxWhileItWaits) {
  const std::string message = "File Not Found";  // 14 characters: h = 7
  // No key is queued, so the box is still on the screen when the call is left by the exception.
  // The message starts at column 40 - h = 33, and its box runs from 38 - h = 31 to 42 + h = 49.
  EXPECT_THROW(shell::ShowMessage(tk, message), KeyScriptExhausted);

  // The single frame round the screen, in reverse colours.
  const std::string side = "│";
  EXPECT_EQ(Text(1, 1, 79), "┌" + Repeat("─", 77) + "┐");
  EXPECT_TRUE(Reverse(1, 1, 79));
  EXPECT_EQ(Text(1, 5, 1), side);
  EXPECT_EQ(Text(79, 5, 1), side);
  EXPECT_TRUE(Reverse(79, 5, 1));
  EXPECT_EQ(Text(1, 25, 1), "└");
  EXPECT_EQ(Text(79, 25, 1), "┘");
  EXPECT_EQ(Text(80, 1, 1), " ");

  // The double box round the message, columns 31 to 49, in normal colours.
  const std::vector<std::string> box = {
      "╔═════════════════╗",
      "║ File Not Found  ║",
      "╚═════════════════╝",
  };
  EXPECT_EQ(Picture(31, 10, 19, 3), box);
  EXPECT_TRUE(Normal(31, 10, 19));
  EXPECT_TRUE(Normal(31, 11, 2));
  EXPECT_TRUE(Reverse(33, 11, 14));
  // The box is two columns wider on the right than the text needs for its border, so columns 47
  // and 48 are blank inside it and 49 is the border.
  EXPECT_TRUE(Normal(47, 11, 3));

  EXPECT_EQ(console.TextAt(27, 25, 27), " Press Any Key To Continue ");
  EXPECT_TRUE(Reverse(27, 25, 27));
}

TEST_F(ToolkitTest, MessageBoxIsBlankedAfterTheKey) {
  console.PushKey('x');
  // The key ends the wait and stays in LastKey. Only the box is blanked; the outer frame and the
  // footer remain for whatever is drawn next.
  shell::ShowMessage(tk, "File Not Found");
  EXPECT_EQ(tk.LastKey, 'x');
  EXPECT_EQ(tk.LineStyle, 1);
  for (int r = 10; r <= 12; ++r) {
    EXPECT_EQ(console.TextAt(31, r, 19), std::string(19, ' ')) << r;
    EXPECT_TRUE(Normal(31, r, 19));
    EXPECT_EQ(Text(1, r, 1), "│");
    EXPECT_EQ(Text(79, r, 1), "│");
  }
  EXPECT_EQ(console.TextAt(27, 25, 27), " Press Any Key To Continue ");
}

// A message up to 75 characters is one line; a longer one is wrapped, never
// cut, so that the file name or the reason at its end can be read.
TEST_F(ToolkitTest, LongMessagesAreWrappedWhole) {
  const std::string path =
      "/home/engineer/projects/2026/upper-basin/scenarios/quelma3-print-001.out";
  // 61 characters with the closing blank. The path has 72, so the two together are too long for
  // one line.
  const std::string words = "No print server answered; File error 5 (file access denied): ";
  std::string letters75;
  for (int i = 0; i < 75; ++i) letters75 += static_cast<char>('A' + i % 26);
  std::string huge = "File error 5 (file access denied): ";
  while (huge.size() < 600) huge += "deep/";
  huge += "river.qm3";
  struct Case {
    std::string message;
    std::vector<std::string> lines;
  };
  // In the second case the blank is preferred to the "/" after "home", which would also still fit,
  // and the path gets a line to itself. In the fourth the pieces are 70 long because 35 characters
  // of introduction and seven times "deep/" make 70; its last line is "..." and 69 characters, 72
  // in all.
  const std::vector<Case> cases = {
      {letters75, {letters75}},
      // broken at the last blank that fits
      {words + path, {"No print server answered; File error 5 (file access denied):", path}},
      // a path without blanks after its last "/" that fits
      {"Cannot write " + path + path,
       {"Cannot write /home/engineer/projects/2026/upper-basin/scenarios/",
        "quelma3-print-001.out/home/engineer/projects/2026/upper-basin/scenarios/",
        "quelma3-print-001.out"}},
      // too long for five lines: the end stays, behind "..."
      {huge,
       {huge.substr(0, 70), huge.substr(70, 70), huge.substr(140, 70), huge.substr(210, 70),
        "..." + huge.substr(huge.size() - 69)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_THROW(shell::ShowMessage(tk, c.message), KeyScriptExhausted);
    std::size_t width = 0;
    for (const std::string& line : c.lines) width = std::max(width, line.size());
    // The widest line sets the box for all of them, and each line starts at the same column, 40 -
    // h. With 72 characters h is 36 and the box runs from column 2 to 78, just inside the frame at
    // 1 and 79.
    const int h = static_cast<int>(width) / 2;
    const int bottom = 11 + static_cast<int>(c.lines.size());
    for (std::size_t k = 0; k < c.lines.size(); ++k) {
      const int row = 11 + static_cast<int>(k);
      EXPECT_EQ(console.TextAt(40 - h, row, static_cast<int>(c.lines[k].size())), c.lines[k]);
      EXPECT_TRUE(Reverse(40 - h, row, static_cast<int>(c.lines[k].size())));
      EXPECT_EQ(Text(38 - h, row, 1), "║");
      EXPECT_EQ(Text(42 + h, row, 1), "║");
    }
    // One line of 75 is left out of this check: h is 37, so its box runs from column 1 to 79 and
    // its sides fall on the frame.
    if (c.lines.size() > 1) {  // a wrapped message's box keeps off the frame
      EXPECT_EQ(Text(38 - h, 10, 1), "╔");
      EXPECT_EQ(Text(42 + h, bottom, 1), "╝");
      EXPECT_GE(38 - h, 2);
      EXPECT_LE(42 + h, 78);
    }
  }
  // After the key the whole box is blanked, the frame kept.
  console.PushKey('x');
  shell::ShowMessage(tk, words + path);
  for (int r = 10; r <= 13; ++r) {
    EXPECT_EQ(console.TextAt(2, r, 77), std::string(77, ' ')) << r;
    EXPECT_EQ(Text(1, r, 1), "│");
  }
}

TEST_F(ToolkitTest, MessagesAndStatusLinesShowUtf8NamesAndKeepTheirEnds) {
  EXPECT_THROW(shell::ShowMessage(tk, "File error 2 (file not found): Z\xC3\xBCrich.qm3"),
               KeyScriptExhausted);
  // The two UTF-8 bytes C3 BC become the single code page 437 byte 81, so the name takes one cell
  // for each character.
  EXPECT_NE(console.RowText(11).find("file not found): Z\x81rich.qm3"), std::string::npos);

  const std::string deep = "/srv/rivers/" + std::string(60, 'd') + "/Z\xC3\xBCrich.qm3";
  shell::ShowStatusWindow(tk, "Reading data from file:", deep, true);
  const std::string full = "/srv/rivers/" + std::string(60, 'd') + "/Z\x81rich.qm3";
  // The inside of the window is 59 columns, 11 to 69. The name has 83 characters, so "..." and its
  // last 56 are shown; the count is made in converted characters, not in UTF-8 bytes.
  const std::string shown = "..." + full.substr(full.size() - 56);
  EXPECT_EQ(shown.size(), 59u);
  EXPECT_EQ(console.TextAt(11, 14, 59), shown);
  EXPECT_EQ(Text(10, 14, 1), "║");
  EXPECT_EQ(Text(70, 14, 1), "║");

  // A heading with a lead-in keeps the lead-in and the name's end.
  shell::ShowStatusWindow(tk, "Analyzing file ", deep, "", true);
  // The lead-in takes 15 of the 59 columns and "..." three, which leaves 41 for the end of the
  // name.
  EXPECT_EQ(console.TextAt(11, 13, 59), "Analyzing file ..." + full.substr(full.size() - 41));
}

TEST_F(ToolkitTest, StatusWindowShowsCentredLinesAndKeepsTheOtherRow) {
  shell::SetCursorHidden(tk, false);
  // The last argument true draws the whole window anew. With false, as in the calls below, only a
  // row whose text is not empty is rewritten, so progress can change without touching the heading.
  shell::ShowStatusWindow(tk, "Simulation In Progress", "", true);
  EXPECT_FALSE(console.CursorVisible());
  EXPECT_EQ(tk.LineStyle, 1);
  // The double window on rows 12..15, columns 10..70, inside the single frame.
  EXPECT_EQ(Text(10, 12, 1), "╔");
  EXPECT_EQ(Text(70, 12, 1), "╗");
  EXPECT_EQ(Text(10, 15, 1), "╚");
  EXPECT_EQ(Text(70, 15, 1), "╝");
  EXPECT_EQ(Text(10, 14, 1), "║");
  EXPECT_EQ(Text(1, 1, 1), "┌");
  EXPECT_EQ(Text(79, 25, 1), "┘");
  // Centred in the 59 inner columns: 11 + (59 - 22) / 2 = 29.
  EXPECT_EQ(console.TextAt(29, 13, 22), "Simulation In Progress");
  EXPECT_TRUE(Normal(11, 13, 59));
  EXPECT_EQ(console.TextAt(11, 14, 59), std::string(59, ' '));

  shell::ShowStatusWindow(tk, "", "Simulating in reach 12 of 12", false);
  EXPECT_EQ(console.TextAt(29, 13, 22), "Simulation In Progress");
  EXPECT_EQ(console.TextAt(26, 14, 28), "Simulating in reach 12 of 12");

  // A shorter line replaces the longer one whole; the heading row stays.
  shell::ShowStatusWindow(tk, "", "Done", false);
  // The row is blanked across the inner width before the new text, so nothing of the 28 characters
  // of the longer line remains and the window's sides stay intact.
  EXPECT_EQ(console.TextAt(11, 14, 59), std::string(27, ' ') + "Done" + std::string(28, ' '));
  EXPECT_EQ(Text(10, 14, 1), "║");
  EXPECT_EQ(Text(70, 14, 1), "║");
  EXPECT_EQ(console.TextAt(29, 13, 22), "Simulation In Progress");

  shell::ShowStatusWindow(tk, "Next", "", false);
  EXPECT_EQ(console.TextAt(11, 13, 59), std::string(27, ' ') + "Next" + std::string(28, ' '));
  EXPECT_EQ(console.TextAt(38, 14, 4), "Done");
  EXPECT_TRUE(Normal(11, 14, 59));
}

// ---------------------------------------------------------------------------
// Menu

TEST_F(ToolkitTest, MainMenuLayout) {
  console.PushKey(keys::kEnter);
  int choice = 1;
  shell::SelectFromMenu(tk, choice, kMainMenu);
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(tk.LineStyle, 1);
  EXPECT_FALSE(console.CursorVisible());

  const std::vector<std::string> box = {
      "╔═══════════════════════════════════╗",   //
      "║ [1]  Read Inputs From File        ║",   //
      "║                                   ║",   //
      "║ [2]  Save Inputs To File          ║",   //
      "║                                   ║",   //
      "║ [3]  Enter \\ Modify Model Inputs  ║",  //
      "╟───────────────────────────────────╢",   //
      "║ [4]  Run Single Simulation        ║",   //
      "║                                   ║",   //
      "║ [5]  Run Multiple Simulations     ║",   //
      "╟───────────────────────────────────╢",   //
      "║ [6]  View Tabular Output          ║",   //
      "║                                   ║",   //
      "║ [7]  View Graphics Output         ║",   //
      "║                                   ║",   //
      "║ [8]  Print Results                ║",   //
      "╟───────────────────────────────────╢",   //
      "║ [9]  Quit                         ║",   //
      "╚═══════════════════════════════════╝",   //
  };
  // The longest item has 27 characters and is stored with a blank before it, 28 in all. The sides
  // are then at 36 - 28 / 2 = 22 and 28 / 2 + 44 = 58. Item k is on row 5 + 2k, and a divider uses
  // the row between two items that would otherwise be blank.
  EXPECT_EQ(Picture(22, 6, 37, 19), box);
  // Nothing else beside the box on its rows.
  for (int r = 6; r <= 24; ++r) {
    EXPECT_EQ(console.TextAt(1, r, 21), std::string(21, ' ')) << r;
    EXPECT_EQ(console.TextAt(59, r, 22), std::string(22, ' ')) << r;
  }

  // The title box.
  const std::vector<std::string> title = {
      "╔═══════════════════════════════╗",  //
      "║       QUELMA3 MAIN MENU       ║",  //
      "╚═══════════════════════════════╝",  //
  };
  EXPECT_EQ(Picture(25, 2, 33, 3), title);
  EXPECT_EQ(console.TextAt(32, 3, 18), " QUELMA3 MAIN MENU");
  EXPECT_EQ(console.RowText(1), std::string(80, ' '));
  EXPECT_EQ(console.RowText(5), std::string(80, ' '));

  // Row 25: the single line from column 2 to 79 under the footer.
  EXPECT_EQ(Text(1, 25, 80),
            " " + Repeat("─", 23) + " Make selection and press Enter " + Repeat("─", 23) + " ");
  EXPECT_TRUE(Reverse(25, 25, 32));
  EXPECT_TRUE(Normal(2, 25, 23));
  EXPECT_TRUE(Normal(57, 25, 23));

  // Colours: the highlighted item black on light grey over the field, the
  // rest of the menu yellow on blue.
  for (int r = 2; r <= 24; ++r) {
    // Row 7 holds item 1, the one chosen. The highlight covers the field of 28 columns, 28 to 55,
    // but not the number before it.
    if (r == 7) {
      EXPECT_TRUE(Normal(1, r, 27));
      EXPECT_TRUE(Reverse(28, r, 28));
      EXPECT_TRUE(Normal(56, r, 25));
    } else {
      EXPECT_TRUE(Normal(1, r, 80)) << r;
    }
  }
}

TEST_F(ToolkitTest, MovingTheHighlightRepaintsTheItems) {
  Keys({keys::kDown, keys::kDown, keys::kEnter});
  int choice = 1;
  shell::SelectFromMenu(tk, choice, kMainMenu);
  EXPECT_EQ(choice, 3);
  // The items passed on the way have to return to normal colours; only row 11, item 3, stays
  // highlighted.
  EXPECT_TRUE(Normal(28, 7, 28));
  EXPECT_TRUE(Normal(28, 9, 28));
  EXPECT_TRUE(Reverse(28, 11, 28));
  EXPECT_EQ(console.TextAt(28, 11, 28), " Enter \\ Modify Model Inputs");
  EXPECT_EQ(console.TextAt(28, 9, 28), " Save Inputs To File        ");
}

TEST_F(ToolkitTest, MenuStartsOnTheGivenItem) {
  console.PushKey(keys::kEnter);
  // The argument goes both ways: the item highlighted at first on the way in, the item chosen on
  // the way out. Item 6 is on row 5 + 2 * 6 = 17.
  int choice = 6;
  shell::SelectFromMenu(tk, choice, kMainMenu);
  EXPECT_EQ(choice, 6);
  EXPECT_EQ(console.KeysRead(), 1);
  EXPECT_TRUE(Reverse(28, 17, 28));
  EXPECT_TRUE(Normal(28, 7, 28));
}

// One run through a menu: the item it starts on, the keys pressed and the choice expected at the
// end, where -1 means that Esc was pressed.
struct MenuCase {
  const char* name;
  const char* menu;
  int start;
  std::vector<int> script;
  int want;
};

TEST_F(ToolkitTest, MenuKeys) {
  using namespace keys;
  // A key counts as its distance from '0', wrapped into the menu: with nine items '0' goes to 9
  // and ':', which is 10, to 1, but ';' is 11 and does nothing. With twelve items '=' is 13 and
  // goes to 1. A digit prefers the item ten higher if there is one, unless the highlight is
  // already on it: '2' goes from 3 to 12, and from 12 to 2.
  const MenuCase cases[] = {
      {"digit", kMainMenu, 1, {'3', kEnter}, 3},
      {"0 wraps to the last item", kMainMenu, 1, {'0', kEnter}, 9},
      {"0 from the middle", kMainMenu, 5, {'0', kEnter}, 9},
      {": wraps to the first item", kMainMenu, 5, {':', kEnter}, 1},
      {"; is not a digit of a 9-item menu", kMainMenu, 4, {';', kEnter}, 4},
      {"other keys do nothing", kMainMenu, 4, {'x', kF1, kPgDn, kEnter}, 4},
      {"Home", kMainMenu, 4, {kHome, kEnter}, 1},
      {"End", kMainMenu, 4, {kEnd, kEnter}, 9},
      {"Up wraps", kMainMenu, 1, {kUp, kEnter}, 9},
      {"Down wraps", kMainMenu, 9, {kDown, kEnter}, 1},
      {"Up and Down", kMainMenu, 4, {kDown, kDown, kUp, kEnter}, 5},
      {"Esc", kMainMenu, 6, {kEsc}, -1},
      {"Esc after moving", kMainMenu, 1, {kDown, kEsc}, -1},
      {"F10 chooses", kMainMenu, 4, {kDown, kF10}, 5},
      {"2 goes to 12 from 3", kTwelveItems, 3, {'2', kEnter}, 12},
      {"5 goes to 5 from 3", kTwelveItems, 3, {'5', kEnter}, 5},
      {"1 from 1 goes to 11", kTwelveItems, 1, {'1', kEnter}, 11},
      {"1 from 5 goes to 11", kTwelveItems, 5, {'1', kEnter}, 11},
      {"1 from 11 goes to 1", kTwelveItems, 11, {'1', kEnter}, 1},
      {"2 from 12 goes to 2", kTwelveItems, 12, {'2', kEnter}, 2},
      {"= wraps in a 12-item menu", kTwelveItems, 3, {'=', kEnter}, 1},
      {"digits in turn", kTwelveItems, 7, {'3', '0', kEnter}, 10},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    Keys(c.script);
    int choice = c.start;
    shell::SelectFromMenu(tk, choice, c.menu);
    EXPECT_EQ(choice, c.want);
    // The ending key stays in LastKey, so a caller can tell F10 from Enter although both choose
    // the highlighted item.
    EXPECT_EQ(tk.LastKey, c.script.back());
    EXPECT_EQ(console.PendingKeys(), 0u);
  }
}

TEST_F(ToolkitTest, ShortTitleMenuHasNoTitleBoxAndSingleLines) {
  struct Case {
    const char* menu;
    bool titleBox;
    int maxLen;  // the longer of " YES" and the stored title
  };
  // A title of five characters gets the title box, double lines and the line on row 25; one of
  // four or fewer gets none of them. The blank stored before a title counts in the width, so "
  // Four" is 5 and " Five!" is 6.
  for (const Case& c : {Case{"Go/YES//NO", false, 4}, Case{"Four/YES//NO", false, 5},
                        Case{"Five!/YES//NO", true, 6}}) {
    SCOPED_TRACE(c.menu);
    console.PushKey(keys::kEnter);
    int choice = 2;
    shell::SelectFromMenu(tk, choice, c.menu);
    EXPECT_EQ(choice, 2);
    const int maxLen = c.maxLen;
    // The halves are integer divisions, so widths 4 and 5 give the same box, columns 34 to 46, and
    // width 6 gives 33 to 47.
    const int left = 36 - maxLen / 2;
    const int right = maxLen / 2 + 44;
    // Two items: the box spans rows 13..17.
    EXPECT_EQ(Text(left, 13, 1), c.titleBox ? "╔" : "┌");
    EXPECT_EQ(Text(right, 17, 1), c.titleBox ? "╝" : "┘");
    EXPECT_EQ(Text(left, 15, 1), c.titleBox ? "╟" : "├");
    EXPECT_EQ(Text(right, 15, 1), c.titleBox ? "╢" : "┤");
    EXPECT_EQ(console.TextAt(left + 2, 14, 9), std::string("[1] ") + " YES ");
    EXPECT_EQ(console.TextAt(left + 2, 16, 8), std::string("[2] ") + " NO ");
    EXPECT_TRUE(Reverse(left + 6, 16, maxLen));
    if (c.titleBox) {
      EXPECT_EQ(Text(25, 2, 1), "╔");
      EXPECT_EQ(console.TextAt(38, 3, 6), " Five!");
      EXPECT_EQ(Text(2, 25, 1), "─");
    } else {
      for (int r = 1; r <= 12; ++r) EXPECT_EQ(console.RowText(r), std::string(80, ' ')) << r;
      EXPECT_EQ(console.TextAt(1, 25, 24), std::string(24, ' '));
    }
    EXPECT_EQ(console.TextAt(25, 25, 32), " Make selection and press Enter ");
  }
}

TEST_F(ToolkitTest, MenuTooTallForTheScreenIsClippedNotFolded) {
  // Twelve items reach past row 25 (item 12 on row 26, the bottom edge on
  // row 27); what does not fit is left out, not drawn on the last row.
  const std::string first(39, '=');  // stored with its blank: 40, columns 16..64
  // The four-letter title means no line is drawn along row 25, so the box's sides can be seen
  // there beside the footer.
  const std::string menu = "Wide/" + first + "/b/c/d/e/f/g/h/i/j/k/l";
  Keys({keys::kEnd, keys::kEnter});
  int choice = 1;
  shell::SelectFromMenu(tk, choice, menu);
  // Items below the screen can still be reached and chosen; only their drawing is left out.
  EXPECT_EQ(choice, 12);
  // A two-digit number starts one column further left, at 17 and not 18, so that the closing
  // brackets stay in line.
  EXPECT_EQ(console.TextAt(17, 24, 8), "[11]  k ");  // item 11 on row 24
  // Row 25 holds the sides running on below the screen and the footer.
  EXPECT_EQ(Text(1, 25, 24), std::string(15, ' ') + "│" + std::string(8, ' '));
  EXPECT_EQ(console.TextAt(25, 25, 32), " Make selection and press Enter ");
  EXPECT_EQ(Text(57, 25, 24), std::string(7, ' ') + "│" + std::string(16, ' '));
}

TEST(WrapIndex, Cases) {
  struct Case {
    int a, n, want;
  };
  // Results run from 1 to n, not from 0: with nine items 0 is the last and 10 the first, and -1
  // counts back from the end to 8.
  for (const Case& c : {Case{10, 9, 1}, Case{11, 9, 2}, Case{0, 9, 9}, Case{-1, 9, 8},
                        Case{1, 9, 1}, Case{9, 9, 9}, Case{13, 12, 1}}) {
    EXPECT_EQ(shell::WrapIndex(c.a, c.n), c.want) << c.a << " of " << c.n;
  }
}

}  // namespace
