// The numbers the summary table gives of an analysed record, by name: the
// numeric columns of the CSV summary (report/report.cpp), in its order, each
// computed by the same expression. One table for Result.summary and for the
// arrays of analyse_many.
#pragma once

#include <span>

#include "core/analysis.h"
#include "core/implied_decay.h"
#include "core/summary.h"

namespace vortamel::python {

// An analysed record, as the statistics see it.
struct Outcome {
    const Analysis &analysis;
    const Summary &summary;
    const DecayFit &fit;
    double bin_width_s;     // NaN when unknown
};

struct Statistic {
    const char *name;                       // the CSV summary's column
    double (*value)(const Outcome &);       // NaN where the summary's field is empty
    bool physical;                          // in seconds: given only with a bin width
};

extern const std::span<const Statistic> STATISTICS;

} // namespace vortamel::python
