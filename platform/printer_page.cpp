#include "platform/printer_page.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Eight pixels of a row, pixels[0] in the low byte, with the top bit of each
// byte set where the pixel's colour is not 0 (a dot) and every other bit clear.
inline std::uint64_t DotTops(const std::uint8_t* pixels) {
  std::uint64_t x;
  std::memcpy(&x, pixels, 8);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return (((x & kLow7) + kLow7) | x) & ~kLow7;
}

// Eight pixels of a row as the bits of a byte, the pixel at `pixels[0]` in
// bit 0 (a pixel whose colour is not 0 is a dot): the eight top bits of
// DotTops gathered into one byte (the products do not overlap, so nothing
// carries).
inline unsigned LowFirstBits(const std::uint8_t* pixels) {
  return static_cast<unsigned>(((DotTops(pixels) >> 7) * 0x0102040810204080ULL) >> 56);
}

// Sixteen pixels of a row as the bits of two bytes, as LowFirstBits gives
// them: the first eight in the low byte.
inline unsigned LowFirstBits16(const std::uint8_t* pixels) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const int zero = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
  return static_cast<unsigned>(~zero) & 0xFFFFU;
#else
  return LowFirstBits(pixels) | (LowFirstBits(pixels + 8) << 8);
#endif
}

// The same with the first pixel in bit 7, as a dot-matrix column byte holds
// its top pin.
inline unsigned HighFirstBits(const std::uint8_t* pixels) {
  return static_cast<unsigned>(((DotTops(pixels) >> 7) * 0x8040201008040201ULL) >> 56);
}

// Up to 8 pixels of a row (`count` of them), the rest blank, as LowFirstBits
// gives them.
unsigned LowFirstBitsOfPart(const std::uint8_t* pixels, int count) {
  unsigned bits = 0;
  for (int k = 0; k < count; ++k) {
    if (pixels[k] != 0) bits |= 1U << k;
  }
  return bits;
}

// Up to 8 pixels of a row (`count` of them), the rest blank, as HighFirstBits
// gives them.
inline unsigned HighFirstBitsOfPart(const std::uint8_t* pixels, int count) {
  unsigned bits = 0;
  for (int k = 0; k < count; ++k) {
    if (pixels[k] != 0) bits |= 0x80U >> k;
  }
  return bits;
}

// An 8 x 8 bit matrix, row i in byte i and column k in bit k, turned over
// its diagonal: afterwards byte k holds column k, row i in bit i.
inline std::uint64_t Transpose8x8(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
  x ^= t ^ (t << 28);
  return x;
}

// One band of pins for the dot-matrix printers. The portrait sheet has
// r.height() columns across the carriage; the band covers portrait rows
// top..top+pins-1, which are landscape columns top..top+pins-1: the byte of
// pins 8c..8c+7 in portrait column px is the landscape row's eight pixels from
// top + 8c, whole, the first in the top bit. Returns false for an empty band.
bool BuildBand(const Raster& r, int top, int pins, std::vector<unsigned char>& columns) {
  const int across = r.height();
  const int bytesPerColumn = pins / 8;
  columns.assign(static_cast<std::size_t>(across) * bytesPerColumn, 0);
  unsigned any = 0;
  for (int px = 0; px < across; ++px) {
    const std::uint8_t* row = r.row(across - 1 - px);
    unsigned char* column = columns.data() + static_cast<std::size_t>(px) * bytesPerColumn;
    for (int c = 0; c < bytesPerColumn; ++c) {
      const int lx = top + 8 * c;
      const unsigned bits = lx + 8 <= r.width()
                                ? HighFirstBits(row + lx)
                                : HighFirstBitsOfPart(row + lx, std::max(0, r.width() - lx));
      column[c] = static_cast<unsigned char>(bits);
      any |= bits;
    }
  }
  return any != 0;
}

