// The figure's two panels, and the choices of their ranges.
#pragma once

#include <cairo.h>

#include "core/analysis.h"
#include "figure/figure.h"

namespace vortamel {

// Panel a in DATA_BOX and RESIDUAL_BOX with its legend strip: the record's
// counts per bin (log scale; bins without counts left out) against time,
// the implied decay over them, the residuals under them with lines at 0
// and +/-2, and chi^2 per bin.
void DrawDataPanel(cairo_t *cr, const FigureInput &input);

// Panel b in DISTRIBUTION_BOX with its legend strip: F(k) with its band
// F +/- F_error (left axis, 0 to 1), the density dF/dln k with error bars
// on every few rows (right axis, from 0 to DensityTop) against k (bottom,
// logarithmic) and the lifetime 1/k (top).
void DrawDistributionPanel(cairo_t *cr, const FigureInput &input);

// The rates panel b shows, in the units of its axis (reciprocal bins times
// `per_bin`: 1, or 1 / bin width for s^-1): from the row where F has first
// made 0.1 % of its rise over the table (F of the last row less F of the
// first) to the row where it has first made 99.9 % of it (the whole table
// when F does not rise), widened by half a decade on each side and then out
// to whole decades, within the table's first and last rate.
// `first` and `last` are the table rows (0-based) inside that range.
struct RateRange {
    double lo, hi;
    int first, last;
};
RateRange ShownRates(const Analysis &analysis, double per_bin);

// The vertical error of a row's density: F's error carried through the
// density's own formula, which takes the mass of the window over twice its
// half-width: F_error / (2 window).
double DensityError(const DistributionRow &row);

// The top of the density axis: the largest density plus its error over the
// rows shown, with a margin of 5 %, rounded up to 1, 2, 2.5 or 5 times a
// power of ten, so that no peak and no error bar is cut off; 0.01 when no
// density is above 0.
double DensityTop(const Analysis &analysis, const RateRange &range);

} // namespace vortamel
