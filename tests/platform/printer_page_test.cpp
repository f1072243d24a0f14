#include "platform/printer_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using platform::DotPage;
using platform::PrinterKind;

// The dots a printer would put on the portrait sheet, decoded from its byte
// stream: the sheet is `across` dots wide.
struct Sheet {
  int across = 0;
  int cursorX = -1, cursorY = -1;       // PCL: where the raster starts, in 1/300 inch
  std::vector<std::vector<bool>> rows;  // [row][column]
  // Anything beyond the stored rows or columns reads as white, because Set grows the grid no
  // further than the dots need. Coordinates must not be negative.
  bool Dot(int x, int y) const {
    return y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size()) && rows[y][x];
  }
  void Set(int x, int y) {
    if (y >= static_cast<int>(rows.size())) rows.resize(y + 1);
    if (x >= static_cast<int>(rows[y].size())) rows[y].resize(x + 1);
    rows[y][x] = true;
  }
};

// Goes through unsigned char so that 0xFF reads as 255 and not -1; at() throws when a command is
// cut short.
int Byte(const std::string& s, std::size_t i) {
  return static_cast<unsigned char>(s.at(i));
}

// ESC/P: bit images, carriage returns, line feeds at the set spacing.
Sheet DecodeEscP(const std::string& s, int pins, bool expectTwoPasses, int expectedMode) {
  Sheet sheet;
  int top = 0;
  int spacing = 0;
  bool ended = false;
  for (std::size_t i = 0; i < s.size();) {
    const int c = Byte(s, i);
    if (c == 0x1b) {
      const int cmd = Byte(s, i + 1);
      if (cmd == '@') {
        i += 2;
      } else if (cmd == 'U') {
        i += 3;
      } else if (cmd == '3') {
        spacing = Byte(s, i + 2);
        i += 3;
      } else if (cmd == '*') {
        const int mode = Byte(s, i + 2);
        EXPECT_EQ(mode, expectedMode);
        const int n = Byte(s, i + 3) + 256 * Byte(s, i + 4);
        const int bytesPerColumn = pins / 8;
        i += 5;
        // Starts at -2 because -1 would make column 0 look like the neighbour of an earlier dot.
        int previousDotColumn = -2;
        for (int col = 0; col < n; ++col) {
          bool any = false;
          for (int b = 0; b < bytesPerColumn; ++b) {
            const int v = Byte(s, i + static_cast<std::size_t>(col) * bytesPerColumn + b);
            for (int bit = 0; bit < 8; ++bit) {
              if ((v >> (7 - bit)) & 1) {
                sheet.Set(col, top + b * 8 + bit);
                any = true;
              }
            }
          }
          // With two passes, one pass may hold columns 0, 2 and 4 but not 2 and 3; the neighbour
          // belongs to the other pass.
          if (any && expectTwoPasses) {
            EXPECT_NE(col, previousDotColumn + 1) << "adjacent dots in one pass at column " << col;
          }
          if (any) previousDotColumn = col;
        }
        i += static_cast<std::size_t>(n) * bytesPerColumn;
      } else {
        ADD_FAILURE() << "unexpected ESC " << cmd;
        break;
      }
    } else if (c == '\r') {
      ++i;
    } else if (c == '\n') {
      // ESC/P counts this spacing in 1/216 inch on 9-pin printers and 1/180 inch on 24-pin ones,
      // so 24 is eight dots at 72 per inch or 24 dots at 180.
      EXPECT_EQ(spacing, 24);
      top += pins;
      ++i;
    } else if (c == '\f') {
      ended = true;
      ++i;
    } else {
      ADD_FAILURE() << "unexpected byte " << c << " at " << i;
      break;
    }
  }
  EXPECT_TRUE(ended);
  return sheet;
}

