#include "platform/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include "platform/console.h"

namespace platform {

namespace {

// One byte a row, top row first. The entries must stand in rising order of code point, because
// BuildCp437Glyphs finds them by binary search.
struct FontGlyph {
  char32_t codePoint;
  std::array<std::uint8_t, 8> rows;
};

// The console font of the build machine, turned into a table at build time.
constexpr FontGlyph kFontGlyphs[] = {
#include "font8x8_glyphs.inc"
};

// Where a line stands in the pattern of its style, step by step along it,
// each length of the pattern covering `unit` steps; a solid line is on all
// along.
class PatternWalk {
 public:
  PatternWalk(std::span<const int> pattern, int unit, int step) : pattern_(pattern), unit_(unit) {
    if (pattern_.empty()) return;
    int period = 0;
    for (int length : pattern_) period += length * unit_;
    int at = step % period;
    while (at >= pattern_[index_] * unit_) at -= pattern_[index_++] * unit_;
    left_ = pattern_[index_] * unit_ - at;
  }
  bool On() const { return index_ % 2 == 0; }
  // The steps from this one on that are on or off as this one is.
  int Left() const { return pattern_.empty() ? std::numeric_limits<int>::max() : left_; }
  // On by `steps`, at most Left().
  void Advance(int steps) {
    if (pattern_.empty()) return;
    left_ -= steps;
    if (left_ == 0) {
      index_ = (index_ + 1) % pattern_.size();
      left_ = pattern_[index_] * unit_;
    }
  }

 private:
  std::span<const int> pattern_;
  int unit_;
  std::size_t index_ = 0;
  int left_ = 0;
};

std::array<std::array<std::uint8_t, 8>, 256> BuildCp437Glyphs() {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(ch));
    const auto* end = std::end(kFontGlyphs);
    const auto* found =
        std::lower_bound(std::begin(kFontGlyphs), end, cp,
                         [](const FontGlyph& g, char32_t value) { return g.codePoint < value; });
    // lower_bound gives the first entry not below cp, which may be a different character; without
    // the equality test a missing glyph would show its neighbour's shape instead of a blank.
    if (found != end && found->codePoint == cp) table[ch] = found->rows;
  }
  return table;
}

}  // namespace

std::string GraphErrorMsg(int code) {
  switch (code) {
    case kGrOk:
      return "No error";
    case kGrNoInitGraph:
      return "Graphics not initialized";
    case kGrNotDetected:
      return "Graphics hardware not detected";
    case kGrFileNotFound:
      return "Device driver file not found";
    case kGrInvalidDriver:
      return "Invalid device driver";
    case kGrNoLoadMem:
      return "Not enough memory to load driver";
    case kGrIoError:
      return "Graphics I/O error";
    case kGrInvalidDeviceNum:
      return "Invalid device number";
    // kGrError has no case of its own, so it comes here and reads "Graphics error (-11)".
    default:
      return "Graphics error (" + std::to_string(code) + ")";
  }
}

std::span<const int> LinePattern(LineStyle style) {
  // Dotted: two pixels on, two off, from the first pixel of a line.
  static constexpr int kDotted[] = {2, 2};
  static constexpr int kDashed[] = {8, 4};
  static constexpr int kDashDot[] = {8, 3, 2, 3};
  static constexpr int kDashDotDot[] = {8, 3, 2, 3, 2, 3};
  static constexpr int kLongDash[] = {16, 4};
  switch (style) {
    case LineStyle::kSolid:
      return {};
    case LineStyle::kDotted:
      return kDotted;
    case LineStyle::kDashed:
      return kDashed;
    case LineStyle::kDashDot:
      return kDashDot;
    case LineStyle::kDashDotDot:
      return kDashDotDot;
    case LineStyle::kLongDash:
      return kLongDash;
  }
  return {};
}

const std::array<Rgb, 16>& StandardPalette() {
  static const std::array<Rgb, 16> palette = {{
      {0x00, 0x00, 0x00},  // black
      {0x00, 0x00, 0xAA},  // blue
      {0x00, 0xAA, 0x00},  // green
      {0x00, 0xAA, 0xAA},  // cyan
      {0xAA, 0x00, 0x00},  // red
      {0xAA, 0x00, 0xAA},  // magenta
      {0xAA, 0x55, 0x00},  // brown
      {0xAA, 0xAA, 0xAA},  // light grey
      {0x55, 0x55, 0x55},  // dark grey
      {0x55, 0x55, 0xFF},  // light blue
      {0x55, 0xFF, 0x55},  // light green
      {0x55, 0xFF, 0xFF},  // light cyan
      {0xFF, 0x55, 0x55},  // light red
      {0xFF, 0x55, 0xFF},  // light magenta
      {0xFF, 0xFF, 0x55},  // yellow
      {0xFF, 0xFF, 0xFF},  // white
  }};
  return palette;
}

