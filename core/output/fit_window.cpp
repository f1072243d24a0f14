#include "core/output/fit_window.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/model/fit_statistics.h"
#include "platform/console.h"

namespace output {

namespace {

constexpr int kCharWidth = 8;  // the 8 x 8 font
constexpr int kLineHeight = 11;
constexpr int kPadding = 8;

}  // namespace

void DrawFitWindow(platform::GraphicsDevice& d, const GraphLayout& g, const inputs::ModelInputs& in,
                   const model::ResultBookkeeping& r, int profile, bool textRows) {
  std::vector<std::string> lines = {"Fit to the observed data", ""};
  std::optional<model::FitStatistics> stats;
  const auto& block = r.ResultBlocks[1];
  if (block && profile >= 1 && profile <= model::kFitProfiles) {
    stats = model::ComputeFitStatistics(in, *block, BlockPoints(r, 1), profile);
  }
  for (const std::string& line : model::FitSummaryLines(stats)) lines.push_back(line);
  lines.push_back("");
  lines.push_back("Press any key to return");

  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  const int chars = static_cast<int>(widest);
  const int rows = static_cast<int>(lines.size());
  const int deviceHeight = d.GetMaxY() + 1;
  const int maxX = static_cast<int>(g.MaxX), maxY = static_cast<int>(g.MaxY);
  int x0, y0, w, h;
  // The top of line i of the window.
  std::function<int(int)> lineTop;
  if (textRows) {
    // On the text rendering the window keeps to the character cells: each
    // edge's two lines in one column (or row) of its own, the lines of text
    // in the cells between, one blank column before the right edge.
    auto rowTop = [&](int row) { return row * deviceHeight / platform::kConsoleRows; };
    const int firstColumn = std::clamp((g.MidX() - kCharWidth * (chars + 3) / 2) / kCharWidth, 0,
                                       std::max(0, maxX / kCharWidth - (chars + 3)));
    const int middleRow =
        (g.Top + g.Bottom) / 2 * platform::kConsoleRows / std::max(deviceHeight, 1);
    const int firstRow =
        std::clamp(middleRow - (rows + 2) / 2, 0, std::max(0, platform::kConsoleRows - (rows + 2)));
    // The window covers its cells whole, so that no ink of the graph beside
    // an edge shares the edge's cell.
    x0 = kCharWidth * firstColumn;
    w = kCharWidth * (chars + 3) - 1;
    y0 = rowTop(firstRow);
    h = rowTop(firstRow + rows + 2) - 1 - y0;
    lineTop = [=](int i) { return rowTop(firstRow + 1 + i) + 1 - y0 - kPadding; };
  } else {
    w = kCharWidth * chars + 2 * kPadding;
    lineTop = [](int i) { return kLineHeight * i; };
    h = lineTop(rows) + 2 * kPadding - 3;
    // Centred on the plot area, kept on the device.
    x0 = std::clamp(g.MidX() - w / 2, 0, std::max(0, maxX - w));
    y0 = std::clamp((g.Top + g.Bottom) / 2 - h / 2, 0, std::max(0, maxY - h));
  }

  d.SetFillStyle(g.PlotFill);
  d.Bar(x0, y0, x0 + w, y0 + h);
  d.SetLineStyle(platform::LineStyle::kSolid, platform::kNormalWidth);
  d.SetColor(g.FrameColour);
  d.Rectangle(x0, y0, x0 + w, y0 + h);
  d.Rectangle(x0 + 2, y0 + 2, x0 + w - 2, y0 + h - 2);
  d.SetTextStyle(platform::TextDirection::kHorizontal);
  d.SetTextJustify(platform::HorizontalJustify::kLeft, platform::VerticalJustify::kTop);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    d.OutTextXY(x0 + kPadding, y0 + kPadding + lineTop(static_cast<int>(i)), lines[i]);
  }
}

}  // namespace output
