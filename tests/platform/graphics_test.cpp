#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics_screen.h"
#include "platform/virtual_console.h"

namespace {

using platform::GraphicsDevice;
using platform::HorizontalJustify;
using platform::LineStyle;
using platform::TextDirection;
using platform::VerticalJustify;

// The pixels of a device as rows of '#' (colour `ink`) and '.'.
std::vector<std::string> Picture(const GraphicsDevice& d, int x0, int y0, int x1, int y1, int ink) {
  std::vector<std::string> rows;
  // Both bounds are inclusive, so 0 to 7 gives eight rows or columns. Pixels of any colour other
  // than ink show as dots.
  for (int y = y0; y <= y1; ++y) {
    std::string row;
    for (int x = x0; x <= x1; ++x) row += d.GetPixel(x, y) == ink ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

int CountColour(const GraphicsDevice& d, int colour) {
  int n = 0;
  // GetMaxY and GetMaxX are the last valid coordinates, not sizes, hence the inclusive
  // comparisons.
  for (int y = 0; y <= d.GetMaxY(); ++y) {
    for (int x = 0; x <= d.GetMaxX(); ++x) n += d.GetPixel(x, y) == colour;
  }
  return n;
}

TEST(GraphicsDevice, ReportsItsSizeAndColours) {
  GraphicsDevice d(640, 480, 15);
  EXPECT_EQ(d.GetMaxX(), 639);
  EXPECT_EQ(d.GetMaxY(), 479);
  EXPECT_EQ(d.GetMaxColor(), 15);
  EXPECT_EQ(platform::StandardPalette()[11], (platform::Rgb{0x55, 0xFF, 0xFF}));
  EXPECT_EQ(platform::StandardPalette()[4], (platform::Rgb{0xAA, 0x00, 0x00}));
}

TEST(GraphicsDevice, BarFillsBetweenCornersInEitherOrderAndClips) {
  GraphicsDevice d(20, 10, 15);
  d.SetFillStyle(14);
  d.Bar(12, 8, 3, 2);  // corners given bottom right first
  // Both corners belong to the bar: x 3 to 12 is ten columns and y 2 to 8 is seven rows.
  EXPECT_EQ(CountColour(d, 14), 10 * 7);
  EXPECT_EQ(d.GetPixel(3, 2), 14);
  EXPECT_EQ(d.GetPixel(12, 8), 14);
  EXPECT_EQ(d.GetPixel(13, 8), 0);
  d.SetFillStyle(2);
  d.Bar(-100, -100, 1000, 1000);  // clipped to the device
  // All 20 x 10 pixels, including those the first bar had coloured 14.
  EXPECT_EQ(CountColour(d, 2), 200);
}

TEST(GraphicsDevice, RectangleIsAnOutlineThroughBothCorners) {
  GraphicsDevice d(8, 6, 15);
  d.SetColor(1);
  d.Rectangle(1, 1, 6, 4);
  EXPECT_EQ(Picture(d, 0, 0, 7, 5, 1), (std::vector<std::string>{
                                           "........",
                                           ".######.",
                                           ".#....#.",
                                           ".#....#.",
                                           ".######.",
                                           "........",
                                       }));
}

TEST(GraphicsDevice, LinesAreSolidDottedAndThick) {
  GraphicsDevice d(16, 7, 15);
  d.SetColor(4);
  d.Line(0, 0, 15, 0);
  // The dotted pattern is two pixels on and two off, starting with the first point of the line.
  d.SetLineStyle(LineStyle::kDotted, platform::kNormalWidth);
  d.Line(0, 2, 15, 2);
  d.SetLineStyle(LineStyle::kSolid, platform::kThickWidth);
  // Thickness grows across the line only: y 5 becomes rows 4 to 6, while the ends stay at x 2 and
  // 13.
  d.Line(2, 5, 13, 5);
  EXPECT_EQ(Picture(d, 0, 0, 15, 6, 4), (std::vector<std::string>{
                                            "################",
                                            "................",
                                            "##..##..##..##..",
                                            "................",
                                            "..############..",
                                            "..############..",
                                            "..############..",
                                        }));
  // A thick vertical line is three pixels wide.
  GraphicsDevice v(5, 4, 15);
  v.SetColor(1);
  v.SetLineStyle(LineStyle::kSolid, platform::kThickWidth);
  v.Line(2, 0, 2, 3);
  EXPECT_EQ(Picture(v, 0, 0, 4, 3, 1),
            (std::vector<std::string>{".###.", ".###.", ".###.", ".###."}));
}

TEST(GraphicsDevice, LineToMovesTheCurrentPositionAndLineDoesNot) {
  GraphicsDevice d(10, 10, 15);
  d.MoveTo(1, 1);
  d.LineTo(5, 1);
  EXPECT_EQ(d.GetX(), 5);
  EXPECT_EQ(d.GetY(), 1);
  // Line takes both its ends as arguments and leaves the current position at (5, 1), so the next
  // LineTo draws straight down through (5, 3).
  d.Line(0, 9, 9, 9);
  EXPECT_EQ(d.GetX(), 5);
  d.LineTo(5, 5);
  EXPECT_EQ(d.GetPixel(5, 3), 15);  // the default colour is the largest one
  EXPECT_EQ(d.GetPixel(1, 1), 15);
}

TEST(GraphicsDevice, FarOffLinesAreClippedWithoutWalkingTheWholeLine) {
  GraphicsDevice d(100, 100, 15);
  d.SetColor(2);
  // From inside to ten million pixels above: the part on the device is drawn.
  d.Line(50, 99, 50, -10000000);
  EXPECT_EQ(d.GetPixel(50, 0), 2);
  EXPECT_EQ(d.GetPixel(50, 99), 2);
  d.Line(-10000000, -10000000, -9000000, -10000000);  // nowhere near: nothing
  // The first line fills one column of 100 pixels. The second uses the same colour, so any stray
  // pixel from it would raise the count.
  EXPECT_EQ(CountColour(d, 2), 100);
}

TEST(GraphicsDevice, TextIsEightByEightWithJustification) {
  GraphicsDevice d(64, 32, 15);
  // Five characters of eight pixels each give 40.
  EXPECT_EQ(d.TextWidth("Reach"), 40);
  EXPECT_EQ(d.TextHeight("Reach"), 8);
  d.SetColor(1);
  d.SetTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  d.OutTextXY(0, 0, "I");
  // Every glyph lies in its 8 x 8 cell, and "I" has a vertical stroke.
  int inCell = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (d.GetPixel(x, y) == 1) {
        EXPECT_LT(x, 8);
        EXPECT_LT(y, 8);
        ++inCell;
      }
    }
  }
  // A loose lower bound, so that the exact shape of the glyph does not matter.
  EXPECT_GT(inCell, 6);

  // Centred both ways on (32, 16): "AB" covers x 24..39, y 12..19.
  GraphicsDevice c(64, 32, 15);
  c.SetColor(1);
  c.SetTextJustify(HorizontalJustify::kCentre, VerticalJustify::kCentre);
  c.OutTextXY(32, 16, "AB");
  // The starting values lie outside the device on the far side, so the first inked pixel replaces
  // all four. If nothing was drawn they stay as they are and the checks below fail.
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (c.GetPixel(x, y) != 1) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  EXPECT_GE(minX, 24);
  EXPECT_LE(maxX, 39);
  EXPECT_GE(minY, 12);
  EXPECT_LE(maxY, 19);
  EXPECT_LT(minX, 28);  // "A" starts near the left of its cell
  EXPECT_GT(maxX, 34);  // "B" reaches into the second cell
}

TEST(GraphicsDevice, VerticalTextReadsUpwards) {
  // "-|" horizontally, then the same turned: reading upwards the "-" is the
  // lower cell, drawn as a vertical stroke.
  GraphicsDevice h(16, 8, 15), v(8, 16, 15);
  h.SetColor(1);
  v.SetColor(1);
  h.OutTextXY(0, 0, "L");
  v.SetTextStyle(TextDirection::kVertical);
  // Vertical text starts at the bottom, so "L" takes rows 8 to 15 and the added "." fills rows 0
  // to 7. Only the lower cell is compared, which shows that the first character really is the
  // lower one.
  v.OutTextXY(0, 0, "L.");
  // The glyph turned a quarter turn anticlockwise: pixel (c, r) of the upright
  // glyph lands at (r, 7 - c) of the lower cell.
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      // The left column of the upright glyph, c = 0, becomes the bottom row, y = 15.
      EXPECT_EQ(v.GetPixel(r, 8 + 7 - c), h.GetPixel(c, r)) << c << "," << r;
    }
  }
}

