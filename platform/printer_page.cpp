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

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// One band of pins for the dot-matrix printers. The portrait sheet has
// page.height() columns across the carriage; the band covers portrait rows
// top..top+pins-1, which are the page's landscape columns top..top+pins-1.
// Portrait column px is bit px of every landscape column (the dots from the
// page's bottom up), so the byte of pins 8c..8c+7 in portrait column px is
// bit px of landscape columns top + 8c .. top + 8c + 7, the first in the top
// bit: eight columns' bytes turned over give eight portrait columns' bytes.
// Returns false for an empty band.
bool BuildBand(const DotPage& page, int top, int pins, std::vector<unsigned char>& columns) {
  const int across = page.height();
  const std::size_t bytesPerColumn = static_cast<std::size_t>(pins / 8);
  const std::size_t length = page.columnBytes();
  columns.assign(static_cast<std::size_t>(across) * bytesPerColumn, 0);
  bool any = false;
  for (std::size_t c = 0; c < bytesPerColumn; ++c) {
    // Byte i of a block is landscape column top + 8c + 7 - i (none past the
    // page's right edge), so that after the turn portrait column 8q + j is
    // byte 7 - j with the pin of column top + 8c in its top bit.
    const std::uint8_t* source[8];
    bool anyColumn = false;
    for (int i = 0; i < 8; ++i) {
      const int x = top + 8 * static_cast<int>(c) + 7 - i;
      source[i] = x < page.width() ? page.column(x) : nullptr;
      anyColumn = anyColumn || source[i] != nullptr;
    }
    if (!anyColumn) continue;
    const auto block = [&](std::size_t q) {
      std::uint64_t b = 0;
      for (int i = 0; i < 8; ++i) {
        if (source[i] != nullptr) b |= static_cast<std::uint64_t>(source[i][q]) << (8 * i);
      }
      return b;
    };
    const auto store = [&](std::size_t q, std::uint64_t b) {
      b = Transpose8x8(b);
      const int first = 8 * static_cast<int>(q);
      const int count = std::min(8, across - first);
      for (int j = 0; j < count; ++j) {
        columns[static_cast<std::size_t>(first + j) * bytesPerColumn + c] =
            static_cast<unsigned char>(b >> (8 * (7 - j)));
      }
    };
    std::size_t q = 0;
    // Eight bytes of each column at a time: a blank stretch is passed over.
    for (; q + 8 <= length; q += 8) {
      std::uint64_t ink = 0;
      for (int i = 0; i < 8; ++i) {
        if (source[i] != nullptr) ink |= Load64(source[i] + q);
      }
      if (ink == 0) continue;
      any = true;
      for (std::size_t k = q; k < q + 8; ++k) {
        const std::uint64_t b = block(k);
        if (b != 0) store(k, b);
      }
    }
    for (; q < length; ++q) {
      const std::uint64_t b = block(q);
      if (b == 0) continue;
      any = true;
      store(q, b);
    }
  }
  return any;
}

// Which bytes of a band's columns one pass of a two-pass mode keeps (those
// of every other column, from column `pass` on), as the masks of the 8-byte
// words of one period of the pattern: two columns' bytes, repeated until they
// fill whole words.
struct PassMasks {
  PassMasks(int bytesPerColumn, int pass) {
    const std::size_t period = 2 * static_cast<std::size_t>(bytesPerColumn);
    std::size_t length = period;
    while (length % 8 != 0) length += period;
    for (std::size_t k = 0; k < length; ++k) {
      const bool kept =
          (k / static_cast<std::size_t>(bytesPerColumn)) % 2 == static_cast<std::size_t>(pass);
      bytes.push_back(kept ? 0xFF : 0);
    }
    for (std::size_t w = 0; w < length / 8; ++w) words.push_back(Load64(bytes.data() + 8 * w));
  }
  std::vector<unsigned char> bytes;  // one period, byte by byte
  std::vector<std::uint64_t> words;  // the same as words
};

// Blanks the bytes of `data` (a pass's columns, from the first) that the
// other pass prints.
void KeepPass(unsigned char* data, std::size_t length, const PassMasks& masks) {
  const std::size_t period = masks.bytes.size();
  std::size_t i = 0;
  const std::size_t words = masks.words.size();
  for (std::size_t w = 0; i + 8 <= length; i += 8) {
    const std::uint64_t x = Load64(data + i) & masks.words[w];
    std::memcpy(data + i, &x, 8);
    if (++w == words) w = 0;
  }
  for (; i < length; ++i) data[i] &= masks.bytes[i % period];
}

