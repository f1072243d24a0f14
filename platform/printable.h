// Text from files shown where control characters would act instead of show: a
// terminal, standard error.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with every byte outside printable ASCII (controls such as escape,
// BEL and NUL, DEL, and bytes above 127) written as "\xHH", e.g. "\x1B[2J".
std::string PrintableText(std::string_view text);

}  // namespace platform
