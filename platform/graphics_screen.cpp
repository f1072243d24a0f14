#include "platform/graphics_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "platform/png_image.h"

namespace platform {

namespace {

// Colours that cover at least this share of the picture are areas (the
// background, the plot fill); all others are ink (lines, curves, markers).
constexpr double kAreaShare = 0.10;
constexpr std::uint8_t kUpperHalfBlock = 223;

using Histogram = std::array<int, 16>;

std::uint8_t Clamp16(std::uint8_t c) {
  return c > 15 ? 15 : c;
}

void Count(const Raster& r, int x0, int x1, int y0, int y1, Histogram& h) {
  h.fill(0);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* row = r.row(y);
    for (int x = x0; x < x1; ++x) ++h[Clamp16(row[x])];
  }
}

int MostFrequent(const Histogram& h, const std::array<bool, 16>* onlyInk) {
  int best = -1;
  for (int c = 0; c < 16; ++c) {
    if (h[c] == 0 || (onlyInk != nullptr && !(*onlyInk)[c])) continue;
    if (best < 0 || h[c] > h[best]) best = c;
  }
  return best;
}

// The colour a half cell shows: its ink if it has any, so that one-pixel
// lines stay visible, else its area colour.
std::uint8_t RegionColour(const Raster& r, int x0, int x1, int y0, int y1,
                          const std::array<bool, 16>& ink) {
  if (x1 <= x0) x1 = x0 + 1;
  if (y1 <= y0) y1 = y0 + 1;
  x1 = std::min(x1, r.width());
  y1 = std::min(y1, r.height());
  Histogram h;
  Count(r, x0, x1, y0, y1, h);
  const int inkColour = MostFrequent(h, &ink);
  if (inkColour >= 0) return static_cast<std::uint8_t>(inkColour);
  const int any = MostFrequent(h, nullptr);
  return static_cast<std::uint8_t>(any < 0 ? 0 : any);
}

constexpr std::uint8_t kVerticalBar = 179;

// The character for ink that forms one thin vertical line down the whole cell
// (179 solid, ':' dotted), or 0 when the cell holds anything else.
int VerticalLine(const Raster& r, int x0, int x1, int y0, int y1, const std::array<bool, 16>& ink) {
  x1 = std::min(x1, r.width());
  y1 = std::min(y1, r.height());
  int minX = x1, maxX = -1, rowsWithInk = 0, firstRow = -1, lastRow = -1;
  for (int y = y0; y < y1; ++y) {
    bool any = false;
    for (int x = x0; x < x1; ++x) {
      if (!ink[Clamp16(r.at(x, y))]) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      any = true;
    }
    if (any) {
      ++rowsWithInk;
      if (firstRow < 0) firstRow = y;
      lastRow = y;
    }
  }
  const int height = y1 - y0;
  if (maxX < 0 || maxX - minX > 2 || height < 4) return 0;
  // From top to bottom of the cell, solid or broken.
  if (firstRow > y0 + 1 || lastRow < y1 - 2) return 0;
  return rowsWithInk * 10 >= height * 8 ? kVerticalBar : ':';
}

class TextScreen final : public GraphicsScreen {
 public:
  explicit TextScreen(Console& console)
      : console_(console), device_(kScreenWidth, kScreenHeight, kScreenMaxColour) {
    device_.RecordTextsInto(&texts_);
    console_.SetCursorVisible(false, CursorShape{});
  }
  ~TextScreen() override { console_.SetColours(kLightGrey, kBlack); }

  GraphicsDevice& device() override { return device_; }
  void Present() override {
    Cell(&cells)[kConsoleRows][kConsoleColumns] = cells_;
    RenderTextScreen(device_.raster(), texts_, cells);
    for (int row = 0; row < kConsoleRows; ++row) {
      for (int col = 0; col < kConsoleColumns; ++col) {
        const Cell& c = cells[row][col];
        const Cell now = console_.CellAt(col + 1, row + 1);
        if (now == c) continue;
        console_.SetColours(c.fg, c.bg);
        console_.MoveTo(col + 1, row + 1);
        const char ch = static_cast<char>(c.ch);
        console_.Write(std::string_view(&ch, 1));
      }
    }
    console_.Flush();
  }
  int ReadKey() override { return console_.ReadKey(); }
  const char* Name() const override { return kTextDriverName; }

