/*
 * Lets the user edit the standards, their mile stretches and the discharge concentrations before a
 * waste load allocation run. EditAllocationInputs picks the route by the number of discharges: one
 * form, or two grids shown one after the other. Both routes turn stored numbers into cell texts,
 * let the user change them and write back just the cells marked as edited. In the form, an
 * AllocationForm carries texts, marks and layout between the helpers, and DrawAllocationFrame must
 * run before the cells are drawn because it sets the separator they are placed by. F2 computes on
 * a copy of the inputs; F10 stores the form.
 */
#include "screens/model/allocation_screens.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "core/editing/cell_text.h"
#include "core/model/allocation.h"
#include "core/model/allowable.h"
#include "core/model/input_checks.h"
#include "core/model/number_text.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "screens/editing/grid_form.h"

namespace model {
namespace {

namespace keys = platform::keys;

// Blocks, columns and rows count from 1, so index 0 of the cell arrays stays unused.
constexpr int kStandardsBlock = 1;
constexpr int kDischargeBlock = 2;
// Where the legend names the allowable-concentrations key on line 25.
constexpr int kAllowableKeyX = 62;

// The allocation form: its cells and where they lie.
struct AllocationForm {
  // cells[block 1..2][column 1..3][row 1..40]
  std::array<std::array<std::array<std::string, 41>, 4>, 3> cells{};
  // Which cells were typed into or filled in by F2. The others show a stored
  // value rounded for the screen and stand for the stored value itself.
  std::array<std::array<std::array<bool, 41>, 4>, 3> edited{};
  // DrawAllocationFrame moves it right for a long units text. X and Width both derive from it, so
  // the cells follow the frame.
  int W = 25;  // the x of the first separator
  int discharges = 0;

