/*
 * Replays the raster drawing code into a vector document: a graphics device sized in pixels
 * forwards its drawing to a sink covering the target rectangle.
 */
#include "core/output/vector_graphs.h"

#include "core/output/graph_printing.h"

namespace output {

void PlaceGraph(platform::VectorDocument& document, double x, double y, double w, double h,
                int deviceWidth, int deviceHeight, bool oneColour, const GraphViewState& view,
                GraphData& data, int profile) {
  platform::GraphicsDevice device(deviceWidth, deviceHeight, oneColour ? 1 : 15);
  platform::DrawingSink& sink = document.Place(
      x, y, w, h, deviceWidth, deviceHeight,
      oneColour ? platform::VectorColours::kOneColour : platform::VectorColours::kPalette);
  // Attached before DrawFigure, since what is drawn earlier would not reach the document.
  device.DrawInto(&sink);
  DrawFigure(device, view, data, profile);
  device.DrawInto(nullptr);
}

std::optional<std::string> RenderVectorGraph(platform::VectorFormat format, int width, int height,
                                             bool oneColour, const GraphViewState& view,
                                             GraphData& data, int profile, std::string& error) {
  platform::VectorDocument document(format, width, height);
  // Page and device sizes match, so a 600 x 400 page gets a 600 x 400 device, one pixel per page
  // unit.
  PlaceGraph(document, 0, 0, width, height, width, height, oneColour, view, data, profile);
  return document.Finish(error);
}

}  // namespace output
