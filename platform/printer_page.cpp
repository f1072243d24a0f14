#include "platform/printer_page.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr char kEsc = '\x1b';
constexpr double kPageInchesWide = 10.0;
constexpr double kPageInchesHigh = 7.5;

// Font pixels per device pixel for a resolution: the font's 8 pixels at about
// 75 dpi.
int FontScale(int dpi) {
  return std::max(1, (dpi + 37) / 75);
}

int Resolution(int mode, int low, int medium, int high) {
  return mode == kPrinterModeLow ? low : mode == kPrinterModeMedium ? medium : high;
}

// The landscape pixel that prints at portrait position (px, py).
inline bool Dot(const Raster& r, int px, int py) {
  return r.at(py, r.height() - 1 - px) != 0;
}

// One band of pins for the dot-matrix printers. The portrait sheet has
// r.height() columns across the carriage; the band covers portrait rows
// top..top+pins-1, which are landscape columns. Returns false for an empty band.
bool BuildBand(const Raster& r, int top, int pins, std::vector<unsigned char>& columns) {
  const int across = r.height();
  const int bytesPerColumn = pins / 8;
  columns.assign(static_cast<std::size_t>(across) * bytesPerColumn, 0);
  bool any = false;
  for (int k = 0; k < pins; ++k) {
    const int lx = top + k;
    if (lx >= r.width()) break;
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (k % 8));
    const int byteIndex = k / 8;
    for (int ly = 0; ly < across; ++ly) {
      if (r.at(lx, ly) == 0) continue;
      const int px = across - 1 - ly;
      columns[static_cast<std::size_t>(px) * bytesPerColumn + byteIndex] |= bit;
      any = true;
    }
  }
  return any;
}

void AppendEscP(std::string& out, const PageGeometry& g, const Raster& r) {
  const int pins = g.pinsPerPass;
  const int bytesPerColumn = pins / 8;
  out += kEsc;
  out += '@';  // reset
  out += kEsc;
  out += "U\x01";  // one direction only, so that the passes line up
  // Line spacing of one band: 24/216 inch on the FX (8 dots at 72 dpi), 24/180
  // inch on the LQ (24 dots at 180 dpi).
  out += kEsc;
  out += '3';
  out += static_cast<char>(24);
  std::vector<unsigned char> columns;
  const int across = r.height();
  for (int top = 0; top < r.width(); top += pins) {
    if (BuildBand(r, top, pins, columns)) {
      const int passes = g.twoPasses ? 2 : 1;
      for (int pass = 0; pass < passes; ++pass) {
        // The columns of this pass; the last one with a dot ends the line.
        int last = -1;
        for (int px = 0; px < across; ++px) {
          if (g.twoPasses && px % 2 != pass) continue;
          for (int b = 0; b < bytesPerColumn; ++b) {
            if (columns[static_cast<std::size_t>(px) * bytesPerColumn + b] != 0) last = px;
          }
        }
        if (last < 0) continue;
        const int n = last + 1;
        out += kEsc;
        out += '*';
        out += static_cast<char>(g.escpMode);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        for (int px = 0; px < n; ++px) {
          const bool inPass = !g.twoPasses || px % 2 == pass;
          for (int b = 0; b < bytesPerColumn; ++b) {
            out +=
                inPass
                    ? static_cast<char>(columns[static_cast<std::size_t>(px) * bytesPerColumn + b])
                    : '\0';
          }
        }
        out += '\r';
      }
    }
    out += '\n';
  }
  out += '\f';
  out += kEsc;
  out += '@';
}

