/*
 * Runs the graph viewer as one loop in which a key passes through numbered steps that may act on
 * it, replace it or draw with it. Most display options end by putting the last profile key back,
 * so the drawing step redraws the same profile with the new setting. Printing takes two passes:
 * the first closes the screen and draws the profile on a page in memory, and the next sends that
 * page and opens the screen again. The view, the layout and the open device carry the state from
 * one pass to the next.
 */
#include "screens/output/graph_viewer.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "core/output/fit_window.h"
#include "core/output/graph_printing.h"
#include "platform/heap.h"
#include "platform/printer_page.h"

namespace output {

namespace {

namespace keys = platform::keys;

// At 8 pixels a character, a full title is 560 pixels wide.
constexpr int kTitleLength = 70;

int Trunc(double v) {
  return static_cast<int>(v);
}

// A key from the screen on display, into LastKey and LastChar as the toolkit's
// key reader leaves them.
void ReadGraphKey(shell::Toolkit& tk, platform::GraphicsScreen& screen) {
  // Negative codes keep their sign in LastKey only; a code of -59 leaves 59 in LastChar.
  const int code = screen.ReadKey();
  tk.LastKey = static_cast<std::int16_t>(code);
  tk.LastChar = static_cast<std::uint8_t>(code < 0 ? -code : code);
}

// The bounds run downwards, because the function key codes fall from F1 to F7: `from` is the
// highest code and `to` the lowest.
bool IsFunctionKey(int key, int from, int to) {
  return key <= from && key >= to;
}

// Profile keys F1..F7 and "B".
int ProfileForKey(int key) {
  // The profile numbers do not follow the key order: F2 gives 3 and F4 gives 2. The 0 for other
  // keys makes the viewer's drawing step do nothing.
  switch (key) {
    case keys::kF1:
      return 1;
    case keys::kF2:
      return 3;
    case keys::kF3:
      return 5;
    case keys::kF4:
      return 2;
    case keys::kF5:
      return 4;
    case keys::kF6:
      return 6;
    case keys::kF7:
      return 7;
    case 'B':
      return 8;
    default:
      return 0;
  }
}

// Tells whether results of this complexity hold the profile of a key. F1 needs nothing, F2, F3 and
// F7 need complexity 2 or 3, and F4 to F6 need 3. The caller passes the complexity the results
// were made with, which is kept apart from that of the inputs.
bool Accepted(int key, int resultsComplexity) {
  switch (key) {
    case keys::kF1:
      return true;
    case keys::kF2:
    case keys::kF3:
    case keys::kF7:
      return resultsComplexity == 2 || resultsComplexity == 3;
    case keys::kF4:
    case keys::kF5:
    case keys::kF6:
      return resultsComplexity == 3;
    default:
      return true;
  }
}

// The viewer's open device: the screen, or a printer page being drawn.
struct OpenDevice {
  std::unique_ptr<platform::GraphicsScreen> screen;
  std::unique_ptr<platform::GraphicsDevice> page;
  platform::PrinterKind kind = platform::PrinterKind::kLaserJet;
  int mode = platform::kPrinterModeHigh;
  // A page takes precedence while there is one; without it the screen must be open, as it is
  // dereferenced unchecked.
  platform::GraphicsDevice& device() { return page ? *page : screen->device(); }
};

// Opens the graphics screen the drivers detect and lays the graph out on it;
// false, after the message, when there is none.
bool OpenScreen(GraphViewer& v, GraphViewState& view, OpenDevice& open, GraphLayout& layout) {
  // Set anew on each opening, since printing leaves the printer's driver number here.
  view.Driver = platform::kDetectDriver;
  open.screen = platform::InitGraph(v.drivers, v.tk.console, view.Driver, view.Mode);
  if (view.Driver < 0 || !open.screen) {
    shell::ShowMessage(v.tk, "Can Not initialize graphics");
    return false;
  }
  SetGraphLayout(layout, open.device(), view.Driver);
  return true;
}

}  // namespace

void EditGraphText(shell::Toolkit& tk, platform::GraphicsScreen& screen, const GraphLayout& layout,
                   std::string& text, int x, int y, int maxLength, const shell::CharSet& accepted) {
  platform::GraphicsDevice& d = screen.device();
  d.SetTextStyle(platform::TextDirection::kHorizontal);
  d.SetTextJustify(platform::HorizontalJustify::kLeft, platform::VerticalJustify::kTop);
  d.SetLineStyle(platform::LineStyle::kSolid, platform::kNormalWidth);
  d.SetFillStyle(layout.PlotFill);
  d.SetColor(layout.TextColour);
  // Each character has a cell 8 pixels wide, and the caret is a line under cell n: for n = 3 it
  // runs from x + 24 to x + 32.
  auto caret = [&](int n) { d.Line(x + 8 * n, y + 7, x + 8 * (n + 1), y + 7); };
  auto clearField = [&] {
    text.clear();
    d.Bar(x, y - 2, x + 8 * maxLength, y + 8);
    caret(0);
  };
  clearField();
  for (;;) {
    screen.Present();
    ReadGraphKey(tk, screen);
    const int key = tk.LastKey;
    // These keys are tested before the general cases, because a code of 31 or less that gets past
    // them ends the entry.
    if (key == keys::kDel) {
      clearField();
    } else if (key == keys::kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        const int n = static_cast<int>(text.size());
        // Wiping from the new end to the end of the field removes both the deleted character and
        // the old caret.
        d.Bar(x + 8 * n, y - 2, x + 8 * maxLength, y + 8);
        caret(n);
      }
    } else if (key == keys::kCtrlC || key == keys::kCtrlBackslash) {
      continue;  // neither ends the title nor types anything
    } else if (key > 31) {
      const auto ch = static_cast<std::uint8_t>(key);
      // A character that is not accepted, or that comes when the text is full, is ignored without
      // ending the entry.
      if (key <= 255 && accepted[ch] && static_cast<int>(text.size()) < maxLength) {
        const int n = static_cast<int>(text.size());
        text += static_cast<char>(ch);
        // Two cells are cleared: the one the character goes into, which still shows the old caret,
        // and the next one, where the new caret goes. With 3 characters present that is x + 24 to
        // x + 40.
        d.Bar(x + 8 * n, y - 2, x + 8 * (n + 2), y + 8);
        const char s[2] = {static_cast<char>(ch), 0};
        d.OutTextXY(x + 8 * n, y, s);
        caret(n + 1);
      }
    } else {
      break;
    }
  }
  screen.Present();
}

