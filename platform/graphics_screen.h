// The graphics screen: a 640 x 480 16-colour device shown to the user, with
// the keys read while it is shown. Three back ends, tried in this order when
// the screen is opened with detection:
//   - a window (SDL2) when a display is available; closing it is Esc;
//   - the terminal itself, with inline sixel or kitty graphics, when the
//     terminal answers that it can show them;
//   - a text rendering in the 80 x 25 console: the graph's areas and lines as
//     coloured half-blocks, its texts as characters.
#pragma once

#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/graphics.h"

namespace platform {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kScreenMaxColour = 15;

// Names of the screen back ends, as they are registered at start-up.
inline constexpr const char* kWindowDriverName = "WINDOW";
inline constexpr const char* kTerminalImageDriverName = "TERMINAL IMAGE";
inline constexpr const char* kTextDriverName = "TEXT";

class GraphicsScreen {
 public:
  virtual ~GraphicsScreen() = default;
  // Where the graph is drawn.
  virtual GraphicsDevice& device() = 0;
  // Shows what has been drawn.
  virtual void Present() = 0;
  // Waits for a key: the console's codes (F1 = -59, Esc 27, ...).
  virtual int ReadKey() = 0;
  // The registered name of the back end.
  virtual const char* Name() const = 0;
};

// The text rendering in the console; it always opens.
std::unique_ptr<GraphicsScreen> OpenTextScreen(Console& console);
// Inline images in the terminal, or nothing when the terminal cannot show them.
std::unique_ptr<GraphicsScreen> OpenTerminalImageScreen(Console& console);
// A window, or nothing when no display is available.
std::unique_ptr<GraphicsScreen> OpenWindowScreen();

// Registers the three screen back ends with the table, as start-up does.
// Returns false when a registration fails.
bool RegisterScreenDrivers(DriverTable& drivers);

// Opens the screen. With driver kDetectDriver, the first registered back end
// that works; afterwards `driver` holds the driver number (kVgaDriver) and
// `mode` the mode, or driver is negative (kGrNotDetected) when none works.
std::unique_ptr<GraphicsScreen> InitGraph(const DriverTable& drivers, Console* console, int& driver,
                                          int& mode);

// What the terminal's answers say it can show (for the detection and its tests).
enum class InlineGraphics { kNone, kSixel, kKitty };
InlineGraphics ParseTerminalAnswer(const std::string& answer);

// The raster as a sixel image / a kitty graphics transmission of a PNG.
std::string EncodeSixel(const Raster& raster);
std::string EncodeKittyImage(const std::string& png);

// The text rendering of a raster and its texts into the 80 x 25 cells.
void RenderTextScreen(const Raster& raster, const std::vector<PlacedText>& texts,
                      Cell (&cells)[kConsoleRows][kConsoleColumns]);

}  // namespace platform
