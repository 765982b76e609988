// The plot frame: a cleared region with a cyan border, four decades of
// vertical grid lines (or forty evenly spaced ones) and eleven horizontal ones.
#include "display/mesh.h"

#include <cmath>

#include "display/graphics.h"

void mesh(int left, int top, int right, int bottom, int scale)
{
    int xstep = (right - left) / 4;   // one decade
    int ystep = (int)((bottom - top) / 11.0);

    setcolor(3);
    setviewport(left, top, right, bottom, 1);
    clearviewport();
    rectangle(0, 0, right - left, bottom - top);

    // Each decade starts a tenth of a step from the left edge.
    for (int d = 0; d <= 3; d++)
        for (int i = 1; i <= 10; i++) {
            int x;
            if (scale) {
                setcolor(1);
                x = (int)((std::log10((double)i) + d + 0.1) * xstep);
            } else {
                setcolor(5);
                x = (int)((10.0 * d + i + 0.1) * xstep / 10);
            }
            line(x, 1, x, bottom - top - 1);
        }

    setviewport(left, top, right, bottom, 1);
    for (int n = 0; n <= 10; n++) {
        int y = (int)((n + 0.5) * ystep);
        line(1, y, right - left - 1, y);
    }
}
