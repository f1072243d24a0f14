// Printer pages for the graphs: the landscape page each printer kind draws at
// its three resolutions, and the byte stream that prints it: Epson ESC/P
// bit-image graphics for the 9-pin FX and 24-pin LQ printers, HP PCL raster
// graphics (TIFF packbits compression) for the LaserJet.
//
// The page is drawn in landscape (wider than tall) and printed turned a
// quarter turn clockwise on a portrait sheet: the graph's left edge is printed
// first, at the top of the sheet, and its top edge runs along the sheet's right.
#pragma once

#include <cstddef>
#include <string>

#include "platform/graphics.h"

namespace platform {

enum class PrinterKind { kEpsonFx, kEpsonLq, kLaserJet };

// Printer modes: landscape page at low, medium and high resolution.
inline constexpr int kPrinterModeLow = 3;
inline constexpr int kPrinterModeMedium = 4;
inline constexpr int kPrinterModeHigh = 5;

struct PageGeometry {
  int width = 0;   // landscape pixels across the graph
  int height = 0;  // landscape pixels down the graph
  // Dots per inch along the graph's width (the paper feed on a dot-matrix
  // printer) and along its height (across the sheet).
  int dpiAlongWidth = 0;
  int dpiAlongHeight = 0;
  int escpMode = -1;       // ESC * m for dot-matrix printers
  bool twoPasses = false;  // the mode prints no two horizontally adjacent dots
  int pinsPerPass = 0;     // 8 (FX) or 24 (LQ); 0 for the LaserJet
  // The font scale of the page (GraphicsDevice::SetFontScale): the 8 x 8 font
  // at about 75 dpi, a glyph about a ninth of an inch high and wide on every
  // page, where at 300 dpi it would be a fortieth and unreadable.
  int fontScaleX = 1;
  int fontScaleY = 1;
};

// The page of a printer kind in mode 3, 4 or 5 (another mode counts as 5).
// The printed area is 10 by 7.5 inches.
PageGeometry PageFor(PrinterKind kind, int mode);

// The memory a page of the geometry takes.
std::size_t DotPageBytes(const PageGeometry& page);

// A blank page device of the geometry, on a page of dots, with its font scale.
GraphicsDevice NewPageDevice(const PageGeometry& page);

// The whole job for one page. The page must have the size PageFor gives.
std::string EncodePage(PrinterKind kind, int mode, const DotPage& landscape);

// TIFF packbits compression of one row of bytes (PCL compression mode 2).
std::string PackBits(const unsigned char* data, std::size_t length);
// The same appended to `out`.
void AppendPackBits(std::string& out, const unsigned char* data, std::size_t length);

}  // namespace platform
