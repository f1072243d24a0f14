/*
 * Runs the grid form editor on a recording console whose keys are queued in advance. A typical
 * test fills the fixture's form, queues keystrokes finishing with one that ends the form, calls
 * Run, then compares the return code, stored cells, cursor position and drawn characters. Form,
 * cursor and console last for a whole test, so a second Run starts from what the first left,
 * including the blanks that centring added to the stored text. Heading wrapping is tested by
 * direct calls without a console.
 */
#include "screens/editing/grid_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap.h"
#include "platform/virtual_console.h"
#include "tests/screens/editing/recording_console.h"
#include "tests/test_support.h"
#include "tests/tmux_support.h"

namespace {

namespace keys = platform::keys;
using editing::GridForm;

// Gives each test a cleared form with its cell store taken and the cursor at column 1, row 1.
// Tests change only the settings they are about.
class GridFormTest : public ::testing::Test {
 protected:
  GridFormTest() : tk(console) {
    shell::InitScreenToolkit(tk);
    // The store has to be taken before the form is cleared or its cells are used. EditGridForm
    // leaves at once with the Esc code when there is no store.
    EXPECT_TRUE(editing::TakeGridCells(form));
    editing::ClearGridForm(form);
  }
  // The free block size is set through a free function, so a value set by one test would outlive
  // its fixture. Zero has to let the next fixture's TakeGridCells succeed.
  ~GridFormTest() override { platform::SetLargestFreeBlockForTesting(0); }

  // A form of `n` columns of width `width` beside labels of width 10.
  void Columns(int n, int width) {
    // Index 0 is the label column and data columns count from 1. With labels 10 wide the first
    // data column starts at x = 3 + 10 = 13, and column k at 13 + (k - 1) * width. Widths beyond n
    // are left as they were.
    form.GridColumnWidths[0] = 10;
    for (int k = 1; k <= n; ++k) form.GridColumnWidths[k] = width;
  }

  // Queue the keys before calling this, as the form keeps reading until an enabled key ends it.
  // The members col and row are both the starting cell and the place where the final position is
  // found afterwards.
  int Run(int n, int m, bool doubleSpaced = false) {
    return editing::EditGridForm(tk, form, "FORM", n, m, doubleSpaced, col, row);
  }

  // Whether the cell at (x, y) is drawn black on light grey.
  bool Reversed(int x, int y) const {
    // Both colours must match, so a cell that differs in only one of them does not count as
    // highlighted.
    const platform::Cell c = console.CellAt(x, y);
    return c.fg == platform::kBlack && c.bg == platform::kLightGrey;
  }

  // Returns the stored text with its leading blanks, which is how the tests see the effect of
  // centring.
  std::string Cell(int k, int r) const { return form.Cell(k, r).str(); }

