/*
 * Turns drawing operations and page text into an SVG or PDF document held in memory, through
 * cairo. The document's constructor opens a stream surface and one context; Place maps a rectangle
 * of the page to a device's pixel grid and hands out the one sink, which draws on that same
 * context. The sink holds line pieces back as an open path until something else has to be drawn.
 * Text, Rule, NewPage and Finish therefore end the placement first, which strokes that path and
 * undoes the transform. ok() must be true before drawing starts, and Finish comes last, since it
 * destroys the context.
 */
#include "platform/vector_page.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cairo_library.h"
#include "platform/console.h"

namespace platform {

namespace {

// The closure is the document's own byte string, so it has to outlive the surface that writes to
// it.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The lead byte carries the top bits and each further byte six more: U+2500 becomes E2 94 80. The
// code point is not checked for validity here.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A device's text, in code page 437, as UTF-8. A control character has no
// glyph in the bitmap font's place here and shows as a blank.
std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Through an unsigned byte, or the upper half of the code page would be negative where char is
    // signed and be taken for control characters.
    const auto ch = static_cast<std::uint8_t>(c);
    AppendUtf8(out, ch < 32 || ch == 127 ? U' ' : Cp437ToUnicode(ch));
  }
  return out;
}

// Text as valid UTF-8, each byte of a broken sequence as "?": cairo refuses
// a whole document over one bad byte.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the length: C3 >> 5 is 6, so two bytes. A stray continuation
    // byte, or F8 and above, gives 0 and is bad.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool good = length > 0 && i + length <= text.size();
    for (int k = 1; good && k < length; ++k) {
      good = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (good && length > 1) {
      // Overlong forms, surrogates and code points past U+10FFFF.
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      // A valid pattern of bits is not enough: ED A0 80 would be the surrogate U+D800, and F4 90
      // 80 80 would be U+110000.
      good = !(length == 2 && c < 0xC2) && !(length == 3 && c == 0xE0 && c1 < 0xA0) &&
             !(length == 3 && c == 0xED && c1 >= 0xA0) &&
             !(length == 4 && c == 0xF0 && c1 < 0x90) &&
             !(length == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90)));
    }
    if (!good) {
      out += '?';
      ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

// The advance of one character of the font at 1 point, measured once.
double AdvanceAtOnePoint() {
  static const double advance = [] {
    // Nothing is drawn on this surface; cairo needs a context before it can measure text.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, kVectorFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    // Measured large and divided afterwards, which keeps rounding small: an advance of 600 here
    // means 0.6 at one point.
    cairo_set_font_size(cr, 1000);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "M", &e);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    // The result is never zero, because the sink's Text divides by it.
    return e.x_advance > 0 ? e.x_advance / 1000 : 0.6;
  }();
  return advance;
}

}  // namespace

// Draws a device's operations on the page; consecutive pieces of one
// polyline become one path, so that thick curves join and patterns run on.
class CairoSink : public DrawingSink {
 public:
  cairo_t* cr = nullptr;
  VectorColours colours = VectorColours::kPalette;

  // Both corners are included, so x from 10 to 12 is 3 wide. The held polyline is stroked first,
  // to keep the drawing order and to keep its path out of this fill.
  void Fill(int x1, int y1, int x2, int y2, int colour) override {
    Flush();
    SetColour(colour);
    cairo_rectangle(cr, x1, y1, x2 - x1 + 1.0, y2 - y1 + 1.0);
    cairo_fill(cr);
  }

  void Line(int x1, int y1, int x2, int y2, int colour, LineStyle style, int thickness,
            int patternUnit, bool continued) override {
    // A piece joins only if it starts exactly where the last one ended and looks the same. Pieces
    // (0,0)-(5,3) and (5,3)-(9,3) then make one stroke; separate strokes would each start the dash
    // pattern anew.
    const bool joins = pending_ && continued && x1 == endX_ && y1 == endY_ && colour == colour_ &&
                       style == style_ && thickness == thickness_ && patternUnit == unit_;
    if (!joins) {
      // Must come before the new style is stored, since Flush strokes the old path with the stored
      // values.
      Flush();
      pending_ = true;
      colour_ = colour;
      style_ = style;
      thickness_ = thickness;
      unit_ = patternUnit;
      // A pixel's centre: a line covers the pixels it passes through.
      cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
    }
    cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
    endX_ = x2;
    endY_ = y2;
  }