 private:
  Console& console_;
  GraphicsDevice device_;
  std::vector<PlacedText> texts_;
  Cell cells_[kConsoleRows][kConsoleColumns];
};

class TerminalImageScreen final : public GraphicsScreen {
 public:
  TerminalImageScreen(Console& console, InlineGraphics kind)
      : console_(console), kind_(kind), device_(kScreenWidth, kScreenHeight, kScreenMaxColour) {
    console_.SetCursorVisible(false, CursorShape{});
  }
  ~TerminalImageScreen() override {
    if (kind_ == InlineGraphics::kKitty) console_.WriteToTerminal("\x1b_Ga=d,q=2\x1b\\");
    console_.RepaintAll();
  }
  GraphicsDevice& device() override { return device_; }
  void Present() override {
    std::string bytes = "\x1b[H";
    if (kind_ == InlineGraphics::kKitty) {
      std::string error;
      const auto png = EncodePng(device_.raster(), error);
      if (!png) return;
      bytes += "\x1b_Ga=d,q=2\x1b\\";
      bytes += EncodeKittyImage(*png);
    } else {
      bytes += EncodeSixel(device_.raster());
    }
    console_.WriteToTerminal(bytes);
  }
  int ReadKey() override { return console_.ReadKey(); }
  const char* Name() const override { return kTerminalImageDriverName; }

