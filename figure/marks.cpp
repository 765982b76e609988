#include "figure/marks.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace vortamel {

// A dot is a stroke of (almost) no length with round caps: the smallest
// path a vector file can hold for it. The length is not zero because some
// viewers draw no caps on a stroke of none.
void DrawDots(cairo_t *cr, const std::vector<Point> &points, double radius)
{
    std::set<std::pair<long, long>> dotted;
    for (const Point &p : points) {
        if (!dotted.insert({std::lround(p.x / DOT_CELL), std::lround(p.y / DOT_CELL)}).second)
            continue;
        cairo_move_to(cr, p.x, p.y);
        cairo_line_to(cr, p.x + DOT_CELL / 5, p.y);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2 * radius);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void DrawLine(cairo_t *cr, const std::vector<Point> &points, double width)
{
    std::vector<size_t> kept;
    for (size_t begin = 0; begin < points.size();) {
        const double column = std::floor(points[begin].x / LINE_COLUMN);
        size_t end = begin, low = begin, high = begin;
        for (; end < points.size() && std::floor(points[end].x / LINE_COLUMN) == column; end++) {
            if (points[end].y < points[low].y)
                low = end;
            if (points[end].y > points[high].y)
                high = end;
        }
        size_t four[] = {begin, low, high, end - 1};
        std::sort(four, four + 4);
        for (size_t i : four)
            if (kept.empty() || kept.back() != i)
                kept.push_back(i);
        begin = end;
    }
    for (size_t i : kept)
        cairo_line_to(cr, points[i].x, points[i].y);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

}   // namespace vortamel