void ShowGraphicsOutput(GraphViewer& v, int runType) {
  shell::Toolkit& tk = v.tk;
  GraphViewState view;
  view.RunType = runType;
  GraphData data{v.inputs, v.results};

  OpenDevice open;
  GraphLayout layout;
  if (!OpenScreen(v, view, open, layout)) return;
  view.AlternateBackground = layout.PlotFill;
  // Starting with F1 draws the first profile before any key is read.
  int key = keys::kF1;
  view.LastProfileKey = keys::kF1;

  for (;;) {
    // 1. Leave.
    if (key == keys::kF10 || key == keys::kEsc) {
      open.screen.reset();
      return;
    }
    // 2. The burial velocity only while the inputs are of complexity 3.
    if (key == 'B' && v.inputs.ModelComplexity != 3) key = view.LastProfileKey;
    // 3. Profiles the results hold.
    if (IsFunctionKey(key, keys::kF1, keys::kF7) && !Accepted(key, v.inputs.ResultsComplexity)) {
      // Key 0 draws nothing, so the graph on display stays and the next key is read.
      key = 0;
    }
    // 4. A page has been drawn: out to the printer, and back to the screen.
    if (view.Printing) {
      // Reached on the pass after the page was drawn. The key is still the last profile key, so
      // the same graph is drawn on the reopened screen further down.
      const std::string bytes = platform::EncodePage(open.kind, open.mode, *open.page->dots());
      // The page must go before the screen opens: while it exists, device() returns it, and the
      // screen's layout would be measured on the page.
      open.page.reset();
      const platform::PrintResult sent = platform::SendToPrinter(v.printer, bytes, kPrintJobTitle);
      // Where the page went (or why it did not) is worth a key press.
      shell::ShowMessage(tk, sent.message.empty()
                                 ? (sent.ok ? "The graph was printed" : "The graph was not printed")
                                 : sent.message);
      if (!OpenScreen(v, view, open, layout)) return;
      view.TitleMode = false;
      view.Printing = false;
    }
    // 5. Print.
    if (key == '*') {
      const auto printer = PrinterFor(v.inputs.PrinterType.str());
      const auto quality = QualityFor(v.inputs.GraphQuality.str());
      if (printer && quality) {
        // The screen closes before the messages and the status window are shown. From here on each
        // failure leaves the viewer, as there is no graphics screen to go back to.
        open.screen.reset();
        view.Printing = true;
        view.TitleMode = true;
        const int driver = v.drivers.InstallUserDriver(printer->driverName);
        if (driver < 0) {
          shell::ShowMessage(tk, printer->installFailure);
          return;
        }
        if (v.drivers.RegisterBGIdriver(printer->driverName) < 0) {
          shell::ShowMessage(tk, printer->registerFailure);
          return;
        }
        shell::ShowStatusWindow(tk, std::string("Printing Graph to ") + v.inputs.PrinterType.str(),
                                quality->statusLine, true);
        tk.console->Flush();
        open.kind = printer->kind;
        open.mode = quality->mode;
        const platform::PageGeometry page = platform::PageFor(open.kind, open.mode);
        // The page is one bit a dot (844 KB for a LaserJet at 300 dpi): a
        // shortage is the printer device's error, not the end of the program.
        const std::size_t pageBytes = platform::DotPageBytes(page);
        // The free block must be larger than the page, not just equal to it; the catch below
        // covers an allocation that fails all the same.
        if (platform::LargestFreeBlock() <= pageBytes) {
          shell::ShowMessage(tk, platform::GraphErrorMsg(platform::kGrNoLoadMem));
          return;
        }
        try {
          open.page = std::make_unique<platform::GraphicsDevice>(platform::NewPageDevice(page));
        } catch (const std::bad_alloc&) {
          shell::ShowMessage(tk, platform::GraphErrorMsg(platform::kGrNoLoadMem));
          return;
        }
        view.Driver = driver;
        // The layout now fits the page, and the drawing step below puts the last profile on it.
        SetGraphLayout(layout, open.device(), driver);
        key = view.LastProfileKey;
      }
    }
    // 6.-9. Display options.
    if (key == ' ') {
      view.DistanceByReach = !view.DistanceByReach;
      key = view.LastProfileKey;
    } else if (key == keys::kF8) {
      view.Grid = !view.Grid;
      key = view.LastProfileKey;
    } else if (key == keys::kTab) {
      // Each Tab adds one more set to the graph until all are shown: with 3 sets and 1 in use, two
      // presses take effect and a third changes nothing. The count is kept in the results, not in
      // the view, so it outlasts the viewer.
      if (runType == kSensitivityRun &&
          v.results.ResultBlocksUsed < v.results.SensitivityBlocksUsed) {
        ++v.results.ResultBlocksUsed;
        key = view.LastProfileKey;
      }
    } else if (key == keys::kF9) {
      view.TitleMode = !view.TitleMode;
      if (view.TitleMode && open.screen) {
        platform::GraphicsDevice& d = open.device();
        d.SetFillStyle(view.AlternateBackground);
        // Clears the strip below the plot for the prompt and the entry line; the redraw that
        // follows paints over both.
        d.Bar(2, layout.Bottom + Trunc(2 * layout.MaxY * layout.LineSpacing),
              Trunc(layout.MaxX) - 2, Trunc(layout.MaxY) - 2);
        d.SetColor(layout.FrameColour);
        d.SetTextStyle(platform::TextDirection::kHorizontal);
        d.SetTextJustify(platform::HorizontalJustify::kLeft, platform::VerticalJustify::kTop);
        const int x = layout.Left - Trunc(0.08 * layout.MaxX);
        d.OutTextXY(x, layout.Bottom + Trunc(2.5 * layout.MaxY * layout.LineSpacing),
                    "Enter New Title:");
        shell::CharSet printable{};
        for (int c = 32; c <= 126; ++c) printable[c] = true;
        EditGraphText(tk, *open.screen, layout, view.UserTitle, x,
                      layout.Bottom + Trunc(3.5 * layout.MaxY * layout.LineSpacing), kTitleLength,
                      printable);
      }
      // The key that ended the title is dropped here, so ending it with F10 does not leave the
      // viewer.
      key = view.LastProfileKey;
    } else if (IsFitStatisticsKey(key) && runType == kCalibrationRun && open.screen) {
      // The fit statistics of the profile on display, over the graph until a key.
      DrawFitWindow(open.device(), layout, v.inputs, v.results, ProfileForKey(view.LastProfileKey),
                    std::strcmp(open.screen->Name(), platform::kTextDriverName) == 0);
      open.screen->Present();
      // This key only closes the window; it is not acted on, and the redraw removes the window.
      ReadGraphKey(tk, *open.screen);
      key = view.LastProfileKey;
    }
    // 10. The dissolved overlay, shown on total water.
    if (key > 0 && (tk.LastChar == 't' || tk.LastChar == 'T') && (key == 't' || key == 'T')) {
      view.DissolvedOverlay = !view.DissolvedOverlay;
      // Changing the overlay switches to the F1 profile from whichever one was on display.
      key = keys::kF1;
    }
    // 11. Draw.
    if (const int profile = ProfileForKey(key)) {
      // Only keys that have a profile get here, refused ones having become 0, so the options above
      // can rely on this key to redraw.
      view.LastProfileKey = key;
      // The title mode colour goes into a copy, so that the layout keeps its own background for
      // when the mode is turned off.
      GraphLayout shown = layout;
      // Title mode on the screen draws on the plot area's colour.
      if (view.TitleMode && !view.Printing) shown.ScreenBackground = view.AlternateBackground;
      DrawProfile(open.device(), shown, view, data, profile);
      if (!view.Printing) open.screen->Present();
    }
    // 12. The next key, except while a page waits to go out.
    if (!view.Printing) {
      ReadGraphKey(tk, *open.screen);
      key = tk.LastKey;
    }
  }
}

}  // namespace output
