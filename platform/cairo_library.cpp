/*
 * Fills a table of cairo function pointers from the shared library on first use and hands it to
 * callers. CairoAvailable and Cairo both go through Load, so they share one table and one load
 * result; the first lets a caller test for the library, the second is what the header's macros
 * call. The define must precede the include: with those macros active, f.cairo_clip below would
 * expand into a call to Cairo() and not compile.
 */
#define QUELMA3_LOADING_LIBRARY
#include "platform/cairo_library.h"

#include "platform/shared_library.h"

namespace platform {

namespace {

using Loaded = LoadedLibrary<CairoFunctions>;

const Loaded& Load() {
  // A function-local static is initialized by the first caller while concurrent callers wait, so
  // the library is loaded once and later calls reuse the result.
  static const Loaded loaded =
      LoadLibrary<CairoFunctions>("libcairo.so.2", [](auto bind, CairoFunctions& f) {
        // The compiler cannot check a name string against its field, so a mismatched pair would
        // still build. A new cairo call needs a line here, a field in CairoFunctions and a macro
        // in the header.
        bind(f.cairo_clip, "cairo_clip");
        bind(f.cairo_create, "cairo_create");
        bind(f.cairo_destroy, "cairo_destroy");
        bind(f.cairo_fill, "cairo_fill");
        bind(f.cairo_font_options_create, "cairo_font_options_create");
        bind(f.cairo_font_options_destroy, "cairo_font_options_destroy");
        bind(f.cairo_font_options_set_hint_metrics, "cairo_font_options_set_hint_metrics");
        bind(f.cairo_font_options_set_hint_style, "cairo_font_options_set_hint_style");
        bind(f.cairo_image_surface_create, "cairo_image_surface_create");
        bind(f.cairo_line_to, "cairo_line_to");
        bind(f.cairo_matrix_init_scale, "cairo_matrix_init_scale");
        bind(f.cairo_move_to, "cairo_move_to");
        bind(f.cairo_pdf_surface_create_for_stream, "cairo_pdf_surface_create_for_stream");
        bind(f.cairo_pdf_surface_set_metadata, "cairo_pdf_surface_set_metadata");
        bind(f.cairo_rectangle, "cairo_rectangle");
        bind(f.cairo_restore, "cairo_restore");
        bind(f.cairo_rotate, "cairo_rotate");
        bind(f.cairo_save, "cairo_save");
        bind(f.cairo_scale, "cairo_scale");
        bind(f.cairo_select_font_face, "cairo_select_font_face");
        bind(f.cairo_set_dash, "cairo_set_dash");
        bind(f.cairo_set_font_matrix, "cairo_set_font_matrix");
        bind(f.cairo_set_font_options, "cairo_set_font_options");
        bind(f.cairo_set_font_size, "cairo_set_font_size");
        bind(f.cairo_set_line_cap, "cairo_set_line_cap");
        bind(f.cairo_set_line_join, "cairo_set_line_join");
        bind(f.cairo_set_line_width, "cairo_set_line_width");
        bind(f.cairo_set_source_rgb, "cairo_set_source_rgb");
        bind(f.cairo_show_page, "cairo_show_page");
        bind(f.cairo_show_text, "cairo_show_text");
        bind(f.cairo_status, "cairo_status");
        bind(f.cairo_status_to_string, "cairo_status_to_string");
        bind(f.cairo_stroke, "cairo_stroke");
        bind(f.cairo_surface_destroy, "cairo_surface_destroy");
        bind(f.cairo_surface_finish, "cairo_surface_finish");
        bind(f.cairo_surface_status, "cairo_surface_status");
        bind(f.cairo_svg_surface_create_for_stream, "cairo_svg_surface_create_for_stream");
        bind(f.cairo_svg_surface_set_document_unit, "cairo_svg_surface_set_document_unit");
        bind(f.cairo_text_extents, "cairo_text_extents");
        bind(f.cairo_translate, "cairo_translate");
      });
  return loaded;
}

}  // namespace

// Asking may itself trigger the load.
bool CairoAvailable(std::string* why) {
  return Load().Available(why);
}

// Each cairo call made through the macros passes here, so after the first one only the lookup of
// the loaded table is repeated.
const CairoFunctions& Cairo() {
  return Load().Calls();
}

}  // namespace platform
