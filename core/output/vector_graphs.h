// The profile graphs as vector figures: an SVG image or a PDF page of one
// graph, drawn as the viewer draws it but as paths and real text, and the
// placing of a graph on a page of a longer document.
#pragma once

#include <optional>
#include <string>

#include "core/output/profile_graph.h"
#include "platform/vector_page.h"

namespace output {

// One graph as an SVG (width x height pixels) or a PDF (width x height
// points): its bytes, or nothing with `error` set. `oneColour` draws it as a
// page of one colour prints it (black on white, sets told apart by their line
// style).
std::optional<std::string> RenderVectorGraph(platform::VectorFormat format, int width, int height,
                                             bool oneColour, const GraphViewState& view,
                                             GraphData& data, int profile, std::string& error);

// Draws a graph, as on a device of deviceWidth x deviceHeight pixels, into
// the rectangle (x, y, w, h) of the document's current page.
void PlaceGraph(platform::VectorDocument& document, double x, double y, double w, double h,
                int deviceWidth, int deviceHeight, bool oneColour, const GraphViewState& view,
                GraphData& data, int profile);

}  // namespace output