// PCL raster graphics with packbits rows.
Sheet DecodePcl(const std::string& s, int expectedDpi) {
  Sheet sheet;
  int row = 0;
  bool started = false, ended = false;
  int compression = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (Byte(s, i) == '\f') {
      ++i;
      continue;
    }
    if (Byte(s, i) != 0x1b) {
      ADD_FAILURE() << "unexpected byte at " << i;
      break;
    }
    if (s[i + 1] == 'E') {
      i += 2;
      continue;
    }
    // ESC, a group of two characters, a number and the command letter.
    const std::string group = s.substr(i + 1, 2);
    std::size_t j = i + 3;
    // Combined commands ("ESC*p300x300Y"): a lower-case letter ends a value
    // and another of the same group follows.
    for (;;) {
      std::size_t end = j;
      while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '-'))
        ++end;
      // For "ESC*p300x300Y" the first turn stops at the x, stores 300 in cursorX and moves j to
      // the second number. The next turn meets the capital Y and leaves the loop, with that number
      // still to be read below.
      if (end < s.size() && std::islower(static_cast<unsigned char>(s[end]))) {
        if (group == "*p" && s[end] == 'x') sheet.cursorX = std::stoi(s.substr(j, end - j));
        j = end + 1;
        continue;
      }
      break;
    }
    std::size_t end = j;
    while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '-'))
      ++end;
    const int value = end > j ? std::stoi(s.substr(j, end - j)) : 0;
    const char letter = s[end];
    i = end + 1;
    if (group == "*t" && letter == 'R') {
      EXPECT_EQ(value, expectedDpi);
    } else if (group == "*p" && letter == 'Y') {
      sheet.cursorY = value;
    } else if (group == "*r" && letter == 'S') {
      sheet.across = value;
    } else if (group == "*r" && letter == 'A') {
      started = true;
    } else if (group == "*b" && letter == 'M') {
      compression = value;
    } else if (group == "*b" && letter == 'W') {
      EXPECT_TRUE(started);
      EXPECT_EQ(compression, 2);
      std::string bytes;
      const std::string data = s.substr(i, value);
      for (std::size_t k = 0; k < data.size();) {
        // As a signed count, 3 copies the next four bytes, -3 (0xfd) repeats the next byte four
        // times, and -128 is stepped over.
        const int n = static_cast<signed char>(data[k]);
        if (n >= 0) {
          bytes += data.substr(k + 1, n + 1);
          k += n + 2;
        } else if (n != -128) {
          bytes.append(static_cast<std::size_t>(1 - n), data[k + 1]);
          k += 2;
        } else {
          ++k;
        }
      }
      for (std::size_t b = 0; b < bytes.size(); ++b) {
        for (int bit = 0; bit < 8; ++bit) {
          if ((static_cast<unsigned char>(bytes[b]) >> (7 - bit)) & 1) {
            sheet.Set(static_cast<int>(b * 8 + bit), row);
          }
        }
      }
      // Counts the row even when its data was empty or held no dots, so that later rows keep their
      // place.
      ++row;
      i += value;
    } else if (group == "*r" && letter == 'C') {
      ended = true;
    }
  }
  EXPECT_TRUE(ended);
  return sheet;
}

// A page with dots scattered over it, the corners and edges marked.
DotPage TestPage(const platform::PageGeometry& g, unsigned seed) {
  DotPage r(g.width, g.height);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> x(0, g.width - 1), y(0, g.height - 1);
  for (int i = 0; i < 2000; ++i) r.Put(x(random), y(random), true);
  for (int i = 0; i < g.width; i += 3) r.Put(i, 0, true);  // runs along the top
  // A line across: the columns it crosses alone are the same, a printed row
  // of the LaserJet again and again.
  for (int i = 0; i < g.width; ++i) r.Put(i, g.height / 2, true);
  for (int i = 0; i < g.height; ++i) r.Put(g.width - 1, i, true);
  r.Put(0, g.height - 1, true);
  return r;
}

