// Reading and writing input files from the screens: the status window while
// the file is read or written, and a message when it cannot be.
#pragma once

#include <string_view>

#include "core/inputs/model_inputs.h"
#include "screens/shell/toolkit.h"

namespace shell {

// Reads `name` into `inputs`. During start-up (`startup`) the reading line is
// shown under the banner; otherwise in a fresh status window. A damaged or
// unreadable file leaves `inputs` as they were, shows the file error and
// returns false. A short file is read and a message says what its missing
// lines were read as. An empty name does nothing and returns false.
bool ReadInputFile(Toolkit& tk, bool startup, inputs::ModelInputs& inputs, std::string_view name);

// Writes `inputs` to `name`. A failed write leaves any old file whole, shows
// the file error and returns false. An empty name does nothing and returns
// false.
bool WriteInputFile(Toolkit& tk, const inputs::ModelInputs& inputs, std::string_view name);

}  // namespace shell