  // The console must stay declared before the toolkit: members are built in declaration order and
  // tk is constructed from it.
  testing_support::RecordingConsole console;
  shell::Toolkit tk;
  GridForm form;
  int col = 1;
  int row = 1;
};

TEST_F(GridFormTest, DrawsTitleHeadingsLabelsCellsAndCursor) {
  // A width includes one column for the separator, so width 8 shows 7 characters. The box is 2 +
  // 10 + 8 + 6 = 26 columns wide, with data columns starting at x = 13 and x = 21.
  form.GridColumnWidths = {10, 8, 6};
  form.GridColumnHeadings[0] = "Name";
  form.GridColumnHeadings[1] = "Value";
  form.GridColumnHeadings[2] = "Note";
  form.GridRowLabels[1] = "Alpha";
  form.GridRowLabels[2] = "Beta";
  form.Cell(1, 1) = "1.5";
  form.Cell(2, 1) = "ab";
  form.Cell(1, 2) = "-2";
  form.InputScreenCode = 0;
  console.PushKey(keys::kEsc);
  EXPECT_EQ(Run(2, 2, true), editing::kGridEsc);
  const std::string expected =
      "╔════════════════════════╗\n"
      "║ FORM                   ║\n"
      "╠══════════╤═══════╤═════╣\n"
      "║    Name  │ Value │ Note║\n"
      "╟──────────┼───────┼─────╢\n"
      "║ Alpha    │  1.5  │  ab ║\n"
      "║          │       │     ║\n"
      "║ Beta     │   -2  │     ║\n"
      "╚══════════╧═══════╧═════╝\n";
  const std::vector<std::string> rows = testing_support::Lines(console.ScreenAsUtf8());
  const std::vector<std::string> want = testing_support::Lines(expected);
  // Comparing all 80 columns also catches anything drawn to the right of the 26-column box.
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(testing_support::Span(rows[i], 1, 80), testing_support::Span(want[i], 1, 80))
        << "row " << i + 1;
  }
  EXPECT_EQ(testing_support::Span(rows[9], 1, 80), std::string(80, ' '));
  // The cursor cell is reversed over its column's width less the separator.
  for (int x = 13; x <= 19; ++x) EXPECT_TRUE(Reversed(x, 6)) << x;
  EXPECT_FALSE(Reversed(20, 6));
  EXPECT_FALSE(Reversed(13, 8));
  // The legend's line on row 25 from column 2 to 79.
  EXPECT_EQ(console.TextAt(1, 25, 1), " ");
  // TextAt gives the console's single-byte character codes, so line characters are written as
  // bytes here, while the picture above is compared as UTF-8.
  EXPECT_EQ(console.TextAt(2, 25, 78), std::string(78, '\xc4'));
  EXPECT_EQ(console.TextAt(80, 25, 1), " ");
  // Cells and headings were centred in the store.
  EXPECT_EQ(Cell(1, 1), "  1.5");
  // The blanks in front are (width - 1 - length) / 2, here (8 - 1 - 5) / 2 = 1.
  EXPECT_EQ(form.GridColumnHeadings[1].str(), " Value");
}

TEST_F(GridFormTest, CentringAddsBlanksAtEveryCall) {
  // The first run adds (13 - 1 - 2) / 2 = 5 blanks. The text is then 7 long, so the second adds
  // (13 - 1 - 7) / 2 = 2.5, rounded up to 3, which makes 8.
  Columns(1, 13);
  form.Cell(1, 1) = "12";
  console.PushKeys({keys::kEsc, keys::kEsc});
  Run(1, 1);
  EXPECT_EQ(Cell(1, 1), "     12");
  EXPECT_EQ(console.TextAt(13, 6, 12), "     12     ");
  Run(1, 1);
  EXPECT_EQ(Cell(1, 1), "        12");
}

TEST_F(GridFormTest, TypingFollowsTheCellsCharacterSet) {
  Columns(2, 13);
  // Only the cell in column 2, row 2 takes text; the other cells used here keep the numeric
  // setting from ClearGridForm.
  form.GridNumeric[2][2] = false;
  // A number, then letters into a number cell, then text into a text cell.
  console.PushText("1.5E-3");
  console.PushKey(keys::kEnter);
  console.PushText("abc");
  // Enter stores the entry and moves down, so after the second one the cursor is on row 3. Right
  // and Up then lead to column 2, row 2, the text cell.
  console.PushKeys({keys::kEnter, keys::kRight, keys::kUp});
  console.PushText("Mill Creek {x}");
  console.PushKey(keys::kF10);
  form.GridKeyEnabled.F10 = true;
  form.Cell(1, 2) = "7";
  EXPECT_EQ(Run(2, 3), editing::kGridF10);
  EXPECT_EQ(Cell(1, 1), "   1.5E-3");  // (13 - 1 - 6) / 2 blanks in front
  // The letters started the entry but none was kept: the cell is blank.
  EXPECT_EQ(Cell(1, 2), std::string(6, ' '));
  EXPECT_EQ(Cell(2, 2), "Mill Creek x");  // braces lie beyond "z"
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 2);
  // The entry stays on screen under the cursor.
  EXPECT_EQ(console.TextAt(26, 7, 12), "Mill Creek x");
  EXPECT_TRUE(Reversed(26, 7));
}