 private:
  Console& console_;
  InlineGraphics kind_;
  GraphicsDevice device_;
};

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                       (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i < data.size()) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < data.size() ? kBase64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

void RenderTextScreen(const Raster& r, const std::vector<PlacedText>& texts,
                      Cell (&cells)[kConsoleRows][kConsoleColumns]) {
  const int w = r.width(), h = r.height();
  for (auto& row : cells) {
    for (Cell& c : row) c = Cell{' ', kBlack, kBlack};
  }
  if (w <= 0 || h <= 0) return;
  Histogram whole;
  Count(r, 0, w, 0, h, whole);
  std::array<bool, 16> ink{};
  const double total = static_cast<double>(w) * h;
  for (int c = 0; c < 16; ++c) ink[c] = whole[c] > 0 && whole[c] < kAreaShare * total;

  // The picture is laid out on more rows than the screen has: texts pushed
  // down past the last row (the key help of a screen with many key lines)
  // land on the spare rows, and as many rows without text are then taken
  // out of the picture, so that every text is shown.
  constexpr int kSpareRows = 12;
  constexpr int kRows = kConsoleRows + kSpareRows;
  using Row = std::array<Cell, kConsoleColumns>;
  std::vector<Row> grid(kRows);
  std::vector<std::array<std::uint8_t, kConsoleColumns>> area(kRows);
  for (int row = 0; row < kConsoleRows; ++row) {
    const int y0 = row * h / kConsoleRows;
    const int yMid = (2 * row + 1) * h / (2 * kConsoleRows);
    const int y1 = (row + 1) * h / kConsoleRows;
    for (int col = 0; col < kConsoleColumns; ++col) {
      const int x0 = col * w / kConsoleColumns;
      const int x1 = (col + 1) * w / kConsoleColumns;
      const std::uint8_t top = RegionColour(r, x0, x1, y0, yMid, ink);
      const std::uint8_t bottom = RegionColour(r, x0, x1, yMid, y1, ink);
      Histogram hist;
      Count(r, x0, std::max(x1, x0 + 1), y0, std::max(y1, y0 + 1), hist);
      std::array<bool, 16> areaOnly{};
      for (int k = 0; k < 16; ++k) areaOnly[k] = !ink[k];
      const int areaColour = MostFrequent(hist, &areaOnly);
      const int dominant = areaColour >= 0 ? areaColour : MostFrequent(hist, nullptr);
      area[row][col] = static_cast<std::uint8_t>(dominant < 0 ? 0 : dominant);
      Cell& c = grid[row][col];
      if (const int line = VerticalLine(r, x0, x1, y0, y1, ink); line != 0) {
        // A thin vertical line through the cell (a frame edge, a reach
        // boundary) as a line character rather than a whole block.
        c = Cell{static_cast<std::uint8_t>(line), top, area[row][col]};
      } else if (top == bottom) {
        c = Cell{' ', top, top};
      } else {
        c = Cell{kUpperHalfBlock, top, bottom};
      }
    }
  }
  // The spare rows continue the picture's last row with its area colour.
  for (int row = kConsoleRows; row < kRows; ++row) {
    for (int col = 0; col < kConsoleColumns; ++col) {
      const std::uint8_t bg = area[kConsoleRows - 1][col];
      area[row][col] = bg;
      grid[row][col] = Cell{' ', bg, bg};
    }
  }

  // Texts as characters. Rows are taller than the font, so a text whose row
  // is taken by an earlier one moves down to the next free row. The lines of
  // text (titles, the key help) are placed first; the labels that read
  // upwards go in last, on the rows the screen keeps.
  constexpr int kLast = kConsoleRows - 1;
  const Row pictureBottom = grid[kLast];
  const Row pictureAbove = grid[kLast - 1];
  std::vector<std::array<bool, kConsoleColumns>> taken(kRows);
  for (auto& row : taken) row.fill(false);
  auto put = [&](int row, int col, char ch, std::uint8_t colour) {
    if (row < 0 || row >= kRows || col < 0 || col >= kConsoleColumns) return;
    grid[row][col] = Cell{static_cast<std::uint8_t>(ch), Clamp16(colour), area[row][col]};
    taken[row][col] = true;
  };
  auto freeAt = [&](int row, int col) {
    return row >= 0 && row < kRows && (col < 0 || col >= kConsoleColumns || !taken[row][col]);
  };
  auto columnOf = [&](const PlacedText& t) {
    return static_cast<int>(std::lround(static_cast<double>(t.x) * kConsoleColumns / w));
  };
  for (const PlacedText& t : texts) {
    const int n = static_cast<int>(t.text.size());
    if (n == 0 || t.direction != TextDirection::kHorizontal) continue;
    const int col = columnOf(t);
    if (t.y + 4 < 0) continue;
    int row = (t.y + 4) * kConsoleRows / h;
    for (; row < kRows; ++row) {
      bool free = true;
      for (int i = 0; i < n && free; ++i) free = freeAt(row, col + i);
      if (free) break;
    }
    if (row >= kRows) continue;
    for (int i = 0; i < n; ++i) put(row, col + i, t.text[i], t.colour);
  }

  // Lines of text pushed past the last row go on rows put in above it: the
  // picture's last row (the bottom of a frame) stays the last, under the last
  // line of text, and the rows in between carry on the picture's vertical
  // lines (the sides of the frame).
  int lastUsed = kLast;
  for (int row = kConsoleRows; row < kRows; ++row) {
    for (int col = 0; col < kConsoleColumns; ++col) {
      if (taken[row][col]) lastUsed = row;
    }
  }
  if (lastUsed > kLast) {
    for (int row = kLast; row <= lastUsed; ++row) {
      for (int col = 0; col < kConsoleColumns; ++col) {
        if (taken[row][col]) continue;
        const Cell& above = pictureAbove[col];
        const bool side = above.ch != ' ' && above.ch != kUpperHalfBlock;
        if (row == lastUsed) {
          grid[row][col] = pictureBottom[col];
        } else if (side) {
          grid[row][col] = above;
        } else {
          grid[row][col] = Cell{' ', area[row][col], area[row][col]};
        }
      }
    }
  }

  // Rows to take out: as many as the texts ran past the screen, from the
  // rows that hold no line of text, those that repeat the row above first (a
  // stretch of plot with nothing in it), then the lowest.
  std::vector<bool> dropped(kRows, false);
  int toDrop = lastUsed - kLast;
  auto textFree = [&](int row) {
    for (int col = 0; col < kConsoleColumns; ++col) {
      if (taken[row][col]) return false;
    }
    return true;
  };
  for (int pass = 0; pass < 2 && toDrop > 0; ++pass) {
    for (int row = kConsoleRows - 2; row >= 1 && toDrop > 0; --row) {
      if (dropped[row] || !textFree(row)) continue;
      if (pass == 0 && grid[row] != grid[row - 1]) continue;
      dropped[row] = true;
      --toDrop;
    }
  }
  // Where each row of the picture lands on the screen (a row taken out: the
  // next one kept).
  std::vector<int> shownAt(kRows, kLast);
  std::vector<std::array<bool, kConsoleColumns>> shownTaken(kConsoleRows);
  int out = 0;
  for (int row = 0; row <= lastUsed && out < kConsoleRows; ++row) {
    shownAt[row] = out;
    if (dropped[row]) continue;
    for (int col = 0; col < kConsoleColumns; ++col) cells[out][col] = grid[row][col];
    shownTaken[out] = taken[row];
    ++out;
  }

  // The labels that read upwards: one character a row, centred on the
  // text's middle. A label taller than the room above its middle moves down,
  // off the texts above it (the titles), but not onto the last row.
  auto shownFree = [&](int row, int col) {
    return row >= 0 && row < kConsoleRows &&
           (col < 0 || col >= kConsoleColumns || !shownTaken[row][col]);
  };
  for (const PlacedText& t : texts) {
    const int n = static_cast<int>(t.text.size());
    if (n == 0 || t.direction == TextDirection::kHorizontal) continue;
    const int col = columnOf(t);
    const int pictureMiddle = std::clamp((t.y + 4 * n) * kConsoleRows / h, 0, kRows - 1);
    const int middle = shownAt[pictureMiddle];
    int bottom = middle + n / 2;
    auto clear = [&](int b) {
      for (int i = 0; i < n; ++i) {
        if (b - i >= 0 && !shownFree(b - i, col)) return false;
      }
      return true;
    };
    for (int b = bottom; b < kLast && b - n + 1 <= bottom; ++b) {
      if (clear(b)) {
        bottom = b;
        break;
      }
    }
    for (int i = 0; i < n; ++i) {
      const int row = bottom - i;
      if (!shownFree(row, col) || col < 0 || col >= kConsoleColumns) continue;
      const int from = std::clamp(row, 0, kConsoleRows - 1);
      cells[row][col] =
          Cell{static_cast<std::uint8_t>(t.text[i]), Clamp16(t.colour), cells[from][col].bg};
      shownTaken[row][col] = true;
    }
  }
}

std::string EncodeSixel(const Raster& r) {
  std::string out = "\x1bPq";
  out += "\"1;1;" + std::to_string(r.width()) + ";" + std::to_string(r.height());
  const auto& palette = StandardPalette();
  for (int c = 0; c < 16; ++c) {
    out += "#" + std::to_string(c) + ";2;" + std::to_string(palette[c].r * 100 / 255) + ";" +
           std::to_string(palette[c].g * 100 / 255) + ";" +
           std::to_string(palette[c].b * 100 / 255);
  }
  std::vector<std::uint8_t> bits(r.width());
  for (int top = 0; top < r.height(); top += 6) {
    std::array<bool, 16> present{};
    for (int y = top; y < std::min(top + 6, r.height()); ++y) {
      for (int x = 0; x < r.width(); ++x) present[Clamp16(r.at(x, y))] = true;
    }
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      if (!present[c]) continue;
      std::fill(bits.begin(), bits.end(), 0);
      for (int k = 0; k < 6 && top + k < r.height(); ++k) {
        const std::uint8_t* row = r.row(top + k);
        for (int x = 0; x < r.width(); ++x) {
          if (Clamp16(row[x]) == c) bits[x] |= static_cast<std::uint8_t>(1 << k);
        }
      }
      if (!first) out += '$';
      first = false;
      out += "#" + std::to_string(c);
      for (int x = 0; x < r.width();) {
        int run = 1;
        while (x + run < r.width() && bits[x + run] == bits[x]) ++run;
        const char ch = static_cast<char>(63 + bits[x]);
        if (run >= 4) {
          out += "!" + std::to_string(run) + ch;
        } else {
          out.append(static_cast<std::size_t>(run), ch);
        }
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string EncodeKittyImage(const std::string& png) {
  const std::string data = Base64(png);
  std::string out;
  constexpr std::size_t kChunk = 4096;
  for (std::size_t at = 0; at < data.size() || at == 0; at += kChunk) {
    const bool last = at + kChunk >= data.size();
    out += at == 0 ? "\x1b_Ga=T,f=100,q=2," : "\x1b_G";
    out += last ? "m=0;" : "m=1;";
    out += data.substr(at, kChunk);
    out += "\x1b\\";
    if (data.empty()) break;
  }
  return out;
}

InlineGraphics ParseTerminalAnswer(const std::string& answer) {
  if (answer.find("\x1b_Gi=31;OK") != std::string::npos) return InlineGraphics::kKitty;
  const std::size_t start = answer.find("\x1b[?");
  if (start == std::string::npos) return InlineGraphics::kNone;
  const std::size_t end = answer.find('c', start);
  if (end == std::string::npos) return InlineGraphics::kNone;
  const std::string params = answer.substr(start + 3, end - start - 3);
  std::size_t from = 0;
  while (from <= params.size()) {
    std::size_t semi = params.find(';', from);
    if (semi == std::string::npos) semi = params.size();
    if (params.substr(from, semi - from) == "4") return InlineGraphics::kSixel;
    from = semi + 1;
  }
  return InlineGraphics::kNone;
}

std::unique_ptr<GraphicsScreen> OpenTextScreen(Console& console) {
  return std::make_unique<TextScreen>(console);
}

std::unique_ptr<GraphicsScreen> OpenTerminalImageScreen(Console& console) {
  // The kitty query first, then the device attributes, which every terminal
  // answers: an answer to the first before the second means kitty graphics.
  if (!console.graphicsQueryAnswer) {
    console.graphicsQueryAnswer =
        console.QueryTerminal("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[c", "c", 1000);
  }
  const InlineGraphics kind = ParseTerminalAnswer(*console.graphicsQueryAnswer);
  if (kind == InlineGraphics::kNone) return nullptr;
  return std::make_unique<TerminalImageScreen>(console, kind);
}

bool RegisterScreenDrivers(DriverTable& drivers) {
  for (const char* name : {kWindowDriverName, kTerminalImageDriverName, kTextDriverName}) {
    if (drivers.RegisterBGIdriver(name) < 0) return false;
  }
  return true;
}

std::unique_ptr<GraphicsScreen> InitGraph(const DriverTable& drivers, Console* console, int& driver,
                                          int& mode) {
  std::unique_ptr<GraphicsScreen> screen;
  if (driver == kDetectDriver || driver == kVgaDriver) {
    for (const std::string& name : drivers.Registered()) {
      if (name == kWindowDriverName) {
        screen = OpenWindowScreen();
      } else if (name == kTerminalImageDriverName && console != nullptr) {
        screen = OpenTerminalImageScreen(*console);
      } else if (name == kTextDriverName && console != nullptr) {
        screen = OpenTextScreen(*console);
      }
      if (screen) break;
    }
  }
  if (!screen) {
    driver = kGrNotDetected;
    mode = 0;
    return nullptr;
  }
  driver = kVgaDriver;
  mode = kVgaHiMode;
  return screen;
}

}  // namespace platform