void Raster::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Fresh memory, which comes zeroed.
  decltype(pixels_) fresh;
  fresh.resize(static_cast<std::size_t>(width_) * height_);
  pixels_.swap(fresh);
}

void Raster::Fill(std::uint8_t colour) {
  std::fill(pixels_.begin(), pixels_.end(), colour);
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::array<std::uint8_t, 8>& GlyphFor(std::uint8_t ch) {
  static const auto table = BuildCp437Glyphs();
  return table[ch];
}

GraphicsDevice::GraphicsDevice(int width, int height, int maxColour)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      raster_(width, height),
      maxColour_(maxColour),
      colour_(static_cast<std::uint8_t>(std::clamp(maxColour, 0, 255))) {}

GraphicsDevice::GraphicsDevice(DotPageTag, int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      onDots_(true),
      dots_(width, height),
      maxColour_(1),
      colour_(1) {}

GraphicsDevice GraphicsDevice::OnDotPage(int width, int height) {
  return GraphicsDevice(DotPageTag{}, width, height);
}

void GraphicsDevice::ClearDevice() {
  if (!blank_) {
    if (onDots_) {
      dots_.Fill(false);
    } else {
      raster_.Fill(0);
    }
  }
  blank_ = true;
  x_ = y_ = 0;
  lineChained_ = false;
  if (sink_ != nullptr) sink_->Fill(0, 0, width_ - 1, height_ - 1, 0);
}

void GraphicsDevice::SetColor(int colour) {
  colour_ = static_cast<std::uint8_t>(std::clamp(colour, 0, maxColour_));
}

void GraphicsDevice::SetFillStyle(int colour) {
  fill_ = static_cast<std::uint8_t>(std::clamp(colour, 0, maxColour_));
}

void GraphicsDevice::Span(int x1, int x2, int y, std::uint8_t colour) {
  if (y < 0 || y >= height_) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, width_ - 1);
  if (x1 > x2) return;
  if (colour == 0 && blank_) return;
  if (colour != 0) blank_ = false;
  if (onDots_) {
    dots_.PutAcross(x1, x2, y, colour != 0);
    return;
  }
  std::uint8_t* row = &raster_.at(x1, y);
  std::fill(row, row + (x2 - x1 + 1), colour);
}

void GraphicsDevice::Block(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  x1 = std::max(x1, 0);
  x2 = std::min(x2, width_ - 1);
  y1 = std::max(y1, 0);
  y2 = std::min(y2, height_ - 1);
  if (x1 > x2 || y1 > y2) return;
  if (colour == 0 && blank_) return;
  if (colour != 0) blank_ = false;
  if (onDots_) {
    // A page's columns are its rows of bits: a block goes down them.
    dots_.PutBlock(x1, y1, x2, y2, colour != 0);
    return;
  }
  for (int y = y1; y <= y2; ++y) {
    std::uint8_t* row = &raster_.at(x1, y);
    std::fill(row, row + (x2 - x1 + 1), colour);
  }
}

void GraphicsDevice::PutPixel(int x, int y, int colour) {
  const auto c = static_cast<std::uint8_t>(std::clamp(colour, 0, maxColour_));
  Plot(x, y, c);
  lineChained_ = false;
  if (sink_ != nullptr) sink_->Fill(x, y, x, y, c);
}

int GraphicsDevice::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return onDots_ ? static_cast<int>(dots_.at(x, y)) : raster_.at(x, y);
}

void GraphicsDevice::Bar(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  lineChained_ = false;
  if (sink_ != nullptr) sink_->Fill(x1, y1, x2, y2, fill_);
  if (texts_ != nullptr) {
    // Texts the bar covers are gone, as their pixels would be.
    std::erase_if(*texts_, [&](const PlacedText& t) {
      const bool horizontal = t.direction == TextDirection::kHorizontal;
      const int n = static_cast<int>(t.text.size());
      const int w = 8 * fontScaleX_ * (horizontal ? n : 1);
      const int h = 8 * fontScaleY_ * (horizontal ? 1 : n);
      return t.x >= x1 && t.y >= y1 && t.x + w - 1 <= x2 && t.y + h - 1 <= y2;
    });
  }
  Block(x1, y1, x2, y2, fill_);
}

