// The results file: 848 lines of text, the header, the distribution table
// and the phase-function table, every number as "%f".
#pragma once

#include <ostream>
#include <string>

#include "core/analysis.h"

namespace vortamel {

void WriteResults(std::ostream &out, const Analysis &analysis);

// The same text in memory.
std::string ResultsText(const Analysis &analysis);

}   // namespace vortamel
