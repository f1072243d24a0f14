// The graphics layer the graphs are drawn with: a raster of colour numbers and
// the drawing operations over it (clipping, solid fill, rectangles, solid and
// dotted lines in two thicknesses, the current position, the 8 x 8 bitmap font
// horizontal and vertical), the result codes with their messages, and the
// table of drivers.
//
// Coordinates are pixels, origin at the top left, y growing downwards; drawing
// outside the device is clipped. Colour numbers run from 0 to the device's
// largest colour; on a 16-colour device they are the standard palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dot_page.h"
#include "platform/raster_memory.h"

namespace platform {

// Result codes of the graphics operations (0 = success).
enum GraphResultCode : int {
  kGrOk = 0,
  kGrNoInitGraph = -1,
  kGrNotDetected = -2,
  kGrFileNotFound = -3,
  kGrInvalidDriver = -4,
  kGrNoLoadMem = -5,
  kGrError = -11,
  kGrIoError = -12,
  kGrInvalidDeviceNum = -15,
};
// The message for a result code.
std::string GraphErrorMsg(int code);

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
// The standard 16-colour palette (0 black, 1 blue, ... 15 white).
const std::array<Rgb, 16>& StandardPalette();

// A rectangle of pixels, each a colour number.
class Raster {
 public:
  Raster() = default;
  Raster(int width, int height) { Resize(width, height); }
  void Resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  std::uint8_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  std::uint8_t& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  const std::uint8_t* row(int y) const { return &pixels_[static_cast<std::size_t>(y) * width_]; }
  void Fill(std::uint8_t colour);
  bool operator==(const Raster&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t, RasterAllocator<std::uint8_t>> pixels_;
};

// Solid or dotted as the graphs use them; the dashed styles tell the curves of
// several sets apart on a device of one colour.
enum class LineStyle { kSolid, kDotted, kDashed, kDashDot, kDashDotDot, kLongDash };
// The on and off lengths of a style's pattern, in pattern units (a pixel of
// the screen), starting with an on length; empty for a solid line.
std::span<const int> LinePattern(LineStyle style);
inline constexpr int kNormalWidth = 1;
inline constexpr int kThickWidth = 3;
enum class TextDirection { kHorizontal, kVertical };  // vertical reads upwards
enum class HorizontalJustify { kLeft, kCentre };
enum class VerticalJustify { kCentre, kTop };

// A text drawn on the device, as a device that shows texts as characters needs it.
struct PlacedText {
  int x = 0, y = 0;  // top left of the text's box after justification
  TextDirection direction = TextDirection::kHorizontal;
  std::uint8_t colour = 0;
  std::string text;
};

// Where a device's drawing goes as shapes as well as pixels: a vector page.
// Corners and end points are the device's pixels (inclusive, as the raster
// draws them); a text is the box the raster would fill, its characters in
// code page 437.
class DrawingSink {
 public:
  virtual ~DrawingSink() = default;
  // A filled rectangle, x1 <= x2 and y1 <= y2.
  virtual void Fill(int x1, int y1, int x2, int y2, int colour) = 0;
  // A line; `continued` when it goes on from the end of the previous line as
  // one polyline (LineTo after LineTo), so that a pattern runs on along it.
  virtual void Line(int x1, int y1, int x2, int y2, int colour, LineStyle style, int thickness,
                    int patternUnit, bool continued) = 0;
  // A text with cells of cellWidth x cellHeight pixels.
  virtual void Text(const PlacedText& text, int cellWidth, int cellHeight) = 0;
};

// One open device: its raster (or its page of dots) and the drawing state.
class GraphicsDevice {
 public:
  GraphicsDevice(int width, int height, int maxColour);
  // A device of one colour on a printer's page of dots: colour 0 is the
  // paper, colour 1 ink. It draws as a one-colour device with a raster does,
  // dot for dot; it has no raster (an empty one).
  static GraphicsDevice OnDotPage(int width, int height);

  int GetMaxX() const { return width_ - 1; }
  int GetMaxY() const { return height_ - 1; }
  int GetMaxColor() const { return maxColour_; }
  const Raster& raster() const { return raster_; }
  Raster& raster() {
    blank_ = false;  // the caller may draw on it
    return raster_;
  }
  // The page of a device made OnDotPage, else nullptr.
  const DotPage* dots() const { return onDots_ ? &dots_ : nullptr; }

  // Fills the whole device with colour 0 and resets the current position.
  void ClearDevice();
  void SetColor(int colour);
  int GetColor() const { return colour_; }
  // Solid fill in a colour, for Bar.
  void SetFillStyle(int colour);
  // Filled rectangle between two corners (in either order), no outline.
  void Bar(int x1, int y1, int x2, int y2);
  // Outline of a rectangle in the current colour and line style.
  void Rectangle(int x1, int y1, int x2, int y2);
  // Solid or dotted; thickness kNormalWidth (1) or kThickWidth (3).
  void SetLineStyle(LineStyle style, int thickness);
  void MoveTo(int x, int y);
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  // A line from the current position; the current position moves there.
  void LineTo(int x, int y);
  // A line between two points; the current position stays.
  void Line(int x1, int y1, int x2, int y2);
  void PutPixel(int x, int y, int colour);
  int GetPixel(int x, int y) const;