TEST(GraphicsDevice, AFontScaleDrawsEachFontPixelAsABlockInBothDirections) {
  // The same texts at scale 1 and at 2 across by 3 down: every pixel of the
  // scaled text is the font pixel it magnifies, horizontal and turned alike,
  // and the sizes and the justification follow the scale.
  for (const TextDirection direction : {TextDirection::kHorizontal, TextDirection::kVertical}) {
    // The scaled device is twice as wide and three times as high as the plain one, so x / 2 and y
    // / 3 below always land inside the plain one.
    GraphicsDevice plain(40, 40, 15), scaled(80, 120, 15);
    scaled.SetFontScale(2, 3);
    for (GraphicsDevice* d : {&plain, &scaled}) {
      d->SetColor(1);
      d->SetTextStyle(direction);
      d->OutTextXY(0, 0, "Ag");
    }
    // Two characters of 8 pixels at 2 across give 32, and 8 at 3 down give 24. Both are expected
    // for either direction, so the sizes describe the text before it is turned.
    EXPECT_EQ(scaled.TextWidth("Ag"), 32);
    EXPECT_EQ(scaled.TextHeight("Ag"), 24);
    int ink = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 80; ++x) {
        ASSERT_EQ(scaled.GetPixel(x, y), plain.GetPixel(x / 2, y / 3)) << x << "," << y;
        ink += scaled.GetPixel(x, y) == 1;
      }
    }
    // Each font pixel becomes a block of 2 x 3, which is six pixels.
    EXPECT_EQ(ink, 6 * CountColour(plain, 1));
  }
  // Centred on (40, 60): "AB" at 2 by 3 covers x 24..55, y 48..71.
  GraphicsDevice c(80, 120, 15);
  c.SetFontScale(2, 3);
  c.SetColor(1);
  c.SetTextJustify(HorizontalJustify::kCentre, VerticalJustify::kCentre);
  c.OutTextXY(40, 60, "AB");
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 80; ++x) {
      if (c.GetPixel(x, y) == 1) {
        // The text is 32 wide and 24 high, so it starts 16 left of and 12 above the centre.
        // Centring must use the scaled size: unscaled, it would start at x 32.
        EXPECT_TRUE(x >= 24 && x <= 55 && y >= 48 && y <= 71) << x << "," << y;
      }
    }
  }
}