TEST_F(GridFormTest, EntryIsCutToTheColumnAndSpaceDoesNotStartOne) {
  // Width 6 leaves room for 5 characters, so "67" is dropped. Had the leading space started the
  // entry, the cell would hold " 1234" instead.
  Columns(1, 6);
  form.Cell(1, 1) = "1";
  console.PushKey(' ');
  console.PushText("1234567");
  console.PushKey(keys::kF10);
  form.GridKeyEnabled.F10 = true;
  Run(1, 1);
  EXPECT_EQ(Cell(1, 1), "12345");
}

TEST_F(GridFormTest, EscDuringTypingKeepsTheCellAndEndsTheForm) {
  Columns(1, 10);
  // The old value survives and is only centred: (10 - 1 - 2) / 2 = 3.5, rounded up to 4 blanks.
  form.Cell(1, 1) = "42";
  console.PushText("99");
  console.PushKey(keys::kEsc);
  EXPECT_EQ(Run(1, 1), editing::kGridEsc);
  EXPECT_EQ(Cell(1, 1), "    42");
}

TEST_F(GridFormTest, KeysEndTheFormOnlyWhenEnabled) {
  // Ties a key to the code it should return and, through a member pointer, to the flag that
  // enables it, so one loop can cover them all.
  struct KeyCase {
    int key;
    int code;
    bool editing::GridKeys::*flag;
  };
  const KeyCase cases[] = {
      {keys::kEsc, editing::kGridEsc, &editing::GridKeys::Esc},
      {keys::kF1, editing::kGridF1, &editing::GridKeys::F1},
      {keys::kF2, editing::kGridF2, &editing::GridKeys::F2},
      {keys::kF3, editing::kGridF3, &editing::GridKeys::F3},
      {keys::kF4, editing::kGridF4, &editing::GridKeys::F4},
      {keys::kPgUp, editing::kGridPgUp, &editing::GridKeys::PgUp},
      {keys::kPgDn, editing::kGridPgDn, &editing::GridKeys::PgDn},
      {keys::kF5, editing::kGridF5, &editing::GridKeys::F5},
      {keys::kF10, editing::kGridF10, &editing::GridKeys::F10},
      {keys::kAltR, editing::kGridAltR, &editing::GridKeys::AltR},
  };
  Columns(1, 10);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.code);
    // Disabled, the key does nothing and the next enabled key ends the form.
    form.GridKeyEnabled = editing::GridKeys{};
    // Some other key must be enabled to end the first run. That is F10, except when F10 itself is
    // under test, where Esc takes its place.
    form.GridKeyEnabled.F10 = c.key != keys::kF10;
    form.GridKeyEnabled.Esc = c.key == keys::kF10;
    const int other = c.key == keys::kF10 ? keys::kEsc : keys::kF10;
    console.PushKeys({c.key, other});
    EXPECT_EQ(Run(1, 1), c.key == keys::kF10 ? editing::kGridEsc : editing::kGridF10);
    form.GridKeyEnabled.*c.flag = true;
    console.PushKey(c.key);
    EXPECT_EQ(Run(1, 1), c.code);
    // An empty queue shows that the first run consumed both the ignored key and the one that ended
    // it, leaving nothing for the next case.
    EXPECT_EQ(console.PendingKeys(), 0u);
  }
}