void AppendEscP(std::string& out, const PageGeometry& g, const DotPage& r) {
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
  // Room for every band at its longest: only what is written is touched.
  const int passes = g.twoPasses ? 2 : 1;
  const std::size_t bands = static_cast<std::size_t>((r.width() + pins - 1) / pins);
  out.reserve(out.size() +
              bands * (passes * (6 + static_cast<std::size_t>(across) * bytesPerColumn) + 1) + 16);
  const PassMasks passMasks[2] = {PassMasks(bytesPerColumn, 0), PassMasks(bytesPerColumn, 1)};
  for (int top = 0; top < r.width(); top += pins) {
    if (BuildBand(r, top, pins, columns)) {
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
        // The other pass's columns are blank in this one: the columns masked
        // eight bytes at a time.
        if (g.twoPasses) {
          KeepPass(reinterpret_cast<unsigned char*>(out.data() + at), bytes, passMasks[pass]);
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

// How many of the first `most` bytes (at least 1) equal the first, many at a
// time while they do (a row's blank stretches are long runs of zeros).
std::size_t RunLength(const unsigned char* data, std::size_t most) {
  std::size_t run = 1;
#if defined(__SSE2__)
  const __m128i all = _mm_set1_epi8(static_cast<char>(data[0]));
  while (run + 16 <= most) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + run));
    const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, all)));
    if (same != 0xFFFFU) return run + static_cast<std::size_t>(std::countr_zero(~same));
    run += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t all = 0x0101010101010101ULL * data[0];
    while (run + 8 <= most) {
      const std::uint64_t differ = Load64(data + run) ^ all;
      if (differ != 0) return run + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
      run += 8;
    }
  }
  while (run < most && data[run] == data[0]) ++run;
  return run;
}

// The most that PackBitsInto writes for `length` bytes: never more than one
// byte in 128 over the input.
std::size_t PackedBound(std::size_t length) {
  return length + length / 128 + 2;
}

// TIFF packbits of the bytes into `o`; returns the bytes written.
std::size_t PackBitsInto(char* const first, const unsigned char* data, std::size_t length) {
  char* o = first;
  std::size_t i = 0;
  while (i < length) {
    // A run of at least three equal bytes is worth a repeat record.
    const std::size_t most = std::min<std::size_t>(128, length - i);
    const std::size_t run = RunLength(data + i, most);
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
  return static_cast<std::size_t>(o - first);
}

// The longest command before a row's bytes: ESC * b, a count of up to 20
// digits, W.
constexpr std::size_t kRowHead = 24;

// The portrait rows of the LaserJet page are the page's landscape columns,
// each from the page's bottom up, as the page holds them.
void AppendPcl(std::string& out, const PageGeometry& g, const DotPage& r) {
  const int dpi = g.dpiAlongWidth;
  const int across = r.height();  // portrait row length in pixels
  const int rows = r.width();
  const std::size_t rowBytes = r.columnBytes();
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
  // Room for every row at its longest: only what is written is touched.
  out.reserve(out.size() + static_cast<std::size_t>(rows) * (kRowHead + PackedBound(rowBytes)) +
              64);
  // Each row is packed here after room for its command, whose count of bytes
  // is then written just before the row: one piece to append. A row the same
  // as the one before it (most are: the graph's columns between its lines
  // and texts) is the same piece again.
  std::vector<char> record(kRowHead + PackedBound(rowBytes));
  char* const packed = record.data() + kRowHead;
  const char* piece = nullptr;
  std::size_t pieceLength = 0;
  for (int py = 0; py < rows; ++py) {
    const unsigned char* row = r.column(py);
    if (py == 0 || std::memcmp(row, r.column(py - 1), rowBytes) != 0) {
      // The row ends at its last dot.
      std::size_t used = rowBytes;
      while (used >= 8 && Load64(row + used - 8) == 0) used -= 8;
      while (used > 0 && row[used - 1] == 0) --used;
      const std::size_t length = PackBitsInto(packed, row, used);
      char digits[24];
      const std::size_t n = static_cast<std::size_t>(
          std::to_chars(digits, digits + sizeof digits, length).ptr - digits);
      // ESC * b <count> W
      char* head = packed - (n + 4);
      head[0] = kEsc;
      head[1] = '*';
      head[2] = 'b';
      std::memcpy(head + 3, digits, n);
      head[3 + n] = 'W';
      piece = head;
      pieceLength = n + 4 + length;
    }
    out.append(piece, pieceLength);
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

std::size_t DotPageBytes(const PageGeometry& page) {
  return DotPage::Bytes(page.width, page.height);
}

GraphicsDevice NewPageDevice(const PageGeometry& page) {
  GraphicsDevice device = GraphicsDevice::OnDotPage(page.width, page.height);
  device.SetFontScale(page.fontScaleX, page.fontScaleY);
  return device;
}

std::string PackBits(const unsigned char* data, std::size_t length) {
  std::string out;
  AppendPackBits(out, data, length);
  return out;
}

void AppendPackBits(std::string& out, const unsigned char* data, std::size_t length) {
  const std::size_t start = out.size();
  out.resize(start + PackedBound(length));
  out.resize(start + PackBitsInto(out.data() + start, data, length));
}

std::string EncodePage(PrinterKind kind, int mode, const DotPage& landscape) {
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