// Whether a pattern of on and off lengths (each `unit` steps long, starting
// with an on length) is on at a step; an empty pattern is always on.
bool PatternIsOnAt(std::span<const int> pattern, int unit, int step) {
  if (pattern.empty()) return true;
  std::vector<bool> period;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    period.insert(period.end(), pattern[i] * unit, i % 2 == 0);
  return period[static_cast<std::size_t>(step) % period.size()];
}

TEST(GraphicsDevice, APatternGoesStepByStepAlongRowsColumnsAndSlopesAndOnAcrossAPolyline) {
  // Pixels of each piece with the pattern step it is drawn at: a polyline's
  // next piece starts at the step its last piece ended on, at the same pixel.
  struct Pixel {
    int x, y, step;
  };
  constexpr int kUnit = 2;
  GraphicsDevice d(40, 30, 15);
  d.SetFontScale(kUnit, kUnit);
  d.SetColor(3);
  d.SetLineStyle(LineStyle::kDashed, platform::kNormalWidth);
  d.MoveTo(2, 3);
  d.LineTo(20, 3);   // along a row: steps 0..18
  d.LineTo(20, 25);  // down a column: steps 18..40
  d.LineTo(5, 10);   // up and left at 45 degrees: steps 40..55
  std::vector<Pixel> thin;
  for (int k = 0; k <= 18; ++k) thin.push_back({2 + k, 3, k});
  for (int k = 0; k <= 22; ++k) thin.push_back({20, 3 + k, 18 + k});
  for (int k = 0; k <= 15; ++k) thin.push_back({20 - k, 25 - k, 40 + k});
  // Thick lines, each on its own: right to left along a row (three pixels
  // down), and up a column (three across).
  d.SetLineStyle(LineStyle::kDotted, platform::kThickWidth);
  d.Line(34, 28, 26, 28);
  d.SetLineStyle(LineStyle::kDashDot, platform::kThickWidth);
  d.Line(36, 26, 36, 2);
  std::vector<std::vector<bool>> want(30, std::vector<bool>(40, false));
  const auto mark = [&](const Pixel& p, std::span<const int> pattern, int dx, int dy) {
    if (!PatternIsOnAt(pattern, kUnit, p.step)) return;
    for (int o = -1; o <= 1; ++o) want[p.y + o * dy][p.x + o * dx] = true;
  };
  for (const Pixel& p : thin) mark(p, platform::LinePattern(LineStyle::kDashed), 0, 0);
  for (int k = 0; k <= 8; ++k)
    mark({34 - k, 28, k}, platform::LinePattern(LineStyle::kDotted), 0, 1);
  for (int k = 0; k <= 24; ++k)
    mark({36, 26 - k, k}, platform::LinePattern(LineStyle::kDashDot), 1, 0);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) EXPECT_EQ(d.GetPixel(x, y) == 3, want[y][x]) << x << "," << y;
  }
}