TEST_F(GridFormTest, ClearAndScreenKeysSetTheFlags) {
  form.GridHeaderLines = 3;
  form.GridNoCursor = true;
  form.GridKeyEnabled.PgUp = true;
  form.Cell(4, 7) = "x";
  form.GridColumnWidths[2] = 9;
  editing::ClearGridForm(form);
  EXPECT_EQ(form.GridHeaderLines, 1);
  EXPECT_FALSE(form.GridNoCursor);
  EXPECT_TRUE(form.GridKeyEnabled.Esc);
  EXPECT_FALSE(form.GridKeyEnabled.PgUp);
  EXPECT_FALSE(form.GridKeyEnabled.F1);
  EXPECT_EQ(Cell(4, 7), "");
  EXPECT_EQ(form.GridColumnWidths[2], 0);
  // Index 0 holds labels and headings, so neither column 0 nor row 0 may be edited, while the far
  // corner at column 10, row 50 may.
  EXPECT_FALSE(form.GridEditable[0][5]);
  EXPECT_FALSE(form.GridEditable[3][0]);
  EXPECT_TRUE(form.GridEditable[10][50]);
  EXPECT_TRUE(form.GridNumeric[0][0]);
  editing::EnableScreenKeys(form);
  const editing::GridKeys& k = form.GridKeyEnabled;
  EXPECT_TRUE(k.F1 && k.F2 && k.F3 && k.F4 && k.F5 && k.F10 && k.Esc);
  // EnableScreenKeys leaves the paging keys and Alt-R off, so a form that wants them has to switch
  // them on itself.
  EXPECT_FALSE(k.PgUp || k.PgDn || k.AltR);
}

// One cursor walk: the starting cell, the keys pressed before F10 and the cell where the cursor
// should end.
struct MoveCase {
  const char* what;
  int startColumn, startRow;
  std::vector<int> keys;
  int column, row;
};

TEST_F(GridFormTest, MovesWrapAndSkipCellsThatCannotBeEdited) {
  Columns(3, 8);
  // Column 2 cannot be edited except on row 4, the last row.
  for (int r = 1; r <= 3; ++r) form.GridEditable[2][r] = false;
  // The grid has 3 columns and 4 rows. In the last case row 4 is the only cell of column 2 where
  // the cursor may rest, so Up and Down must both bring it back there.
  const MoveCase cases[] = {
      {"Right from the last column wraps", 3, 1, {keys::kRight}, 1, 1},
      {"Left from the first column wraps", 1, 2, {keys::kLeft}, 3, 2},
      {"Down from the last row wraps", 1, 4, {keys::kDown}, 1, 1},
      {"Enter moves down", 1, 1, {keys::kEnter}, 1, 2},
      {"Up from row 1 wraps", 3, 1, {keys::kUp}, 3, 4},
      {"Right skips the column that cannot be edited", 1, 2, {keys::kRight}, 3, 2},
      {"Left skips it too", 3, 3, {keys::kLeft}, 1, 3},
      {"Down in column 2 skips to its editable row", 2, 4, {keys::kUp, keys::kDown}, 2, 4},
  };
  form.GridKeyEnabled.F10 = true;
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    col = c.startColumn;
    row = c.startRow;
    for (int key : c.keys) console.PushKey(key);
    console.PushKey(keys::kF10);
    Run(3, 4);
    EXPECT_EQ(col, c.column);
    EXPECT_EQ(row, c.row);
  }
}

TEST_F(GridFormTest, OnTheLastRowACellThatCannotBeEditedStopsTheCursor) {
  Columns(3, 8);
  form.GridEditable[2][3] = false;
  form.GridKeyEnabled.F10 = true;
  col = 1;
  row = 3;
  console.PushKeys({keys::kRight, keys::kF10});
  Run(3, 3);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 3);
  // On an earlier row the same move skips the cell.
  form.GridEditable[2][2] = false;
  // The column is still 1 because the cursor did not move in the first run, so only the row needs
  // setting.
  row = 2;
  console.PushKeys({keys::kRight, keys::kF10});
  Run(3, 3);
  EXPECT_EQ(col, 3);
}

TEST_F(GridFormTest, ReadOnlyModeIgnoresMovesAndTyping) {
  Columns(2, 8);
  form.Cell(1, 1) = "5";
  form.GridNoCursor = true;
  form.GridKeyEnabled.PgDn = true;
  // F10 is not enabled here, so it is ignored like the moves and the digit, and only PgDn ends the
  // form.
  console.PushKeys({keys::kRight, keys::kDown, '7', keys::kEnter, keys::kF10, keys::kPgDn});
  EXPECT_EQ(Run(2, 3), editing::kGridPgDn);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(Cell(1, 1), "   5");
  // No cell is highlighted.
  for (int x = 13; x <= 27; ++x) EXPECT_FALSE(Reversed(x, 6)) << x;
}

