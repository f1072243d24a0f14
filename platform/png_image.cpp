/*
 * Turns a raster into a PNG held in memory. EncodePng packs the pixels and sets up the palette and
 * row pointers, then WritePng runs libpng over them. PngOutput links the callbacks to the caller:
 * written bytes collect in one string, and a failure message in the other.
 */
#include "platform/png_image.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace platform {

namespace {

struct PngOutput {
  std::string bytes;
  std::string error;
};

void WriteToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  out->bytes.append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
  auto* out = static_cast<PngOutput*>(png_get_error_ptr(png));
  out->error = message != nullptr ? message : "libpng error";
  // libpng requires that an error handler never returns; this jump lands at the setjmp in
  // WritePng.
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Everything that libpng may jump out of, with only plain data in scope.
bool WritePng(PngOutput& out, const Raster& raster, const std::vector<png_bytep>& rows,
              const png_color* palette) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, OnError, OnWarning);
  if (png == nullptr) {
    out.error = "cannot start libpng";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    out.error = "cannot start libpng";
    return false;
  }
  // Zero on the first pass, 1 after a jump from OnError, which has already stored the message. The
  // buffers belong to the caller, so the jump skips no destructor here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, WriteToString, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width()),
               static_cast<png_uint_32>(raster.height()), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::string> EncodePng(const Raster& raster, std::string& error) {
  if (raster.width() <= 0 || raster.height() <= 0) {
    error = "the image is empty";
    return std::nullopt;
  }
  png_color palette[16];
  const auto& standard = StandardPalette();
  for (int i = 0; i < 16; ++i) palette[i] = {standard[i].r, standard[i].g, standard[i].b};

  // Two pixels a byte, the first in the high nibble.
  const std::size_t rowBytes = static_cast<std::size_t>(raster.width() + 1) / 2;
  // Zero-filled because pixels are merged with |=. A width of 5 takes 3 bytes a row, the last low
  // nibble staying 0.
  std::vector<png_byte> packed(rowBytes * raster.height());
  std::vector<png_bytep> rows(raster.height());
  for (int y = 0; y < raster.height(); ++y) {
    png_bytep row = &packed[rowBytes * y];
    // The pointers lead into `packed`, which must not be resized before WritePng returns.
    rows[y] = row;
    const std::uint8_t* src = raster.row(y);
    for (int x = 0; x < raster.width(); ++x) {
      // Clamped so that a value cannot spill out of its nibble: pixels 3 and 20 pack to 0x3F.
      const unsigned v = src[x] > 15 ? 15 : src[x];
      row[x / 2] |= static_cast<png_byte>(x % 2 == 0 ? v << 4 : v);
    }
  }
  PngOutput out;
  if (!WritePng(out, raster, rows, palette)) {
    error = out.error.empty() ? "libpng failed" : out.error;
    return std::nullopt;
  }
  return std::move(out.bytes);
}

}  // namespace platform