TEST(GraphicsDevice, OnAPageOfDotsEveryOperationDrawsWhatAOneColourRasterDraws) {
  // The same long run of drawing operations, chosen at random (a fixed seed),
  // on a one-colour raster and on a page of dots: every pixel the same after
  // every few operations. Heights that are not a multiple of 8 leave part of
  // each column's last byte past the page's top; font scales make patterns
  // and glyph pixels blocks.
  struct Case {
    int width, height, scaleX, scaleY;
  };
  const Case cases[] = {{37, 29, 1, 1}, {61, 45, 4, 4}, {50, 23, 3, 2}, {16, 8, 1, 2}};
  const char* const texts[] = {"Ag", "#", "Mile 12.5", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    GraphicsDevice raster(c.width, c.height, 1);
    GraphicsDevice dots = GraphicsDevice::OnDotPage(c.width, c.height);
    ASSERT_NE(dots.dots(), nullptr);
    EXPECT_EQ(raster.dots(), nullptr);
    EXPECT_EQ(dots.raster().width(), 0);
    EXPECT_EQ(dots.GetMaxX(), raster.GetMaxX());
    EXPECT_EQ(dots.GetMaxY(), raster.GetMaxY());
    EXPECT_EQ(dots.GetMaxColor(), 1);
    EXPECT_EQ(dots.GetColor(), raster.GetColor());
    std::mt19937 random(static_cast<unsigned>(c.width * 100 + c.height));
    const auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    const auto x = [&] { return pick(-12, c.width + 12); };
    const auto y = [&] { return pick(-12, c.height + 12); };
    for (GraphicsDevice* d : {&raster, &dots}) d->SetFontScale(c.scaleX, c.scaleY);
    for (int op = 0; op < 600; ++op) {
      // Each operation with its arguments drawn once, then made on both.
      std::function<void(GraphicsDevice&)> f;
      switch (pick(0, 11)) {
        case 0: {
          const int colour = pick(0, 3) == 0 ? 0 : 1;
          f = [=](GraphicsDevice& d) { d.SetColor(colour); };
          break;
        }
        case 1: {
          const auto style = static_cast<LineStyle>(pick(0, 5));
          const int thickness = pick(0, 1) ? platform::kThickWidth : platform::kNormalWidth;
          f = [=](GraphicsDevice& d) { d.SetLineStyle(style, thickness); };
          break;
        }
        case 2: {
          const int a = x(), b = y(), e = x(), g = y();
          f = [=](GraphicsDevice& d) { d.Line(a, b, e, g); };
          break;
        }
        case 3: {
          // Along a row or a column.
          const int a = x(), b = y(), e = pick(0, 1) ? a : x(), g = e == a ? y() : b;
          f = [=](GraphicsDevice& d) { d.Line(a, b, e, g); };
          break;
        }
        case 4: {
          const int a = x(), b = y();
          f = [=](GraphicsDevice& d) { d.LineTo(a, b); };
          break;
        }
        case 5: {
          const int a = x(), b = y();
          f = [=](GraphicsDevice& d) { d.MoveTo(a, b); };
          break;
        }
        case 6: {
          const int a = x(), b = y(), e = x(), g = y();
          f = [=](GraphicsDevice& d) { d.Rectangle(a, b, e, g); };
          break;
        }
        case 7: {
          const int fill = pick(0, 1), a = x(), b = y(), e = x(), g = y();
          f = [=](GraphicsDevice& d) {
            d.SetFillStyle(fill);
            d.Bar(a, b, e, g);
          };
          break;
        }
        case 8: {
          const int a = x(), b = y(), colour = pick(0, 1);
          f = [=](GraphicsDevice& d) { d.PutPixel(a, b, colour); };
          break;
        }
        case 9: {
          const auto direction = pick(0, 1) ? TextDirection::kVertical : TextDirection::kHorizontal;
          const auto h = pick(0, 1) ? HorizontalJustify::kCentre : HorizontalJustify::kLeft;
          const auto v = pick(0, 1) ? VerticalJustify::kCentre : VerticalJustify::kTop;
          const std::string text = texts[pick(0, 3)];
          const int a = x(), b = y();
          f = [=](GraphicsDevice& d) {
            d.SetTextStyle(direction);
            d.SetTextJustify(h, v);
            d.OutTextXY(a, b, text);
          };
          break;
        }
        case 10: {
          // From far off the device.
          const int a = x(), b = y(), far = pick(0, 1) ? 10000000 : -10000000;
          f = [=](GraphicsDevice& d) { d.Line(a, b, far, b + far / 3); };
          break;
        }
        default:
          f = pick(0, 9) == 0 ? [](GraphicsDevice& d) { d.ClearDevice(); }
                              : [](GraphicsDevice& d) { d.SetColor(1); };
          break;
      }
      f(raster);
      f(dots);
      if (op % 20 != 19) continue;
      for (int py = 0; py < c.height; ++py) {
        for (int px = 0; px < c.width; ++px) {
          ASSERT_EQ(dots.GetPixel(px, py), raster.GetPixel(px, py))
              << "(" << px << ", " << py << ") after operation " << op;
        }
      }
      EXPECT_EQ(dots.GetX(), raster.GetX());
      EXPECT_EQ(dots.GetY(), raster.GetY());
    }
  }
}