void ExpectSheetIsPageTurned(const Sheet& sheet, const DotPage& page) {
  // Portrait dot (px, py) is landscape pixel (py, height - 1 - px).
  int mismatches = 0;
  for (int ly = 0; ly < page.height(); ++ly) {
    for (int lx = 0; lx < page.width(); ++lx) {
      const bool want = page.at(lx, ly);
      const bool got = sheet.Dot(page.height() - 1 - ly, lx);
      if (want != got && ++mismatches <= 5) {
        ADD_FAILURE() << "landscape (" << lx << ", " << ly << "): want " << want;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Nothing outside the page.
  EXPECT_LE(static_cast<int>(sheet.rows.size()), page.width());
  for (const auto& row : sheet.rows) EXPECT_LE(static_cast<int>(row.size()), page.height());
}

}  // namespace

namespace platform {
// The printer by its name where gtest prints a parameter.
void PrintTo(PrinterKind kind, std::ostream* os) {
  *os << (kind == PrinterKind::kEpsonFx   ? "Epson FX"
          : kind == PrinterKind::kEpsonLq ? "Epson LQ"
                                          : "LaserJet");
}
}  // namespace platform

namespace {

class PrinterPages : public ::testing::TestWithParam<std::tuple<PrinterKind, int>> {};

TEST_P(PrinterPages, DecodeBackToTheLandscapePageTurnedAQuarterTurn) {
  const auto [kind, mode] = GetParam();
  const platform::PageGeometry g = platform::PageFor(kind, mode);
  const DotPage page = TestPage(g, static_cast<unsigned>(mode * 7 + static_cast<int>(kind)));
  const std::string bytes = platform::EncodePage(kind, mode, page);
  if (kind == PrinterKind::kLaserJet) {
    const Sheet sheet = DecodePcl(bytes, g.dpiAlongWidth);
    EXPECT_EQ(sheet.across, g.height);
    ExpectSheetIsPageTurned(sheet, page);
  } else {
    const Sheet sheet = DecodeEscP(bytes, g.pinsPerPass, g.twoPasses, g.escpMode);
    ExpectSheetIsPageTurned(sheet, page);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllKindsAndModes, PrinterPages,
    ::testing::Combine(::testing::Values(PrinterKind::kEpsonFx, PrinterKind::kEpsonLq,
                                         PrinterKind::kLaserJet),
                       ::testing::Values(platform::kPrinterModeLow, platform::kPrinterModeMedium,
                                         platform::kPrinterModeHigh)),
    [](const auto& info) {
      const PrinterKind kind = std::get<0>(info.param);
      const int mode = std::get<1>(info.param);
      const char* printer = kind == PrinterKind::kEpsonFx   ? "EpsonFx"
                            : kind == PrinterKind::kEpsonLq ? "EpsonLq"
                                                            : "LaserJet";
      const char* quality = mode == platform::kPrinterModeLow      ? "Low"
                            : mode == platform::kPrinterModeMedium ? "Medium"
                                                                   : "High";
      return std::string(printer) + quality;
    });

TEST(PrinterPages, DensitiesAreThoseOfTheRealPrinters) {
  struct Case {
    PrinterKind kind;
    int mode, alongWidth, alongHeight, escp;
    bool twoPasses;
  };
  // The landscape width runs down the sheet, where the pin spacing fixes the Epson density, so
  // there the mode changes the other direction alone.
  const Case cases[] = {
      {PrinterKind::kEpsonFx, 3, 72, 60, 0, false},
      {PrinterKind::kEpsonFx, 4, 72, 120, 1, false},
      {PrinterKind::kEpsonFx, 5, 72, 240, 3, true},
      {PrinterKind::kEpsonLq, 3, 180, 90, 38, false},
      {PrinterKind::kEpsonLq, 4, 180, 180, 39, false},
      {PrinterKind::kEpsonLq, 5, 180, 360, 40, true},
      {PrinterKind::kLaserJet, 3, 75, 75, -1, false},
      {PrinterKind::kLaserJet, 4, 150, 150, -1, false},
      {PrinterKind::kLaserJet, 5, 300, 300, -1, false},
  };
  for (const Case& c : cases) {
    const platform::PageGeometry g = platform::PageFor(c.kind, c.mode);
    EXPECT_EQ(g.dpiAlongWidth, c.alongWidth);
    EXPECT_EQ(g.dpiAlongHeight, c.alongHeight);
    EXPECT_EQ(g.escpMode, c.escp);
    EXPECT_EQ(g.twoPasses, c.twoPasses);
    // Landscape: 10 by 7.5 inches.
    EXPECT_EQ(g.width, 10 * c.alongWidth);
    // Multiplies before halving: 75 dots per inch gives 1125 / 2 = 562, the half dot dropped.
    EXPECT_EQ(g.height, c.alongHeight * 15 / 2);
  }
}

TEST(PrinterPages, TheLaserJetPageFitsThePrintableAreaOfLetterAndA4) {
  // The logical page a LaserJet prints into, in 1/300 inch: 2400 wide on
  // Letter, 2338 on A4; Letter is 3300 long, of which the last sixth of an
  // inch is not printed. Raster beyond them is cut off.
  for (const int mode :
       {platform::kPrinterModeLow, platform::kPrinterModeMedium, platform::kPrinterModeHigh}) {
    const platform::PageGeometry g = platform::PageFor(PrinterKind::kLaserJet, mode);
    DotPage page(g.width, g.height);
    page.Fill(true);
    const Sheet sheet =
        DecodePcl(platform::EncodePage(PrinterKind::kLaserJet, mode, page), g.dpiAlongWidth);
    const int scale = 300 / g.dpiAlongWidth;
    ASSERT_GE(sheet.cursorX, 0);
    ASSERT_GE(sheet.cursorY, 50);
    EXPECT_LE(sheet.cursorX + sheet.across * scale, 2338) << "mode " << mode;
    EXPECT_LE(sheet.cursorY + static_cast<int>(sheet.rows.size()) * scale, 3300 - 50)
        << "mode " << mode;
  }
}

TEST(PrinterPages, AnEmptyPageIsOnlyLineFeedsAndTheFormFeed) {
  const platform::PageGeometry g = platform::PageFor(PrinterKind::kEpsonFx, 3);
  const std::string bytes =
      platform::EncodePage(PrinterKind::kEpsonFx, 3, DotPage(g.width, g.height));
  EXPECT_EQ(bytes.find("\x1b*"), std::string::npos);
  EXPECT_NE(bytes.find('\f'), std::string::npos);
}

TEST(DotPage, EachColumnHoldsItsDotsFromTheBottomUpAndNothingPastTheTop) {
  // 5 x 19: three bytes a column, of which the last holds the top three dots
  // in its top bits.
  DotPage page(5, 19);
  ASSERT_EQ(page.columnBytes(), 3u);
  page.Put(0, 18, true);  // bottom left: the first bit of column 0
  page.Put(1, 0, true);   // top of column 1: dot 18 from the bottom
  page.Put(2, 10, true);  // dot 8: the top bit of the second byte
  const auto bytes = [&](int x) {
    const std::uint8_t* c = page.column(x);
    return std::vector<int>(c, c + 3);
  };
  EXPECT_EQ(bytes(0), (std::vector<int>{0x80, 0, 0}));
  EXPECT_EQ(bytes(1), (std::vector<int>{0, 0, 0x20}));
  EXPECT_EQ(bytes(2), (std::vector<int>{0, 0x80, 0}));
  page.Fill(true);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(bytes(x), (std::vector<int>{0xFF, 0xFF, 0xE0}));
  page.Put(1, 0, false);
  EXPECT_EQ(bytes(1), (std::vector<int>{0xFF, 0xFF, 0xC0}));
}

TEST(DotPage, RowsColumnsAndBlocksSetAndClearExactlyTheirDots) {
  // Random rows, columns and blocks of ink and of paper on pages whose height
  // is and is not a multiple of 8, against a plain grid of dots; the bits
  // past the page's top stay clear.
  for (const auto& [width, height] : {std::pair{7, 29}, std::pair{12, 32}, std::pair{3, 1}}) {
    DotPage page(width, height);
    std::vector<std::vector<bool>> want(width, std::vector<bool>(height, false));
    std::mt19937 random(static_cast<unsigned>(width * 31 + height));
    const auto pick = [&](int lo, int hi) {
      return std::uniform_int_distribution<int>(lo, hi)(random);
    };
    for (int op = 0; op < 400; ++op) {
      int x1 = pick(0, width - 1), x2 = pick(0, width - 1), y1 = pick(0, height - 1),
          y2 = pick(0, height - 1);
      if (x1 > x2) std::swap(x1, x2);
      if (y1 > y2) std::swap(y1, y2);
      const bool ink = pick(0, 2) != 0;
      switch (pick(0, 3)) {
        case 0:
          page.PutAcross(x1, x2, y1, ink);
          y2 = y1;
          break;
        case 1:
          page.PutDown(x1, y1, y2, ink);
          x2 = x1;
          break;
        case 2:
          page.PutBlock(x1, y1, x2, y2, ink);
          break;
        default:
          page.Put(x1, y1, ink);
          x2 = x1, y2 = y1;
          break;
      }
      for (int x = x1; x <= x2; ++x) {
        for (int y = y1; y <= y2; ++y) want[x][y] = ink;
      }
      for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) ASSERT_EQ(page.at(x, y), want[x][y]) << x << "," << y;
        const int spare = static_cast<int>(page.columnBytes()) * 8 - height;
        const unsigned last = page.column(x)[page.columnBytes() - 1];
        ASSERT_EQ(last & ((1U << spare) - 1), 0U) << "past the top of column " << x;
      }
    }
  }
}

TEST(PackBits, RunsAndLiteralsRoundTrip) {
  const unsigned char data[] = {0, 0, 0, 0, 1, 2, 3, 3, 9, 9, 9, 9, 9, 7};
  // The expected counts are 0xfd (-3, four copies), 3 (four literals), 0xfc (-4, five copies) and
  // 0 (one literal). The pair 3 3 stays among the literals. The explicit length 11 keeps the NUL
  // bytes from ending the string.
  const std::string packed = platform::PackBits(data, sizeof data);
  // A run of four zeros, the literals 1 2 3 3, a run of five nines, a literal 7.
  EXPECT_EQ(packed, std::string("\xfd\x00\x03\x01\x02\x03\x03\xfc\x09\x00\x07", 11));
  // Long runs are cut at 128.
  std::vector<unsigned char> ones(300, 0xFF);
  // 300 splits into 128 + 128 + 44, three pairs of count and value, hence six bytes; the first
  // count is 1 - 128 = -127.
  const std::string long_run = platform::PackBits(ones.data(), ones.size());
  EXPECT_EQ(long_run.size(), 6u);
  EXPECT_EQ(static_cast<signed char>(long_run[0]), -127);
}

}  // namespace
