// Text from files shown where control characters would act instead of show: a
// terminal, standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `text` with every byte outside printable ASCII (controls such as escape,
// BEL and NUL, DEL, and bytes above 127) written as "\xHH", e.g. "\x1B[2J".
std::string PrintableText(std::string_view text);

// The length of the longest start of `text` of at most `limit` bytes that
// does not end inside a UTF-8 character: where the byte at `limit` continues
// a character begun before it, the cut moves back to that character's first
// byte. Bytes that are not UTF-8 (Latin-1 text, say) are cut at `limit`.
std::size_t Utf8CutLength(std::string_view text, std::size_t limit);

}  // namespace platform
