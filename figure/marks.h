// What goes inside a plot: dots and lines of many points, drawn with no
// more path than the page can show, so that a record of 8000 bins makes a
// vector file of reasonable size. Only the drawing is thinned: every value
// is drawn where it lies.
#pragma once

#include <cairo.h>

#include <vector>

namespace vortamel {

struct Point {
    double x, y;   // page coordinates, points
};

// Dots are drawn once per cell of this size: two dots closer than that
// (a seventh of the smallest dot) are one spot on any page.
inline constexpr double DOT_CELL = 0.1;
// Columns a dense line is reduced to: a pixel of the 300 dpi PNG.
inline constexpr double LINE_COLUMN = 72 / 300.0;

// Round dots of `radius` at `points` (in the current colour), one path;
// points that fall into a cell already dotted are left out.
void DrawDots(cairo_t *cr, const std::vector<Point> &points, double radius);

// The line through `points` in their order (x not decreasing), `width`
// wide. Where several fall into one LINE_COLUMN, the line keeps the first,
// the lowest, the highest and the last of them, in their order: what the
// whole line covers in that column, drawn with at most four points.
void DrawLine(cairo_t *cr, const std::vector<Point> &points, double width);

}   // namespace vortamel
