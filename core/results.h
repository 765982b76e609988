// The results file: 848 lines of text, the header, the distribution table
// and the phase-function table, every number as "%f".
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "core/analysis.h"

namespace vortamel {

void WriteResults(std::ostream &out, const Analysis &analysis);

// The same text in memory.
std::string ResultsText(const Analysis &analysis);

// Whether a file beginning with `head` is a results file, by its fixed
// header (the first 416 bytes of every one).
bool IsResultsText(std::string_view head);

}   // namespace vortamel
