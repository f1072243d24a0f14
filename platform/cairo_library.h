// The vector graphics library of SVG and PDF output (cairo), loaded when first used instead of at
// every start, so that a run which does not need it starts without it (and without the libraries it
// needs in turn).
//
// A file that calls it includes the library's headers and then this one:
// each call keeps its name and its type and goes through the loaded library.
// Include it after every other header.
#pragma once

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <string>

namespace platform {

struct CairoFunctions {
  decltype(&::cairo_clip) cairo_clip = nullptr;
  decltype(&::cairo_create) cairo_create = nullptr;
  decltype(&::cairo_destroy) cairo_destroy = nullptr;
  decltype(&::cairo_fill) cairo_fill = nullptr;
  decltype(&::cairo_font_options_create) cairo_font_options_create = nullptr;
  decltype(&::cairo_font_options_destroy) cairo_font_options_destroy = nullptr;
  decltype(&::cairo_font_options_set_hint_metrics) cairo_font_options_set_hint_metrics = nullptr;
  decltype(&::cairo_font_options_set_hint_style) cairo_font_options_set_hint_style = nullptr;
  decltype(&::cairo_image_surface_create) cairo_image_surface_create = nullptr;
  decltype(&::cairo_line_to) cairo_line_to = nullptr;
  decltype(&::cairo_matrix_init_scale) cairo_matrix_init_scale = nullptr;
  decltype(&::cairo_move_to) cairo_move_to = nullptr;
  decltype(&::cairo_pdf_surface_create_for_stream) cairo_pdf_surface_create_for_stream = nullptr;
  decltype(&::cairo_pdf_surface_set_metadata) cairo_pdf_surface_set_metadata = nullptr;
  decltype(&::cairo_rectangle) cairo_rectangle = nullptr;
  decltype(&::cairo_restore) cairo_restore = nullptr;
  decltype(&::cairo_rotate) cairo_rotate = nullptr;
  decltype(&::cairo_save) cairo_save = nullptr;
  decltype(&::cairo_scale) cairo_scale = nullptr;
  decltype(&::cairo_select_font_face) cairo_select_font_face = nullptr;
  decltype(&::cairo_set_dash) cairo_set_dash = nullptr;
  decltype(&::cairo_set_font_matrix) cairo_set_font_matrix = nullptr;
  decltype(&::cairo_set_font_options) cairo_set_font_options = nullptr;
  decltype(&::cairo_set_font_size) cairo_set_font_size = nullptr;
  decltype(&::cairo_set_line_cap) cairo_set_line_cap = nullptr;
  decltype(&::cairo_set_line_join) cairo_set_line_join = nullptr;
  decltype(&::cairo_set_line_width) cairo_set_line_width = nullptr;
  decltype(&::cairo_set_source_rgb) cairo_set_source_rgb = nullptr;
  decltype(&::cairo_show_page) cairo_show_page = nullptr;
  decltype(&::cairo_show_text) cairo_show_text = nullptr;
  decltype(&::cairo_status) cairo_status = nullptr;
  decltype(&::cairo_status_to_string) cairo_status_to_string = nullptr;
  decltype(&::cairo_stroke) cairo_stroke = nullptr;
  decltype(&::cairo_surface_destroy) cairo_surface_destroy = nullptr;
  decltype(&::cairo_surface_finish) cairo_surface_finish = nullptr;
  decltype(&::cairo_surface_status) cairo_surface_status = nullptr;
  decltype(&::cairo_svg_surface_create_for_stream) cairo_svg_surface_create_for_stream = nullptr;
  decltype(&::cairo_svg_surface_set_document_unit) cairo_svg_surface_set_document_unit = nullptr;
  decltype(&::cairo_text_extents) cairo_text_extents = nullptr;
  decltype(&::cairo_translate) cairo_translate = nullptr;
};

// Loads libcairo.so.2 once; false, with the reason in `why`, when it cannot be.
bool CairoAvailable(std::string* why = nullptr);

// The functions; throws std::runtime_error, saying why, when the library
// cannot be loaded.
const CairoFunctions& Cairo();

}  // namespace platform

// The calls, sent through the loaded library (not in the loader itself).
#ifndef QUELMA3_LOADING_LIBRARY
// clang-format off
#define cairo_clip (::platform::Cairo().cairo_clip)
#define cairo_create (::platform::Cairo().cairo_create)
#define cairo_destroy (::platform::Cairo().cairo_destroy)
#define cairo_fill (::platform::Cairo().cairo_fill)
#define cairo_font_options_create (::platform::Cairo().cairo_font_options_create)
#define cairo_font_options_destroy (::platform::Cairo().cairo_font_options_destroy)
#define cairo_font_options_set_hint_metrics (::platform::Cairo().cairo_font_options_set_hint_metrics)
#define cairo_font_options_set_hint_style (::platform::Cairo().cairo_font_options_set_hint_style)
#define cairo_image_surface_create (::platform::Cairo().cairo_image_surface_create)
#define cairo_line_to (::platform::Cairo().cairo_line_to)
#define cairo_matrix_init_scale (::platform::Cairo().cairo_matrix_init_scale)
#define cairo_move_to (::platform::Cairo().cairo_move_to)
#define cairo_pdf_surface_create_for_stream (::platform::Cairo().cairo_pdf_surface_create_for_stream)
#define cairo_pdf_surface_set_metadata (::platform::Cairo().cairo_pdf_surface_set_metadata)
#define cairo_rectangle (::platform::Cairo().cairo_rectangle)
#define cairo_restore (::platform::Cairo().cairo_restore)
#define cairo_rotate (::platform::Cairo().cairo_rotate)
#define cairo_save (::platform::Cairo().cairo_save)
#define cairo_scale (::platform::Cairo().cairo_scale)
#define cairo_select_font_face (::platform::Cairo().cairo_select_font_face)
#define cairo_set_dash (::platform::Cairo().cairo_set_dash)
#define cairo_set_font_matrix (::platform::Cairo().cairo_set_font_matrix)
#define cairo_set_font_options (::platform::Cairo().cairo_set_font_options)
#define cairo_set_font_size (::platform::Cairo().cairo_set_font_size)
#define cairo_set_line_cap (::platform::Cairo().cairo_set_line_cap)
#define cairo_set_line_join (::platform::Cairo().cairo_set_line_join)
#define cairo_set_line_width (::platform::Cairo().cairo_set_line_width)
#define cairo_set_source_rgb (::platform::Cairo().cairo_set_source_rgb)
#define cairo_show_page (::platform::Cairo().cairo_show_page)
#define cairo_show_text (::platform::Cairo().cairo_show_text)
#define cairo_status (::platform::Cairo().cairo_status)
#define cairo_status_to_string (::platform::Cairo().cairo_status_to_string)
#define cairo_stroke (::platform::Cairo().cairo_stroke)
#define cairo_surface_destroy (::platform::Cairo().cairo_surface_destroy)
#define cairo_surface_finish (::platform::Cairo().cairo_surface_finish)
#define cairo_surface_status (::platform::Cairo().cairo_surface_status)
#define cairo_svg_surface_create_for_stream (::platform::Cairo().cairo_svg_surface_create_for_stream)
#define cairo_svg_surface_set_document_unit (::platform::Cairo().cairo_svg_surface_set_document_unit)
#define cairo_text_extents (::platform::Cairo().cairo_text_extents)
#define cairo_translate (::platform::Cairo().cairo_translate)
// clang-format on
#endif
