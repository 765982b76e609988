// The figure's two panels, and the choices of their ranges.
#pragma once

#include <cairo.h>

#include "core/analysis.h"
#include "figure/figure.h"
#include "report/plot_ranges.h"

namespace vortamel {

// Panel a in DATA_BOX and RESIDUAL_BOX with its legend strip: the record's
// counts per bin (log scale; bins without counts left out) against time,
// the implied decay over them (and the best discrete model's, dashed, when
// there is one), the residuals under them with lines at 0 and +/-2, and
// chi^2 per bin at the end of the time axis's line.
void DrawDataPanel(cairo_t *cr, const FigureInput &input);

// Panel b in DISTRIBUTION_BOX with its legend strip: F(k) with its band
// F +/- F_error (left axis, 0 to 1), the density dF/dln k with error bars
// on every few rows (right axis, from 0 to DensityTop) against k (bottom,
// logarithmic) and the lifetime 1/k (top); with a refined distribution its
// F and density, and the phase function's thin, without band and bars.
void DrawDistributionPanel(cairo_t *cr, const FigureInput &input);

// The top of the density axis: the largest density plus its error over the
// rows shown, with a margin of 5 %, rounded up to 1, 2, 2.5 or 5 times a
// power of ten, so that no peak and no error bar is cut off; 0.01 when no
// density is above 0.
double DensityTop(const Analysis &analysis, const RateRange &range);
// The same for a refined distribution, which has no error bars.
double DensityTop(const Refined &refined, const RateRange &range);

}   // namespace vortamel