TEST_F(GridFormTest, RowPagesOfAFiftyRowForm) {
  Columns(1, 8);
  for (int r = 1; r <= 50; ++r) form.GridRowLabels[r] = std::to_string(r);
  form.GridKeyEnabled.F10 = true;
  // Rows 1-16 on the first page; Down from 16 shows 17 on top of the second.
  row = 16;
  console.PushKeys({keys::kDown, keys::kF10});
  Run(1, 50);
  EXPECT_EQ(row, 17);
  EXPECT_EQ(console.TextAt(3, 6, 9), "17       ");
  EXPECT_EQ(console.TextAt(3, 21, 9), "32       ");
  EXPECT_TRUE(Reversed(13, 6));
  // The grid box closes under row 32 (rows + 3 high from row 3).
  EXPECT_EQ(console.TextAt(1, 22, 1), "\xc8");
  // A cursor handed in on row 49 opens the last page: rows 49 and 50.
  row = 49;
  console.PushKeys({keys::kF10});
  Run(1, 50);
  EXPECT_EQ(console.TextAt(3, 6, 2), "49");
  EXPECT_EQ(console.TextAt(3, 7, 2), "50");
  EXPECT_EQ(console.TextAt(1, 8, 1), "\xc8");
  EXPECT_TRUE(Reversed(13, 6));
  // Up from row 49 goes back to the third page, rows 33-48.
  console.PushKeys({keys::kUp, keys::kF10});
  Run(1, 50);
  EXPECT_EQ(row, 48);
  EXPECT_EQ(console.TextAt(3, 6, 2), "33");
  EXPECT_TRUE(Reversed(13, 21));
}

TEST_F(GridFormTest, DoubleSpacedRowsPageByNine) {
  Columns(1, 8);
  for (int r = 1; r <= 12; ++r) form.GridRowLabels[r] = std::to_string(r);
  form.GridKeyEnabled.F10 = true;
  row = 9;
  console.PushKeys({keys::kDown, keys::kF10});
  Run(1, 12, true);
  EXPECT_EQ(row, 10);
  EXPECT_EQ(console.TextAt(3, 6, 2), "10");
  EXPECT_EQ(console.TextAt(3, 10, 2), "12");
}

TEST_F(GridFormTest, ColumnPagesKeepTheLabels) {
  form.GridColumnWidths = {20, 20, 20, 20, 20};
  for (int k = 1; k <= 4; ++k) form.GridColumnHeadings[k] = "C" + std::to_string(k);
  form.GridRowLabels[1] = "first row";
  form.GridKeyEnabled.F10 = true;
  // 20 + 20 + 20 = 60, a fourth column would pass 78: columns 1-2, then 3-4.
  col = 2;
  console.PushKeys({keys::kRight, keys::kF10});
  Run(4, 1);
  EXPECT_EQ(col, 3);
  EXPECT_EQ(console.TextAt(3, 6, 9), "first row");
  // Column 3 takes the place that column 1 had, right after the labels at x = 3 + 20 = 23. Its
  // heading gets (20 - 1 - 2) / 2 = 8.5, rounded up to 9 blanks.
  EXPECT_EQ(console.TextAt(23, 4, 19), "         C3        ");
  EXPECT_EQ(console.TextAt(43, 4, 19), "         C4        ");
  EXPECT_EQ(console.TextAt(62, 1, 1), "\xbb");  // the box closes after two columns
  EXPECT_TRUE(Reversed(23, 6));
  // Right from column 4 wraps to column 1 on the first page.
  for (int k = 1; k <= 4; ++k) form.GridColumnHeadings[k] = "C" + std::to_string(k);
  // The headings were set afresh because the first run stored them with blanks, and another
  // centring would shift them further. The cursor is still on column 3, so the first Right reaches
  // column 4 and the second wraps.
  console.PushKeys({keys::kRight, keys::kRight, keys::kF10});
  Run(4, 1);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(console.TextAt(23, 4, 19), "         C1        ");
}