TEST(GraphicsDevice, ATextRecorderKeepsTextsAndABarThatCoversThemRemovesThem) {
  GraphicsDevice d(200, 100, 15);
  std::vector<platform::PlacedText> texts;
  // The device writes into the caller's vector through this pointer, so the vector has to stay
  // alive while texts are drawn.
  d.RecordTextsInto(&texts);
  d.SetColor(4);
  d.SetTextJustify(HorizontalJustify::kCentre, VerticalJustify::kTop);
  d.OutTextXY(100, 10, "Title");
  d.SetTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  d.OutTextXY(5, 50, "Key");
  ASSERT_EQ(texts.size(), 2u);
  // The stored position is the top left corner after justification: "Title" is 40 wide, so
  // centring on 100 gives 80.
  EXPECT_EQ(texts[0].x, 80);
  EXPECT_EQ(texts[0].y, 10);
  EXPECT_EQ(texts[0].colour, 4);
  EXPECT_EQ(CountColour(d, 4), 0);  // recorded, not drawn
  // The bar covers rows 40 to 99. "Key" lies in rows 50 to 57 and is dropped, while "Title" in
  // rows 10 to 17 is untouched.
  d.Bar(0, 40, 199, 99);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Title");
}

TEST(GraphicsDevice, ResultCodesHaveMessages) {
  EXPECT_EQ(platform::GraphErrorMsg(platform::kGrOk), "No error");
  EXPECT_NE(platform::GraphErrorMsg(platform::kGrNotDetected), "No error");
  // A code without a message of its own has its number put into the text.
  EXPECT_NE(platform::GraphErrorMsg(-99).find("-99"), std::string::npos);
}

TEST(DriverTable, RegistersScreenDriversAndInstallsPrinterDrivers) {
  platform::DriverTable table;
  ASSERT_TRUE(platform::RegisterScreenDrivers(table));
  EXPECT_TRUE(table.IsRegistered(platform::kTextDriverName));
  const int fx = table.InstallUserDriver("$FX");
  const int lj = table.InstallUserDriver("$LJ");
  EXPECT_GE(fx, 11);
  EXPECT_NE(fx, lj);
  // Installing a name again returns the number it already has.
  EXPECT_EQ(table.InstallUserDriver("$FX"), fx);
  EXPECT_EQ(table.InstalledName(lj), "$LJ");
  // Failures are reported as negative numbers, here for an empty name.
  EXPECT_LT(table.InstallUserDriver(""), 0);
  // A full table refuses further drivers.
  platform::DriverTable full;
  for (int i = 0; i < platform::DriverTable::kMaxDrivers; ++i) {
    // The names differ so that each registration takes a new place and the table really fills up.
    ASSERT_GT(full.RegisterBGIdriver("D" + std::to_string(i)), 0);
  }
  EXPECT_LT(full.RegisterBGIdriver("one more"), 0);
}