void GraphicsDevice::Rectangle(int x1, int y1, int x2, int y2) {
  DrawLine(x1, y1, x2, y1);
  DrawLine(x2, y1, x2, y2);
  DrawLine(x2, y2, x1, y2);
  DrawLine(x1, y2, x1, y1);
  lineChained_ = false;
}

void GraphicsDevice::SetLineStyle(LineStyle style, int thickness) {
  style_ = style;
  thickness_ = thickness == kThickWidth ? kThickWidth : kNormalWidth;
  lineChained_ = false;
}

void GraphicsDevice::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
  lineChained_ = false;
}

void GraphicsDevice::LineTo(int x, int y) {
  // A polyline's pattern runs on from one piece to the next, so that a curve
  // of many short pieces still shows its dashes.
  DrawLine(x_, y_, x, y, lineChained_);
  x_ = x;
  y_ = y;
  lineChained_ = true;
}

void GraphicsDevice::Line(int x1, int y1, int x2, int y2) {
  DrawLine(x1, y1, x2, y2);
  lineChained_ = false;
}

// Bresenham's line. A thick line is three pixels across its minor axis; a
// patterned one follows the pattern pixel by pixel along its major axis, each
// length of the pattern as long as a pixel of the font is wide (a printer
// page's dots are too fine for a pattern of single dots to show).
void GraphicsDevice::DrawLine(int x1, int y1, int x2, int y2, bool continued) {
  const int unit = std::max(1, fontScaleX_);
  if (sink_ != nullptr) sink_->Line(x1, y1, x2, y2, colour_, style_, thickness_, unit, continued);
  const std::span<const int> pattern = LinePattern(style_);
  // Far-off end points (a value far above the axis) would make the walk
  // long; lines are clipped to a band around the device first.
  const long long dxl = std::llabs(static_cast<long long>(x2) - x1);
  const long long dyl = std::llabs(static_cast<long long>(y2) - y1);
  const long long limit = 4LL * (width_ + height_) + 16;
  if (dxl > limit || dyl > limit) {
    // Cut the line to the part that can reach the device, in real arithmetic.
    const double lo = -8, hiX = width_ + 8.0, hiY = height_ + 8.0;
    double t0 = 0, t1 = 1;
    const double ddx = static_cast<double>(x2) - x1, ddy = static_cast<double>(y2) - y1;
    auto clip = [&](double p, double q) {
      if (p == 0) return q >= 0;
      const double r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        t0 = std::max(t0, r);
      } else {
        if (r < t0) return false;
        t1 = std::min(t1, r);
      }
      return true;
    };
    if (!clip(-ddx, x1 - lo) || !clip(ddx, hiX - x1) || !clip(-ddy, y1 - lo) ||
        !clip(ddy, hiY - y1)) {
      return;
    }
    const int nx1 = static_cast<int>(x1 + t0 * ddx), ny1 = static_cast<int>(y1 + t0 * ddy);
    const int nx2 = static_cast<int>(x1 + t1 * ddx), ny2 = static_cast<int>(y1 + t1 * ddy);
    x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
  }
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const bool mostlyHorizontal = dx >= dy;
  int step = continued ? patternStep_ : 0;
  PatternWalk walk(pattern, unit, step);
  const bool thick = thickness_ == kThickWidth;
  if (dx == 0 || dy == 0) {
    // Along a row or a column (the frame, ticks, grid lines): the pixels the
    // walk below would set, a whole stretch of the pattern at a time.
    const int steps = std::max(dx, dy);
    for (int k = 0; k <= steps;) {
      const int length = std::min(walk.Left(), steps - k + 1);
      if (walk.On()) {
        const int last = k + length - 1;
        if (mostlyHorizontal) {
          const int xa = x1 + sx * k, xb = x1 + sx * last;
          Block(std::min(xa, xb), thick ? y1 - 1 : y1, std::max(xa, xb), thick ? y1 + 1 : y1,
                colour_);
        } else {
          const int ya = y1 + sy * k, yb = y1 + sy * last;
          Block(thick ? x1 - 1 : x1, std::min(ya, yb), thick ? x1 + 1 : x1, std::max(ya, yb),
                colour_);
        }
      }
      k += length;
      walk.Advance(length);
    }
    patternStep_ = step + steps;
    return;
  }
  int err = dx - dy;
  int x = x1, y = y1;
  for (;;) {
    if (walk.On()) {
      if (thick) {
        if (mostlyHorizontal) {
          for (int o = -1; o <= 1; ++o) Plot(x, y + o, colour_);
        } else {
          Span(x - 1, x + 1, y, colour_);
        }
      } else {
        Plot(x, y, colour_);
      }
    }
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 < dx) {
      err += dx;
      y += sy;
    }
    ++step;
    walk.Advance(1);
  }
  patternStep_ = step;
}

