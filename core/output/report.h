// The results report: the whole case on paper (run information, upstream,
// effluent and reach parameters, observed data, and the profiles thinned to
// fit one page), or the complete profile table as a ".prn" text file for
// other programs. Text only; the screens send it to the printer or a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/inputs/model_inputs.h"
#include "core/model/results.h"

namespace output {

// Lines on a printed page.
inline constexpr int kReportPageLines = 60;
// Line end of both forms, as the printer and DOS text files want it.
inline constexpr std::string_view kReportLineEnd = "\r\n";

// The printer form: pages of 60 lines, each break a form feed and two line
// ends, the results table from a page of its own (its heading repeated on
// every page it runs on to), and a form feed at the end.
// `fileName` is the input file named on the first line.
std::string FormatPrinterReport(const inputs::ModelInputs& in, std::string_view fileName,
                                const model::SimulationResults& results, int points);

// The ".prn" file form: the quoted headings, then every profile point,
// unthinned, in columns of 12.
std::string FormatPrnReport(const inputs::ModelInputs& in, const model::SimulationResults& results,
                            int points);

// The points the printed results table shows, in order: the first and last
// point, both points of every reach boundary (two points at one river mile),
// and between them about every S-th point, S = points / (54 - 2 ReachCount)
// (every point's turn counted, the count restarted after each ordinary row
// printed but not after boundary rows).
std::vector<int> ThinnedReportPoints(const inputs::ModelInputs& in,
                                     const model::SimulationResults& results, int points);

// `text` right-justified in `width` characters; a longer text whole.
std::string RightJustified(std::string_view text, std::size_t width);

}  // namespace output
