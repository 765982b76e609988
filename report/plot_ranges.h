// What a plot of an analysis shows, wherever it is drawn (the command
// line's figure, the Python package's matplotlib plot): the rates where the
// distribution is, the density's error bars, the units of time of its axes.
#pragma once

#include <string>

#include "core/analysis.h"

namespace vortamel {

// The rates a plot of the distribution shows, in the units of its axis
// (k / `bin_width`: the bin width in seconds for s^-1, as the JSON gives
// them, or 1 for reciprocal bins): from the
// row where F has first made 0.1 % of its rise over the table (F of the
// last row less F of the first) to the row where it has first made 99.9 %
// of it (the whole table when F does not rise), widened by half a decade on
// each side and then out to whole decades, within the table's first and
// last rate. `first` and `last` are the table rows (0-based) inside that
// range.
struct RateRange {
    double lo, hi;
    int first, last;
};
RateRange ShownRates(const Analysis &analysis, double bin_width);

// The vertical error of a row's density: F's error carried through the
// density's own formula, which takes the mass of the window over twice its
// half-width: F_error / (2 window).
double DensityError(const DistributionRow &row);

// An SI unit of time: its name and its size in seconds.
struct TimeUnit {
    std::string name;   // "ps", "ns", "µs", "ms", "s"
    double seconds;
};

// The unit, ps to s, in which `seconds` reads from 1 to under 1000
// (below 1 ps: ps; from 1000 s: s): for a linear axis that ends there.
TimeUnit TimeUnitFor(double seconds);

// The unit, ps to s, nearest to `seconds` in decades: for a logarithmic
// axis around it, whose decades then read 10^-1, 10^0, 10^1, ...
TimeUnit TimeUnitAround(double seconds);

}   // namespace vortamel