  // With W at 25 the standards columns start at 2, 26 and 50, and the discharge concentrations at
  // 26.
  int X(int block, int column) const {
    if (column == 1) return 2;
    if (column == 2) return W + 1;
    return block == kStandardsBlock ? W + 25 : W + 1;
  }
  // The last column gets narrower as W grows, so its right end stays put: start plus width is 79
  // for the standards and 78 for the discharges. With W at 25 these widths are 29 and 52.
  int Width(int block, int column) const {
    if (column == 1) return W - 2;
    if (block == kStandardsBlock) return column == 2 ? 23 : 54 - W;
    return 77 - W;
  }
  int Line(int block, int row) const { return block == kStandardsBlock ? row + 3 : row + 13; }
};

// The cell's text without its leading blanks, centred in its width, stored
// back and written in normal or reverse colours.
void DrawAllocationCell(shell::Toolkit& tk, AllocationForm& f, int block, int column, int row,
                        bool normal) {
  // A reference, so the centred text replaces the one in the form. The old padding has to go
  // first, or a redraw would count it as part of the text.
  std::string& text = f.cells[block][column][row];
  text = editing::TrimLeadingBlanks(text);
  const int width = f.Width(block, column);
  // "2.5" in a width of 23 gets (23 - 3) / 2 = 10 blanks in front. A text as wide as the cell or
  // wider gives no positive padding and is left as it is.
  const int pad = (width - static_cast<int>(text.size())) / 2;
  if (pad > 0) text.insert(0, static_cast<std::size_t>(pad), ' ');
  shell::WriteField(tk, text, f.X(block, column), f.Line(block, row), width, normal);
}

void DrawAllocationFrame(shell::Toolkit& tk, const inputs::ModelInputs& in, AllocationForm& f) {
  shell::UseNormalColours(tk);
  tk.LineStyle = 2;
  shell::DrawBox(tk, 1, 1, 3, 79);
  shell::DrawBox(tk, 3, 1, 7, 79);
  const std::string heading = "Standard (" + in.ConcentrationUnits.str() + ")";
  // A heading of 30 characters puts the separator at 32, while one below 24 keeps the usual 25.
  // This has to be settled before the lines below and before any cell is drawn.
  f.W = heading.size() < 24 ? 25 : static_cast<int>(heading.size()) + 2;
  tk.LineStyle = 1;
  shell::DrawVerticalLine(tk, f.W, 1, 7);
  shell::DrawVerticalLine(tk, f.W + 24, 1, 7);
  shell::WriteField(tk, heading, 3, 2, static_cast<int>(heading.size()), true);
  shell::WriteField(tk, "From Mile", f.W + 8, 2, 9, true);
  shell::WriteField(tk, "To Mile", f.W + 35, 2, 7, true);

  tk.LineStyle = 2;
  shell::DrawBox(tk, 11, 1, 13, 79);
  shell::DrawBox(tk, 13, 1, f.discharges + 14, 79);
  tk.LineStyle = 1;
  shell::DrawVerticalLine(tk, f.W, 11, f.discharges + 14);
  shell::WriteField(tk, "Name of Discharge", 3, 12, 17, true);
  const std::string total =
      "Total " + in.PollutantName.str() + " Discharge  (" + in.ConcentrationUnits.str() + ")";
  shell::WriteField(tk, total, f.W + 11, 12, static_cast<int>(total.size()), true);
  shell::WriteField(tk, "Enter text and Press     to continue", 23, 25, 36, true);
  // Written over the gap of five blanks in the legend, which spans columns 43 to 47, so the legend
  // has to be written first.
  shell::WriteField(tk, "F10", 44, 25, 3, false);
  // The key that fills in the allowable concentrations, right of the legend.
  shell::WriteField(tk, "F2", kAllowableKeyX, 25, 2, false);
  shell::WriteField(tk, " Allowable", kAllowableKeyX + 2, 25, 10, true);
}

// Rebuilds the screen after messages have been shown over it. All cells come out in normal
// colours; the form's key loop highlights the current one again.
void DrawWholeForm(shell::Toolkit& tk, const inputs::ModelInputs& in, AllocationForm& f) {
  shell::ClearScreen(tk);
  DrawAllocationFrame(tk, in, f);
  for (int s = 1; s <= kMaxStandards; ++s) {
    for (int c = 1; c <= 3; ++c) DrawAllocationCell(tk, f, kStandardsBlock, c, s, true);
  }
  for (int d = 1; d <= f.discharges; ++d) {
    for (int c = 1; c <= 2; ++c) DrawAllocationCell(tk, f, kDischargeBlock, c, d, true);
  }
}

// The standards and discharge concentrations of the form's cells stored into
// `in`, as F10 stores them: a cell not typed over keeps the stored value.
void StoreCells(const AllocationForm& f, inputs::ModelInputs& in) {
  // Parsing an untouched cell would replace the stored number by its rounded text, so the mark
  // decides and not a comparison of values.
  const auto store = [&f](double& stored, int block, int column, int row) {
    if (f.edited[block][column][row]) stored = editing::CellTextToReal(f.cells[block][column][row]);
  };
  // Discharges that share a reach share one stored concentration. If several of their cells were
  // edited, the one with the highest number is stored last and wins.
  for (int d = 1; d <= f.discharges; ++d) {
    store(in.EffluentConcentration[1][inputs::ClampedDischargeReach(in, d)], kDischargeBlock, 2, d);
  }
  for (int s = 1; s <= kMaxStandards; ++s) {
    for (int field = 0; field <= 2; ++field) {
      store(in.Standards[field][s], kStandardsBlock, field + 1, s);
    }
  }
  // Comes after the cells are stored, so that the defaults are worked out from what the user
  // entered.
  ApplyDefaultStretches(in);
}

// F2: the standards and concentrations as F10 would store them (with the
// whole-river stretches), every discharge's cell filled with its allowable
// concentration with the others as they stand, and the common factor in a
// message. A discharge that nothing limits, or that no concentration can make
// meet a standard, keeps its cell; the second is named in a message.
void FillAllowableConcentrations(shell::Toolkit& tk, const inputs::ModelInputs& in,
                                 AllocationForm& f) {
  // A copy, because F2 must not commit anything: leaving with Esc afterwards discards the
  // filled-in values along with the form.
  auto trial = std::make_unique<inputs::ModelInputs>(in);
  StoreCells(f, *trial);
  // Just the first problem is shown, and the cells stay as they were. The user can correct the
  // entry and press F2 again.
  const Messages problems = CheckRunnable(*trial);
  if (!problems.empty()) {
    shell::ShowMessage(tk, problems.front());
    return;
  }
  const AllocationAnswer answer = ComputeAllowableConcentrations(*trial);
  if (answer.problem) {
    shell::ShowMessage(tk, "The allowable concentrations could not be computed");
    return;
  }
  std::string unmet;
  for (const DischargeAllowance& da : answer.discharges) {
    // The form shows at most 10 discharges, so an answer for a later one has no cell to go into.
    if (da.discharge > f.discharges) continue;
    const Allowance& a = da.allowance;
    if (a.kind == AllowanceKind::kLimited) {
      // Every discharge into this reach shows the one concentration it has,
      // in full, so that F10 stores the allowable value itself and not a
      // rounding of it, which could lie above.
      for (int d = 1; d <= f.discharges; ++d) {
        if (inputs::ClampedDischargeReach(in, d) == da.reach) {
          f.cells[kDischargeBlock][2][d] = ExactNumberText(a.value);
          // Without this mark StoreCells would skip the cell and F10 would keep the old
          // concentration.
          f.edited[kDischargeBlock][2][d] = true;
        }
      }
    } else if (a.kind == AllowanceKind::kNoneMeetsIt && unmet.empty()) {
      // Keeps the first such discharge; the test for an empty text stops later ones from replacing
      // it.
      unmet = "Discharge " + std::to_string(da.discharge) + ": standard " +
              std::to_string(a.standard) + " is exceeded at mile " + ShortNumberText(a.mile) +
              " even with it at 0";
    }
  }
  if (!unmet.empty()) shell::ShowMessage(tk, unmet);
  // Reported after any unmet discharge, so one F2 can bring up two messages. The factor is shown
  // as information and is not applied to the cells.
  const Allowance& c = answer.commonFactor;
  switch (c.kind) {
    case AllowanceKind::kLimited:
      shell::ShowMessage(tk, "Common factor " + ShortNumberText(c.value) +
                                 " for all discharges at once, binding at mile " +
                                 ShortNumberText(c.mile));
      break;
    case AllowanceKind::kNoLimit:
      shell::ShowMessage(tk, "No standard depends on the discharges: they have no limit");
      break;
    case AllowanceKind::kNoneMeetsIt:
      shell::ShowMessage(tk, "Standard " + std::to_string(c.standard) + " is exceeded at mile " +
                                 ShortNumberText(c.mile) + " even with every discharge at 0");
      break;
  }
}

}  // namespace

int WasteLoadAllocationForm(shell::Toolkit& tk, inputs::ModelInputs& in) {
  shell::ClearScreen(tk);
  // Checked before the inputs are touched, so a refusal for lack of memory leaves them as they
  // were.
  if (platform::LargestFreeBlock() <= kAllocationCellStoreBytes) {
    shell::ShowMessage(tk, "Out of Memory");
    return -1;
  }
  auto f = std::make_unique<AllocationForm>();
  f->discharges = std::min(inputs::ClampedDischargeCount(in), 10);
  // Also sets the separator position, which the cell drawing further down relies on.
  DrawAllocationFrame(tk, in, *f);

  // Changes the inputs before the cells are filled, so the form opens with the default already
  // showing.
  ApplyDefaultFirstStandard(in);
  for (int s = 1; s <= kMaxStandards; ++s) {
    for (int field = 0; field <= 2; ++field) {
      f->cells[kStandardsBlock][field + 1][s] = editing::FormatCellNumber(in.Standards[field][s]);
    }
  }
  for (int d = 1; d <= f->discharges; ++d) {
    const int r = inputs::ClampedDischargeReach(in, d);
    // The name is there to be read: the cursor enters this block in column 2, and no key moves it
    // to column 1.
    f->cells[kDischargeBlock][1][d] = inputs::BoundedText<50>(in.DischargerName[r].str()).str();
    f->cells[kDischargeBlock][2][d] = editing::FormatCellNumber(in.EffluentConcentration[1][r]);
  }
  for (int s = 1; s <= kMaxStandards; ++s) {
    for (int c = 1; c <= 3; ++c) DrawAllocationCell(tk, *f, kStandardsBlock, c, s, true);
  }
  for (int d = 1; d <= f->discharges; ++d) {
    for (int c = 1; c <= 2; ++c) DrawAllocationCell(tk, *f, kDischargeBlock, c, d, true);
  }

  const shell::CharSet numberKeys = shell::MakeCharSet("0123456789+-.");
  int block = kStandardsBlock;
  int column = 1;
  int row = 1;
  for (;;) {
    DrawAllocationCell(tk, *f, block, column, row, false);
    shell::ReadKeyCode(tk);
    // A number character starts a new entry from an empty text, so typing replaces the cell's
    // content instead of adding to it.
    if (tk.LastKey > 32 && numberKeys[tk.LastChar]) {
      std::string typed;
      const int width = f->Width(block, column);
      EditLine(tk, typed, f->X(block, column), f->Line(block, row), width - 1, numberKeys);
      // EditLine leaves the key that ended the entry in LastKey. Esc therefore drops the typed
      // text and, through the test below, leaves the whole form.
      if (tk.LastKey != keys::kEsc) {
        const int pad = (width - 1 - static_cast<int>(typed.size())) / 2;
        if (pad > 0) typed.insert(0, static_cast<std::size_t>(pad), ' ');
        f->cells[block][column][row] = inputs::BoundedText<50>(typed).str();
        f->edited[block][column][row] = true;
      }
    }
    // Read again after a possible edit, so that the Enter or arrow key that ended an entry also
    // moves the cursor.
    const int key = tk.LastKey;
    if (key == keys::kEsc) return -1;
    if (key == keys::kF10) break;
    if (key == keys::kF2) {
      FillAllowableConcentrations(tk, in, *f);
      // The messages have overwritten the screen and several cells may have changed. The cursor
      // stays where it was.
      DrawWholeForm(tk, in, *f);
      continue;
    }
    int toBlock = block;
    int toColumn = column;
    int toRow = row;
    if (block == kStandardsBlock) {
      if ((key == keys::kEnter || key == keys::kDown) && row < 3) {
        toRow = row + 1;
      } else if ((key == keys::kEnter || key == keys::kDown) && f->discharges > 0) {
        // From the last standard the cursor goes on to the first concentration, whichever column
        // it was in. Without discharges it stays put.
        toBlock = kDischargeBlock;
        toColumn = 2;
        toRow = 1;
      } else if (key == keys::kUp && row > 1) {
        toRow = row - 1;
      } else if (key == keys::kRight && column < 3) {
        toColumn = column + 1;
      } else if (key == keys::kLeft && column > 1) {
        toColumn = column - 1;
      }
    } else {
      if ((key == keys::kEnter || key == keys::kDown) && row < f->discharges) {
        toRow = row + 1;
      } else if (key == keys::kUp && row > 1) {
        toRow = row - 1;
      } else if (key == keys::kUp) {
        // Up from the first discharge returns to the first column of the third standard.
        toBlock = kStandardsBlock;
        toColumn = 1;
        toRow = 3;
      }
    }
    // The old cell goes back to normal colours before the position changes, or two cells would
    // stay highlighted.
    if (toBlock != block || toColumn != column || toRow != row) {
      DrawAllocationCell(tk, *f, block, column, row, true);
      block = toBlock;
      column = toColumn;
      row = toRow;
    }
  }

  StoreCells(*f, in);
  return 10;
}

int StandardsGridScreens(shell::Toolkit& tk, inputs::ModelInputs& in) {
  editing::GridForm form;
  // From here on, every way out has to release the grid's cells.
  if (!editing::TakeGridCellsOrReport(tk, form)) return -1;
  editing::ClearRunModeForm(form);
  form.GridColumnHeadings[0] = " ";
  form.GridColumnHeadings[1] = "Standard (" + in.ConcentrationUnits.str() + ")";
  form.GridColumnHeadings[2] = "From Mile";
  form.GridColumnHeadings[3] = "To Mile";
  // The widths add up to 77 in both grids: 2 + 45 + 15 + 15 here and 30 + 47 for the discharges.
  form.GridColumnWidths[0] = 2;
  form.GridColumnWidths[1] = 45;
  form.GridColumnWidths[2] = 15;
  form.GridColumnWidths[3] = 15;
  for (int s = 1; s <= kMaxStandards; ++s) {
    form.GridRowLabels[s] = std::to_string(s);
    for (int field = 0; field <= 2; ++field) {
      form.Cell(field + 1, s) = editing::FormatCellNumber(in.Standards[field][s]);
    }
  }
  int column = 1;
  int row = 1;
  int code =
      editing::EditGridForm(tk, form, "Select Standards", 3, kMaxStandards, false, column, row);
  if (code == editing::kGridEsc) {
    editing::ReleaseGridCells(form);
    return -1;
  }
  // A value not typed over keeps what is stored, not the rounding its cell
  // shows.
  for (int s = 1; s <= kMaxStandards; ++s) {
    for (int field = 0; field <= 2; ++field) {
      if (!form.GridEdited[field + 1][s]) continue;
      in.Standards[field][s] = editing::CellTextToReal(form.Cell(field + 1, s).str());
    }
  }

  // Discharges beyond the grid's last row are not listed and keep their stored concentrations.
  const int n = std::min(inputs::ClampedDischargeCount(in), editing::kGridMaxRow);
  // The same form is reused for the discharges, so the standards must have been read out of it by
  // now.
  editing::ClearRunModeForm(form);
  form.GridColumnHeadings[0] = " Discharge Name ";
  form.GridColumnHeadings[1] = in.PollutantName.str() + " " + in.ConcentrationUnits.str();
  form.GridColumnWidths[0] = 30;
  form.GridColumnWidths[1] = 47;
  for (int d = 1; d <= n; ++d) {
    const int r = inputs::ClampedDischargeReach(in, d);
    form.GridRowLabels[d] = in.DischargerName[r].str();
    form.Cell(1, d) = editing::FormatCellNumber(in.EffluentConcentration[1][r]);
  }
  column = 1;
  row = 1;
  code = editing::EditGridForm(tk, form, "Select Standards", 1, n, false, column, row);
  if (code != editing::kGridEsc) {
    for (int d = 1; d <= n; ++d) {
      if (!form.GridEdited[1][d]) continue;
      in.EffluentConcentration[1][inputs::ClampedDischargeReach(in, d)] =
          editing::CellTextToReal(form.Cell(1, d).str());
    }
  }
  // Reached with and without Esc, so the cells are released once on either path.
  editing::ReleaseGridCells(form);
  return code;
}

int EditAllocationInputs(shell::Toolkit& tk, inputs::ModelInputs& in) {
  // Ten discharges still fit the single form; the eleventh switches to the grids.
  if (in.DischargeCount > 10) return StandardsGridScreens(tk, in);
  return WasteLoadAllocationForm(tk, in);
}

}  // namespace model