void GraphicsDevice::SetTextStyle(TextDirection direction) {
  direction_ = direction;
}

void GraphicsDevice::SetTextJustify(HorizontalJustify h, VerticalJustify v) {
  hJustify_ = h;
  vJustify_ = v;
}

void GraphicsDevice::SetFontScale(int sx, int sy) {
  fontScaleX_ = std::clamp(sx, 1, 64);
  fontScaleY_ = std::clamp(sy, 1, 64);
}

void GraphicsDevice::DrawGlyph(int x, int y, std::uint8_t ch, TextDirection direction,
                               std::uint8_t colour) {
  const auto& rows = GlyphFor(ch);
  const int sx = fontScaleX_, sy = fontScaleY_;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      if (((rows[r] >> (7 - c)) & 1) == 0) continue;
      // A vertical glyph is turned a quarter turn anticlockwise: its top faces left.
      const int gx = direction == TextDirection::kHorizontal ? c : r;
      const int gy = direction == TextDirection::kHorizontal ? r : 7 - c;
      Block(x + gx * sx, y + gy * sy, x + gx * sx + sx - 1, y + gy * sy + sy - 1, colour);
    }
  }
}

void GraphicsDevice::OutTextXY(int x, int y, std::string_view text) {
  const int n = static_cast<int>(text.size());
  const bool horizontal = direction_ == TextDirection::kHorizontal;
  const int cellWidth = 8 * fontScaleX_, cellHeight = 8 * fontScaleY_;
  const int boxWidth = horizontal ? cellWidth * n : cellWidth;
  const int boxHeight = horizontal ? cellHeight : cellHeight * n;
  const int left = hJustify_ == HorizontalJustify::kCentre ? x - boxWidth / 2 : x;
  const int top = vJustify_ == VerticalJustify::kCentre ? y - boxHeight / 2 : y;
  lineChained_ = false;
  if (sink_ != nullptr) {
    sink_->Text({left, top, direction_, colour_, std::string(text)}, cellWidth, cellHeight);
  }
  if (texts_ != nullptr) {
    texts_->push_back({left, top, direction_, colour_, std::string(text)});
    return;
  }
  for (int i = 0; i < n; ++i) {
    const auto ch = static_cast<std::uint8_t>(text[i]);
    if (horizontal) {
      DrawGlyph(left + cellWidth * i, top, ch, direction_, colour_);
    } else {
      DrawGlyph(left, top + boxHeight - cellHeight * (i + 1), ch, direction_, colour_);
    }
  }
}

namespace {

// Enters a name in one of the tables: its number (its place plus `first`),
// the same again for a name already there, or a negative result code.
int EnterDriver(std::vector<std::string>& table, std::string_view name, int first) {
  if (name.empty()) return kGrInvalidDriver;
  // Searched before the full check, so a known name still gets its number when the table is full.
  const auto found = std::find(table.begin(), table.end(), name);
  if (found != table.end()) return static_cast<int>(found - table.begin()) + first;
  if (table.size() >= DriverTable::kMaxDrivers) return kGrError;
  table.emplace_back(name);
  return static_cast<int>(table.size()) - 1 + first;
}

}  // namespace

int DriverTable::RegisterBGIdriver(std::string_view name) {
  return EnterDriver(registered_, name, 1);
}

// Numbers start at 11 because registered drivers can take 1 to 10; raising kMaxDrivers would make
// the two ranges overlap unless this 11 and the one in InstalledName move too.
int DriverTable::InstallUserDriver(std::string_view name) {
  return EnterDriver(installed_, name, 11);
}

bool DriverTable::IsRegistered(std::string_view name) const {
  return std::find(registered_.begin(), registered_.end(), name) != registered_.end();
}

std::string DriverTable::InstalledName(int driver) const {
  // Driver 12 is the second installed name; the number of a registered driver gives a negative
  // index and so an empty name.
  const int i = driver - 11;
  if (i < 0 || i >= static_cast<int>(installed_.size())) return "";
  return installed_[i];
}

}  // namespace platform
