/*
 * Draws a table of text cells on a character screen and lets the user move a cursor over it and
 * type into it until an enabled key ends the run. The caller takes the cell store, clears the
 * form, and fills in widths, headings, labels and cells before calling EditGridForm. That call
 * splits the columns and rows into pages and redraws when the cursor crosses to another page. Cell
 * positions come from the Layout and the column widths, so drawing and line editing agree on where
 * a cell is. Typed text goes straight into the caller's form, and GridEdited marks the cells that
 * received it.
 */
#include "screens/editing/grid_form.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/heap.h"

namespace editing {
namespace {

using shell::Toolkit;
namespace keys = platform::keys;

constexpr const char* kOutOfMemory = "Out of Memory";
constexpr int kPageWidth = 78;

// The page layout of one run of the form: where each column page and row page
// ends, and which of them are shown.
struct Layout {
  // Last data column in use; column 0 holds the row labels and is not counted.
  int n = 1;
  // Last row in use, counted from 1, since row 0 stands for the headings.
  int m = 1;
  bool doubleSpaced = false;
  std::vector<int> columnPageEnds;  // last column of each column page
  std::vector<int> rowPageEnds;     // last row of each row page
  // Index into columnPageEnds. It must change together with the screen, because cell coordinates
  // are computed from it.
  int columnPage = 0;
  int rowPage = 0;
};

// A column's width includes one cell for the vertical line beside it, which is why fields are
// written and edited with width - 1.
int Width(const GridForm& form, int column) {
  return form.GridColumnWidths[column];
}

int Length(std::string_view text) {
  return static_cast<int>(text.size());
}

// Pads on the left only and changes the text in place. In a width of 10, "1.5" gets (10 - 3) / 2 =
// 3 blanks; text as wide as the column or wider is left alone.
void Centre(CellText& text, int width) {
  const int blanks = (width - Length(text)) / 2;
  if (blanks > 0) text = std::string(static_cast<std::size_t>(blanks), ' ') + text.str();
}

// Columns are added up from column 0; the column that takes a page past 78
// screen cells starts the next page, which again begins with the labels.
std::vector<int> ColumnPageEnds(const GridForm& form, int n) {
  std::vector<int> ends;
  int total = 0;
  int first = 1;  // first data column of the page being filled
  for (int k = 0; k <= n; ++k) {
    total += Width(form, k);
    // A page keeps at least one data column even when that one alone is too wide.
    if (total > kPageWidth && k > first) {
      ends.push_back(k - 1);
      first = k;
      total = Width(form, 0) + Width(form, k);
    }
  }
  // The last page is closed here, so the result is never empty and its last entry is n.
  ends.push_back(n);
  return ends;
}

// Counts screen lines: a double-spaced row takes two, except the last row of the table, which
// needs no blank line after it. Single-spaced with m = 20, row 17 passes the budget of 16, giving
// {16, 20}.
std::vector<int> RowPageEnds(int m, bool doubleSpaced) {
  std::vector<int> ends;
  // Sixteen single-spaced rows under three heading lines put the bottom frame on screen row 24,
  // directly above the key legend on row 25.
  const int budget = doubleSpaced ? 18 : 16;
  int total = 0;
  for (int r = 1; r <= m; ++r) {
    total += doubleSpaced && r != m ? 2 : 1;
    if (total > budget && r > 1) {
      ends.push_back(r - 1);
      total = 1;
    }
  }
  ends.push_back(m);
  return ends;
}

// The ends are ascending, so the first one not below the index is its page. An index past the last
// end falls back to the last page.
int PageOf(const std::vector<int>& ends, int index) {
  for (std::size_t p = 0; p < ends.size(); ++p) {
    if (index <= ends[p]) return static_cast<int>(p);
  }
  return static_cast<int>(ends.size()) - 1;
}

// The last column of the previous column page (0 on the first page).
int PreviousColumn(const Layout& layout) {
  // A page covers the columns from this value + 1 to LastColumn, and 0 makes the first page start
  // at data column 1. PreviousRow and LastRow work the same way.
  return layout.columnPage == 0 ? 0 : layout.columnPageEnds[layout.columnPage - 1];
}
int PreviousRow(const Layout& layout) {
  return layout.rowPage == 0 ? 0 : layout.rowPageEnds[layout.rowPage - 1];
}
int LastColumn(const Layout& layout) {
  return layout.columnPageEnds[layout.columnPage];
}
int LastRow(const Layout& layout) {
  return layout.rowPageEnds[layout.rowPage];
}

// The frame is at 1 and the labels start at 3, so the first data column of any page begins at the
// label width + 3, with its vertical line one cell to the left. k must be on the current page.
int GridColumnX(const GridForm& form, const Layout& layout, int k) {
  int x = Width(form, 0) + 3;
  for (int j = PreviousColumn(layout) + 1; j < k; ++j) x += Width(form, j);
  return x;
}

// Row 0 gives the lowest heading line. The next line down is the horizontal rule and data rows
// start below it: with one heading line, headings are on 4, the rule on 5 and the page's first row
// on 6.
int GridRowY(const GridForm& form, const Layout& layout, int r) {
  if (r == 0) return 3 + form.GridHeaderLines;
  int d = r - PreviousRow(layout) - 1;
  if (layout.doubleSpaced) d *= 2;
  return 5 + form.GridHeaderLines + d;
}

int PageWidth(const GridForm& form, const Layout& layout) {
  int w = Width(form, 0);
  for (int k = PreviousColumn(layout) + 1; k <= LastColumn(layout); ++k) w += Width(form, k);
  return w;
}

// Chosen so that the bottom frame, at heading lines + height + 2, falls right under the last row.
// With one heading line and 16 single-spaced rows, the last row is on 21 and the frame on 22.
int PageHeight(const Layout& layout) {
  const int rows = LastRow(layout) - PreviousRow(layout);
  return layout.doubleSpaced ? 2 * rows + 2 : rows + 3;
}

}  // namespace

// Breaks a heading into at most `lines` parts. "Dissolved Oxygen mg/L" at width 11 becomes
// "Dissolved", "Oxygen" and "mg/L" on three lines, but "Dissolved" and "Oxyge mg/L" on two. Text
// shorter than the width comes back whole as a single part, which DrawHeading relies on to tell
// the two cases apart.
std::vector<std::string> HeadingLines(std::string_view text, int width, int lines) {
  const auto size = [](std::string_view t) { return static_cast<int>(t.size()); };
  if (lines <= 1 || size(text) < width || width < 2) return {std::string(text)};
  const auto limit = static_cast<std::size_t>(width);
  const std::size_t room = limit - 1;  // what a line shows beside the next column
  std::vector<std::string> out;
  std::string_view rest = text;
  // One line is held back for the code after the loop, which fits the remainder. Each pass removes
  // at least one character, as width is 2 or more here.
  while (static_cast<int>(out.size()) < lines - 1 && size(rest) >= width) {
    // At the last blank at or before position `width`; a word with no blank
    // there is broken at the width, so that what follows it still shows.
    const std::size_t blank = rest.substr(0, limit).rfind(' ');
    if (blank != std::string_view::npos) {
      out.emplace_back(rest.substr(0, blank));
      // The blank at the break is dropped, so the next line starts with the following word.
      rest = rest.substr(blank + 1);
    } else {
      out.emplace_back(rest.substr(0, room));
      rest = rest.substr(room);
    }
  }
  if (size(rest) < width) {
    out.emplace_back(rest);
    return out;
  }
  // Too long for its lines: the last word (the units of every table heading)
  // keeps the end of the last line, and what comes before it is cut.
  const std::size_t lastBlank = rest.rfind(' ');
  if (lastBlank == std::string_view::npos || rest.size() - lastBlank - 1 > room) {
    out.emplace_back(rest.substr(0, limit));
    return out;
  }
  const std::string_view units = rest.substr(lastBlank + 1);
  // In the two-line example room is 10 and "mg/L" takes 4, leaving 6: five characters of "Oxygen"
  // and a blank. Below 2 there is no space for a character and a blank, so the units stand alone.
  const std::size_t before = room - units.size();  // includes the blank
  std::string last;
  if (before >= 2) {
    last = std::string(rest.substr(0, std::min(before - 1, lastBlank))) + " ";
  }
  last += units;
  out.push_back(std::move(last));
  return out;
}

namespace {

void DrawHeading(Toolkit& tk, const GridForm& form, const Layout& layout, int k) {
  const std::string_view text = form.GridColumnHeadings[k];
  const int width = Width(form, k);
  const int x = GridColumnX(form, layout, k);
  const int y = GridRowY(form, layout, 0);
  auto put = [&](std::string_view part, int row) { WriteField(tk, part, x, row, width - 1, true); };
  const std::vector<std::string> parts = HeadingLines(text, width, form.GridHeaderLines);
  // An unbroken heading sits on the lowest heading line, next to the data. A broken one starts on
  // screen row 4, and cannot run past the lowest line because HeadingLines returns no more than
  // GridHeaderLines parts.
  if (parts.size() == 1) {
    put(parts[0], y);
    return;
  }
  // A broken heading fills its lines from the top.
  const int top = y - (form.GridHeaderLines - 1);
  for (std::size_t i = 0; i < parts.size(); ++i) put(parts[i], top + static_cast<int>(i));
}

void DrawCell(Toolkit& tk, const GridForm& form, const Layout& layout, int column, int row,
              bool normal) {
  WriteField(tk, form.Cell(column, row), GridColumnX(form, layout, column),
             GridRowY(form, layout, row), Width(form, column) - 1, normal);
}

// Redraws the whole screen for the current page. The screen is cleared first, so the legend has to
// be drawn again at the end, and the cursor cell comes out in normal colours; EditGridForm
// highlights it afterwards.
void DrawGridForm(Toolkit& tk, const GridForm& form, const Layout& layout, std::string_view title) {
  const int w = PageWidth(form, layout);
  const int h = PageHeight(layout);
  const int bottom = form.GridHeaderLines + h + 2;
  const int firstColumn = PreviousColumn(layout) + 1;
  const int lastColumn = LastColumn(layout);

  shell::ClearScreen(tk);
  tk.LineStyle = 2;
  // Both boxes share row 3: the title box spans rows 1 to 3 and the grid hangs below it. The right
  // edge at w + 2 is where the line after the last column would stand.
  shell::DrawBox(tk, 3, 1, bottom, w + 2);
  shell::DrawBox(tk, 1, 1, 3, w + 2);
  shell::UseNormalColours(tk);
  shell::WriteAt(tk, 3, 2, title);
  tk.LineStyle = 1;

  // With no heading lines, neither headings nor the rule beneath them are drawn, only the lines
  // between columns.
  if (form.GridHeaderLines == 0) {
    for (int k = firstColumn; k <= lastColumn; ++k) {
      shell::DrawVerticalLine(tk, GridColumnX(form, layout, k) - 1, 3, bottom);
    }
  } else {
    WriteField(tk, form.GridColumnHeadings[0], 3, GridRowY(form, layout, 0), Width(form, 0) - 1,
               true);
    for (int k = firstColumn; k <= lastColumn; ++k) {
      DrawHeading(tk, form, layout, k);
      shell::DrawVerticalLine(tk, GridColumnX(form, layout, k) - 1, 3, bottom);
    }
    shell::DrawHorizontalLine(tk, form.GridHeaderLines + 4, 1, w + 2);
  }

  for (int r = PreviousRow(layout) + 1; r <= LastRow(layout); ++r) {
    WriteField(tk, form.GridRowLabels[r], 3, GridRowY(form, layout, r), Width(form, 0) - 1, true);
  }
  for (int k = firstColumn; k <= lastColumn; ++k) {
    for (int r = PreviousRow(layout) + 1; r <= LastRow(layout); ++r) {
      DrawCell(tk, form, layout, k, r, true);
    }
  }
  ShowKeyLegend(tk, form.InputScreenCode);
}

bool IsLetterOrDigit(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The keys that start typing into a cell.
bool StartsEntry(std::uint8_t c) {
  return IsLetterOrDigit(c) || c == '+' || c == '-' || c == '.';
}

const shell::CharSet& NumberCharacters() {
  static const shell::CharSet set = shell::MakeCharSet("+-.0123456789Ee");
  return set;
}

// Runs from the blank to 'z', so in ASCII the characters after it, such as braces and the tilde,
// are left out.
const shell::CharSet& TextCharacters() {
  static const shell::CharSet set = [] {
    shell::CharSet s{};
    for (int c = ' '; c <= 'z'; ++c) s[static_cast<std::size_t>(c)] = true;
    return s;
  }();
  return set;
}

// The code a key ends the form with, or 0 when it does not end it.
int EndingCode(const GridKeys& enabled, int key) {
  switch (key) {
    case keys::kEsc:
      return enabled.Esc ? kGridEsc : 0;
    case keys::kF1:
      return enabled.F1 ? kGridF1 : 0;
    case keys::kF2:
      return enabled.F2 ? kGridF2 : 0;
    case keys::kF3:
      return enabled.F3 ? kGridF3 : 0;
    case keys::kF4:
      return enabled.F4 ? kGridF4 : 0;
    case keys::kPgUp:
      return enabled.PgUp ? kGridPgUp : 0;
    case keys::kPgDn:
      return enabled.PgDn ? kGridPgDn : 0;
    case keys::kF5:
      return enabled.F5 ? kGridF5 : 0;
    case keys::kF10:
      return enabled.F10 ? kGridF10 : 0;
    case keys::kAltR:
      return enabled.AltR ? kGridAltR : 0;
    default:
      return 0;
  }
}

bool Editable(const GridForm& form, int column, int row) {
  return form.GridEditable[column][row];
}

}  // namespace

// A store already held is kept with its contents, so calling this twice is harmless. The free
// block is checked before allocating, and a failed allocation also ends as false rather than as an
// exception.
bool TakeGridCells(GridForm& form) {
  if (form.GridCells) return true;
  if (platform::LargestFreeBlock() <= kGridCellStoreBytes) return false;
  try {
    form.GridCells = std::make_unique<GridCellArray>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool TakeGridCellsOrReport(Toolkit& tk, GridForm& form) {
  if (TakeGridCells(form)) return true;
  shell::ShowMessage(tk, kOutOfMemory);
  return false;
}

void ReleaseGridCells(GridForm& form) {
  form.GridCells.reset();
}

// Works with or without a store, but cells are emptied only if one is held, and InputScreenCode is
// not touched. Widths become 0, so they must be set again before the form is shown.
void ClearGridForm(GridForm& form) {
  for (int k = 0; k <= kGridMaxColumn; ++k) {
    form.GridColumnHeadings[k].clear();
    form.GridColumnWidths[k] = 0;
    for (int r = 0; r <= kGridMaxRow; ++r) {
      // Row 0 and column 0 belong to the headings and labels, so the cursor may not land there.
      form.GridEditable[k][r] = k != 0 && r != 0;
      form.GridNumeric[k][r] = true;
      form.GridEdited[k][r] = false;
      if (form.GridCells) form.Cell(k, r).clear();
    }
  }
  for (CellText& label : form.GridRowLabels) label.clear();
  form.GridKeyEnabled = GridKeys{};
  form.GridKeyEnabled.Esc = true;
  form.GridHeaderLines = 1;
  form.GridNoCursor = false;
}

void ClearRunModeForm(GridForm& form) {
  ClearGridForm(form);
  form.InputScreenCode = 7;
  // Has to follow ClearGridForm, which resets the enabled keys to Esc alone. Legend 7 tells the
  // user to press F10, so that key must be enabled with it.
  form.GridKeyEnabled.F10 = true;
}

// Adds the six keys named in legends 1 to 4 and 9, leaving Esc, the page keys and AltR as they
// are. Call it after ClearGridForm, which would undo it.
void EnableScreenKeys(GridForm& form) {
  GridKeys& k = form.GridKeyEnabled;
  k.F1 = k.F2 = k.F3 = k.F4 = k.F5 = k.F10 = true;
}

// Returns the code of the key that ended the form and leaves the last position in cursorColumn and
// cursorRow. PgUp and PgDn are handed to the caller when enabled; pages within the grid change
// only when the cursor moves, so with GridNoCursor the first page drawn stays.
int EditGridForm(Toolkit& tk, GridForm& form, std::string_view title, int n, int m,
                 bool doubleSpaced, int& cursorColumn, int& cursorRow) {
  // Without a store there is nothing to show: leave as with Esc.
  if (!form.GridCells) return kGridEsc;
  Layout layout;
  // Keeps n and m within the form's arrays and guarantees at least one data cell. The paging code
  // and the wrap-around below depend on both being 1 or more.
  layout.n = std::clamp(n, 1, kGridMaxColumn);
  layout.m = std::clamp(m, 1, kGridMaxRow);
  layout.doubleSpaced = doubleSpaced;
  n = layout.n;
  m = layout.m;
  form.GridHeaderLines = std::clamp(form.GridHeaderLines, 0, 3);

  // Marks from an earlier run are dropped, so afterwards GridEdited tells what was typed in this
  // run.
  for (auto& column : form.GridEdited) column.fill(false);
  shell::SetCursorHidden(tk, true);
  layout.columnPageEnds = ColumnPageEnds(form, n);
  layout.rowPageEnds = RowPageEnds(m, doubleSpaced);
  for (int k = 0; k <= n; ++k) {
    if (k > 0) {
      for (int r = 1; r <= m; ++r) Centre(form.Cell(k, r), Width(form, k));
    }
    Centre(form.GridColumnHeadings[k], Width(form, k));
  }

  if (cursorColumn < 1 || cursorColumn > n) cursorColumn = 1;
  if (cursorRow < 1 || cursorRow > m) cursorRow = 1;
  int col = cursorColumn;
  int row = cursorRow;
  // The pages that show the cursor cell, so that it is never drawn off its page.
  layout.columnPage = PageOf(layout.columnPageEnds, col);
  layout.rowPage = PageOf(layout.rowPageEnds, row);
  DrawGridForm(tk, form, layout, title);
  if (!form.GridNoCursor) DrawCell(tk, form, layout, col, row, false);

  for (;;) {
    shell::ReadKeyCode(tk);
    int h = 0;
    int v = 0;
    if (tk.LastKey > 32 && StartsEntry(tk.LastChar) && !form.GridNoCursor) {
      const int width = Width(form, col);
      // Starts empty, so typing replaces the old content instead of extending it.
      std::string text;
      shell::EditLine(tk, text, GridColumnX(form, layout, col), GridRowY(form, layout, row),
                      width - 1,
                      form.GridNumeric[col][row] ? NumberCharacters() : TextCharacters());
      // Esc abandons the entry: the cell and its GridEdited mark stay as they were, and the redraw
      // below brings the old text back.
      if (tk.LastKey != keys::kEsc) {
        const int blanks = (width - 1 - Length(text)) / 2;
        if (blanks > 0) text.insert(0, static_cast<std::size_t>(blanks), ' ');
        form.Cell(col, row) = text;
        form.GridEdited[col][row] = true;
      }
      // The cell as it now stands, still under the cursor.
      DrawCell(tk, form, layout, col, row, false);
    }

    // Read after the line edit, so the key that finished an entry also acts here: Enter or Down
    // stores the text and then moves down.
    const int key = tk.LastKey;
    if (!form.GridNoCursor) {
      if (key == keys::kEnter || key == keys::kDown) v = 1;
      if (key == keys::kUp) v = -1;
      if (key == keys::kRight) h = 1;
      if (key == keys::kLeft) h = -1;
    }
    const int code = EndingCode(form.GridKeyEnabled, key);

    if (h != 0 || v != 0) {
      int tc = col + h;
      int tr = row + v;
      // Moves wrap around within the same row or column: with n = 6, Right from column 6 goes to
      // column 1.
      if (tc > n) tc = 1;
      if (tc < 1) tc = n;
      if (tr > m) tr = 1;
      if (tr < 1) tr = m;
      // Cells that cannot be edited are stepped over in the direction of the
      // move, but never past the last column or row.
      while (!Editable(form, tc, tr) && tc < n && tr < m && tc >= 1 && tr >= 1) {
        if (h > 0) {
          ++tc;
        } else if (h < 0) {
          --tc;
        } else if (v > 0) {
          ++tr;
        } else {
          --tr;
        }
      }
      // Stepping left or up can run to column or row 0, a valid index but not a cell for the
      // cursor. If no editable cell was reached, the cursor stays where it is.
      if (tc >= 1 && tc <= n && tr >= 1 && tr <= m && Editable(form, tc, tr)) {
        const int columnPage = PageOf(layout.columnPageEnds, tc);
        const int rowPage = PageOf(layout.rowPageEnds, tr);
        // Must come before the layout changes, since the old cell's coordinates are those of the
        // page still on screen.
        DrawCell(tk, form, layout, col, row, true);
        if (columnPage != layout.columnPage || rowPage != layout.rowPage) {
          layout.columnPage = columnPage;
          layout.rowPage = rowPage;
          DrawGridForm(tk, form, layout, title);
        }
        col = tc;
        row = tr;
        DrawCell(tk, form, layout, col, row, false);
      }
    }

    // Stored before the return, so the caller gets the current position whichever key ends the
    // form.
    cursorColumn = col;
    cursorRow = row;
    if (code != 0) return code;
  }
}

// Draws the line on row 25 and writes the legend for the given screen code over it; a code without
// a case gets the line alone. The caller's LineStyle is put back, and the normal colours are left
// set.
void ShowKeyLegend(Toolkit& tk, int type) {
  shell::UseNormalColours(tk);
  const int style = tk.LineStyle;
  tk.LineStyle = 1;
  shell::DrawHorizontalLine(tk, 25, 2, 79);
  tk.LineStyle = style;
  auto normal = [&](int col, int row, std::string_view text) {
    shell::UseNormalColours(tk);
    shell::WriteAt(tk, col, row, text);
  };
  auto reverse = [&](int col, int row, std::string_view text) {
    shell::UseReverseColours(tk);
    shell::WriteAt(tk, col, row, text);
  };
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
      // Key names are written in reverse colours over the blanks left in this text, so changing
      // its wording means moving the columns below. "-Effluent" starts at column 20, for instance,
      // and F2 fills 18 and 19.
      normal(5, 25, "  -Upstream    -Effluent    -Reach    -Observed    -Info     -Quit");
      reverse(5, 25, "F1");
      reverse(18, 25, "F2");
      reverse(31, 25, "F3");
      reverse(41, 25, "F4");
      reverse(54, 25, "F5");
      reverse(63, 25, "F10");
      if (type == 3) normal(22, 23, "Use PgUp and PgDn to get other Reaches");
      if (type == 2) normal(18, 23, "Use PgUp and PgDn to get other Discharges");
      break;
    case 7:
    case 12:
      normal(23, 25, "Enter text and Press     to continue");
      reverse(44, 25, "F10");
      break;
    case 8:
      normal(22, 24, "Use PgUp and PgDn to see other data");
      normal(30, 25, "Press     to continue");
      reverse(36, 25, "F10");
      break;
    case 11:
      normal(10, 25, "   - To Change Discharge         - To Run Simulation");
      reverse(10, 25, "F1");
      reverse(39, 25, "F10");
      break;
    default:
      break;
  }
  shell::UseNormalColours(tk);
}

}  // namespace editing
