// A plot's frame and its axes: ticks inside the frame, numbers and the
// axis label outside it.
#pragma once

#include <cairo.h>

#include <vector>

#include "figure/layout.h"
#include "figure/text.h"
#include "figure/ticks.h"

namespace vortamel {

enum class Side { LEFT, RIGHT, BOTTOM, TOP };

void SetColour(cairo_t *cr, int rgb);

// The frame of a plot, FRAME_LINE wide.
void DrawFrame(cairo_t *cr, const Box &box);

// The ticks of `scale` along one side of `box` (those outside the scale's
// range left out), their numbers when `numbered`, and the axis label beyond
// the numbers: below or above them, or turned upward beside the widest.
void DrawAxis(cairo_t *cr, const Box &box, Side side, const Scale &scale, const std::vector<Tick> &ticks,
              const Text &label, bool numbered = true);

} // namespace vortamel
