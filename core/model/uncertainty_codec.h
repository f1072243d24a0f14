// The partial results of an uncertainty analysis as bytes, so that the runs
// of one analysis can be made in other processes or on other machines and
// their partials merged where the answer is put together.
//
// The bytes hold every count, bound and kept value exactly (doubles as their
// 64 bits), so a partial read back merges and finishes to the very answer
// the partial itself gives. They are meant for processes of the same build
// on machines of the same byte order; anything else is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/uncertainty.h"

namespace model {

// Appends the partial to `out`.
void AppendUncertaintyPartial(const UncertaintyPartial& partial, std::string& out);

// Reads a partial from the front of `in` and moves `in` past it; nullopt
// (and `in` left anywhere) for bytes that are not a whole, consistent
// partial.
std::optional<UncertaintyPartial> ReadUncertaintyPartial(std::string_view& in);

}  // namespace model
