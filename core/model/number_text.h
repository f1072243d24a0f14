// Numbers as text for messages, summaries and scripts: a few significant
// digits for a person to read, or the shortest text that reads back to the
// same double. The same in every locale.
#pragma once

#include <string>

namespace model {

// `v` with at most `digits` significant digits ("12.5", "1.23457e+06", "inf").
std::string SignificantText(double v, int digits);

// Six significant digits: river miles, concentrations and factors in
// messages and summaries.
std::string ShortNumberText(double v);

// The shortest text that reads back to the same double ("0", "0.5", "nan"):
// a value as computed, for a script or a cell to take over.
std::string ExactNumberText(double v);

}  // namespace model
