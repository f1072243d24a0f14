// Vector documents through cairo: SVG images and PDF documents of one or more
// pages, on which graphics devices draw as paths and real text (DejaVu Sans
// Mono in the 8 x 8 cells of the bitmap font), and on which a report writes
// lines of monospaced text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics.h"

namespace platform {

enum class VectorFormat { kSvg, kPdf };

// The family of every text on a vector page.
inline constexpr const char* kVectorFontFamily = "DejaVu Sans Mono";

// How a device's colour numbers look on a vector page: the standard palette,
// or on a one-colour device colour 0 as white paper and every other as black.
enum class VectorColours { kPalette, kOneColour };

// Whether the user's locale (LC_PAPER) prints on US Letter rather than A4.
bool LocalePaperIsLetter();

class VectorDocument {
 public:
  // A document whose first page is width x height points (an SVG's units).
  VectorDocument(VectorFormat format, double width, double height);
  ~VectorDocument();
  VectorDocument(const VectorDocument&) = delete;
  VectorDocument& operator=(const VectorDocument&) = delete;

  // False once cairo has failed; `error` says why.
  bool ok() const;
  std::string error() const;

  // A sink that draws a device of deviceWidth x deviceHeight pixels into the
  // rectangle (x, y, w, h) of the current page, its pixels scaled to fit.
  // Valid until the next call of any member but the sink's own.
  DrawingSink& Place(double x, double y, double w, double h, int deviceWidth, int deviceHeight,
                     VectorColours colours);

  // A line of text (UTF-8) with its baseline's left end at (x, y), in the
  // monospaced font at `size` points, black or in a grey; bold for headings.
  void Text(double x, double y, double size, std::string_view utf8, bool bold = false,
            double grey = 0);
  // The width of one character of the monospaced font at `size` points.
  static double CharacterWidth(double size);
  // A thin horizontal rule.
  void Rule(double x1, double x2, double y, double width = 0.5);

  // PDF only: ends the page and starts another of the same size.
  void NewPage();
  // PDF only: the document's title and creation date (ISO 8601) in its
  // information dictionary.
  void SetMetadata(std::string_view title, std::string_view date);

  // Ends the document: its bytes, or nothing with `error` set.
  std::optional<std::string> Finish(std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