TEST(GraphicsScreen, DetectionFallsBackToTheTextRenderingOnAPlainConsole) {
  platform::VirtualConsole console;
  platform::DriverTable table;
  // Without a window driver, so that a display in the test's environment
  // does not matter.
  table.RegisterBGIdriver(platform::kTerminalImageDriverName);
  table.RegisterBGIdriver(platform::kTextDriverName);
  // InitGraph reads the request from driver and writes its result back there: the driver found, or
  // a negative code on failure.
  int driver = platform::kDetectDriver, mode = 0;
  auto screen = platform::InitGraph(table, &console, driver, mode);
  ASSERT_NE(screen, nullptr);
  EXPECT_STREQ(screen->Name(), platform::kTextDriverName);
  // The caller sees a VGA driver of 640 x 480 although the text rendering does the showing, so
  // drawing code needs no special case.
  EXPECT_EQ(driver, platform::kVgaDriver);
  EXPECT_EQ(screen->device().GetMaxX(), 639);

  platform::DriverTable none;
  // The call above replaced the value, so detection has to be asked for again.
  driver = platform::kDetectDriver;
  EXPECT_EQ(platform::InitGraph(none, &console, driver, mode), nullptr);
  EXPECT_LT(driver, 0);
}

// A terminal that answers the graphics queries, keeping what is written to it.
class ImageTerminal : public platform::VirtualConsole {
 public:
  explicit ImageTerminal(std::string answer) : answer_(std::move(answer)) {}
  bool WriteToTerminal(std::string_view bytes) override {
    written += bytes;
    return true;
  }
  // Gives the same prepared answer to every query and ignores the terminator and the number it is
  // passed.
  std::string QueryTerminal(std::string_view query, std::string_view, int) override {
    queries += query;
    return answer_;
  }
  void RepaintAll() override { ++repaints; }
  std::string written, queries;
  int repaints = 0;

 private:
  std::string answer_;
};

TEST(GraphicsScreen, ATerminalThatShowsImagesGetsTheGraphInline) {
  platform::DriverTable table;
  table.RegisterBGIdriver(platform::kTerminalImageDriverName);
  table.RegisterBGIdriver(platform::kTextDriverName);
  struct Case {
    const char* answer;
    const char* expectedStart;
  };
  // In the first answer the attribute 4 announces sixel, and the output homes the cursor and opens
  // a sixel string with its raster size. In the second the OK reply to the graphics query selects
  // the kitty protocol: earlier images are deleted (a=d), then a PNG (f=100) is sent and shown
  // (a=T).
  const Case cases[] = {
      {"\x1b[?62;4;22c", "\x1b[H\x1bPq\"1;1;640;480"},                                  // sixel
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", "\x1b[H\x1b_Ga=d,q=2\x1b\\\x1b_Ga=T,f=100"},  // kitty
  };
  for (const Case& c : cases) {
    ImageTerminal terminal(c.answer);
    int driver = platform::kDetectDriver, mode = 0;
    {
      // The screen lives only in this block. Its destruction at the closing brace is what triggers
      // the single repaint checked afterwards.
      auto screen = platform::InitGraph(table, &terminal, driver, mode);
      ASSERT_NE(screen, nullptr);
      EXPECT_STREQ(screen->Name(), platform::kTerminalImageDriverName);
      EXPECT_NE(terminal.queries.find("\x1b[c"), std::string::npos);  // device attributes asked
      screen->device().SetFillStyle(4);
      screen->device().Bar(0, 0, 639, 479);
      screen->Present();
      // An rfind limited to position 0 tests for a prefix.
      EXPECT_EQ(terminal.written.rfind(c.expectedStart, 0), 0u) << c.answer;
      EXPECT_EQ(terminal.repaints, 0);
    }
    EXPECT_EQ(terminal.repaints, 1);  // the text screen is painted again afterwards
  }
  // The kitty image is a PNG, in base64.
  ImageTerminal kitty("\x1b_Gi=31;OK\x1b\\\x1b[?62c");
  int driver = platform::kDetectDriver, mode = 0;
  auto screen = platform::InitGraph(table, &kitty, driver, mode);
  ASSERT_NE(screen, nullptr);
  screen->Present();
  // In the kitty protocol the semicolon separates the control keys from the payload, and the
  // letters after it are the PNG signature in base64.
  EXPECT_NE(kitty.written.find(";iVBORw0KGgo"), std::string::npos);
  // No answer: the text rendering.
  ImageTerminal plain("");
  // The driver and mode are passed on as the previous call left them.
  auto text = platform::InitGraph(table, &plain, driver, mode);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->Name(), platform::kTextDriverName);
}

