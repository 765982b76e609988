/*
 * Scales rates logarithmically and values linearly to pixels.
 */
#include "display/plotmap.h"

#include <cmath>

#include "core/constants.h"

namespace vortamel {

// k must be above 0, or the logarithm has no int value.
int PlotX(float k) { return (int)((std::log10((double)k) + PLOT_DECADES_BELOW_1) * PLOT_DECADE); }

int PlotY(float p, int s) { return (int)((PLOT_LINES - (double)s * p + 0.5) * PLOT_LINE); }

}   // namespace vortamel
