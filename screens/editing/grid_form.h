// The grid form editor: the one full-screen form behind every input screen,
// the run modes' forms and the tabular viewer. A titled box with a column of
// row labels, up to ten columns of text cells under headings, a cell cursor
// and a key legend on the bottom line.
//
// The calling screen takes the cell store (TakeGridCells), starts a form with
// ClearGridForm, fills headings, labels, widths, flags and cells, enables the
// keys it reacts to and calls EditGridForm, which lets the user move between
// editable cells and type into them and returns the code of the key that
// ended the form. Cells are texts throughout: the screen converts numbers to
// and from cell text (editing/cell_text.h).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "screens/shell/toolkit.h"

namespace editing {

inline constexpr int kGridMaxColumn = 10;  // data columns 1..10; column 0 holds the labels
inline constexpr int kGridMaxRow = 50;     // rows 1..50; row 0 belongs to the headings
// The cell store's size as the memory check counts it: 11 x 51 texts of 50
// characters and their lengths.
inline constexpr std::size_t kGridCellStoreBytes = 28611;

using CellText = inputs::BoundedText<50>;
// GridCells[column 0..10][row 0..50].
using GridCellArray = std::array<std::array<CellText, kGridMaxRow + 1>, kGridMaxColumn + 1>;

// Codes EditGridForm returns for the keys that end a form.
inline constexpr int kGridEsc = -1;
inline constexpr int kGridF1 = 1;
inline constexpr int kGridF2 = 2;
inline constexpr int kGridF3 = 3;
inline constexpr int kGridF4 = 4;
inline constexpr int kGridPgUp = 5;
inline constexpr int kGridPgDn = 6;
inline constexpr int kGridF5 = 9;
inline constexpr int kGridF10 = 10;
inline constexpr int kGridAltR = 13;

// Which keys end the form. ClearGridForm turns on Esc only; EnableScreenKeys
// turns on F1..F5 and F10; a screen turns on PgUp, PgDn and Alt-R itself.
struct GridKeys {
  bool Esc = false;
  bool F1 = false;
  bool F2 = false;
  bool F3 = false;
  bool F4 = false;
  bool F5 = false;
  bool F10 = false;
  bool PgUp = false;
  bool PgDn = false;
  bool AltR = false;
};

// The form store: one form exists at a time. Everything but the cells keeps
// its contents between calls of EditGridForm, so a screen that calls it again
// changes only what changed.
struct GridForm {
  // The cell store, provided by the screen family while its forms are in use
  // (TakeGridCells / ReleaseGridCells); empty otherwise.
  std::unique_ptr<GridCellArray> GridCells;
  std::array<CellText, kGridMaxColumn + 1> GridColumnHeadings{};  // [0] heads the labels
  std::array<CellText, kGridMaxRow + 1> GridRowLabels{};          // [1..m] are shown
  // Width of each column in screen cells; a data column's width includes the
  // separator line to its left, so a column of width w shows w - 1 characters.
  std::array<int, kGridMaxColumn + 1> GridColumnWidths{};
  std::array<std::array<bool, kGridMaxRow + 1>, kGridMaxColumn + 1> GridEditable{};
  std::array<std::array<bool, kGridMaxRow + 1>, kGridMaxColumn + 1> GridNumeric{};
  // The cells the user typed into during the last EditGridForm (an entry
  // left with Esc does not count). A screen keeps the stored value of every
  // other cell as it is: a cell shows a number to four digits or so and a
  // text cut to its column, which is not what is stored.
  std::array<std::array<bool, kGridMaxRow + 1>, kGridMaxColumn + 1> GridEdited{};
  int GridHeaderLines = 1;    // 0..3 screen lines of headings
  bool GridNoCursor = false;  // read-only: no cursor, no moves, no typing
  GridKeys GridKeyEnabled{};
  // Chooses the key legend (ShowKeyLegend); the input navigator also keeps
  // its state here (the screen to show next).
  int InputScreenCode = 0;

  // The cell at (column, row); the store must have been taken.
  CellText& Cell(int column, int row) { return (*GridCells)[column][row]; }
  const CellText& Cell(int column, int row) const { return (*GridCells)[column][row]; }
};

// Takes the cell store from the heap when the largest free block is larger
// than it; false (nothing taken) otherwise. Taking it again keeps the store.
bool TakeGridCells(GridForm& form);
// The same, and shows "Out of Memory" when the store cannot be taken.
bool TakeGridCellsOrReport(shell::Toolkit& tk, GridForm& form);
void ReleaseGridCells(GridForm& form);

// Starts a new form: headings empty, widths 0, every cell of columns 1..10 and
// rows 1..50 editable, every cell numeric, cell texts and labels empty, only
// Esc enabled, one heading line, the cursor on. The store must be taken.
void ClearGridForm(GridForm& form);
// Starts a form of a run mode (the sensitivity percentages, the standards):
// ClearGridForm, then the legend "Enter text and Press F10 to continue" and
// F10 beside Esc.
void ClearRunModeForm(GridForm& form);
// Turns on F1, F2, F3, F4, F5 and F10, the navigation keys of the input screens.
void EnableScreenKeys(GridForm& form);

// Runs the form of n data columns (1..10) and m rows (1..50), double-spaced or
// not, with the cursor cell (cursorColumn, cursorRow); returns the code of the
// key that ended it (kGridEsc, kGridF1, ...). The cells then hold what was
// typed (centred in their columns) and the cursor variables the last cursor
// position. A cursor outside the form starts on cell (1, 1). The form opens on
// the pages that show the cursor cell.
int EditGridForm(shell::Toolkit& tk, GridForm& form, std::string_view title, int n, int m,
                 bool doubleSpaced, int& cursorColumn, int& cursorRow);

// The bottom line and the key texts of a legend type: 1, 2, 3, 4 and 9 the
// input screens (2 and 3 also name PgUp and PgDn), 7 and 12 "Enter text",
// 8 paging data, 11 the allocation run; any other type only the line.
void ShowKeyLegend(shell::Toolkit& tk, int type);

// The lines of a column heading of `width` over `lines` heading lines, from
// the top: a heading shorter than its width whole on one line; a longer one
// broken at its last blank at or before position `width`, a word without
// one broken at the width. When the heading still does not fit, its last
// word (the units) ends the last line and what comes before it is cut.
std::vector<std::string> HeadingLines(std::string_view text, int width, int lines);

}  // namespace editing