  void Text(const PlacedText& t, int cellWidth, int cellHeight) override {
    Flush();
    if (t.text.empty()) return;
    const std::string utf8 = Cp437ToUtf8(t.text);
    SetColour(t.colour);
    cairo_save(cr);
    // Cp437ToUtf8 yields one character for each byte, so the byte count of the original text is
    // the number of cells.
    const int n = static_cast<int>(t.text.size());
    if (t.direction == TextDirection::kHorizontal) {
      cairo_translate(cr, t.x, t.y);
    } else {
      // Reading upwards from the bottom of its box, the glyphs' tops to the left.
      cairo_translate(cr, t.x, t.y + static_cast<double>(cellHeight) * n);
      cairo_rotate(cr, -std::numbers::pi / 2);
    }
    // Each character's advance is exactly one cell, so the text stands where
    // the bitmap font's would; capitals fill the cell's upper seven eighths.
    cairo_matrix_t m;
    // For upright text the cell lies on its side: its height is the step from one character to the
    // next, its width the height of the letters.
    const double along = t.direction == TextDirection::kHorizontal ? cellWidth : cellHeight;
    const double across = t.direction == TextDirection::kHorizontal ? cellHeight : cellWidth;
    // The two axes scale separately. With an advance of 0.6 and a cell 8 wide, the horizontal
    // scale is 13.33, and 13.33 x 0.6 is 8 again.
    cairo_matrix_init_scale(&m, along / AdvanceAtOnePoint(), across * 1.2);
    cairo_set_font_matrix(cr, &m);
    cairo_move_to(cr, 0, across * 0.875);
    cairo_show_text(cr, utf8.c_str());
    cairo_restore(cr);
  }

  // Strokes the held path, if there is one. The width and dashes are in device pixels, so this has
  // to run while the placement's scale is still in force.
  void Flush() {
    if (!pending_) return;
    pending_ = false;
    SetColour(colour_);
    const double width = thickness_ == kThickWidth ? 3.0 : 1.0;
    cairo_set_line_width(cr, width);
    const std::span<const int> pattern = LinePattern(style_);
    if (pattern.empty()) {
      // A square cap adds half the width at each end: a line from pixel 2 to pixel 6 runs from 2.5
      // to 6.5 and so covers 2 to 7, both end pixels whole.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      cairo_set_dash(cr, nullptr, 0, 0);
    } else {
      // Caps apply to every dash, and square ones would eat into the gaps.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      std::vector<double> dashes;
      for (int length : pattern) dashes.push_back(static_cast<double>(length) * unit_);
      cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
    }
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }

 private:
  void SetColour(int colour) {
    if (colours == VectorColours::kOneColour) {
      // Colour 0 becomes white and every other number black.
      const double v = colour == 0 ? 1.0 : 0.0;
      cairo_set_source_rgb(cr, v, v, v);
      return;
    }
    // A number outside the range takes the nearest end, so 20 is drawn as 15.
    const Rgb c = StandardPalette()[static_cast<std::size_t>(std::clamp(colour, 0, 15))];
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  }

  bool pending_ = false;
  int endX_ = 0, endY_ = 0;
  int colour_ = 0;
  LineStyle style_ = LineStyle::kSolid;
  int thickness_ = kNormalWidth;
  int unit_ = 1;
};

struct VectorDocument::Impl {
  VectorFormat format;
  std::string bytes;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::string loadError;  // why cairo could not be loaded
  CairoSink sink;
  bool placed = false;  // a sink's transform is in force

  void EndPlacement() {
    if (!placed) return;
    // Before the restore, which would take away the scale and clip the held path was meant for.
    sink.Flush();
    cairo_restore(cr);
    placed = false;
  }
};