void AppendPcl(std::string& out, const PageGeometry& g, const Raster& r) {
  const int dpi = g.dpiAlongWidth;
  const int across = r.height();  // portrait row length in pixels
  const int rows = r.width();
  const std::size_t rowBytes = static_cast<std::size_t>(across + 7) / 8;
  out += kEsc;
  out += 'E';         // reset
  out += "\x1b&l0O";  // portrait: the landscape graph is already turned
  out += "\x1b*t" + std::to_string(dpi) + "R";
  out += "\x1b*r" + std::to_string(across) + "S";
  out += "\x1b*r" + std::to_string(rows) + "T";
  // The 7.5 by 10 inch raster starts a quarter inch into the logical page and
  // half an inch down, so that it ends inside the printable area of a Letter
  // sheet (8 by 11 inches of logical page) and of an A4 sheet (7.8 inches
  // wide); further in, the printer would cut off the graph's top, which runs
  // along the sheet's right edge.
  out += "\x1b*p75x150Y";
  out += "\x1b*r1A";  // raster graphics at the cursor
  out += "\x1b*b2M";  // packbits rows
  std::vector<unsigned char> row(rowBytes);
  for (int py = 0; py < rows; ++py) {
    std::fill(row.begin(), row.end(), 0);
    // Portrait row py is landscape column py, read from the bottom up.
    for (int px = 0; px < across; ++px) {
      if (Dot(r, px, py)) row[px / 8] |= static_cast<unsigned char>(0x80 >> (px % 8));
    }
    std::size_t used = rowBytes;
    while (used > 0 && row[used - 1] == 0) --used;
    const std::string packed = PackBits(row.data(), used);
    out += "\x1b*b" + std::to_string(packed.size()) + "W";
    out += packed;
  }
  out += "\x1b*rC";  // end of raster graphics
  out += '\f';
  out += kEsc;
  out += 'E';
}

}  // namespace

PageGeometry PageFor(PrinterKind kind, int mode) {
  PageGeometry g;
  switch (kind) {
    case PrinterKind::kEpsonFx:
      g.dpiAlongWidth = 72;
      g.dpiAlongHeight = Resolution(mode, 60, 120, 240);
      g.escpMode = Resolution(mode, 0, 1, 3);
      g.twoPasses = g.dpiAlongHeight == 240;
      g.pinsPerPass = 8;
      break;
    case PrinterKind::kEpsonLq:
      g.dpiAlongWidth = 180;
      g.dpiAlongHeight = Resolution(mode, 90, 180, 360);
      g.escpMode = Resolution(mode, 38, 39, 40);
      g.twoPasses = g.dpiAlongHeight == 360;
      g.pinsPerPass = 24;
      break;
    case PrinterKind::kLaserJet:
      g.dpiAlongWidth = g.dpiAlongHeight = Resolution(mode, 75, 150, 300);
      break;
  }
  g.width = static_cast<int>(kPageInchesWide * g.dpiAlongWidth);
  g.height = static_cast<int>(kPageInchesHigh * g.dpiAlongHeight);
  g.fontScaleX = FontScale(g.dpiAlongWidth);
  g.fontScaleY = FontScale(g.dpiAlongHeight);
  return g;
}

GraphicsDevice NewPageDevice(const PageGeometry& page) {
  GraphicsDevice device(page.width, page.height, 1);
  device.SetFontScale(page.fontScaleX, page.fontScaleY);
  return device;
}

std::string PackBits(const unsigned char* data, std::size_t length) {
  std::string out;
  std::size_t i = 0;
  while (i < length) {
    // A run of at least three equal bytes is worth a repeat record.
    std::size_t run = 1;
    while (i + run < length && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      out += static_cast<char>(1 - static_cast<int>(run));
      out += static_cast<char>(data[i]);
      i += run;
      continue;
    }
    // Literal bytes up to the next run of three.
    std::size_t start = i;
    std::size_t n = 0;
    while (i < length && n < 128) {
      if (i + 2 < length && data[i] == data[i + 1] && data[i] == data[i + 2]) break;
      ++i;
      ++n;
    }
    out += static_cast<char>(n - 1);
    out.append(reinterpret_cast<const char*>(data + start), n);
  }
  return out;
}

std::string EncodePage(PrinterKind kind, int mode, const Raster& landscape) {
  const PageGeometry g = PageFor(kind, mode);
  std::string out;
  if (kind == PrinterKind::kLaserJet) {
    AppendPcl(out, g, landscape);
  } else {
    AppendEscP(out, g, landscape);
  }
  return out;
}

}  // namespace platform
