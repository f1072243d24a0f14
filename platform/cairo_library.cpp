#include <dlfcn.h>

#include <stdexcept>
#include <type_traits>

#define QUELMA3_LOADING_LIBRARY
#include "platform/cairo_library.h"

namespace platform {

namespace {

struct Loaded {
  CairoFunctions functions;
  std::string problem;  // empty when every function was found
};

const Loaded& Load() {
  static const Loaded loaded = [] {
    Loaded l;
    void* handle = ::dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      l.problem = error != nullptr ? error : "libcairo.so.2 cannot be loaded";
      return l;
    }
    const auto bind = [&](auto& fn, const char* symbol) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, symbol));
      if (fn == nullptr && l.problem.empty()) {
        l.problem = std::string("libcairo.so.2 has no ") + symbol;
      }
    };
    bind(l.functions.cairo_clip, "cairo_clip");
    bind(l.functions.cairo_create, "cairo_create");
    bind(l.functions.cairo_destroy, "cairo_destroy");
    bind(l.functions.cairo_fill, "cairo_fill");
    bind(l.functions.cairo_font_options_create, "cairo_font_options_create");
    bind(l.functions.cairo_font_options_destroy, "cairo_font_options_destroy");
    bind(l.functions.cairo_font_options_set_hint_metrics, "cairo_font_options_set_hint_metrics");
    bind(l.functions.cairo_font_options_set_hint_style, "cairo_font_options_set_hint_style");
    bind(l.functions.cairo_image_surface_create, "cairo_image_surface_create");
    bind(l.functions.cairo_line_to, "cairo_line_to");
    bind(l.functions.cairo_matrix_init_scale, "cairo_matrix_init_scale");
    bind(l.functions.cairo_move_to, "cairo_move_to");
    bind(l.functions.cairo_pdf_surface_create_for_stream, "cairo_pdf_surface_create_for_stream");
    bind(l.functions.cairo_pdf_surface_set_metadata, "cairo_pdf_surface_set_metadata");
    bind(l.functions.cairo_rectangle, "cairo_rectangle");
    bind(l.functions.cairo_restore, "cairo_restore");
    bind(l.functions.cairo_rotate, "cairo_rotate");
    bind(l.functions.cairo_save, "cairo_save");
    bind(l.functions.cairo_scale, "cairo_scale");
    bind(l.functions.cairo_select_font_face, "cairo_select_font_face");
    bind(l.functions.cairo_set_dash, "cairo_set_dash");
    bind(l.functions.cairo_set_font_matrix, "cairo_set_font_matrix");
    bind(l.functions.cairo_set_font_options, "cairo_set_font_options");
    bind(l.functions.cairo_set_font_size, "cairo_set_font_size");
    bind(l.functions.cairo_set_line_cap, "cairo_set_line_cap");
    bind(l.functions.cairo_set_line_join, "cairo_set_line_join");
    bind(l.functions.cairo_set_line_width, "cairo_set_line_width");
    bind(l.functions.cairo_set_source_rgb, "cairo_set_source_rgb");
    bind(l.functions.cairo_show_page, "cairo_show_page");
    bind(l.functions.cairo_show_text, "cairo_show_text");
    bind(l.functions.cairo_status, "cairo_status");
    bind(l.functions.cairo_status_to_string, "cairo_status_to_string");
    bind(l.functions.cairo_stroke, "cairo_stroke");
    bind(l.functions.cairo_surface_destroy, "cairo_surface_destroy");
    bind(l.functions.cairo_surface_finish, "cairo_surface_finish");
    bind(l.functions.cairo_surface_status, "cairo_surface_status");
    bind(l.functions.cairo_svg_surface_create_for_stream, "cairo_svg_surface_create_for_stream");
    bind(l.functions.cairo_svg_surface_set_document_unit, "cairo_svg_surface_set_document_unit");
    bind(l.functions.cairo_text_extents, "cairo_text_extents");
    bind(l.functions.cairo_translate, "cairo_translate");
    return l;
  }();
  return loaded;
}

}  // namespace

bool CairoAvailable(std::string* why) {
  const Loaded& l = Load();
  if (why != nullptr) *why = l.problem;
  return l.problem.empty();
}

const CairoFunctions& Cairo() {
  const Loaded& l = Load();
  if (!l.problem.empty()) throw std::runtime_error(l.problem);
  return l.functions;
}

}  // namespace platform
