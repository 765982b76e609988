/*
 * Turns k on a log scale and p on a linear one into truncated integer coordinates.
 */
#include "numerics/plotmap.h"

#include <cmath>

int PlotX(float k)
{
    return (int)((std::log10((double)k) + 4.1) * 97);
}

int PlotY(float p, int s)
{
    return (int)((10 - (double)s * p + 0.5) * 41);
}
