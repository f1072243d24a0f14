/*
 * Maps the run's printer, quality and profile names to the values the drawing code uses, and draws
 * one profile's graph on a printer page or an image. Both ways of drawing open a device, set a
 * layout for it and then call DrawProfile with that layout. RenderPrintedGraph adds the encoding
 * for the printer, while DrawFigure takes a device that is already open, so other callers can
 * share the image layout.
 */
#include "core/output/graph_printing.h"

namespace output {

namespace {

// Indexed by profile number, so slot 0 is a filler and the order must follow the numbers. An entry
// left out would be a null pointer at the end, which ProfileByName could not compare.
constexpr const char* kProfileNames[kProfileCount + 1] = {
    "",
    "total-water",
    "total-bed",
    "dissolved-water",
    "dissolved-bed",
    "particulate-water",
    "particulate-bed",
    "suspended-solids",
    "burial-velocity",
};

}  // namespace

std::optional<PrinterChoice> PrinterFor(std::string_view printerType) {
  if (printerType == "NONE") return std::nullopt;
  if (printerType == "EPSON FX, (9 pin)") {
    return PrinterChoice{platform::PrinterKind::kEpsonFx, "EPSON FX, (9 pin)", "$FX",
                         "Can not install FX", "Can not register FX"};
  }
  if (printerType == "EPSON LQ, (24 pin)") {
    return PrinterChoice{platform::PrinterKind::kEpsonLq, "EPSON LQ, (24 pin)", "$LQ",
                         "Can not install LQ", "Can not register LQ"};
  }
  // Unknown or misspelt types end here too, as the comparisons above are exact.
  return PrinterChoice{platform::PrinterKind::kLaserJet, "HP LaserJet", "$LJ",
                       "Can not install LaserJet", "Can not register LaserJet"};
}

std::optional<QualityChoice> QualityFor(std::string_view graphQuality) {
  if (graphQuality == "NONE") return std::nullopt;
  if (graphQuality == "LOW") {
    return QualityChoice{platform::kPrinterModeLow,
                         "Low Resolution Graph may take several seconds"};
  }
  if (graphQuality == "MEDIUM") {
    return QualityChoice{platform::kPrinterModeMedium,
                         "Medium Resolution Graph may take a few minutes"};
  }
  // An empty or unknown quality also prints at high resolution.
  return QualityChoice{platform::kPrinterModeHigh,
                       "High Resolution Graph may take several minutes"};
}

platform::GraphicsDevice DrawPrintedGraph(platform::PrinterKind kind, int mode, int driver,
                                          GraphViewState view, GraphData& data, int profile) {
  const platform::PageGeometry page = platform::PageFor(kind, mode);
  platform::GraphicsDevice device = platform::NewPageDevice(page);
  GraphLayout layout;
  SetGraphLayout(layout, device, driver);
  // The view was passed by value, so forcing these flags leaves the caller's view as it was.
  view.Printing = true;
  view.TitleMode = true;
  DrawProfile(device, layout, view, data, profile);
  return device;
}

std::string RenderPrintedGraph(platform::PrinterKind kind, int mode, int driver,
                               const GraphViewState& view, GraphData& data, int profile) {
  const platform::GraphicsDevice device = DrawPrintedGraph(kind, mode, driver, view, data, profile);
  // The page must be encoded with the same kind and mode it was drawn for, since they fixed its
  // size in dots.
  return platform::EncodePage(kind, mode, *device.dots());
}

void DrawFigure(platform::GraphicsDevice& device, GraphViewState view, GraphData& data,
                int profile) {
  GraphLayout layout;
  // An image too short for lines of text 3 % of its height apart (the 8-pixel
  // key help lines would run into each other) takes the layout of the
  // 200-line screens, whose lines are 4.5 % apart.
  const bool shortImage = 0.03 * device.GetMaxY() < device.TextHeight("");
  // With 8-pixel text an image of 480 rows has 0.03 * 479 = 14.37 and takes the VGA layout. At 268
  // rows 8.01 still passes; at 267 it is 7.98 and the CGA layout is used.
  SetGraphLayout(layout, device, shortImage ? platform::kCgaDriver : platform::kVgaDriver);
  // Must come after SetGraphLayout, which fills in the layout, and before the drawing that uses
  // it.
  if (view.TitleMode) layout.ScreenBackground = layout.PlotFill;
  DrawProfile(device, layout, view, data, profile);
}

platform::GraphicsDevice DrawScreenGraph(int width, int height, GraphViewState view,
                                         GraphData& data, int profile, bool oneColour) {
  platform::GraphicsDevice device(width, height, oneColour ? 1 : 15);
  DrawFigure(device, view, data, profile);
  return device;
}

platform::Raster OneColourImage(const platform::Raster& raster) {
  platform::Raster image(raster.width(), raster.height());
  for (int y = 0; y < raster.height(); ++y) {
    const std::uint8_t* from = raster.row(y);
    // Ink and paper swap ends: a dot of colour 1 becomes 0, black, and an empty dot becomes 15,
    // white.
    for (int x = 0; x < raster.width(); ++x) image.at(x, y) = from[x] == 0 ? 15 : 0;
  }
  return image;
}

// The search starts at 1, so an empty name gives 0 like an unknown one instead of matching the
// filler.
int ProfileByName(std::string_view name) {
  for (int p = 1; p <= kProfileCount; ++p) {
    if (name == kProfileNames[p]) return p;
  }
  return 0;
}

// A number outside the table gives an empty string, so the result is never null.
const char* ProfileName(int profile) {
  return profile >= 1 && profile <= kProfileCount ? kProfileNames[profile] : "";
}

}  // namespace output