  void SetTextStyle(TextDirection direction);
  void SetTextJustify(HorizontalJustify h, VerticalJustify v);
  // Draws text at a point in the current colour, direction and justification.
  void OutTextXY(int x, int y, std::string_view text);
  int TextWidth(std::string_view text) const {
    return 8 * fontScaleX_ * static_cast<int>(text.size());
  }
  int TextHeight(std::string_view) const { return 8 * fontScaleY_; }
  // Each pixel of the 8 x 8 font drawn as a block of sx by sy device pixels,
  // so that text on a fine raster (a printer page at 300 dpi) is still of a
  // readable size and keeps its shape where the dots are not square. Texts
  // keep this scale whatever their direction: a pixel of a turned glyph covers
  // the same sx by sy block.
  void SetFontScale(int sx, int sy);
  int FontScaleX() const { return fontScaleX_; }
  int FontScaleY() const { return fontScaleY_; }

  // With a list given, texts are recorded there instead of drawn, for a display
  // that shows them as characters.
  void RecordTextsInto(std::vector<PlacedText>* texts) { texts_ = texts; }

  // With a sink given, every drawing operation also goes to it.
  void DrawInto(DrawingSink* sink) { sink_ = sink; }

 private:
  struct DotPageTag {};
  GraphicsDevice(DotPageTag, int width, int height);

  void Plot(int x, int y, std::uint8_t colour);
  void Span(int x1, int x2, int y, std::uint8_t colour);
  // The rectangle x1..x2 by y1..y2 (x1 <= x2, y1 <= y2), clipped.
  void Block(int x1, int y1, int x2, int y2, std::uint8_t colour);
  // `continued`: the pattern goes on from where the last line left it.
  void DrawLine(int x1, int y1, int x2, int y2, bool continued = false);
  void DrawGlyph(int x, int y, std::uint8_t ch, TextDirection direction, std::uint8_t colour);

  int width_, height_;
  Raster raster_;
  bool onDots_ = false;
  DotPage dots_;
  // Every pixel is 0, as a new raster is: filling with 0 then changes
  // nothing and is skipped (a page's white background).
  bool blank_ = true;
  int maxColour_;
  std::uint8_t colour_;
  std::uint8_t fill_ = 0;
  LineStyle style_ = LineStyle::kSolid;
  int thickness_ = kNormalWidth;
  int x_ = 0, y_ = 0;
  TextDirection direction_ = TextDirection::kHorizontal;
  HorizontalJustify hJustify_ = HorizontalJustify::kLeft;
  VerticalJustify vJustify_ = VerticalJustify::kTop;
  int fontScaleX_ = 1, fontScaleY_ = 1;
  std::vector<PlacedText>* texts_ = nullptr;
  DrawingSink* sink_ = nullptr;
  int patternStep_ = 0;       // where the pattern stands at the end of the last line
  bool lineChained_ = false;  // the last operation was LineTo
};

inline void GraphicsDevice::Plot(int x, int y, std::uint8_t colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (colour != 0) blank_ = false;
  if (onDots_) {
    dots_.Put(x, y, colour != 0);
  } else {
    raster_.at(x, y) = colour;
  }
}

// The rows of the 8 x 8 glyph for a code page 437 byte (bit 7 is the leftmost
// pixel). A character the font lacks shows as a blank cell.
const std::array<std::uint8_t, 8>& GlyphFor(std::uint8_t ch);

// Driver numbers a screen reports: the 640 x 480 16-colour screen, and the
// two low-resolution ones whose layouts differ.
inline constexpr int kDetectDriver = 0;
inline constexpr int kCgaDriver = 1;
inline constexpr int kMcgaDriver = 2;
inline constexpr int kVgaDriver = 9;
inline constexpr int kVgaHiMode = 2;

// The table of drivers: the screen back ends registered at start-up, and the
// printer drivers added by name before a print.
class DriverTable {
 public:
  static constexpr int kMaxDrivers = 10;
  // Makes a driver held in the program available: its number, or a negative
  // result code when the table is full or the name is empty.
  int RegisterBGIdriver(std::string_view name);
  // Adds a driver by name ("$FX", "$LQ", "$LJ"); returns its number (from 11
  // on, after the screen drivers), negative on failure. The same name again
  // gives the same number.
  int InstallUserDriver(std::string_view name);
  bool IsRegistered(std::string_view name) const;
  // The name of an installed driver number, or "" for none.
  std::string InstalledName(int driver) const;
  const std::vector<std::string>& Registered() const { return registered_; }

 private:
  std::vector<std::string> registered_;
  std::vector<std::string> installed_;
};

}  // namespace platform
