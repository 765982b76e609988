#pragma once

namespace vortamel {

// Plot-area coordinates of a grid rate k (97 pixels a decade, k = 1e-4 at 9.7)
// and of a value p (41 pixels per 1/s, p = 0 at 430.5), cut toward zero.
int PlotX(float k);
int PlotY(float p, int s);

}   // namespace vortamel