TEST_F(GridFormTest, LongHeadingsWrapOverTwoAndThreeLines) {
  // The data columns start at x = 6, 14 and 27, each one the previous start plus the previous
  // width.
  form.GridColumnWidths = {3, 8, 13, 10};
  form.GridColumnHeadings[1] = "River Mile";
  form.GridColumnHeadings[2] = "Diss. Water Toxicant (mg/L)";
  form.GridColumnHeadings[3] = "Short";
  form.GridHeaderLines = 3;
  console.PushKey(keys::kEsc);
  Run(3, 1);
  // Headings end on row 3 + 3; the lines above take the first parts.
  EXPECT_EQ(console.TextAt(6, 4, 7), "River  ");
  EXPECT_EQ(console.TextAt(6, 5, 7), "Mile   ");
  EXPECT_EQ(console.TextAt(6, 6, 7), "       ");
  EXPECT_EQ(console.TextAt(14, 4, 12), "Diss. Water ");
  EXPECT_EQ(console.TextAt(14, 5, 12), "Toxicant    ");
  EXPECT_EQ(console.TextAt(14, 6, 12), "(mg/L)      ");
  EXPECT_EQ(console.TextAt(27, 6, 9), "  Short  ");
  EXPECT_EQ(console.TextAt(27, 4, 9), "         ");
  // The separator under the headings is on row 3 + 4, the first row on 8.
  EXPECT_EQ(console.TextAt(1, 7, 1), "\xc7");

  // Clearing removes the old headings and widths and sets the heading lines back to 1, so
  // everything this second form needs is set again.
  editing::ClearGridForm(form);
  form.GridColumnWidths = {3, 8};
  form.GridColumnHeadings[1] = "Total Water Toxicant";
  form.GridHeaderLines = 2;
  console.PushKey(keys::kEsc);
  Run(1, 1);
  EXPECT_EQ(console.TextAt(6, 4, 7), "Total  ");
  EXPECT_EQ(console.TextAt(6, 5, 8), "Water To");  // the rest, cut to the width
}

TEST(HeadingLines, BreakAtBlanksThenInsideAWordAndKeepTheUnits) {
  using V = std::vector<std::string>;
  // Full lines before the last hold width - 1 characters. When the text is too long, the units are
  // kept and the word before them is cut: at width 10, " pg/L" takes 5 of 9 characters, leaving 4
  // for "oben". Units that do not fit, such as "micrograms/L" at width 10, are themselves cut to
  // the width.
  const struct {
    const char* heading;
    int width, lines;
    V parts;
  } cases[] = {
      {"Short", 10, 3, {"Short"}},
      {"Total Water Toxicant mg/L", 30, 1, {"Total Water Toxicant mg/L"}},
      {"River Mile", 8, 3, {"River", "Mile"}},
      {"Diss. Water Toxicant (mg/L)", 13, 3, {"Diss. Water", "Toxicant", "(mg/L)"}},
      {"Total Water Toxicant", 8, 2, {"Total", "Water To"}},  // the rest cut to the width
      // A word with no blank within the width is broken at the width.
      {"Total Water Pentachlorophenol ug/L", 12, 3, {"Total Water", "Pentachloro", "phenol ug/L"}},
      {"Pentachlorophenol mg/L", 12, 2, {"Pentachloro", "phenol mg/L"}},
      // Too long for its lines: the units end the last line.
      {"Total Bed Hexachlorobenzen pg/L", 10, 3, {"Total Bed", "Hexachlor", "oben pg/L"}},
      {"Total Water Hexachlorobenzen pg/L", 17, 2, {"Total Water", "Hexachlorob pg/L"}},
      {"Par Bed Polychlorinatedbiphenyls ug/mg", 10, 3, {"Par Bed", "Polychlor", "ina ug/mg"}},
      {"Dis Water Toxicant micrograms/L", 10, 3, {"Dis Water", "Toxicant", "micrograms"}},
  };
  for (const auto& c : cases) {
    const V parts = editing::HeadingLines(c.heading, c.width, c.lines);
    EXPECT_EQ(parts, c.parts) << c.heading;
    ASSERT_LE(parts.size(), static_cast<std::size_t>(c.lines)) << c.heading;
  }
}