// The portrait rows of the LaserJet page: portrait row py is landscape
// column py read from the bottom up, the bottom pixel in the top bit of byte
// 0. Made in 8 x 8 blocks: eight landscape rows' bytes of eight pixels,
// turned over, are the bytes of eight portrait rows.
std::vector<unsigned char> PortraitRows(const Raster& r, std::size_t rowBytes) {
  const int across = r.height();
  const int rows = r.width();
  std::vector<unsigned char> out(static_cast<std::size_t>(rows) * rowBytes, 0);
  for (std::size_t b = 0; b < rowBytes; ++b) {
    // Portrait bits 8b .. 8b+7 are landscape rows y0+7 down to y0; rows above
    // the page's top (y < 0) are blank.
    const int y0 = across - 8 - 8 * static_cast<int>(b);
    const std::uint8_t* source[8];
    for (int i = 0; i < 8; ++i) source[i] = y0 + i >= 0 ? r.row(y0 + i) : nullptr;
    // Two blocks side by side at a time while sixteen pixels remain.
    const auto store = [&](int x0, int count, std::uint64_t block) {
      if (block == 0) return;
      block = Transpose8x8(block);
      for (int k = 0; k < count; ++k) {
        out[static_cast<std::size_t>(x0 + k) * rowBytes + b] =
            static_cast<unsigned char>(block >> (8 * k));
      }
    };
    int x0 = 0;
    for (; x0 + 16 <= rows; x0 += 16) {
      std::uint64_t left = 0, right = 0;
      for (int i = 0; i < 8; ++i) {
        if (source[i] == nullptr) continue;
        const unsigned bits = LowFirstBits16(source[i] + x0);
        left |= static_cast<std::uint64_t>(bits & 0xFFU) << (8 * i);
        right |= static_cast<std::uint64_t>(bits >> 8) << (8 * i);
      }
      store(x0, 8, left);
      store(x0 + 8, 8, right);
    }
    for (; x0 < rows; x0 += 8) {
      const int count = std::min(8, rows - x0);
      std::uint64_t block = 0;
      for (int i = 0; i < 8; ++i) {
        if (source[i] == nullptr) continue;
        const unsigned bits =
            count == 8 ? LowFirstBits(source[i] + x0) : LowFirstBitsOfPart(source[i] + x0, count);
        block |= static_cast<std::uint64_t>(bits) << (8 * i);
      }
      store(x0, count, block);
    }
  }
  return out;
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
        const int step = g.twoPasses ? 2 : 1;
        int px = g.twoPasses ? pass : 0;
        // The last column of the pass with a dot, sought from the end.
        for (px += (across - 1 - px) / step * step; px >= 0; px -= step) {
          const unsigned char* column =
              columns.data() + static_cast<std::size_t>(px) * bytesPerColumn;
          if (std::any_of(column, column + bytesPerColumn,
                          [](unsigned char c) { return c != 0; })) {
            last = px;
            break;
          }
        }
        if (last < 0) continue;
        const int n = last + 1;
        out += kEsc;
        out += '*';
        out += static_cast<char>(g.escpMode);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        const std::size_t bytes = static_cast<std::size_t>(n) * bytesPerColumn;
        const std::size_t at = out.size();
        out.append(reinterpret_cast<const char*>(columns.data()), bytes);
        if (g.twoPasses) {
          // The other pass's columns are blank in this one.
          for (int px = 1 - pass; px < n; px += 2) {
            std::memset(&out[at + static_cast<std::size_t>(px) * bytesPerColumn], 0,
                        static_cast<std::size_t>(bytesPerColumn));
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
  const std::vector<unsigned char> portrait = PortraitRows(r, rowBytes);
  std::string packed;
  for (int py = 0; py < rows; ++py) {
    const unsigned char* row = portrait.data() + static_cast<std::size_t>(py) * rowBytes;
    std::size_t used = rowBytes;
    while (used > 0 && row[used - 1] == 0) --used;
    packed.clear();
    AppendPackBits(packed, row, used);
    out += "\x1b*b";
    char count[24];
    out.append(count, std::to_chars(count, count + sizeof count, packed.size()).ptr);
    out += 'W';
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
  AppendPackBits(out, data, length);
  return out;
}

void AppendPackBits(std::string& out, const unsigned char* data, std::size_t length) {
  // The output never exceeds the input by more than one byte in 128.
  const std::size_t start = out.size();
  out.resize(start + length + length / 128 + 2);
  char* const first = out.data() + start;
  char* o = first;
  std::size_t i = 0;
  while (i < length) {
    // A run of at least three equal bytes is worth a repeat record.
    std::size_t run = 1;
    const std::size_t most = std::min<std::size_t>(128, length - i);
    while (run < most && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      *o++ = static_cast<char>(1 - static_cast<int>(run));
      *o++ = static_cast<char>(data[i]);
      i += run;
      continue;
    }
    // Literal bytes up to the next run of three.
    const std::size_t from = i;
    std::size_t n = 0;
    while (i < length && n < 128) {
      if (i + 2 < length && data[i] == data[i + 1] && data[i] == data[i + 2]) break;
      ++i;
      ++n;
    }
    *o++ = static_cast<char>(n - 1);
    std::memcpy(o, data + from, n);
    o += n;
  }
  out.resize(start + static_cast<std::size_t>(o - first));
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