VectorDocument::VectorDocument(VectorFormat format, double width, double height)
    : impl_(std::make_unique<Impl>()) {
  impl_->format = format;
  // The context and surface stay null here; ok() is then false and error() gives the reason.
  if (!CairoAvailable(&impl_->loadError)) return;
  if (format == VectorFormat::kSvg) {
    impl_->surface = cairo_svg_surface_create_for_stream(AppendBytes, &impl_->bytes, width, height);
    // The image's size in pixels, as a PNG of the same graph would have.
    cairo_svg_surface_set_document_unit(impl_->surface, CAIRO_SVG_UNIT_PX);
  } else {
    impl_->surface = cairo_pdf_surface_create_for_stream(AppendBytes, &impl_->bytes, width, height);
  }
  impl_->cr = cairo_create(impl_->surface);
  // Advances as the font gives them, unrounded: text stays in its cells.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(impl_->cr, options);
  cairo_font_options_destroy(options);
  cairo_select_font_face(impl_->cr, kVectorFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  impl_->sink.cr = impl_->cr;
}

// Both are null after Finish. An unfinished surface may still write its remaining output as it is
// destroyed, which works because the byte string goes only after this body.
VectorDocument::~VectorDocument() {
  if (impl_->cr) cairo_destroy(impl_->cr);
  if (impl_->surface) cairo_surface_destroy(impl_->surface);
}

bool VectorDocument::ok() const {
  if (impl_->cr == nullptr) return false;
  // An error in cairo stays set on its object, so one check after a run of drawing covers the
  // calls before it.
  return cairo_status(impl_->cr) == CAIRO_STATUS_SUCCESS &&
         cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
}

std::string VectorDocument::error() const {
  // Tested first, because the context is null in this case too.
  if (!impl_->loadError.empty())
    return "the vector graphics library cannot be loaded: " + impl_->loadError;
  if (impl_->cr == nullptr) return "the document is finished";
  cairo_status_t status = cairo_status(impl_->cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(impl_->surface);
  return cairo_status_to_string(status);
}

DrawingSink& VectorDocument::Place(double x, double y, double w, double h, int deviceWidth,
                                   int deviceHeight, VectorColours colours) {
  // Otherwise the new clip and scale would be applied on top of the previous ones.
  impl_->EndPlacement();
  cairo_save(impl_->cr);
  cairo_rectangle(impl_->cr, x, y, w, h);
  cairo_clip(impl_->cr);
  cairo_translate(impl_->cr, x, y);
  // A device 640 wide placed in a width of 320 gets a scale of 0.5. The lower bound of 1 avoids a
  // division by zero.
  cairo_scale(impl_->cr, w / std::max(1, deviceWidth), h / std::max(1, deviceHeight));
  // Text may have left the bold face selected.
  cairo_select_font_face(impl_->cr, kVectorFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  impl_->sink.colours = colours;
  impl_->placed = true;
  return impl_->sink;
}

double VectorDocument::CharacterWidth(double size) {
  return AdvanceAtOnePoint() * size;
}

// The point (x, y) is the left end of the baseline. Grey runs from 0, black, to 1, white.
void VectorDocument::Text(double x, double y, double size, std::string_view utf8, bool bold,
                          double grey) {
  impl_->EndPlacement();
  if (utf8.empty()) return;
  cairo_t* cr = impl_->cr;
  cairo_select_font_face(cr, kVectorFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, ValidUtf8(utf8).c_str());
}

void VectorDocument::Rule(double x1, double x2, double y, double width) {
  impl_->EndPlacement();
  cairo_t* cr = impl_->cr;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, width);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, x1, y);
  cairo_line_to(cr, x2, y);
  cairo_stroke(cr);
}

void VectorDocument::NewPage() {
  // A polyline still held belongs to the page that is ending.
  impl_->EndPlacement();
  cairo_show_page(impl_->cr);
}

void VectorDocument::SetMetadata(std::string_view title, std::string_view date) {
  if (impl_->format != VectorFormat::kPdf) return;
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_TITLE,
                                 ValidUtf8(title).c_str());
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_CREATOR, "QUELMA3");
  if (!date.empty()) {
    cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_CREATE_DATE,
                                   std::string(date).c_str());
  }
}

namespace {

// cairo names an SVG's surfaces by a count kept for the whole process, so the
// same figure made twice in one process would differ in those names: they
// are numbered again from 1 in the order they appear.
std::string WithSurfacesNumberedInOrder(const std::string& svg) {
  static constexpr std::string_view kName = "surface";
  std::vector<std::string> seen;
  std::string out;
  out.reserve(svg.size());
  std::size_t from = 0;
  for (std::size_t at; (at = svg.find(kName, from)) != std::string::npos;) {
    std::size_t end = at + kName.size();
    while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9') ++end;
    // Only a number right after a quote or "#" marks a name or a reference to one; the word
    // elsewhere is copied as it stands.
    const bool name =
        end > at + kName.size() && at > 0 && (svg[at - 1] == '"' || svg[at - 1] == '#');
    out.append(svg, from, at - from);
    if (name) {
      const std::string number = svg.substr(at + kName.size(), end - at - kName.size());
      auto it = std::find(seen.begin(), seen.end(), number);
      // The place in the list gives the new number: surface7, surface9, surface7 become surface1,
      // surface2, surface1.
      if (it == seen.end()) it = seen.insert(seen.end(), number);
      out += kName;
      out += std::to_string(it - seen.begin() + 1);
    } else {
      out.append(svg, at, end - at);
    }
    from = end;
  }
  out.append(svg, from);
  return out;
}

}  // namespace

std::optional<std::string> VectorDocument::Finish(std::string& error) {
  impl_->EndPlacement();
  cairo_destroy(impl_->cr);
  impl_->cr = nullptr;
  // The rest of the document is written out here, so the bytes are complete only after this call,
  // and the status has to be read before the surface is destroyed.
  cairo_surface_finish(impl_->surface);
  const cairo_status_t status = cairo_surface_status(impl_->surface);
  cairo_surface_destroy(impl_->surface);
  impl_->surface = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    return std::nullopt;
  }
  if (impl_->format == VectorFormat::kSvg) return WithSurfacesNumberedInOrder(impl_->bytes);
  return std::move(impl_->bytes);
}

bool LocalePaperIsLetter() {
  // The paper of the LC_PAPER category (LC_ALL, LC_PAPER or LANG, as the C
  // library takes them): a width of 216 mm is Letter.
  locale_t locale = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  // For this item the C library returns the number itself in place of a pointer, so it is
  // converted and never followed.
  const auto width = reinterpret_cast<std::intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, locale));
  freelocale(locale);
  return width == 216;
}

}  // namespace platform