TEST_F(GridFormTest, KeyLegendsByType) {
  // A piece of legend text expected at x, y for a legend type. Key names are reversed and the
  // words beside them are not.
  struct LegendText {
    int type;
    int x, y;
    const char* text;
    bool reversed;
  };
  const LegendText cases[] = {
      {1, 5, 25, "F1", true},
      {1, 7, 25, "-Upstream  ", false},
      {1, 18, 25, "F2", true},
      {1, 31, 25, "F3", true},
      {1, 41, 25, "F4", true},
      {1, 54, 25, "F5", true},
      {1, 56, 25, "-Info  ", false},
      {1, 63, 25, "F10", true},
      {1, 66, 25, "-Quit", false},
      {3, 22, 23, "Use PgUp and PgDn to get other Reaches", false},
      {2, 18, 23, "Use PgUp and PgDn to get other Discharges", false},
      {9, 41, 25, "F4-Observed", false},
      {7, 23, 25, "Enter text and Press ", false},
      {12, 44, 25, "F10", true},
      {12, 47, 25, " to continue", false},
      {8, 22, 24, "Use PgUp and PgDn to see other data", false},
      {8, 30, 25, "Press ", false},
      {8, 36, 25, "F10", true},
      {11, 10, 25, "F1", true},
      {11, 12, 25, " - To Change Discharge ", false},
      {11, 39, 25, "F10", true},
      {11, 42, 25, " - To Run Simulation", false},
  };
  for (const LegendText& c : cases) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.text);
    // Types write on different lines, 23 to 25, so text from the previous type could remain and
    // hide a missing piece.
    shell::ClearScreen(tk);
    editing::ShowKeyLegend(tk, c.type);
    const std::string text = c.text;
    EXPECT_EQ(console.TextAt(c.x, c.y, static_cast<int>(text.size())), text);
    if (c.reversed) {
      EXPECT_TRUE(Reversed(c.x, c.y));
    } else {
      // The last character is tested, so a highlight running on from a key name over its whole
      // description would show up.
      EXPECT_FALSE(Reversed(c.x + static_cast<int>(text.size()) - 1, c.y));
    }
  }
  // Other types draw only the line.
  for (int type : {0, 5, 6, 10, 13}) {
    SCOPED_TRACE(type);
    shell::ClearScreen(tk);
    editing::ShowKeyLegend(tk, type);
    EXPECT_EQ(console.TextAt(1, 23, 80), std::string(80, ' '));
    EXPECT_EQ(console.TextAt(1, 24, 80), std::string(80, ' '));
    EXPECT_EQ(console.TextAt(2, 25, 78), std::string(78, '\xc4'));
  }
}

TEST_F(GridFormTest, TheCellStoreNeedsAFreeBlockLargerThanItself) {
  GridForm other;
  // A free block of exactly the store's size is refused; one byte more is enough.
  platform::SetLargestFreeBlockForTesting(editing::kGridCellStoreBytes);
  EXPECT_FALSE(editing::TakeGridCellsOrReport(tk, other));
  EXPECT_FALSE(other.GridCells);
  EXPECT_EQ(console.messages, std::vector<std::string>{"Out of Memory"});
  EXPECT_EQ(console.PendingKeys(), 0u);
  platform::SetLargestFreeBlockForTesting(editing::kGridCellStoreBytes + 1);
  EXPECT_TRUE(editing::TakeGridCellsOrReport(tk, other));
  EXPECT_TRUE(other.GridCells);
  // Releasing must leave the pointer empty, as the editor's early exit below depends on it. No key
  // is queued for that call, so it has to return without reading one.
  editing::ReleaseGridCells(other);
  EXPECT_FALSE(other.GridCells);
  // Without a store the form shows nothing and leaves as with Esc.
  EXPECT_EQ(editing::EditGridForm(tk, other, "X", 1, 1, false, col, row), editing::kGridEsc);
}

}  // namespace
