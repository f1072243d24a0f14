#include "platform/printer_page.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>

namespace {

using platform::PrinterKind;
using platform::Raster;

// The dots a printer would put on the portrait sheet, decoded from its byte
// stream: the sheet is `across` dots wide.
struct Sheet {
  int across = 0;
  int cursorX = -1, cursorY = -1;       // PCL: where the raster starts, in 1/300 inch
  std::vector<std::vector<bool>> rows;  // [row][column]
  bool Dot(int x, int y) const {
    return y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size()) && rows[y][x];
  }
  void Set(int x, int y) {
    if (y >= static_cast<int>(rows.size())) rows.resize(y + 1);
    if (x >= static_cast<int>(rows[y].size())) rows[y].resize(x + 1);
    rows[y][x] = true;
  }
};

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
Raster TestPage(const platform::PageGeometry& g, unsigned seed) {
  Raster r(g.width, g.height);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> x(0, g.width - 1), y(0, g.height - 1);
  for (int i = 0; i < 2000; ++i) r.at(x(random), y(random)) = 1;
  for (int i = 0; i < g.width; i += 3) r.at(i, 0) = 1;  // runs along the top
  for (int i = 0; i < g.height; ++i) r.at(g.width - 1, i) = 1;
  r.at(0, g.height - 1) = 1;
  return r;
}

void ExpectSheetIsPageTurned(const Sheet& sheet, const Raster& page) {
  // Portrait dot (px, py) is landscape pixel (py, height - 1 - px).
  int mismatches = 0;
  for (int ly = 0; ly < page.height(); ++ly) {
    for (int lx = 0; lx < page.width(); ++lx) {
      const bool want = page.at(lx, ly) != 0;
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
  const Raster page = TestPage(g, static_cast<unsigned>(mode * 7 + static_cast<int>(kind)));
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
    Raster page(g.width, g.height);
    page.Fill(1);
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
      platform::EncodePage(PrinterKind::kEpsonFx, 3, Raster(g.width, g.height));
  EXPECT_EQ(bytes.find("\x1b*"), std::string::npos);
  EXPECT_NE(bytes.find('\f'), std::string::npos);
}

TEST(PackBits, RunsAndLiteralsRoundTrip) {
  const unsigned char data[] = {0, 0, 0, 0, 1, 2, 3, 3, 9, 9, 9, 9, 9, 7};
  const std::string packed = platform::PackBits(data, sizeof data);
  // A run of four zeros, the literals 1 2 3 3, a run of five nines, a literal 7.
  EXPECT_EQ(packed, std::string("\xfd\x00\x03\x01\x02\x03\x03\xfc\x09\x00\x07", 11));
  // Long runs are cut at 128.
  std::vector<unsigned char> ones(300, 0xFF);
  const std::string long_run = platform::PackBits(ones.data(), ones.size());
  EXPECT_EQ(long_run.size(), 6u);
  EXPECT_EQ(static_cast<signed char>(long_run[0]), -127);
}

}  // namespace
