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
// the numbers: below or above them, or turned upward beside the widest, or
// `numbers_width` away when that is wider (so that the labels of plots
// stacked one over the other line up). Where the label's baseline went:
// its y for the top and bottom, its x for the sides.
double DrawAxis(cairo_t *cr, const Box &box, Side side, const Scale &scale, const std::vector<Tick> &ticks,
                const Text &label, bool numbered = true, double numbers_width = 0);

// The drawing clipped to the inside of `box`, until cairo_restore.
void ClipTo(cairo_t *cr, const Box &box);

// A legend entry starting at x on `baseline`: the caller draws its sample
// in the LEGEND_SAMPLE wide space from x, centred on LegendMiddle(baseline);
// this draws the text after it. The x of the next entry.
double LegendEntry(cairo_t *cr, double x, double baseline, const Text &text);
double LegendMiddle(double baseline);

// A panel's letter, bold, at the page's left edge.
void DrawPanelLetter(cairo_t *cr, double baseline, const char *letter);

// The width of the widest number among `ticks`.
double NumbersWidth(cairo_t *cr, const std::vector<Tick> &ticks);

}   // namespace vortamel
