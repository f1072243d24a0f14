// PNG images of a raster, through libpng.
#pragma once

#include <optional>
#include <string>

#include "platform/graphics.h"

namespace platform {

// The raster as a PNG with the 16-colour palette (colour numbers above 15 show
// as white). Returns the file's bytes, or nothing when libpng fails; `error`
// then says why.
std::optional<std::string> EncodePng(const Raster& raster, std::string& error);

}  // namespace platform