// A terminal that does not answer makes the question wait its whole timeout:
// it is asked once, and every later graph view goes by the first answer.
TEST(GraphicsScreen, TheTerminalIsAskedOnceWhateverItAnswers) {
  platform::DriverTable table;
  table.RegisterBGIdriver(platform::kTerminalImageDriverName);
  table.RegisterBGIdriver(platform::kTextDriverName);
  const struct {
    const char* answer;
    const char* driver;
  } cases[] = {
      {"", platform::kTextDriverName},
      {"\x1b[?62;22c", platform::kTextDriverName},
      {"\x1b[?62;4;22c", platform::kTerminalImageDriverName},
  };
  for (const auto& c : cases) {
    ImageTerminal terminal(c.answer);
    for (int view = 1; view <= 3; ++view) {
      int driver = platform::kDetectDriver, mode = 0;
      auto screen = platform::InitGraph(table, &terminal, driver, mode);
      ASSERT_NE(screen, nullptr);
      EXPECT_STREQ(screen->Name(), c.driver) << c.answer << " view " << view;
    }
    std::size_t asked = 0;
    for (std::size_t at = terminal.queries.find("\x1b[c"); at != std::string::npos;
         at = terminal.queries.find("\x1b[c", at + 1)) {
      ++asked;
    }
    EXPECT_EQ(asked, 1u) << c.answer;
  }
}

TEST(GraphicsScreen, TerminalAnswersChooseTheInlineImages) {
  using platform::InlineGraphics;
  using platform::ParseTerminalAnswer;
  EXPECT_EQ(ParseTerminalAnswer(""), InlineGraphics::kNone);
  // A terminal may answer the attribute query without offering sixel, so receiving an answer is
  // not enough.
  EXPECT_EQ(ParseTerminalAnswer("\x1b[?1;2c"), InlineGraphics::kNone);
  EXPECT_EQ(ParseTerminalAnswer("\x1b[?62;4;22c"), InlineGraphics::kSixel);
  EXPECT_EQ(ParseTerminalAnswer("\x1b[?64;1;2;14c"), InlineGraphics::kNone);  // 14 is not 4
  // The OK reply decides for kitty even though the attributes lack a 4, and the empty attribute
  // after the last semicolon does no harm.
  EXPECT_EQ(ParseTerminalAnswer("\x1b_Gi=31;OK\x1b\\\x1b[?62;c"), InlineGraphics::kKitty);
}

TEST(GraphicsScreen, SixelCarriesEveryPixelOfTheRaster) {
  // Sixel data comes in bands of six rows. A height of 8 forces a second band that is only partly
  // filled.
  platform::Raster r(7, 8);
  // The first and last pixels are set and the rest stay 0, so both bands and the long runs between
  // them are exercised.
  r.at(0, 0) = 4;
  r.at(6, 7) = 15;
  const std::string sixel = platform::EncodeSixel(r);
  ASSERT_EQ(sixel.rfind("\x1bPq", 0), 0u);
  EXPECT_NE(sixel.find("\"1;1;7;8"), std::string::npos);
  // Decode it again.
  platform::Raster back(7, 8);
  // Decoder state: the selected colour, the current column and the top row of the current band.
  int colour = 0, x = 0, band = 0;
  // Starts after the three characters that open the string: escape, P and q.
  for (std::size_t i = 3; i < sixel.size(); ++i) {
    const char c = sixel[i];
    if (c == '"') {
      while (i + 1 < sixel.size() && sixel[i + 1] != '#') ++i;
    } else if (c == '#') {
      std::size_t j = i + 1;
      colour = std::stoi(sixel.substr(j));
      while (j < sixel.size() && std::isdigit(static_cast<unsigned char>(sixel[j]))) ++j;
      // A number followed by a semicolon defines a palette colour, whereas a bare number only
      // selects one. The definition is skipped, as the raster stores colour numbers.
      if (sixel[j] == ';') {  // a palette entry
        while (j < sixel.size() && sixel[j] != '#' && sixel[j] != '\x1b' &&
               !(sixel[j] >= '?' && sixel[j] <= '~'))
          ++j;
      }
      // Steps back one because the loop header advances i again.
      i = j - 1;
    } else if (c == '$') {
      // A dollar sign returns to the left edge of the same band, so another colour can be laid
      // over it. A minus sign also moves down to the next band.
      x = 0;
    } else if (c == '-') {
      x = 0;
      band += 6;
    } else if (c == '!') {
      std::size_t j = i + 1;
      // A repeat is written as an exclamation mark, a count and one data character, and stoi stops
      // at the first character that is not a digit.
      const int n = std::stoi(sixel.substr(j));
      while (std::isdigit(static_cast<unsigned char>(sixel[j]))) ++j;
      const int bits = sixel[j] - 63;
      for (int k = 0; k < n; ++k, ++x) {
        for (int b = 0; b < 6; ++b) {
          if ((bits >> b) & 1) back.at(x, band + b) = static_cast<std::uint8_t>(colour);
        }
      }
      i = j;
    } else if (c >= '?' && c <= '~') {
      // A data character carries six pixels of one column, offset by 63, with the lowest bit at
      // the top. Pixel (6, 7) is row 1 of the band starting at 6, so its value is 2 and its
      // character "A", code 65.
      const int bits = c - 63;
      for (int b = 0; b < 6; ++b) {
        // The second band spans rows 6 to 11, but the raster ends at row 7.
        if (((bits >> b) & 1) && band + b < 8)
          back.at(x, band + b) = static_cast<std::uint8_t>(colour);
      }
      ++x;
    } else if (c == '\x1b') {
      break;
    }
  }
  EXPECT_EQ(back, r);
}

