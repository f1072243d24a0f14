// Graphs on printer pages and in images: the printer and quality tables of the
// run information, and the rendering of one graph as a printer's byte stream
// or as a PNG. Core: no screen code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/output/profile_graph.h"
#include "platform/printer_page.h"

namespace output {

// A printer of the run information's PrinterType.
struct PrinterChoice {
  platform::PrinterKind kind;
  const char* name;             // for the status line: the type as the user chose it
  const char* driverName;       // "$FX", "$LQ", "$LJ"
  const char* installFailure;   // "Can not install FX", ...
  const char* registerFailure;  // "Can not register FX", ...
};
// "EPSON FX, (9 pin)" gives the FX, "EPSON LQ, (24 pin)" the LQ, any other
// text but "NONE" the LaserJet; "NONE" gives nothing. Comparisons are exact.
std::optional<PrinterChoice> PrinterFor(std::string_view printerType);

struct QualityChoice {
  int mode;                // 3, 4 or 5
  const char* statusLine;  // "Low Resolution Graph may take several seconds", ...
};
// "LOW", "MEDIUM", any other text but "NONE" high; "NONE" gives nothing.
std::optional<QualityChoice> QualityFor(std::string_view graphQuality);

// The page of one printed graph: the profile drawn on the printer's landscape
// page in title mode (the user title instead of the key help).
platform::GraphicsDevice DrawPrintedGraph(platform::PrinterKind kind, int mode, int driver,
                                          GraphViewState view, GraphData& data, int profile);

// The same page encoded for the printer.
std::string RenderPrintedGraph(platform::PrinterKind kind, int mode, int driver,
                               const GraphViewState& view, GraphData& data, int profile);

// The graph as the viewer shows it on a 16-colour device of the given size
// (or, `oneColour`, on a device of one colour on paper, as a page prints it);
// below 268 rows, as on a 200-line screen. In title mode the background is
// the plot area's, as a printed page has it.
platform::GraphicsDevice DrawScreenGraph(int width, int height, GraphViewState view,
                                         GraphData& data, int profile, bool oneColour = false);

// The same on a device already open (a vector page's device, say).
void DrawFigure(platform::GraphicsDevice& device, GraphViewState view, GraphData& data,
                int profile);

// A one-colour device's raster in the standard palette's colours: colour 0
// as white paper (15), every other as black ink (0).
platform::Raster OneColourImage(const platform::Raster& raster);

// The names of the profiles for the command line, in ProfileNumber order:
// total-water, total-bed, dissolved-water, dissolved-bed, particulate-water,
// particulate-bed, suspended-solids, burial-velocity. 0 for an unknown name.
int ProfileByName(std::string_view name);
const char* ProfileName(int profile);

}  // namespace output