TEST(GraphicsScreen, TextRenderingShowsAreasLinesAndTexts) {
  GraphicsDevice d(640, 480, 15);
  std::vector<platform::PlacedText> texts;
  d.RecordTextsInto(&texts);
  d.SetFillStyle(11);
  d.Bar(0, 0, 639, 479);
  d.SetFillStyle(15);
  d.Bar(80, 48, 559, 383);
  d.SetColor(0);
  d.Line(80, 200, 559, 200);  // a one-pixel line stays visible
  d.SetColor(4);
  d.SetTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  d.OutTextXY(160, 20, "Water profile");
  // The 640 x 480 raster is shared among 80 x 25 cells, so a cell covers 8 pixels across and 19.2
  // down.
  platform::Cell cells[25][80];
  platform::RenderTextScreen(d.raster(), texts, cells);
  EXPECT_EQ(cells[0][0].bg, 11);               // the background
  EXPECT_EQ(cells[12][40].bg, 15);             // the plot area, row 13 (y 230..249)
  const platform::Cell& line = cells[10][40];  // y 192..211 holds the line in its top half
  // Code 223 is the upper half block of code page 437. The foreground colours the top half of the
  // cell, so a thin line can show without hiding the area below it.
  EXPECT_EQ(line.ch, 223);
  EXPECT_EQ(line.fg, 0);
  std::string row;
  // The text at (160, 20) starts at column 160 / 8 = 20 in row 1, and its 13 characters end at
  // column 32.
  for (int c = 20; c < 33; ++c) row += static_cast<char>(cells[1][c].ch);
  EXPECT_EQ(row, "Water profile");
  EXPECT_EQ(cells[1][20].fg, 4);
  // A recorded text brings only its foreground, and the background comes from the raster beneath
  // it.
  EXPECT_EQ(cells[1][20].bg, 11);
}

// A vertical label longer than the room above its middle moves down rather
// than write over the title above it.
TEST(GraphicsScreen, TextRenderingKeepsATitleClearOfAVerticalLabel) {
  GraphicsDevice d(640, 480, 15);
  std::vector<platform::PlacedText> texts;
  d.RecordTextsInto(&texts);
  d.SetColor(15);
  d.SetTextJustify(HorizontalJustify::kLeft, VerticalJustify::kTop);
  d.OutTextXY(8, 0, "Title of the graph");
  d.SetTextStyle(platform::TextDirection::kVertical);
  d.SetTextJustify(HorizontalJustify::kLeft, VerticalJustify::kCentre);
  const std::string label = "Suspended Solids (mg/L)";
  // The label has 23 characters and its middle, y 200, falls in row 10. Centred there it would
  // begin at row -1 and cross row 0, where the title occupies columns 1 to 18, including the
  // label's own column 1.
  d.OutTextXY(8, 200, label);
  platform::Cell cells[25][80];
  platform::RenderTextScreen(d.raster(), texts, cells);
  std::string title;
  for (int c = 1; c < 19; ++c) title += static_cast<char>(cells[0][c].ch);
  EXPECT_EQ(title, "Title of the graph");
  std::string column;  // read upwards
  // Row 0 belongs to the title and is left out. The remaining 24 rows hold the 23 characters with
  // one to spare, so leading blanks are skipped before comparing.
  for (int row = 24; row >= 1; --row) column += static_cast<char>(cells[row][1].ch);
  EXPECT_EQ(column.substr(column.find_first_not_of(' '), label.size()), label) << column;
}

}  // namespace
